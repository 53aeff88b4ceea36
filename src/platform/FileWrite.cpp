#include "platform/FileWrite.h"

#include "platform/FileKind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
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

const QString kNoReason = QStringLiteral("The system did not say why the file could not be written.");

int (*gSync)(int) = nullptr;

// 0 when the file open on Descriptor is on the disk, or is a file the system cannot sync (it then
// says EINVAL or EROFS); otherwise -1 with errno set.
int syncFile(int descriptor)
{
    if ((gSync ? gSync(descriptor) : ::fsync(descriptor)) == 0)
        return 0;
    return errno == EINVAL || errno == EROFS ? 0 : -1;
}

// Takes the folder's entries to the disk, so a file just put in place is found there after a
// power cut; as far as the system allows (some file systems cannot sync a folder).
void syncFolder(const QString& folder)
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

// The file a QSaveFile on Path puts its content into: Path, or where its links lead.
QString finalFile(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 64 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.absoluteFilePath();
}

void keepOwnerAndMode(int descriptor, const QString& target)
{
    struct stat replaced {};
    struct stat own {};
    if (descriptor < 0 || ::stat(QFile::encodeName(target).constData(), &replaced) != 0 || !S_ISREG(replaced.st_mode) ||
        ::fstat(descriptor, &own) != 0)
        return;
    // Only the superuser may give a file away: where the system refuses, the new file stays the
    // writer's own, which is no reason not to write it.
    if (own.st_uid != replaced.st_uid || own.st_gid != replaced.st_gid)
        [[maybe_unused]] const int refused =
            ::fchown(descriptor, own.st_uid == replaced.st_uid ? uid_t(-1) : replaced.st_uid,
                     own.st_gid == replaced.st_gid ? gid_t(-1) : replaced.st_gid);
    ::fchmod(descriptor, replaced.st_mode & 07777);
}

qint64 milliseconds(const struct timespec& time) { return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000; }

// Gives the file open on Descriptor a later modification time, in whole milliseconds, than the
// file Target it is to replace; a file system that keeps times to the second or to two seconds
// gets a step it can hold.
void stampLaterThan(int descriptor, const QString& target)
{
    struct stat replaced {};
    struct stat own {};
    if (::stat(QFile::encodeName(target).constData(), &replaced) != 0)
        return;
    for (const qint64 step : {1, 1000, 2000}) {
        if (::fstat(descriptor, &own) != 0 || milliseconds(own.st_mtim) > milliseconds(replaced.st_mtim))
            return;
        const qint64 later = milliseconds(replaced.st_mtim) + step;
        const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(later / 1000), long(later % 1000) * 1000000}};
        if (::futimens(descriptor, times) != 0)
            return;
    }
}

}  // namespace

void DropWrite(QSaveFile& file)
{
    file.cancelWriting();
    file.commit();
}

QString SystemErrorText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

void SetFileSync(int (*sync)(int descriptor)) { gSync = sync; }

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
    keepOwnerAndMode(file.handle(), file.fileName());
    return true;
}

QString RefusedWriteText(int descriptor)
{
    if (descriptor < 0)
        return {};
    if (::fsync(descriptor) != 0)
        return SystemErrorText(errno);
    struct stat st {};
    if (::fstat(descriptor, &st) != 0)
        return SystemErrorText(errno);
    // Up to 1 MiB past the end, in steps: a disk with a little room left takes part of it before it
    // refuses.
    static const std::vector<char> zeros(64 * 1024, 0);
    off_t at = st.st_size;
    for (int step = 0; step < 16;) {
        const ssize_t written = ::pwrite(descriptor, zeros.data(), zeros.size(), at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? SystemErrorText(errno) : QString();
        at += written;
        ++step;
    }
    if (::fsync(descriptor) != 0)
        return SystemErrorText(errno);
    return {};
}

QString WriteFailureText(QFileDevice& file)
{
    if (!givesNoReason(file))
        return file.errorString();
    const QString reason = file.isOpen() ? RefusedWriteText(file.handle()) : QString();
    return reason.isEmpty() ? kNoReason : reason;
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

bool CommitFile(QSaveFile& file, QString& error, Stamp stamp)
{
    if (!file.flush()) {
        error = WriteFailureText(file);
        DropWrite(file);
        return false;
    }
    const QString target = finalFile(file.fileName());
    if (stamp == Stamp::LaterThanReplaced)
        stampLaterThan(file.handle(), target);
    // QSaveFile's own sync before the rename does not look at the result: a write the system
    // failed only on its way to the disk would be put in place.
    if (syncFile(file.handle()) != 0) {
        error = SystemErrorText(errno);
        DropWrite(file);
        return false;
    }
    if (!file.commit()) {
        error = WriteFailureText(file);
        return false;
    }
    syncFolder(QFileInfo(target).absolutePath());
    return true;
}

bool SaveWholeFile(const QString& path, const QByteArray& bytes, QString& error, Stamp stamp)
{
    QSaveFile file(path);
    if (!OpenSaveFile(file, error))
        return false;
    if (!WriteAll(file, bytes, error)) {
        DropWrite(file);
        return false;
    }
    return CommitFile(file, error, stamp);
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

QString SaveFileByName::drop(const QString& unexplained)
{
    const QString reason = file_ ? RefusedWriteText(file_->handle()) : QString();
    cancel();
    return reason.isEmpty() ? unexplained : reason;
}

bool SaveFileByName::commitIfWhole(const std::function<bool()>& whole, const QString& unexplained, QString& error)
{
    if (file_ && !whole()) {
        error = drop(unexplained);
        return false;
    }
    return commit(error);
}

bool SaveFileByName::commit(QString& error)
{
    if (!file_) {
        error = QStringLiteral("The file was not opened.");
        return false;
    }
    // The library wrote through a descriptor of its own and closed it; a write the system failed
    // only on its way to the disk is reported to every descriptor of the file at its sync, which
    // the commit checks.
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
