#include "platform/FileWrite.h"

#include "platform/FileKind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

// The error number the system gives when an operation that needs a regular file's storage
// (fallocate) meets what Path names: a pipe ESPIPE, a folder EISDIR, anything else ENODEV.
int notRegularNumber(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno;
    if (S_ISFIFO(st.st_mode))
        return ESPIPE;
    return S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
}

// Why File (a QSaveFile) could not be opened; Code is errno as the open left it. Its working file
// is made beside the file it replaces, so a folder the user may not write refuses the save of a
// file that is itself writable: the folder is then named, for the system's words name nothing
// ("Permission denied"). A file that may not be replaced is told in Qt's words, which name it.
WriteFailure openFailure(const QSaveFile& file, int code)
{
    const QString target = finalFile(file.fileName());
    const QString folder = QFileInfo(target).absolutePath();
    const QByteArray folderName = QFile::encodeName(folder);
    struct stat st {};
    // A folder that is missing, or is no folder, is told in the system's words as they stand.
    if (::stat(folderName.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        ::faccessat(AT_FDCWD, folderName.constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        const int number = errno;
        return {number, QStringLiteral("The folder \"%1\" cannot be written: %2.")
                            .arg(QDir::toNativeSeparators(folder), SystemErrorText(number))};
    }
    if (::faccessat(AT_FDCWD, QFile::encodeName(target).constData(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
        code = errno;
    return {code != 0 ? code : EIO, file.errorString()};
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

// Gives the open file Descriptor, which has no name, room for Bytes (at least one block of its
// file system): reserved where the file system can (the blocks are then found now, also where a
// write would only be taken into the cache and refused when written out), else written as zero
// bytes (at most FolderZeroBytes of them) and taken to the disk. Nothing of it stays: the room goes
// with the file when it is closed. 0 or the system's error number.
int takeRoom(int descriptor, qint64 bytes)
{
    struct stat st {};
    if (::fstat(descriptor, &st) == 0 && st.st_blksize > bytes)
        bytes = st.st_blksize;
    int result = 0;
    do
        result = ::fallocate(descriptor, 0, 0, off_t(bytes));
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    static const char zeros[4096] = {};
    bytes = std::min(bytes, FolderZeroBytes);
    for (off_t at = 0; at < off_t(bytes);) {
        const ssize_t written = ::pwrite(descriptor, zeros, std::size_t(std::min<off_t>(sizeof zeros, off_t(bytes) - at)), at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : ENOSPC;
        at += written;
    }
    return syncFile(descriptor) == 0 ? 0 : errno;
}

}  // namespace

void DropWrite(QSaveFile& file)
{
    file.cancelWriting();
    file.commit();
}

QString SystemErrorText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

void SetFileSync(int (*sync)(int descriptor)) { gSync = sync; }

int FolderWriteError(const QString& folder) { return FolderWriteError(folder, FolderProbeBytes); }

int FolderWriteError(const QString& folder, qint64 bytes)
{
    const QByteArray name = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    int descriptor = ::open(name.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, removed at once, before any room is
        // asked for (the file stays open, without a name, until it is closed).
        for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
            const QByteArray probe = name + QByteArrayLiteral("/.quorvex-probe-") +
                                     QByteArray::number(qint64(::getpid())) + '-' + QByteArray::number(attempt);
            descriptor = ::open(probe.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
            if (descriptor >= 0)
                ::unlink(probe.constData());
            else if (errno != EEXIST)
                break;
        }
    }
    if (descriptor < 0)
        return errno;
    // An empty file takes no room: a full disk still makes one.
    const int error = takeRoom(descriptor, std::max(bytes, FolderProbeBytes));
    ::close(descriptor);
    return error;
}

namespace {
RoomNeeded::Measure gRoomNeeded;
}  // namespace

RoomNeeded::RoomNeeded(Measure measure) : previous_(std::move(gRoomNeeded)) { gRoomNeeded = std::move(measure); }

RoomNeeded::~RoomNeeded() { gRoomNeeded = std::move(previous_); }

qint64 RoomNeeded::For(const QString& chosen, int filterIndex)
{
    return std::max(gRoomNeeded ? gRoomNeeded(chosen, filterIndex) : 0, FolderProbeBytes);
}

QString RoomText(qint64 bytes) { return QLocale().toString((bytes + 1023) / 1024) + QStringLiteral(" KB"); }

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

namespace {

bool openSaveFile(QSaveFile& file, WriteFailure& failure)
{
    failure.reason = WriteTargetRefusal(file.fileName());
    if (!failure.reason.isEmpty()) {
        failure.number = notRegularNumber(file.fileName());
        return false;
    }
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        failure = openFailure(file, errno);
        return false;
    }
    keepOwnerAndMode(file.handle(), file.fileName());
    return true;
}

WriteFailure refusedWrite(int descriptor)
{
    if (descriptor < 0)
        return {};
    const auto refused = [] {
        const int number = errno;
        return WriteFailure{number, SystemErrorText(number)};
    };
    if (::fsync(descriptor) != 0)
        return refused();
    struct stat st {};
    if (::fstat(descriptor, &st) != 0)
        return refused();
    // Up to 1 MiB past the end, in steps: a disk with a little room left takes part of it before it
    // refuses.
    static const std::vector<char> zeros(64 * 1024, 0);
    off_t at = st.st_size;
    for (int step = 0; step < 16;) {
        const ssize_t written = ::pwrite(descriptor, zeros.data(), zeros.size(), at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? refused() : WriteFailure{};
        at += written;
        ++step;
    }
    if (::fsync(descriptor) != 0)
        return refused();
    return {};
}

// Code is errno as the failed call on File left it: the number of Qt's reason, which Qt takes
// from errno at the failure.
WriteFailure writeFailure(QFileDevice& file, int code)
{
    if (!givesNoReason(file))
        return {code != 0 ? code : EIO, file.errorString()};
    WriteFailure failure = file.isOpen() ? refusedWrite(file.handle()) : WriteFailure{};
    if (failure.reason.isEmpty())
        failure = {EIO, kNoReason};
    return failure;
}

bool writeAll(QFileDevice& file, const QByteArray& bytes, WriteFailure& failure)
{
    qint64 done = 0;
    bool cameShort = false;
    while (done < bytes.size()) {
        errno = 0;
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            failure = writeFailure(file, errno);
            return false;
        }
        cameShort = cameShort || written < bytes.size() - done;
        done += written;
    }
    // After a short write the rest may only have gone into the buffer: it is written now, so that
    // the refusal that cut the write short is seen here.
    errno = 0;
    if (cameShort && !file.flush()) {
        failure = writeFailure(file, errno);
        return false;
    }
    return true;
}

// How a swap of the new content with the file it replaces ended.
enum class Swap { Kept, TakenBack, Unavailable, Failed };

// Puts File (a QSaveFile written whole and on the disk) in Target's place by swapping the two
// names in one step, and asks Kept with the name Target's old file then has: yes removes the old
// file, no swaps the names back and removes the new content. For that moment the old file has a
// name beside Target. Unavailable, with nothing done, where the system cannot swap names (a file
// system that does not offer it, no Target yet) or give the new content a name.
Swap swapInPlace(QSaveFile& file, const QString& target, const std::function<bool(const QString&)>& kept,
                 WriteFailure& failure)
{
    const QByteArray source = "/proc/self/fd/" + QByteArray::number(file.handle());
    const QByteArray targetName = QFile::encodeName(target);
    QByteArray name;
    for (int n = 0;; ++n) {
        name = targetName + ".swap-" + QByteArray::number(qint64(::getpid())) + '-' + QByteArray::number(n);
        if (::linkat(AT_FDCWD, source.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            break;
        if (errno != EEXIST || n == 100)
            return Swap::Unavailable;
    }
    if (::renameat2(AT_FDCWD, name.constData(), AT_FDCWD, targetName.constData(), RENAME_EXCHANGE) != 0) {
        ::unlink(name.constData());
        return Swap::Unavailable;
    }
    if (!kept(QFile::decodeName(name))) {
        if (::renameat2(AT_FDCWD, name.constData(), AT_FDCWD, targetName.constData(), RENAME_EXCHANGE) != 0) {
            // The old file stays beside the new content rather than being lost.
            const int number = errno;
            failure = {number, QStringLiteral("The file another program was writing could not be put back; it is "
                                              "kept as \"%1\": %2.")
                                   .arg(QDir::toNativeSeparators(QFile::decodeName(name)), SystemErrorText(number))};
            return Swap::Failed;
        }
        ::unlink(name.constData());
        return Swap::TakenBack;
    }
    ::unlink(name.constData());
    return Swap::Kept;
}

// Checks, when given, are asked last: Unchanged just before the file is put in place, Kept once it
// is (swapInPlace); a no drops the file and sets Changed.
bool commitFile(QSaveFile& file, WriteFailure& failure, Stamp stamp, const ReplaceChecks* checks = nullptr,
                bool* changed = nullptr)
{
    errno = 0;
    if (!file.flush()) {
        failure = writeFailure(file, errno);
        DropWrite(file);
        return false;
    }
    const QString target = finalFile(file.fileName());
    if (stamp == Stamp::LaterThanReplaced)
        stampLaterThan(file.handle(), target);
    if (checks && checks->mark)
        checks->mark(file.handle());
    // QSaveFile's own sync before the rename does not look at the result: a write the system
    // failed only on its way to the disk would be put in place.
    if (syncFile(file.handle()) != 0) {
        const int number = errno;
        failure = {number, SystemErrorText(number)};
        DropWrite(file);
        return false;
    }
    if (checks && checks->unchanged && !checks->unchanged()) {
        *changed = true;
        DropWrite(file);
        return false;
    }
    const Swap swap = checks && checks->kept ? swapInPlace(file, target, checks->kept, failure) : Swap::Unavailable;
    if (swap != Swap::Unavailable) {
        DropWrite(file);  // its content is in place under the target's name, or dropped
        syncFolder(QFileInfo(target).absolutePath());
        *changed = swap == Swap::TakenBack;
        return swap == Swap::Kept;
    }
    errno = 0;
    if (!file.commit()) {
        failure = writeFailure(file, errno);
        return false;
    }
    syncFolder(QFileInfo(target).absolutePath());
    return true;
}

bool saveWholeFile(const QString& path, const QByteArray& bytes, WriteFailure& failure, Stamp stamp,
                   const ReplaceChecks* checks, bool* changed)
{
    QSaveFile file(path);
    if (!openSaveFile(file, failure))
        return false;
    if (!writeAll(file, bytes, failure)) {
        DropWrite(file);
        return false;
    }
    return commitFile(file, failure, stamp, checks, changed);
}

// The reason alone, for the callers that show no error number.
bool reasonOnly(bool done, const WriteFailure& failure, QString& error)
{
    if (!done)
        error = failure.reason;
    return done;
}

}  // namespace

bool OpenSaveFile(QSaveFile& file, QString& error)
{
    WriteFailure failure;
    return reasonOnly(openSaveFile(file, failure), failure, error);
}

QString RefusedWriteText(int descriptor) { return refusedWrite(descriptor).reason; }

QString WriteFailureText(QFileDevice& file) { return writeFailure(file, errno).reason; }

bool WriteAll(QFileDevice& file, const QByteArray& bytes, QString& error)
{
    WriteFailure failure;
    return reasonOnly(writeAll(file, bytes, failure), failure, error);
}

bool CommitFile(QSaveFile& file, QString& error, Stamp stamp)
{
    WriteFailure failure;
    return reasonOnly(commitFile(file, failure, stamp), failure, error);
}

bool SaveWholeFile(const QString& path, const QByteArray& bytes, WriteFailure& failure, Stamp stamp)
{
    return saveWholeFile(path, bytes, failure, stamp, nullptr, nullptr);
}

bool SaveWholeFileUnlessChanged(const QString& path, const QByteArray& bytes, const ReplaceChecks& checks,
                                bool& changed, QString& error, Stamp stamp)
{
    changed = false;
    WriteFailure failure;
    return reasonOnly(saveWholeFile(path, bytes, failure, stamp, &checks, &changed), failure, error);
}

bool SaveWholeFile(const QString& path, const QByteArray& bytes, QString& error, Stamp stamp)
{
    WriteFailure failure;
    return reasonOnly(SaveWholeFile(path, bytes, failure, stamp), failure, error);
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
