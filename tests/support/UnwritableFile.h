#pragma once

// A file (or a folder) that nobody may write or replace while an UnwritableFile lives, the
// superuser included:
// its write permissions are taken away and, for the superuser (whom permissions do not stop), the
// file system's immutable flag is set. The file keeps its name and bytes and can still be read.
// Everything is put back at the end.

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace testsupport {

class UnwritableFile {
public:
    explicit UnwritableFile(const QString& path) : path_(path), saved_(QFile::permissions(path))
    {
        constexpr QFileDevice::Permissions write =
            QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        active_ = QFile::setPermissions(path_, saved_ & ~write);
        if (active_ && ::geteuid() == 0)
            active_ = immutable(true);
    }
    ~UnwritableFile()
    {
        if (immutable_)
            immutable(false);
        QFile::setPermissions(path_, saved_);
    }
    UnwritableFile(const UnwritableFile&) = delete;
    UnwritableFile& operator=(const UnwritableFile&) = delete;

    // False when the file could not be made unwritable (for the superuser: a file system without
    // the immutable flag).
    bool active() const { return active_; }

    // The system's words for a write refused here: the immutable flag's for the superuser, the
    // permissions' for anyone else.
    static QString refusal() { return QString::fromLocal8Bit(std::strerror(::geteuid() == 0 ? EPERM : EACCES)); }

private:
    bool immutable(bool on)
    {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        if (done)
            immutable_ = on;
        return done;
    }

    QString path_;
    QFileDevice::Permissions saved_;
    bool active_ = false;
    bool immutable_ = false;
};

}  // namespace testsupport
