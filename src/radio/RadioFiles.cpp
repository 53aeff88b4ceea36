#include "radio/RadioFiles.h"

#include <QFile>
#include <QSaveFile>

namespace RadioFiles {

bool ReadWhole(const QString& path, qint64 maxBytes, QByteArray& bytes, FileError& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = {static_cast<int>(file.error()), file.errorString()};
        return false;
    }
    if (file.size() > maxBytes) {
        error = {static_cast<int>(QFileDevice::ReadError),
                 QStringLiteral("The file is too large (%1 bytes) for its kind.").arg(file.size())};
        return false;
    }
    bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > maxBytes) {
        error = {static_cast<int>(QFileDevice::ReadError),
                 file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("The file is too large.")};
        return false;
    }
    return true;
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
