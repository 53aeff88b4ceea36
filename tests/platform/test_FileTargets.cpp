// Where the program writes: only a regular file or a new one, never a device, a pipe or a folder
// (nor one reached through a symbolic link); a link to a regular file is written through and
// stays a link; a library that writes by name writes a working file that has no name beside the
// target until it takes the target's place.

#include "platform/FileWrite.h"
#include "platform/Places.h"

#include "FileSyncFault.h"
#include "FullFolder.h"
#include "TestEnv.h"
#include "TimeBound.h"
#include "UnwritableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Everything in a folder, hidden names too.
QStringList names(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

mode_t typeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// A write by file name as a library makes it: open, write, step back to patch the start, close.
bool libraryWrite(const QString& path, const QByteArray& bytes)
{
    std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), f) == std::size_t(bytes.size());
    ok = ok && std::fseek(f, 0, SEEK_SET) == 0 && std::fputc('#', f) != EOF;
    return std::fclose(f) == 0 && ok;
}

// The whole content through a writer; false with the reason.
using Writer = std::function<bool(const QString& path, const QByteArray& bytes, QString& error)>;
const std::pair<const char*, Writer> kWriters[] = {
    {"whole file", [](const QString& path, const QByteArray& bytes, QString& error) {
         return platform::SaveWholeFile(path, bytes, error);
     }},
    {"library by name", [](const QString& path, const QByteArray& bytes, QString& error) {
         platform::SaveFileByName file(path);
         if (!file.open(error))
             return false;
         if (!libraryWrite(file.writePath(), bytes)) {
             error = QStringLiteral("library write");
             return false;
         }
         return file.commit(error);
     }},
};

TEST(FileTargets, WhatIsNotARegularFileIsNeverWrittenAndTheRefusalNamesIt)
{
    QTemporaryDir dir;
    const QString targets = dir.filePath(QStringLiteral("targets"));
    ASSERT_TRUE(QDir().mkpath(targets));
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        QString path;
        std::function<bool(const QString&)> make;
        mode_t type;       // what Path stays
        const char* told;  // the refusal, %1 the path, %2 what a link leads to
    };
    const QString pipe = QDir(targets).filePath(QStringLiteral("pipe"));
    const QString device = QDir(targets).filePath(QStringLiteral("zero"));
    ASSERT_TRUE(testsupport::MakeFifo(pipe));
    if (root) {
        ASSERT_TRUE(testsupport::MakeZeroDevice(device));
    }
    const auto link = [](const QString& to) { return [to](const QString& at) { return QFile::link(to, at); }; };
    const std::vector<Case> cases = {
        {"a pipe", pipe, {}, S_IFIFO, "\"%1\" is a pipe, not a regular file: nothing was written to it."},
        {"a device", device, {}, S_IFCHR, "\"%1\" is a device, not a regular file: nothing was written to it."},
        {"a folder", targets, {}, S_IFDIR, "\"%1\" is a folder, not a regular file: nothing was written to it."},
        {"a link to a pipe", dir.filePath(QStringLiteral("p.prf")), link(pipe), S_IFLNK,
         "\"%1\" leads to a pipe (%2), not to a regular file: nothing was written to it."},
        {"a link to a device", dir.filePath(QStringLiteral("x.prf")), link(device), S_IFLNK,
         "\"%1\" leads to a device (%2), not to a regular file: nothing was written to it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!root && (c.path == device || c.name == std::string("a link to a device")))
            continue;  // only the superuser makes devices
        if (c.make) {
            ASSERT_TRUE(c.make(c.path));
        }
        const QStringList before = names(dir.path()) + names(targets);
        QString told = QString::fromLatin1(c.told).arg(c.path);
        if (told.contains(QLatin1String("%2")))
            told = told.arg(QFileInfo(c.path).canonicalFilePath());
        for (const auto& [writer, write] : kWriters) {
            SCOPED_TRACE(writer);
            testsupport::TimeBound bound(std::chrono::seconds(30), std::string("Writing ") + c.name);
            QString error;
            EXPECT_FALSE(write(c.path, "profile", error));
            EXPECT_EQ(error, told);
            EXPECT_EQ(typeOf(c.path), c.type);
            EXPECT_EQ(names(dir.path()) + names(targets), before);
        }
    }
    EXPECT_EQ(typeOf(pipe), mode_t(S_IFIFO));
    if (root) {
        EXPECT_TRUE(testsupport::IsCharacterDevice(device));
    }
}

// The new content is written beside the file it replaces, so a folder that may not be written
// refuses the save of a file that itself may be: the folder is what the reason names, the one the
// file lies in when the name is a link from elsewhere.
TEST(FileTargets, AFolderThatMayNotBeWrittenIsNamed)
{
    QTemporaryDir dir;
    const QString locked = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    const QString file = QDir(locked).filePath(QStringLiteral("own.csv"));
    const QString link = dir.filePath(QStringLiteral("link.csv"));
    put(file, "old");
    ASSERT_TRUE(QFile::link(file, link));
    // Permissions do not stop the superuser: the file system's immutable flag does.
    const QString told = QStringLiteral("The folder \"%1\" cannot be written: %2.")
                             .arg(locked, QString::fromLocal8Bit(std::strerror(::geteuid() == 0 ? EPERM : EACCES)));
    const testsupport::UnwritableFile guard(locked);
    ASSERT_TRUE(guard.active());
    for (const QString& target : {file, link}) {
        for (const auto& [writer, write] : kWriters) {
            SCOPED_TRACE(target.toStdString() + ", " + writer);
            QString error;
            EXPECT_FALSE(write(target, "new", error));
            EXPECT_EQ(error, told);
            EXPECT_EQ(contents(file), "old");
            EXPECT_EQ(names(locked), QStringList{QStringLiteral("own.csv")});
        }
    }
}

// The folder probe asks for real room, as a writer's first write does: a disk with no byte free,
// and one with less room left than that first write (16 KiB, Qt's write buffer), are refused with
// the system's reason, where an empty file would still be made on either. The probe leaves no
// file and takes no room, also when it fails; a folder with room enough is taken.
TEST(FileTargets, AFolderOnADiskTooFullForTheFirstWriteIsRefusedAndTheProbeLeavesNothing)
{
    QTemporaryDir dir;
    struct Case {
        qint64 room;
        int error;
    };
    for (const Case c : {Case{0, ENOSPC}, Case{8 * 1024, ENOSPC}, Case{64 * 1024, 0}}) {
        SCOPED_TRACE(c.room);
        const QString folder = dir.filePath(QStringLiteral("disk%1").arg(c.room));
        testsupport::FullFolder full(folder, c.room);
        REQUIRE_FULL_FOLDER(full, c.room);
        // An empty file is made on the full disk all the same: the reason the probe needs bytes.
        {
            QFile empty(QDir(folder).filePath(QStringLiteral("empty")));
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
            empty.close();
            ASSERT_TRUE(empty.remove());
        }
        EXPECT_EQ(platform::FolderWriteError(folder), c.error) << std::strerror(c.error);
        EXPECT_EQ(full.others(), QStringList());
        EXPECT_EQ(full.freeBytes(), c.room);
    }
}

TEST(FileTargets, ALinkToARegularFileIsWrittenThroughAndStaysALink)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString store = dir.filePath(QStringLiteral("store"));
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(store));
    const QString real = QDir(store).filePath(QStringLiteral("site.prf"));
    const QString link = QDir(home).filePath(QStringLiteral("site.prf"));
    put(real, "old");
    ASSERT_TRUE(QFile::link(real, link));
    for (const auto& [writer, write] : kWriters) {
        SCOPED_TRACE(writer);
        QString error;
        ASSERT_TRUE(write(link, QByteArray("new by ") + writer, error)) << error.toStdString();
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), real);
        const QByteArray expected = QByteArray("new by ") + writer;
        EXPECT_EQ(contents(real).mid(1), expected.mid(1));
        // No working file left in either folder.
        EXPECT_EQ(names(home), QStringList{QStringLiteral("site.prf")});
        EXPECT_EQ(names(store), QStringList{QStringLiteral("site.prf")});
    }
}

TEST(FileTargets, ALibrarysFileHasNoNameBesideTheTargetUntilCommitted)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("book.xlsx"));
    put(target, "the old workbook");
    {
        platform::SaveFileByName file(target);
        QString error;
        ASSERT_TRUE(file.open(error)) << error.toStdString();
        ASSERT_TRUE(libraryWrite(file.writePath(), "half a workbook"));
        // Killed here, the program would leave exactly this.
        EXPECT_EQ(names(dir.path()), QStringList{QStringLiteral("book.xlsx")});
        EXPECT_EQ(contents(target), "the old workbook");
        file.cancel();
        EXPECT_EQ(names(dir.path()), QStringList{QStringLiteral("book.xlsx")});
        EXPECT_EQ(contents(target), "the old workbook");

        ASSERT_TRUE(file.open(error)) << error.toStdString();
        ASSERT_TRUE(libraryWrite(file.writePath(), "xthe new workbook"));
        ASSERT_TRUE(file.commit(error)) << error.toStdString();
    }
    EXPECT_EQ(contents(target), "#the new workbook");
    EXPECT_EQ(names(dir.path()), QStringList{QStringLiteral("book.xlsx")});

    // Without a commit, the object's end drops the working file.
    {
        platform::SaveFileByName file(target);
        QString error;
        ASSERT_TRUE(file.open(error));
        ASSERT_TRUE(libraryWrite(file.writePath(), "dropped"));
    }
    EXPECT_EQ(contents(target), "#the new workbook");
    EXPECT_EQ(names(dir.path()), QStringList{QStringLiteral("book.xlsx")});
}

TEST(FileTargets, AWriteTheDiskFailsOnItsWayThereIsToldAndTheOldFileStays)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("site.prf"));
    const platformtest::FileSyncFault fault(platformtest::FileSyncFault::failing);
    for (const auto& [writer, write] : kWriters) {
        SCOPED_TRACE(writer);
        put(target, "old");
        QString error;
        EXPECT_FALSE(write(target, "new", error));
        EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EIO)));
        EXPECT_EQ(contents(target), "old");
        EXPECT_EQ(names(dir.path()), QStringList{QStringLiteral("site.prf")});
    }
}

TEST(FileTargets, AFileWrittenInPlaceAfterTheReplaceIsPutBackAndNothingIsLeftBeside)
{
    // An editor that holds the old file open writes into it just after the new content took its
    // place: asked then, the caller says no, and the old file, with the editor's line, is in place
    // again; the editor's next line lands in the file in place.
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "put back");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Quorvex.ini"));
        put(file, "[Options]\nAutoscan=False\n");
        const int editor = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(editor, 0);
        QString replacedName;
        platform::ReplaceChecks checks;
        checks.unchanged = [] { return true; };
        checks.kept = [&](const QString& replaced) {
            replacedName = replaced;
            // The replaced file has a name beside the target for this moment only.
            EXPECT_EQ(contents(replaced), QByteArray("[Options]\nAutoscan=False\n"));
            EXPECT_EQ(contents(file), QByteArray("[Options]\nAutoscan=True\n"));
            if (!keep) {
                EXPECT_EQ(::write(editor, "Note=1\n", 7), 7);
            }
            return keep;
        };
        bool changed = true;
        QString error;
        EXPECT_EQ(platform::SaveWholeFileUnlessChanged(file, "[Options]\nAutoscan=True\n", checks, changed, error), keep);
        EXPECT_EQ(changed, !keep);
        EXPECT_EQ(error, QString());
        EXPECT_FALSE(replacedName.isEmpty());
        EXPECT_EQ(::write(editor, "Last=2\n", 7), 7);
        ::close(editor);
        EXPECT_EQ(contents(file), keep ? QByteArray("[Options]\nAutoscan=True\n")
                                       : QByteArray("[Options]\nAutoscan=False\nNote=1\nLast=2\n"));
        EXPECT_EQ(names(dir.path()), QStringList{QStringLiteral("Quorvex.ini")});
    }
}

TEST(FileTargets, AReplacedFileKeepsItsModeAndOwner)
{
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        mode_t mode;
        bool otherOwner;  // another user's file
        bool needsRoot;   // only the superuser may replace it (another user's, a read-only one)
    };
    const Case cases[] = {
        {"read-only", 0444, false, true},
        {"for its group, with the group's id bit", 02640, false, false},
        {"another user's", 0604, true, true},
    };
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("site.prf"));
    for (const Case& c : cases) {
        if (c.needsRoot && !root)
            continue;
        for (const auto& [writer, write] : kWriters) {
            SCOPED_TRACE(std::string(c.name) + ", " + writer);
            QFile::remove(target);
            put(target, "old");
            const QByteArray name = QFile::encodeName(target);
            if (c.otherOwner) {
                ASSERT_EQ(::chown(name.constData(), 4321, 4321), 0);
            }
            ASSERT_EQ(::chmod(name.constData(), c.mode), 0);
            struct stat before {};
            ASSERT_EQ(::stat(name.constData(), &before), 0);
            QString error;
            ASSERT_TRUE(write(target, "new", error)) << error.toStdString();
            struct stat after {};
            ASSERT_EQ(::stat(name.constData(), &after), 0);
            EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not written over
            EXPECT_EQ(after.st_mode & 07777, c.mode);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
        }
    }
}

// ---- The settings file ----

TEST(SettingsFile, OneThatIsNotARegularFileIsLeftAloneAndTheRunKeepsItsOwn)
{
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        std::function<bool(const QString& settings, const QString& aside)> make;
        bool needsRoot;
        const char* kind;
    };
    const auto linkTo = [](std::function<bool(const QString&)> make) {
        return [make](const QString& settings, const QString& aside) { return make(aside) && QFile::link(aside, settings); };
    };
    const Case cases[] = {
        {"a pipe", [](const QString& s, const QString&) { return testsupport::MakeFifo(s); }, false, "a pipe"},
        {"a link to a pipe", linkTo(testsupport::MakeFifo), false, "a pipe"},
        {"a device", [](const QString& s, const QString&) { return testsupport::MakeZeroDevice(s); }, true, "a device"},
        {"a link to a device", linkTo(testsupport::MakeZeroDevice), true, "a device"},
        {"a folder", [](const QString& s, const QString&) { return QDir().mkpath(s); }, false, "a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root)
            continue;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Quorvex/Quorvex.ini"));
        const QString aside = dir.filePath(QStringLiteral("elsewhere"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        ASSERT_TRUE(c.make(file, aside));
        const mode_t type = typeOf(file);
        const QStringList before = names(QFileInfo(file).path()) + names(dir.path());

        testsupport::TimeBound bound(std::chrono::seconds(30), std::string("Settings on ") + c.name);
        platform::FixedPlaces places(dir.path(), dir.path(), file);
        EXPECT_EQ(places.settingsRefusal(),
                  QStringLiteral("The settings file \"%1\" is %2, not a regular file, and was left alone.\r\n\r\n"
                                 "Quorvex starts with its default settings; changes made now are kept until it ends, "
                                 "but not saved.")
                      .arg(file, QLatin1String(c.kind)));
        {
            const auto settings = places.settings();
            EXPECT_FALSE(settings->contains(QStringLiteral("Data/Printer")));
            settings->setValue(QStringLiteral("Data/Printer"), QStringLiteral("Office"));
            settings->sync();
        }
        EXPECT_EQ(places.settings()->value(QStringLiteral("Data/Printer")).toString(), QStringLiteral("Office"));
        EXPECT_EQ(typeOf(file), type);
        EXPECT_EQ(names(QFileInfo(file).path()) + names(dir.path()), before);
    }
}

TEST(SettingsFile, ALinkToARegularFileIsReadAndSavedThroughAndStaysALink)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("config/Quorvex.ini"));
    const QString real = dir.filePath(QStringLiteral("dotfiles/quorvex.ini"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()) && QDir().mkpath(QFileInfo(real).path()));
    put(real, "[Data]\nPrinter=Office\n");
    ASSERT_TRUE(QFile::link(real, file));
    platform::FixedPlaces places(dir.path(), dir.path(), file);
    EXPECT_EQ(places.settingsRefusal(), QString());
    EXPECT_EQ(places.settings()->value(QStringLiteral("Data/Printer")).toString(), QStringLiteral("Office"));
    {
        const auto settings = places.settings();
        settings->setValue(QStringLiteral("Graph/Printer"), QStringLiteral("Plotter"));
        settings->sync();
        EXPECT_EQ(settings->status(), QSettings::NoError);
    }
    EXPECT_TRUE(QFileInfo(file).isSymLink());
    EXPECT_EQ(QFileInfo(file).symLinkTarget(), real);
    EXPECT_EQ(contents(real), "[Data]\nPrinter=Office\n\n[Graph]\nPrinter=Plotter\n");
    EXPECT_EQ(names(QFileInfo(real).path()), QStringList{QStringLiteral("quorvex.ini")});
}

}  // namespace
