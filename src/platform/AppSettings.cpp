#include "platform/AppSettings.h"

#include "platform/Clock.h"
#include "platform/FileWrite.h"
#include "platform/IniText.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QSaveFile>
#include <QStringList>
#include <QVariantMap>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <optional>

namespace AppSettings {

namespace {

using Entries = QList<std::pair<QString, QString>>;  // "Section/Key" and value

QString path(const QString& section, const QString& key) { return section + QLatin1Char('/') + key; }

// The values whose save failed, held for the rest of the run, and whether the user has been told;
// all belong to one settings file and start afresh when the store moves to another. WaitedInVain:
// the last save waited for another program to finish writing the file, in vain; the saves after it
// wait one pause only, until one succeeds.
struct Held {
    QString file;
    QMap<QString, QString> values;
    bool told = false;
    bool waitedInVain = false;
};

Held& held(const QString& file)
{
    static Held state;
    if (state.file != file) {
        state = Held{};
        state.file = file;
    }
    return state;
}

// The bytes of a regular file, or nothing (a file that is missing, cannot be read or is no regular
// file, which is never opened for long: a pipe would hold the reading up for ever). Seen: the
// file's status as it was opened, before it was read.
std::optional<QByteArray> regularFileBytes(const QString& file, struct stat* seen)
{
    const int descriptor = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    QFile in;
    std::optional<QByteArray> bytes;
    if (::fstat(descriptor, seen) == 0 && S_ISREG(seen->st_mode) && in.open(descriptor, QIODevice::ReadOnly)) {
        bytes = in.readAll();
        if (in.error() != QFileDevice::NoError)
            bytes.reset();
    }
    ::close(descriptor);
    return bytes;
}

// The settings file as the program last read or wrote it, and the file's status then (its place
// on the disk, its size, its times): a lookup reads the file again only when it is another or has
// changed, as another copy of the program or an editor may change it between two lookups. At: when
// (platform::clock()) it was seen so; Mine: the program wrote it so, or a save read it whole.
struct Reading {
    QString file;
    struct stat seen {};
    platform::IniContent content;
    qint64 at = 0;
    bool mine = false;
};

Reading& lastReading()
{
    static Reading last;
    return last;
}

bool sameTime(const timespec& x, const timespec& y) { return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec; }

bool sameStatus(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && sameTime(a.st_mtim, b.st_mtim) &&
           sameTime(a.st_ctim, b.st_ctim);
}

// The program's own looks at the settings file (a lookup, a save's read, the shell's look every
// second): the status the last look saw (its place on the disk, size and times) and since when
// the looks have seen it so, by the program's clock; and whether a look saw it take another size
// in the same place on the disk (written in place by another program: cut, or a piece written)
// since the program last took it whole. How long a file has stayed as it is, is told by these
// looks alone, never by the file's time stamps against this computer's clock: a file server's
// clock may be behind or ahead of it.
struct Looks {
    QString file;
    struct stat status {};
    qint64 since = 0;
    bool resizedInPlace = false;
};

Looks& looks()
{
    static Looks seen;
    return seen;
}

// A look at File, which showed Status ({} for no file).
void noteLook(const QString& file, const struct stat& status)
{
    Looks& l = looks();
    const qint64 now = platform::clock().ms();
    if (l.file != file) {
        l = Looks{file, status, now, false};
        return;
    }
    if (sameStatus(l.status, status))
        return;
    const bool samePlace = l.status.st_ino != 0 && status.st_ino == l.status.st_ino && status.st_dev == l.status.st_dev;
    if (!samePlace)
        l.resizedInPlace = false;  // another file put in its place, whole when it was put there
    else if (status.st_size != l.status.st_size)
        l.resizedInPlace = true;
    l.status = status;
    l.since = now;
}

// The program took File whole as Status (it wrote it so, or a save read it and took it).
void noteWhole(const QString& file, const struct stat& status)
{
    Looks& l = looks();
    if (l.file != file || !sameStatus(l.status, status))
        l = Looks{file, status, platform::clock().ms(), false};
    l.resizedInPlace = false;
}

// The longest the settings file has been seen since the program last took it for whole (wrote it,
// or read it whole for a save), whichever file stood under its name: a file that another program
// writes anew is empty, or shorter than that, until it is written whole, in place or after another
// program put a file of its own in its place.
struct Longest {
    QString file;
    off_t size = 0;
};

Longest& longest()
{
    static Longest seen;
    return seen;
}

// Notes the length of the settings file as seen. Whole: the program wrote it so, or read it whole
// for a save; that is the file's length from now on, however short.
void noteLength(const QString& file, const struct stat& st, bool whole)
{
    Longest& l = longest();
    if (whole || l.file != file)
        l = {file, st.st_size};
    else
        l.size = std::max(l.size, st.st_size);
}

// The settings file as the program reads it (its bytes taken for text as platform::ToUtf8Text
// tells), read again when the file is another or has changed.
const platform::IniContent& readSettings(const QString& file)
{
    Reading& last = lastReading();
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        st = {};
    noteLook(file, st);
    if (last.file == file && sameStatus(st, last.seen))
        return last.content;
    last = Reading{file, st, {}, platform::clock().ms()};
    if (st.st_ino != 0) {
        if (const std::optional<QByteArray> bytes = regularFileBytes(file, &last.seen)) {
            last.content = platform::ReadIniText(platform::ToUtf8Text(*bytes).text);
            noteLength(file, last.seen, false);
        }
    }
    return last.content;
}

// A stored value as the program's text.
QString textOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// A settings file that was set aside and written anew, or kept as UTF-8 from text of another
// encoding: its name, the name of the copy of what it held, and why its text could not take the
// change (empty when it was kept as UTF-8).
struct SetAside {
    QString file;
    QString copy;
    QString why;
    platform::TextEncoding from = platform::TextEncoding::Utf8;
    QList<qsizetype> ansiLines;
    QList<qsizetype> orphanLines;  // left out for want of their section's heading
};

// The numbers of Lines as a sentence says them: "3", "3 and 7", "3, 7 and 12"; past ten, the
// first ten and how many more, so that a box on a file of thousands of such lines stays short.
QString lineNumbers(const QList<qsizetype>& lines)
{
    constexpr qsizetype kShown = 10;
    QStringList shown;
    for (qsizetype i = 0; i < std::min(lines.size(), kShown); ++i)
        shown << QString::number(lines.at(i));
    if (lines.size() > kShown)
        return shown.join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(lines.size() - kShown);
    const QString last = shown.takeLast();
    return shown.isEmpty() ? last : shown.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString SetAsideText(const SetAside& setAside)
{
    if (setAside.why.isEmpty()) {
        const QString what =
            setAside.from == platform::TextEncoding::Utf16
                ? QStringLiteral("\r\nwas UTF-16 text. Quorvex read it as such")
                : QStringLiteral("\r\nheld \"ANSI\" (Windows-1252) text on line%1 %2. Quorvex read that text as such")
                      .arg(setAside.ansiLines.size() > 1 ? QStringLiteral("s") : QString(), lineNumbers(setAside.ansiLines));
        return QStringLiteral("The settings file\r\n") + QDir::toNativeSeparators(setAside.file) + what +
               QStringLiteral(" and now keeps it as UTF-8 text, with every line it held.\r\n\r\n"
                              "The file as it was is kept, unchanged, in\r\n") +
               QDir::toNativeSeparators(setAside.copy);
    }
    QString orphans;
    if (const qsizetype n = setAside.orphanLines.size(); n > 0)
        orphans = (n > 1 ? QStringLiteral("\r\n\r\nLines %1 come after a line that could not be read and may have named "
                                          "their section: their settings are kept only in the copy, not in the new file.")
                         : QStringLiteral("\r\n\r\nLine %1 comes after a line that could not be read and may have named "
                                          "its section: its settings are kept only in the copy, not in the new file."))
                      .arg(lineNumbers(setAside.orphanLines));
    return QStringLiteral("The settings file\r\n") + QDir::toNativeSeparators(setAside.file) +
           QStringLiteral("\r\ncould not be changed in place: ") + setAside.why +
           QStringLiteral(".\r\n\r\nWhat it held is kept, unchanged, in\r\n") + QDir::toNativeSeparators(setAside.copy) +
           QStringLiteral("\r\nand the file was written anew with the settings Quorvex holds now.") + orphans;
}

// Holds the settings folder locked against the saves of other copies of the program, from the
// read of the settings file to the moment its new content is in place, so two saves at the same
// moment never work from the same old content (the later would drop what the earlier added). The
// lock is the system's lock on the folder itself: it goes with the process, so a copy that is
// killed while saving neither leaves a file behind nor keeps the others waiting. A folder that
// cannot be locked (a network file system may refuse it) is saved to without the lock.
class FolderLock {
public:
    explicit FolderLock(const QString& folder)
        : descriptor_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        while (descriptor_ >= 0 && ::flock(descriptor_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);  // and the lock with it
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int descriptor_;
};

// A settings file its owner made read-only (no write bit for the owner) is not replaced, also by
// the superuser, whom the system lets write anything; nor one the system does not let this user
// write. Empty when it may be replaced; otherwise the system's reason.
QString readOnlyReason(const QString& file)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(file);
    if (::stat(name.constData(), &st) != 0)
        return platform::SystemErrorText(errno);
    if ((st.st_mode & S_IWUSR) == 0)
        return platform::SystemErrorText(EACCES);
    if (::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0)
        return platform::SystemErrorText(errno);
    return {};
}

// A free name beside File for its old content: "<name><Suffix>", else with a number after it.
// Empty when every name tried is taken.
QString setAsideName(const QString& file, const QString& suffix)
{
    for (int n = 1; n <= 1000; ++n) {
        const QString name = file + suffix + (n > 1 ? QStringLiteral("-%1").arg(n) : QString());
        struct stat st {};
        if (::lstat(QFile::encodeName(name).constData(), &st) != 0 && errno == ENOENT)
            return name;
    }
    return {};
}

// Keeps Bytes, the old content of File, in a new file beside it named with Suffix, as private as
// File itself (it may hold the password's hash). The copy's name, or empty with the reason.
QString keepBeside(const QString& file, const QString& suffix, const QByteArray& bytes, QString* reason)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) {
        *reason = platform::SystemErrorText(errno);
        return {};
    }
    const QString name = setAsideName(file, suffix);
    if (name.isEmpty()) {
        *reason = platform::SystemErrorText(EEXIST);
        return {};
    }
    QSaveFile copy(name);
    if (!platform::OpenSaveFile(copy, *reason))
        return {};
    if (::fchmod(copy.handle(), st.st_mode & 0777) != 0) {
        *reason = platform::SystemErrorText(errno);
        platform::DropWrite(copy);
        return {};
    }
    if (!platform::WriteAll(copy, bytes, *reason)) {
        platform::DropWrite(copy);
        return {};
    }
    return platform::CommitFile(copy, *reason) ? name : QString();
}

// Whether the settings file, as the program last read or wrote it and unchanged since, holds
// Entries already. A save of them then returns at once, without reading the file again: the saves
// at every start and end (the port chosen, the window's place) mostly change nothing, and a file of
// some megabytes costs as much to read as the rest of a start.
bool holdsAlready(const QString& file, const Entries& entries)
{
    const Reading& last = lastReading();
    struct stat st {};
    if (last.file != file || ::stat(QFile::encodeName(file).constData(), &st) != 0 || !sameStatus(st, last.seen))
        return false;
    return std::all_of(entries.begin(), entries.end(), [&](const auto& entry) {
        const QVariant* stored = last.content.find(entry.first);
        return stored && stored->isValid() && textOf(*stored) == entry.second;
    });
}

// Leases refused as a network share refuses them (SetLeasesRefused): the error the system gives.
int gLeaseRefusal = 0;

// Asks the system for a read lease on the file open on Descriptor: true when it grants one,
// otherwise false with errno set (EAGAIN: another program holds the file open for writing; EACCES:
// the file is another user's; EINVAL: a file system that grants none, as a network share).
bool takeLease(int descriptor)
{
    if (gLeaseRefusal != 0) {
        errno = gLeaseRefusal;
        return false;
    }
    // The system announces the end of a lease by a signal: one ignored unless a handler is set.
    ::fcntl(descriptor, F_SETSIG, SIGURG);
    return ::fcntl(descriptor, F_SETLEASE, F_RDLCK) == 0;
}

// The pauses before a save reads the settings file again, when another program was writing it or
// changed it just before the replace; after the last the change is held and told. Paid only while
// another program writes the file: three quarters of a second in all.
constexpr int kPausesMs[] = {50, 100, 200, 400};

// How long the settings file must have stayed as it is, where the system cannot tell whether
// another program writes it, before a save takes it for written whole: a program writing it
// changes it more often than that.
constexpr qint64 kQuietMs = 50;

// How long the program's own looks must have seen the settings file unchanged, after they saw it
// written in place to another size (or shorter than it was), before a save takes it for whole:
// another program may write the file in pieces (cut it,
// write a part, write the rest seconds later, on the descriptor it holds or through opens of its
// own), and a file taken between two pieces loses what that program writes after the pause, or
// gets it appended after the program's own lines (a section twice, a key under another section).
// A program that pauses longer than this while it writes the file cannot be told from one that
// is done. Tests shorten it (SetSettleMs).
constexpr qint64 kSettleMs = 6000;
qint64 gSettleMs = kSettleMs;

// The extended attribute that marks a settings file as a copy of the program wrote it whole: its
// size and modification time then. Another copy of the program takes a file that still shows
// them at once: it was put in place whole, by a rename, and nobody has written into it since (a
// write or a cut changes its time). A file system without such attributes marks nothing; its
// files wait as every other change does.
constexpr char kSavedMark[] = "user.quorvex.saved";

QByteArray markText(const struct stat& status)
{
    return QByteArray::number(qint64(status.st_size)) + ' ' + QByteArray::number(qint64(status.st_mtim.tv_sec)) + ' ' +
           QByteArray::number(qint64(status.st_mtim.tv_nsec));
}

// Marks the new content open on Descriptor, written and stamped, as written whole.
void markSaved(int descriptor)
{
    struct stat st {};
    if (::fstat(descriptor, &st) != 0)
        return;
    const QByteArray text = markText(st);
    ::fsetxattr(descriptor, kSavedMark, text.constData(), std::size_t(text.size()), 0);
}

// Whether the file open on Descriptor, of Status, is as a copy of the program wrote it whole.
bool markedSaved(int descriptor, const struct stat& status)
{
    char text[96] = {};
    const ssize_t length = ::fgetxattr(descriptor, kSavedMark, text, sizeof text - 1);
    return length > 0 && QByteArray(text, int(length)) == markText(status);
}

// Whether Status, the settings file's as a save read it, may be the file written whole (a look of
// the program's own: noteLook). Never an empty file where the program has seen the file hold
// text: another program cut it to write it anew (in place on what it holds open, or through opens
// of its own) and has not written it yet; a change written now would be written over or appended
// to, so it waits until the file holds text again. The file as the program left it is, and so is
// one another copy of the program saved (Marked). A file that may be another program's write in
// pieces (cut and a piece written: the looks saw it take another size in its place on the disk,
// or it is shorter than the program saw it since it last took it whole, whichever file stood
// under the name) only once the looks have seen it unchanged for gSettleMs, leased or not (a lease
// tells only of a program that holds the file open now, not of one that writes its next piece
// through an open of its own). Any other (put in place whole by a rename, changed without a new
// size, or as the program first found it): where the system granted a read lease (Leased: nobody
// holds the file open for writing), it is; where it cannot tell (a network share, a file of another
// user), once the looks have seen it so for kQuietMs.
bool mayBeWhole(const QString& file, const struct stat& status, bool leased, bool marked)
{
    noteLook(file, status);
    const Longest& l = longest();
    const bool known = l.file == file;
    if (known && status.st_size == 0 && l.size > 0)
        return false;
    const Reading& last = lastReading();
    if ((last.file == file && last.mine && sameStatus(last.seen, status)) || marked)
        return true;
    const Looks& seen = looks();
    const qint64 quiet = platform::clock().ms() - seen.since;
    if (seen.resizedInPlace || (known && status.st_size < l.size))
        return quiet >= gSettleMs;
    return leased || quiet >= kQuietMs;
}

// The settings file as a save reads it, open until the save is done. Where the system grants a
// read lease (a local disk, a file of the user's own), no other program opens the file for
// writing or cuts it while the save runs without the save seeing it (that program's open waits
// until the save is done, and then finds the file in place), and a program that holds it open for
// writing when the save begins is seen at once.
struct SaveRead {
    QFile file;
    struct stat seen {};
    QByteArray bytes;
    bool leased = false;

    bool stillLeased() const { return ::fcntl(file.handle(), F_GETLEASE) == F_RDLCK; }

    // Whether Name is the file read.
    bool isNamed(const QString& name) const
    {
        struct stat st {};
        return ::stat(QFile::encodeName(name).constData(), &st) == 0 && st.st_dev == seen.st_dev &&
               st.st_ino == seen.st_ino;
    }

    // Whether nobody wrote the file since it was read: under the lease, nobody opened it for
    // writing; without it, it has as many bytes, written at the same time, and the same bytes (an
    // editor that writes in place within one tick of the file system's clock, with as many bytes,
    // leaves its size and times as they were).
    bool untouched()
    {
        if (leased)
            return stillLeased();
        struct stat st {};
        if (::fstat(file.handle(), &st) != 0 || st.st_size != seen.st_size || !sameTime(st.st_mtim, seen.st_mtim))
            return false;
        return file.seek(0) && file.readAll() == bytes;
    }
};

// How one attempt at a save ended. Busy: another program was writing the file.
enum class Attempt { Written, Failed, ChangedMeanwhile, Busy };

// Opens Target (the settings file File, or the file its link leads to) and reads it whole for a
// save (Written). Failed with the reason; Busy when another program is writing it: it holds the
// file open for writing, or the file changed while it was read, or it may not be written whole yet
// (mayBeWhole: cut and not written again, or where the system cannot tell who holds it open, not
// settled).
Attempt readForSave(const QString& file, const QString& target, SaveRead& read, QString* reason)
{
    QFile& in = read.file;
    in.setFileName(target);
    // A file that cannot be read whole is not written over: what was not read would be lost.
    if (!in.open(QIODevice::ReadOnly)) {
        const QString why = readOnlyReason(target);
        *reason = why.isEmpty() ? in.errorString() : why;
        return Attempt::Failed;
    }
    read.leased = takeLease(in.handle());
    if (!read.leased && errno == EAGAIN)
        return Attempt::Busy;
    struct stat before {};
    if (::fstat(in.handle(), &before) != 0)
        before = {};
    read.bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        *reason = in.errorString();
        return Attempt::Failed;
    }
    if (::fstat(in.handle(), &read.seen) != 0)
        read.seen = {};
    if (!sameStatus(before, read.seen))
        return Attempt::Busy;
    if (read.leased && !read.stillLeased())
        return Attempt::Busy;
    return mayBeWhole(file, read.seen, read.leased, markedSaved(in.handle(), read.seen)) ? Attempt::Written
                                                                                          : Attempt::Busy;
}

// Why a text cannot take a change in place, or nothing.
QString damageText(platform::TextDamage damage)
{
    if (damage == platform::TextDamage::ZeroBytes)
        return QStringLiteral("it is no text but holds bytes of value zero, as a crash or a power cut can leave a file");
    if (damage == platform::TextDamage::CutShort)
        return QStringLiteral("it ends in the middle of a line, as a crash or a power cut can leave a file");
    return {};
}

// One save of Entries into Target (the settings file File, or the file its link leads to), with
// the folder locked: the file is read (readForSave) and Entries are written into its text, every
// other line kept as it is (comments, lines that are no setting, a byte-order mark, the line
// ends), and the new content takes the file's place as every other file the program writes does
// (a working file with no name in the folder, taken to the disk before it is put in place). A
// file that already reads as Entries is left as it is, not written at all: a save that changes
// nothing needs no write, also where none could be made (a file made read-only). A file whose
// text cannot take the change (bytes that are no text or a line cut short, as a crash can leave,
// or a line that would not read back as written) is set aside beside it, unchanged, and written
// anew: where the damage is at its end only, as its whole lines with Entries written into them,
// otherwise with Entries and what the program read from it as text (platform::ToUtf8Text leaves
// out what is not); a file of UTF-16 text, or with bytes read as Windows-1252, is kept beside it
// as it was and written as UTF-8. SetAside then tells where and why. The text is read once; what
// the file then holds is what the next lookup finds, without reading it again. Failed with the
// system's reason, the file as it was. The lock binds only other copies of the program: when
// another program wrote the file after it was read, seen just before the new content would take
// its place or just after (then the file it was writing is put back in place), the new content and
// the copy beside it are dropped (ChangedMeanwhile), and the file holds what that program wrote.
Attempt writeOnce(const QString& file, const QString& target, const Entries& entries, QString* reason,
                  SetAside* setAsideAs)
{
    SaveRead read;
    const bool exists = QFileInfo::exists(target);
    if (exists) {
        if (const Attempt attempt = readForSave(file, target, read, reason); attempt != Attempt::Written)
            return attempt;
    }
    const QByteArray& old = read.bytes;
    const platform::Utf8Text decoded = platform::ToUtf8Text(old);
    platform::IniDocument document(decoded.text);
    Reading& last = lastReading();
    if (read.seen.st_ino != 0) {
        last = Reading{file, read.seen, document.content(), platform::clock().ms(), true};
        noteLength(file, read.seen, true);
        noteWhole(file, read.seen);
    }
    // Only the values the file does not hold yet are written: a text the file holds keeps its
    // lines as they are written (a text written by hand without quotes around its commas).
    QVariantMap values;
    for (const auto& [key, value] : entries) {
        const QVariant* stored = document.content().find(key);
        if (!stored || !stored->isValid() || textOf(*stored) != value)
            values.insert(key, value);
    }
    if (values.isEmpty())
        return Attempt::Written;
    if (exists) {
        if (const QString why = readOnlyReason(target); !why.isEmpty()) {
            *reason = why;
            return Attempt::Failed;
        }
    }

    QString damage = damageText(decoded.damage);
    const bool inPlace = (damage.isEmpty() || decoded.damageAtEnd) && document.set(values);
    if (!inPlace && damage.isEmpty())
        damage = QStringLiteral("a change written into it would not read back as written");
    QByteArray content = document.text();
    QString copy;
    if (!damage.isEmpty()) {
        if (!inPlace) {
            QVariantMap all;
            for (auto it = document.content().values.cbegin(); it != document.content().values.cend(); ++it)
                all.insert(it.key(), it.value());
            all.insert(values);
            content = platform::IniText(all);
        }
        copy = keepBeside(target, QStringLiteral(".damaged"), old, reason);
    } else if (decoded.from == platform::TextEncoding::Utf16) {
        copy = keepBeside(target, QStringLiteral(".utf16"), old, reason);
    } else if (decoded.from == platform::TextEncoding::Windows1252) {
        copy = keepBeside(target, QStringLiteral(".ansi"), old, reason);
    }
    if ((!damage.isEmpty() || decoded.from != platform::TextEncoding::Utf8) && copy.isEmpty())
        return Attempt::Failed;
    // The content is checked as it is written and taken to the disk (a write cut short, or one the
    // disk failed later, is told): nothing is read back.
    platform::ReplaceChecks checks;
    checks.unchanged = [&] {
        struct stat st {};
        if (!exists)
            return ::stat(QFile::encodeName(target).constData(), &st) != 0 && errno == ENOENT;
        return read.isNamed(target) && read.untouched();
    };
    if (exists)
        checks.kept = [&](const QString& replaced) { return read.isNamed(replaced) && read.untouched(); };
    checks.mark = markSaved;
    bool changed = false;
    if (!platform::SaveWholeFileUnlessChanged(target, content, checks, changed, *reason,
                                              platform::Stamp::LaterThanReplaced)) {
        if (!copy.isEmpty())
            QFile::remove(copy);  // the file keeps what it held: nothing needs keeping beside it
        return changed ? Attempt::ChangedMeanwhile : Attempt::Failed;
    }
    // What was written is what a lookup reads next (a file written anew is read again).
    last = Reading{};
    if (struct stat written {}; ::stat(QFile::encodeName(file).constData(), &written) == 0) {
        noteLength(file, written, true);
        noteWhole(file, written);
        if (damage.isEmpty())
            last = Reading{file, written, document.content(), platform::clock().ms(), true};
    }
    if (!copy.isEmpty())
        *setAsideAs = {target, copy, damage, decoded.from, decoded.ansiLines, decoded.orphanLines};
    return Attempt::Written;
}

// Why the settings folder cannot be made where it should be: a file (not a folder) stands there,
// or where one of the folders above it should be. Empty when none does.
QString fileInFolderPlace(const QString& folder)
{
    for (QString place = folder;;) {
        struct stat st {};
        if (::stat(QFile::encodeName(place).constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                return {};
            const QFileInfo info(place);
            return QStringLiteral("The folder \"%1\" holds a file named \"%2\" where the settings need a folder of "
                                  "that name. Move or rename that file, and the settings can be saved.")
                .arg(QDir::toNativeSeparators(info.absolutePath()), info.fileName());
        }
        const QString up = QFileInfo(place).absolutePath();
        if (up == place)
            return {};
        place = up;
    }
}

// Writes the settings file File with Entries set (writeOnce), under the folder's lock against the
// saves of other copies of the program. A file another program is writing, or changed between the
// read and the replace, is read again after a pause (kPausesMs), and Entries are written into what
// it holds then, so both changes are kept; a file still being written, or changed at every attempt,
// after the last pause is not saved to (Busy: it was being written). Patient false: after the
// first pause no more (the user was told a moment ago that another program writes the file).
bool writeFile(const QString& file, const Entries& entries, bool patient, QString* reason, SetAside* setAsideAs,
               bool* busy)
{
    if (holdsAlready(file, entries))
        return true;
    if (const QString refusal = platform::WriteTargetRefusal(file); !refusal.isEmpty()) {
        *reason = refusal;
        return false;
    }
    // A link to a file: the file it leads to gets the new content and the link stays a link.
    const QFileInfo info(file);
    const QString target =
        info.exists() ? info.canonicalFilePath() : (info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath());
    const QString folder = QFileInfo(target).absolutePath();
    QDir().mkpath(folder);  // a first save makes the folder; a failure shows in the save below
    if (const QString blocked = fileInFolderPlace(folder); !blocked.isEmpty()) {
        *reason = blocked;
        return false;
    }

    const FolderLock lock(folder);
    const int attempts = patient ? int(std::size(kPausesMs)) + 1 : 2;
    Attempt attempt = Attempt::Failed;
    for (int n = 0; n < attempts; ++n) {
        if (n > 0)
            platform::clock().sleep(kPausesMs[n - 1]);
        attempt = writeOnce(file, target, entries, reason, setAsideAs);
        if (attempt == Attempt::Written || attempt == Attempt::Failed)
            return attempt == Attempt::Written;
    }
    *busy = attempt == Attempt::Busy;
    if (!*busy) {
        *reason = QStringLiteral("Another program changed the file each time Quorvex was about to write it.");
        return false;
    }
    *reason = StillWritingText();
    return false;
}

// The program is ending (BeginEnd): a failed save is held without a word, for SaveAtEnd.
bool gEnding = false;

// How long SaveAtEnd waits for another program to finish writing the settings file (a pause of a
// writer in pieces, and the settling after its last piece), and its pause between two tries.
qint64 endWaitMs() { return 2 * gSettleMs; }
constexpr int kEndPauseMs = 250;

// Seconds as the texts give them: "6", or "1.5" in the desktop's form.
QString secondsText(qint64 ms) { return QLocale().toString(double(ms) / 1000.0, 'g', 3); }

// Writes Entries together with the values held from failed saves; a save that succeeds takes the
// held values along.
bool save(const Entries& entries, Failure* failure)
{
    const QString file = platform::places().settingsPath();
    Held& state = held(file);
    Entries all;
    for (auto it = state.values.cbegin(); it != state.values.cend(); ++it) {
        const bool replaced = std::any_of(entries.begin(), entries.end(),
                                          [&](const auto& entry) { return entry.first == it.key(); });
        if (!replaced)
            all.append({it.key(), it.value()});
    }
    all += entries;
    QString reason;
    SetAside setAside;
    bool busy = false;
    const bool written = writeFile(file, all, !state.waitedInVain, &reason, &setAside, &busy);
    if (!setAside.copy.isEmpty())
        platform::prompts().warning(SetAsideText(setAside), platform::appTitle());
    state.waitedInVain = busy;
    if (written) {
        state.values.clear();
        state.told = false;
        return true;
    }
    *failure = {file, reason};
    return false;
}

}  // namespace

bool Contains(const QString& section, const QString& key)
{
    const QString file = platform::places().settingsPath();
    return held(file).values.contains(path(section, key)) || readSettings(file).find(path(section, key));
}

QString GetText(const QString& section, const QString& key, const QString& defaultValue)
{
    const QString file = platform::places().settingsPath();
    const Held& state = held(file);
    if (const auto it = state.values.constFind(path(section, key)); it != state.values.cend())
        return it.value();
    const QVariant* value = readSettings(file).find(path(section, key));
    return value && value->isValid() ? textOf(*value) : defaultValue;
}

QString SaveFailureText(const Failure& failure)
{
    return QStringLiteral("The settings could not be saved to the file\r\n") + QDir::toNativeSeparators(failure.file) +
           QStringLiteral(":\r\n") + failure.reason +
           QStringLiteral("\r\n\r\nChanged settings hold until Quorvex ends; saving them is tried again with the "
                          "next change, and once more as Quorvex ends.");
}

bool SaveTexts(const QString& section, const QList<std::pair<QString, QString>>& values)
{
    Entries entries;
    for (const auto& [key, value] : values)
        entries.append({path(section, key), value});
    Failure failure;
    if (save(entries, &failure))
        return true;
    Held& state = held(failure.file);
    for (const auto& [key, value] : entries)
        state.values.insert(key, value);
    if (!state.told && !gEnding) {
        state.told = true;
        platform::prompts().warning(SaveFailureText(failure), platform::appTitle());
    }
    return false;
}

void BeginEnd() { gEnding = true; }

QString StillWritingText()
{
    return QStringLiteral("Another program was writing the file, or changed it moments ago and may not be done: Quorvex "
                          "writes into the file only once it has seen it unchanged for %1 seconds. (A program that "
                          "pauses for longer than that while it writes the file cannot be told from one that is done.)")
        .arg(secondsText(gSettleMs));
}

QString EndWaitText(const QString& file, qint64 leftMs)
{
    return QStringLiteral("Saving the settings changed in this run into the file\r\n%1\r\n\r\nAnother program changed "
                          "that file moments ago and may still be writing it: Quorvex waits until the file has stayed "
                          "unchanged for %2 seconds (at most %3 seconds more), then saves and ends.")
        .arg(QDir::toNativeSeparators(file), secondsText(gSettleMs), secondsText(std::max<qint64>(leftMs, 0)));
}

bool SaveAtEnd(const EndWait& waiting)
{
    gEnding = false;
    const QString file = platform::places().settingsPath();
    const Held& state = held(file);
    if (state.values.isEmpty())
        return true;
    platform::Clock& clock = platform::clock();
    Failure failure;
    for (const qint64 start = clock.ms();;) {
        if (save({}, &failure))
            return true;
        // Only a file that another program was still writing is waited for, and the wait is
        // shown: what it waits for and for how long at most.
        const qint64 waited = clock.ms() - start;
        if (!state.waitedInVain || waited >= endWaitMs())
            break;
        if (waiting && !waiting(EndWaitText(failure.file, endWaitMs() - waited)))
            break;
        clock.sleep(kEndPauseMs);
    }
    platform::prompts().warning(QStringLiteral("The settings could not be saved to the file\r\n") +
                                    QDir::toNativeSeparators(failure.file) + QStringLiteral(":\r\n") + failure.reason +
                                    QStringLiteral("\r\n\r\nQuorvex ends without the settings changed since it "
                                                   "last saved them."),
                                platform::appTitle());
    return false;
}

bool SaveText(const QString& section, const QString& key, const QString& value)
{
    return SaveTexts(section, {{key, value}});
}

bool TrySaveText(const QString& section, const QString& key, const QString& value, Failure* failure)
{
    Failure local;
    return save({{path(section, key), value}}, failure ? failure : &local);
}

QString Excerpt(const QString& text)
{
    constexpr qsizetype kShown = 60;
    if (text.size() <= kShown)
        return text;
    qsizetype cut = kShown;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;  // not half a character
    return text.left(cut) + QChar(0x2026);
}

void SetLeasesRefused(bool refused) { gLeaseRefusal = refused ? EINVAL : 0; }

void SetSettleMs(qint64 ms) { gSettleMs = ms > 0 ? ms : kSettleMs; }

void ForgetLooks()
{
    looks() = Looks{};
    longest() = Longest{};
}

void Look()
{
    // The file the last look saw, which a lookup or a save that finds the settings elsewhere
    // changes; the path is asked of the places only before any look (asking costs a few calls
    // into the system, every second while the program sits idle).
    const QString known = looks().file;
    const QString file = known.isEmpty() ? platform::places().settingsPath() : known;
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        st = {};
    noteLook(file, st);
}

QString BoolText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

bool GetBool(const QString& section, const QString& key, bool defaultValue)
{
    const QString text = GetText(section, key, BoolText(defaultValue)).trimmed();
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return defaultValue;
}

bool SaveBool(const QString& section, const QString& key, bool value) { return SaveText(section, key, BoolText(value)); }

int GetInt16(const QString& section, const QString& key, int defaultValue)
{
    bool ok = false;
    const int value = GetText(section, key, QString::number(defaultValue)).trimmed().toInt(&ok);
    if (!ok || value < -32768 || value > 32767)
        return defaultValue;
    return value;
}

}  // namespace AppSettings
