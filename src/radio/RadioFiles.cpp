#include "radio/RadioFiles.h"

#include "platform/FileKind.h"

#include <QSaveFile>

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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = {static_cast<int>(file.error()), file.errorString()};
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        error = {static_cast<int>(file.error() != QFileDevice::NoError ? file.error() : QFileDevice::WriteError),
                 file.errorString()};
        file.cancelWriting();
        return false;
    }
    return true;
}

QString ErrorText(const QString& prefix, const FileError& error)
{
    return prefix + QLatin1Char(' ') + QString::number(error.number) + QStringLiteral("\r\n") + error.description;
}

}  // namespace RadioFiles
