#pragma once

// Files the program reads must be regular files: opening a pipe or a device under a file's name
// blocks until something writes to it, and reading it never ends. Every reader of a file the user
// chose or that lies in the program's folders goes through here.

#include <QByteArray>
#include <QFileInfo>
#include <QString>

namespace platform {

inline constexpr char kNotRegularFile[] = "It is not a regular file.";

// True for a regular file (also through a symbolic link) and for a name that names nothing (the
// open then fails with the system's own reason).
inline bool IsRegularOrMissing(const QString& path)
{
    const QFileInfo info(path);
    return !info.exists() || info.isFile();
}

// What a name that is not a regular file names, in a user's words ("a device", "a pipe", "a
// socket", "a folder"), following a symbolic link; "something" when it cannot be told.
QString NotRegularKind(const QString& path);

// Why a whole-file read failed.
enum class ReadRefusal {
    None,
    CannotOpen,  // missing, no rights, or not a regular file (the reason says which)
    TooLarge,    // more bytes than the file's kind can hold
    CannotRead,  // the system failed while reading
};

struct FileReadError {
    ReadRefusal refusal = ReadRefusal::None;
    int number = 0;      // the platform's error number (QFileDevice::FileError)
    QString reason;      // the system's description, or one of ours
};

// The whole file at Path, when it is a regular file of at most MaxBytes; otherwise false with the
// refusal. Never waits on a pipe and never reads more than MaxBytes + 1 bytes, whatever the file
// claims its size is (a device reports 0).
bool ReadWholeFile(const QString& path, qint64 maxBytes, QByteArray& bytes, FileReadError* error = nullptr);

}  // namespace platform
