/*
 * Wraps the platform's whole-file read and write so that a failure comes back as false with a
 * FileError whose text names the file, which ErrorText then turns into message text. The error is
 * assigned only on failure.
 */
#include "radio/RadioFiles.h"

#include "platform/FileKind.h"
#include "platform/FileWrite.h"

#include <QDir>

namespace RadioFiles {

QString NamingFile(const QString& path, const QString& reason)
{
    // The system's reason names no file; a refusal of a target names it already.
    const QString shown = QDir::toNativeSeparators(path);
    // The search uses the native spelling of the path, so a reason that spells it with other
    // separators still gets the name in front.
    return reason.contains(shown) ? reason : shown + QStringLiteral(": ") + reason;
}

bool ReadWhole(const QString& path, qint64 maxBytes, QByteArray& bytes, FileError& error)
{
    platform::FileReadError refused;
    if (platform::ReadWholeFile(path, maxBytes, bytes, &refused))
        return true;
    error = {refused.number, NamingFile(path, refused.reason)};
    return false;
}

bool WriteWhole(const QString& path, const QByteArray& bytes, FileError& error)
{
    platform::WriteFailure failure;
    if (!platform::SaveWholeFile(path, bytes, failure)) {
        error = {failure.number, NamingFile(path, failure.reason)};
        return false;
    }
    return true;
}

QString ErrorText(const QString& prefix, const FileError& error)
{
    return prefix + QLatin1Char(' ') + QString::number(error.number) + QStringLiteral("\r\n") + error.description;
}

}  // namespace RadioFiles
