#include "platform/FileWrite.h"

#include <QFile>
#include <QSaveFile>

namespace platform {

namespace {

// The text a device holds when nobody gave it a reason.
bool givesNoReason(const QFileDevice& file)
{
    static const QString unknown = QFile().errorString();
    return file.error() == QFileDevice::NoError || file.errorString().isEmpty() || file.errorString() == unknown;
}

}  // namespace

QString WriteFailureText(QFileDevice& file)
{
    // A few attempts: a disk with a little room left takes part of a buffer once more before it
    // refuses outright.
    for (int attempt = 0; attempt < 3 && givesNoReason(file) && file.isOpen() && file.isWritable(); ++attempt) {
        file.unsetError();
        if (file.flush()) {
            const char probe = '\n';
            if (file.write(&probe, 1) == 1)
                file.flush();
        }
    }
    if (givesNoReason(file))
        return QStringLiteral("The system did not say why the file could not be written.");
    return file.errorString();
}

bool WriteAll(QFileDevice& file, const QByteArray& bytes, QString& error)
{
    qint64 done = 0;
    bool cameShort = false;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            error = WriteFailureText(file);
            return false;
        }
        cameShort = cameShort || written < bytes.size() - done;
        done += written;
    }
    // After a short write the rest may only have gone into the buffer: it is written now, so that
    // the refusal that cut the write short is seen here.
    if (cameShort && !file.flush()) {
        error = WriteFailureText(file);
        return false;
    }
    return true;
}

bool CommitFile(QSaveFile& file, QString& error)
{
    if (!file.flush()) {
        error = WriteFailureText(file);
        file.cancelWriting();
        file.commit();  // ends the write; the temporary file is removed
        return false;
    }
    if (!file.commit()) {
        error = WriteFailureText(file);
        return false;
    }
    return true;
}

bool SaveWholeFile(const QString& path, const QByteArray& bytes, QString& error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    if (!WriteAll(file, bytes, error)) {
        file.cancelWriting();
        file.commit();  // ends the write; the temporary file is removed
        return false;
    }
    return CommitFile(file, error);
}

}  // namespace platform
