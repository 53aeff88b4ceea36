#pragma once

// A folder on a disk that is full: a file system of 128 KiB (or a size given) of its own (tmpfs) mounted on a
// folder of the test's, filled with one file up to its last byte, or up to Room bytes short of
// it (a disk with a little room left). Unmounted at the end, with whatever is in it. Mounting
// needs the superuser: mounted() is false otherwise, and why() says what the system answered.
//
// A test requires it with REQUIRE_FULL_FOLDER, which skips the test, with the reason, only where
// the test does not run as the superuser, and fails it where the superuser was refused: a test of
// a full disk never passes without one.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testsupport {

class FullFolder {
public:
    static constexpr qint64 kSize = 128 * 1024;
    static constexpr char kFiller[] = "filler";

    // Size: the file system's own, which must hold Room and some blocks more.
    explicit FullFolder(const QString& path, qint64 room = 0, qint64 size = kSize) : path_(path)
    {
        const QByteArray name = QFile::encodeName(path);
        if (!QDir().mkpath(path)) {
            why_ = QStringLiteral("the folder could not be made");
            return;
        }
        if (::mount("tmpfs", name.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    QByteArray("size=" + QByteArray::number(size) + ",mode=0777").constData()) != 0) {
            why_ = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        mounted_ = true;
        room_ = room;
        fill();
    }
    ~FullFolder()
    {
        if (mounted_ && ::umount2(QFile::encodeName(path_).constData(), 0) != 0)
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    }
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    bool mounted() const { return mounted_; }
    QString why() const { return why_; }
    const QString& path() const { return path_; }

    // The bytes a new file may still take.
    qint64 freeBytes() const
    {
        struct statvfs st {};
        if (::statvfs(QFile::encodeName(path_).constData(), &st) != 0)
            return -1;
        return qint64(st.f_bavail) * qint64(st.f_frsize);
    }
    // Every name in the folder, hidden ones included, but the filler.
    QStringList others() const
    {
        QStringList names = QDir(path_).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.removeAll(QLatin1String(kFiller));
        return names;
    }

    // Puts a file of Bytes into the folder, which is then as full as before.
    bool put(const QString& name, const QByteArray& bytes)
    {
        QFile::remove(QDir(path_).filePath(QLatin1String(kFiller)));
        QFile file(QDir(path_).filePath(name));
        const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
        file.close();
        fill();
        return written;
    }

    // What the system says when the disk is full.
    static QString reason() { return QString::fromLocal8Bit(std::strerror(ENOSPC)); }

private:
    // Writes the filler until the system refuses a write for want of room, then gives the room
    // asked for back.
    void fill()
    {
        const QByteArray filler = QFile::encodeName(QDir(path_).filePath(QLatin1String(kFiller)));
        const qint64 room = room_;
        const int fd = ::open(filler.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        static const char block[4096] = {};
        qint64 size = 0;
        for (;;) {
            const ssize_t written = ::write(fd, block, sizeof block);
            if (written <= 0)
                break;
            size += written;
        }
        if (room > 0)
            [[maybe_unused]] const int cut = ::ftruncate(fd, size > room ? size - room : 0);
        ::close(fd);
    }

    QString path_;
    QString why_;
    qint64 room_ = 0;
    bool mounted_ = false;
};

}  // namespace testsupport

// The full folder Folder (a FullFolder) stands, with the room it was asked to leave; else the
// test is skipped where it does not run as the superuser, and fails where it does.
#define REQUIRE_FULL_FOLDER(folder, room)                                                                         \
    do {                                                                                                          \
        if (!(folder).mounted() && ::geteuid() != 0)                                                              \
            GTEST_SKIP() << "a full disk is mounted for this test only by the superuser: "                        \
                         << (folder).why().toStdString();                                                         \
        ASSERT_TRUE((folder).mounted()) << "the superuser could not mount a full disk: "                          \
                                        << (folder).why().toStdString();                                          \
        ASSERT_EQ((folder).freeBytes(), qint64(room));                                                            \
    } while (false)
