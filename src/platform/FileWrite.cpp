#include "platform/FileWrite.h"

#include "platform/FileKind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// The text a device holds when nobody gave it a reason.
bool givesNoReason(const QFileDevice& file)
{
    static const QString unknown = QFile().errorString();
    return file.error() == QFileDevice::NoError || file.errorString().isEmpty() || file.errorString() == unknown;
}

QString systemText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

const QString kNoReason = QStringLiteral("The system did not say why the file could not be written.");

}  // namespace

QString WriteTargetRefusal(const QString& path)
{
    const QFileInfo info(path);
    // A name that names nothing yet is made; a link that leads nowhere makes the file it names.
    if (!info.exists() || info.isFile())
        return {};
    const QString kind = NotRegularKind(path);
    if (info.isSymLink())
        return QStringLiteral("\"%1\" leads to %2 (%3), not to a regular file: nothing was written to it.")
            .arg(QDir::toNativeSeparators(path), kind, QDir::toNativeSeparators(info.canonicalFilePath()));
    return QStringLiteral("\"%1\" is %2, not a regular file: nothing was written to it.")
        .arg(QDir::toNativeSeparators(path), kind);
}

bool OpenSaveFile(QSaveFile& file, QString& error)
{
    error = WriteTargetRefusal(file.fileName());
    if (!error.isEmpty())
        return false;
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    return true;
}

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
        return kNoReason;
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
    if (!OpenSaveFile(file, error))
        return false;
    if (!WriteAll(file, bytes, error)) {
        file.cancelWriting();
        file.commit();  // ends the write; the temporary file is removed
        return false;
    }
    return CommitFile(file, error);
}

SaveFileByName::SaveFileByName(const QString& target) : target_(target) {}

SaveFileByName::~SaveFileByName() { cancel(); }

bool SaveFileByName::open(QString& error)
{
    cancel();
    auto file = std::make_unique<QSaveFile>(target_);
    if (!OpenSaveFile(*file, error))
        return false;
    // The library opens the temporary file again through the process's own descriptor table:
    // the same file, whether or not it has a name.
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(file->handle());
    if (file->handle() < 0 || !QFileInfo(path).isFile()) {
        error = QStringLiteral("The system gives no name to open the working file of \"%1\" by.")
                    .arg(QDir::toNativeSeparators(target_));
        file->cancelWriting();
        return false;
    }
    file_ = std::move(file);
    writePath_ = path;
    return true;
}

qint64 SaveFileByName::writtenSize() const
{
    struct stat st {};
    if (!file_ || ::fstat(file_->handle(), &st) != 0)
        return -1;
    return st.st_size;
}

QByteArray SaveFileByName::readWritten(qint64 offset, qint64 length) const
{
    // The working file is open for writing only: it is read through a descriptor of its own.
    QFile file(writePath_);
    if (writePath_.isEmpty() || !file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    return file.read(length);
}

QString SaveFileByName::failureReason()
{
    if (!file_ || file_->handle() < 0)
        return {};
    const int fd = file_->handle();
    if (::fsync(fd) != 0)
        return systemText(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return systemText(errno);
    // Up to 1 MiB past the end, in steps: a disk with a little room left takes part of it before it
    // refuses. The file is dropped afterwards, so what this writes goes nowhere.
    static const std::vector<char> zeros(64 * 1024, 0);
    off_t at = st.st_size;
    for (int step = 0; step < 16;) {
        const ssize_t written = ::pwrite(fd, zeros.data(), zeros.size(), at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? systemText(errno) : QString();
        at += written;
        ++step;
    }
    if (::fsync(fd) != 0)
        return systemText(errno);
    return {};
}

bool SaveFileByName::commit(QString& error)
{
    if (!file_) {
        error = QStringLiteral("The file was not opened.");
        return false;
    }
    // The library wrote through a descriptor of its own and closed it; a write the system failed
    // only on its way to the disk is reported to every descriptor of the file at its sync.
    if (::fsync(file_->handle()) != 0) {
        error = systemText(errno);
        cancel();
        return false;
    }
    writePath_.clear();
    const std::unique_ptr<QSaveFile> file = std::move(file_);
    return CommitFile(*file, error);
}

void SaveFileByName::cancel()
{
    writePath_.clear();
    if (file_) {
        // The temporary file goes with the object; the target keeps what it held.
        file_->cancelWriting();
        file_.reset();
    }
}

}  // namespace platform
