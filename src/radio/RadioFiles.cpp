#include "radio/RadioFiles.h"

#include "platform/FileKind.h"
#include "platform/FileWrite.h"

#include <QDir>

namespace RadioFiles {

bool ReadWhole(const QString& path, qint64 maxBytes, QByteArray& bytes, FileError& error)
{
    platform::FileReadError refused;
    if (platform::ReadWholeFile(path, maxBytes, bytes, &refused))
        return true;
    error = {refused.number, refused.reason};
    return false;
}

bool WriteWhole(const QString& path, const QByteArray& bytes, FileError& error)
{
    platform::WriteFailure failure;
    if (!platform::SaveWholeFile(path, bytes, failure)) {
        // The system's reason names no file: the message names the one that was not written (a
        // refusal of the target names it already).
        const QString shown = QDir::toNativeSeparators(path);
        if (!failure.reason.contains(shown))
            failure.reason = shown + QStringLiteral(": ") + failure.reason;
        error = {failure.number, failure.reason};
        return false;
    }
    return true;
}

QString ErrorText(const QString& prefix, const FileError& error)
{
    return prefix + QLatin1Char(' ') + QString::number(error.number) + QStringLiteral("\r\n") + error.description;
}

}  // namespace RadioFiles
