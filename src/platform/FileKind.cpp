/*
 * Names what stands at a path that is not a regular file, and reads a whole file into memory under
 * a size limit. The read can be refused before the open, after it and after the bytes arrive; the
 * caller gets content only when all checks pass.
 */
#include "platform/FileKind.h"

#include <QFile>

#include <sys/stat.h>

namespace platform {

QString NotRegularKind(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("something");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("a pipe");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("a device");
    return QStringLiteral("something");
}

bool ReadWholeFile(const QString& path, qint64 maxBytes, QByteArray& bytes, FileReadError* error)
{
    const auto fail = [error](ReadRefusal refusal, QFileDevice::FileError number, const QString& reason) {
        if (error)
            *error = {refusal, static_cast<int>(number), reason};
        return false;
    };
    // Emptied first, so a refusal never leaves the caller's earlier content behind.
    bytes.clear();
    if (!IsRegularOrMissing(path))
        return fail(ReadRefusal::CannotOpen, QFileDevice::OpenError, QLatin1String(kNotRegularFile));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(ReadRefusal::CannotOpen, file.error(), file.errorString());
    // Swapped for a pipe or a device between the look and the open: refused all the same.
    if (file.isSequential())
        return fail(ReadRefusal::CannotOpen, QFileDevice::OpenError, QLatin1String(kNotRegularFile));
    const QString tooLarge = QStringLiteral("The file is too large for its kind (more than %1 bytes).").arg(maxBytes);
    if (file.size() > maxBytes)
        return fail(ReadRefusal::TooLarge, QFileDevice::ReadError, tooLarge);
    // The extra byte shows an overrun even if the file grew after size() was asked: with maxBytes
    // 100, 100 bytes pass and 101 are refused.
    QByteArray read = file.read(maxBytes + 1);
    // Asked before the length, because a failed read may come back empty and would pass for an
    // empty file.
    if (file.error() != QFileDevice::NoError)
        return fail(ReadRefusal::CannotRead, file.error(), file.errorString());
    if (read.size() > maxBytes)
        return fail(ReadRefusal::TooLarge, QFileDevice::ReadError, tooLarge);
    bytes = std::move(read);
    if (error)
        *error = {};
    return true;
}

}  // namespace platform
