#pragma once

// Reading and writing the radio tools' small text files (".map", ".sch") whole: a file larger
// than its format can be is not read, and a written file replaces the old one only when it is
// complete.

#include <QByteArray>
#include <QString>

namespace RadioFiles {

struct FileError {
    int number = 0;  // the platform's error number
    QString description;
};

// The whole file, at most MaxBytes long; false with the reason otherwise.
bool ReadWhole(const QString& path, qint64 maxBytes, QByteArray& bytes, FileError& error);
// Writes the bytes into a temporary file beside Path and renames it into place.
bool WriteWhole(const QString& path, const QByteArray& bytes, FileError& error);
// Prefix, a blank, the error number, CR LF and the description.
QString ErrorText(const QString& prefix, const FileError& error);

}  // namespace RadioFiles
