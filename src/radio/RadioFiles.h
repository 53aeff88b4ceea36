#pragma once

// Reading and writing the radio tools' small text files (".map", ".sch") whole: a file larger
// than its format can be is not read, and a written file replaces the old one only when it is
// complete.

#include <QByteArray>
#include <QString>

namespace RadioFiles {

struct FileError {
    int number = 0;  // Qt's file error (QFileDevice::FileError) of a read, the system's (errno) of a write
    QString description;
};

// A map (at most 249 records of five short fields) or a schedule (at most 1442 numbers) is a few
// KB; a file larger than this is neither.
inline constexpr qint64 MaxFileBytes = 64 * 1024;

// "Path: Reason", the file as the user reads its name; a reason that names the file already is
// kept as it is.
QString NamingFile(const QString& path, const QString& reason);
// The whole file, a regular file of at most MaxBytes; false otherwise, with a description that
// names the file and gives the reason (a pipe or a device is refused without waiting on it).
bool ReadWhole(const QString& path, qint64 maxBytes, QByteArray& bytes, FileError& error);
// Writes the bytes into a temporary file beside Path and renames it into place; a failure leaves
// a file of that name as it was, and its description names the file and gives the reason; its
// number is the system's (errno).
bool WriteWhole(const QString& path, const QByteArray& bytes, FileError& error);
// Prefix, a blank, the error number, CR LF and the description.
QString ErrorText(const QString& prefix, const FileError& error);

}  // namespace RadioFiles
