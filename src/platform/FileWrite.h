#pragma once

// Writing a file so that a failure is seen and told in the system's own words. Qt's file devices
// return a short count, or even report a commit as done, when the disk fills up part-way through
// a write ("Unknown error" for a full disk or a file grown past its limit); these calls write
// everything or fail, and give the reason the system gives ("No space left on device").

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QFileDevice;
class QSaveFile;

namespace platform {

// The system's words for an error number (errno), in the user's language.
QString SystemErrorText(int code);

// The call that takes a written file to the disk before it takes its target's place: fsync(),
// unless a test installs another (a disk that fails only there, or a program stopped just before
// the file is put in place). nullptr puts fsync() back. Returns 0, or -1 with errno set.
void SetFileSync(int (*sync)(int descriptor));

// Whether Folder takes a new file, tried as the writers below make theirs: a file is made there,
// given room for FolderProbeBytes, and removed again, without a name where the system allows it
// (so that no list of the folder ever shows it; where a name is needed, it is removed before the
// room is asked for, so that a failure leaves nothing either). 0, or the system's error number
// (errno): a folder the user may not write, one on a disk mounted read-only, one that is gone, and
// one on a disk too full for a writer's first write ("No space left on device", or the user's
// quota). Asking the permissions or the free space is not enough: the superuser writes where they
// say no, nobody writes on a read-only disk whatever they say, and the free space a file system
// reports is not what a quota, the superuser's reserve or a network share allow.
// Bytes: the room asked for, where the file to be written is known to need more than the probe's
// own (a file system that cannot reserve room is written that much, up to FolderZeroBytes, in zero
// bytes that go with the probe).
int FolderWriteError(const QString& folder, qint64 bytes);
int FolderWriteError(const QString& folder);

// The room the folder probe asks for: what the program's writers hand the system in their first
// write (Qt's file write buffer), and at least one block of any common file system. A folder with
// less room than this is refused, even for a smaller file.
inline constexpr qint64 FolderProbeBytes = 16 * 1024;
// The most a probe writes as zero bytes where the file system cannot reserve room.
inline constexpr qint64 FolderZeroBytes = 8 * 1024 * 1024;

// The room the file named in a save dialog will take, where the command that opens the dialog knows
// it (an upload: its records; a picture: its encoding; an export: its rows). While a RoomNeeded
// lives, the save dialogs refuse a folder that has not that much room for the name chosen, as they
// refuse one that takes no file at all. Measure gets the name chosen and the filter chosen (1 for
// the first) and gives the bytes; 0 for none beyond the probe's.
class RoomNeeded {
public:
    using Measure = std::function<qint64(const QString& chosen, int filterIndex)>;
    explicit RoomNeeded(Measure measure);
    ~RoomNeeded();
    RoomNeeded(const RoomNeeded&) = delete;
    RoomNeeded& operator=(const RoomNeeded&) = delete;
    // The room for Chosen with the filter FilterIndex: what the RoomNeeded that lives now
    // measures, and at least FolderProbeBytes.
    static qint64 For(const QString& chosen, int filterIndex);

private:
    Measure previous_;
};

// A room as a message names it: "157 KB" (whole kilobytes of 1,024 bytes, rounded up).
QString RoomText(qint64 bytes);

// Why Path must not be written, naming it; empty when it may be. The program writes only a
// regular file or a new one: saving over a device or a pipe would replace it with a regular file
// (or wait for ever on the pipe), and a folder is no file at all. A symbolic link is followed: a
// link to a regular file may be written (the link stays a link and the file it leads to gets the
// new content), a link to anything else is refused.
QString WriteTargetRefusal(const QString& path);

// Opens File (a QSaveFile on its target) for writing, after the check above. A file that replaces
// another gets that file's whole mode and, where the system allows it (the superuser), its owner
// and group: a file the user made read-only stays read-only. False with the reason: the refusal,
// or the system's words. The new content is written beside the target first, so a folder the
// user may not write refuses it however writable the target is: the reason then names the folder
// ("The folder "…" cannot be written: Permission denied.").
bool OpenSaveFile(QSaveFile& file, QString& error);

// Ends the write of a QSaveFile without putting it in place: its temporary file is removed and a
// file of its name keeps what it held.
void DropWrite(QSaveFile& file);

// Writes Bytes whole: a write that comes back short is continued with the rest, so the only way
// out short of the end is a write the system refused. False with the system's reason in Error.
bool WriteAll(QFileDevice& file, const QByteArray& bytes, QString& error);

// How a file that replaces another is stamped. Readers that keep what they read of a file for as
// long as its size and modification time stay the same (the settings readers) need a new content
// to get a later time than the file it replaces, also when both are written within the same
// millisecond or on a file system that keeps times to the second.
enum class Stamp { AsWritten, LaterThanReplaced };

// Puts a QSaveFile in place: whatever is still buffered is written first and the file is taken to
// the disk (SetFileSync), so a failure in either is never taken for success; then the folder's
// entry is taken to the disk too, as far as the system allows. False with the system's reason in
// Error; the temporary file is then removed and a file of that name keeps what it held.
bool CommitFile(QSaveFile& file, QString& error, Stamp stamp = Stamp::AsWritten);

// The system's words for the last failed write or commit of File: Qt's reason when it has one.
// A write that came back short leaves Qt without one; then the file is written once more past its
// end (RefusedWriteText) to hear the system's own. So call it only on a file whose contents are
// being thrown away (a QSaveFile that is then cancelled, a file that is then cut back).
QString WriteFailureText(QFileDevice& file);

// The system's words for why writes into the file open on Descriptor come out short: the file is
// taken to the disk and written once more past its end, so the refusal met before is heard again
// ("No space left on device", "File too large"). Empty when the system now refuses nothing. What
// this writes goes past the file's end: only for a file that is thrown away or cut back.
QString RefusedWriteText(int descriptor);

// Writes Bytes as the whole new content of Path through a temporary file beside it (QSaveFile),
// so a failure anywhere leaves a file of that name as it was. False with the system's reason.
bool SaveWholeFile(const QString& path, const QByteArray& bytes, QString& error, Stamp stamp = Stamp::AsWritten);

// The checks of a save whose new content is made from what Path held when it was read, where
// another program (an editor) may write Path meanwhile (SaveWholeFileUnlessChanged).
struct ReplaceChecks {
    // Asked once the new content is on the disk, just before it takes Path's place.
    std::function<bool()> unchanged;
    // Asked once the new content has taken Path's place, with the name the replaced file has for
    // that moment: false puts the replaced file back in Path's place and drops the new content. An
    // editor that writes a file in place keeps writing the file it opened, so what it writes after
    // a rename would go to a file no longer in place; taking that file back keeps it. Asked only
    // where the system swaps two names in one step (local disks); elsewhere the new content is
    // renamed into place after Unchanged alone. May be empty.
    std::function<bool(const QString& replaced)> kept;
    // Called with the new content's descriptor once it is written whole and stamped, before it
    // is taken to the disk: for marking it (an extended attribute). May be empty.
    std::function<void(int descriptor)> mark;
};

// SaveWholeFile for a new content made from what Path held when it was read: when a check says no,
// the new content is dropped, Path keeps what the other program put there, and Changed is set
// (false is returned with no reason): the caller reads Path again and makes its content anew.
// Otherwise as SaveWholeFile, Changed false.
bool SaveWholeFileUnlessChanged(const QString& path, const QByteArray& bytes, const ReplaceChecks& checks,
                                bool& changed, QString& error, Stamp stamp = Stamp::AsWritten);

// A save that failed, for the messages that show the system's error number beside the reason.
struct WriteFailure {
    // errno of the failure. A target refused as no regular file gets the number the system gives
    // an operation that needs a regular file's storage there: ESPIPE for a pipe, EISDIR for a
    // folder, ENODEV for anything else.
    int number = 0;
    QString reason;  // as the QString forms give it
};
bool SaveWholeFile(const QString& path, const QByteArray& bytes, WriteFailure& failure,
                   Stamp stamp = Stamp::AsWritten);

// A file that a library writes under a name of its own opening (the workbook writer, the
// printer's PDF engine), put in place as every other file is: the library is handed a name of the
// open temporary file of a QSaveFile (/proc/self/fd/N). Where the system offers it, that file
// has no name in the folder until it takes the target's, so a program stopped or killed part-way
// leaves the old file as it was and nothing beside it.
class SaveFileByName {
public:
    explicit SaveFileByName(const QString& target);
    ~SaveFileByName();  // without a commit the temporary file goes and the target stays as it was
    SaveFileByName(const SaveFileByName&) = delete;
    SaveFileByName& operator=(const SaveFileByName&) = delete;

    // Checks the target (WriteTargetRefusal) and makes the temporary file. False with the reason.
    bool open(QString& error);
    // The name the library opens and writes; empty before a successful open.
    const QString& writePath() const { return writePath_; }
    // The size of what the library wrote so far, and its bytes from Offset on (at most Length);
    // for judging a file the library reports as written, before a commit. -1 and empty when the
    // working file cannot be read.
    qint64 writtenSize() const;
    QByteArray readWritten(qint64 offset, qint64 length) const;
    // Puts what the library wrote (and closed) in place of the target, once the system has taken
    // it to the disk (a write it failed only there is reported by the sync). False with the reason;
    // the target then keeps what it held.
    bool commit(QString& error);
    // For a library that does not pass on a refused write (the printer's PDF engine, the
    // workbook's zip writer) and so leaves only a file that ends too early: Whole judges what the
    // library wrote (through writtenSize and readWritten); a whole file is committed, any other is
    // dropped with the reason drop gives. False with the reason; the target keeps what it held.
    bool commitIfWhole(const std::function<bool()>& whole, const QString& unexplained, QString& error);
    // Drops what the library wrote after it failed, and gives the system's words for why its
    // writes came out short (RefusedWriteText on the working file), or Unexplained when the system
    // now refuses nothing. The target keeps what it held.
    QString drop(const QString& unexplained);
    // Drops the temporary file; the target keeps what it held.
    void cancel();

private:
    QString target_;
    QString writePath_;
    std::unique_ptr<QSaveFile> file_;
};

}  // namespace platform
