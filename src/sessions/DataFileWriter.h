#pragma once

// Writing one logging session from an instrument's flash into a sensor data file (".tvd"): a
// new file with its text head, configuration image and session header followed by the records,
// or an append of the records logged since an earlier upload of the same session.
//
// File layout (every register and flash word as two bytes, high byte first):
//   new layout:  128-byte text head | configuration block (TotalConfigSize registers from
//                0x8000) | 64 flash words from the session's address + 2 | records
//   old layout:  the 128 registers from 0xF000 | 64 flash words | records
// A record is RecordSize flash words from the session's address + 60 on. The session's records end
// at the first of: a record whose second word is 0 (the next session's mark, or an end record;
// it is not written), the next session's start, the free pointer (the last session: the flash
// behind it is erased, nothing else ends it) and the end of the flash. An append writes records
// only, and only records of the session.
//
// Flash is read through a one-block cache (120 words, 1024 with radio wake-up or the cellular
// network) and each record goes to the file with one write. No block starts at or beyond the
// session's end, and none runs past the end of the flash.
//
// Two callers share the writer: the upload window, which shows progress and messages and can
// cancel; and the batch upload, which shows nothing. Both keep a partial file after a failed
// read (the batch only one that holds a record: a file of headers alone would block its next
// run, which appends only to a file with records). A file that cannot be written ends either
// with the file's name and the system's reason: a new file is then not left behind, and an
// appended file is cut back to its last whole record.
//
// The instrument read is the one the sensor object was read from (InstrumentWatch): once the
// line no longer shows that it cannot have changed (a request that got no reply, a quiet spell
// such as the wait at Start) the write asks who answers (model and serial number) before it takes
// what it read, a new file's configuration block must hold the instrument's serial number, and
// who answers is asked once more before the write calls itself complete. Another instrument ends
// the write: the records read before the line broke are kept; one found only at the end was put
// on the line without a pause (a switch), so nothing of what the write read is kept.
//
// An append starts at the end of the earlier upload's last whole record. A file that ends inside
// a record (a copy or a write that stopped part-way) loses that part-record to the first record
// appended; when the write ends without appending one, a failed write leaves the file as it was,
// tail and all, and a write that reaches the session's end cuts the part-record away.

#include "link/Modbus.h"
#include "sensor/DataFileSize.h"
#include "link/STS.h"

#include <QByteArray>
#include <QString>

#include <optional>

class CSensor;

namespace DataFileWriter {

// Words per flash read of the record cache.
constexpr int SmallBlockWords = 120;
constexpr int LargeBlockWords = 1024;
// The block size for the link as it is set up now: large with radio wake-up or the cellular
// network.
int BlockWordsForLink();

// ---- The text head --------------------------------------------------------------------------

constexpr int HeadBytes = DataFileSize::HeadBytes;

struct HeadFields {
    QString model;        // line 2
    QString description;  // line 3
    qint64 serial = 0;    // line 4
    QString session;      // line 5
    qint64 records = 0;   // line 6
    quint32 mask = 0;     // line 8, upper-case hexadecimal
    qint64 address = 0;   // line 10
    QString firmware;     // line 11
    QString version;      // line 12
};

// A number line's text: a blank (or "-") before the digits and one blank after.
QByteArray NumberText(qint64 value);
// The 128 bytes of the head, lines 1 to 12 and the dashes that end it at byte 128; control
// characters of the texts are written as blanks, so every line stays one line. When lines 1
// to 12 are too long the session name (line 5) is shortened first; nothing when even an empty
// session name leaves them too long.
std::optional<QByteArray> ComposeHead(const HeadFields& fields);
// The head's fields for a session of an instrument.
HeadFields HeadOf(const CSensor& sensor, const QString& sessionName, qint64 records);
// The program's version as line 12 writes it ("2.5.11").
QString ProgramVersion();

// The bytes of a new data file of Records records of the instrument: its head, configuration block
// and session header, and the records.
qint64 FileBytes(const CSensor& sensor, qint64 records);

// ---- Where a session's records end ----------------------------------------------------------

// The instrument's flash size in words (new layout: Flashsize x 1024; model 1: the memory its
// status block reports), 0 when it is not known.
qint64 FlashEnd(const CSensor& sensor);
// The flash address at which the records of session SessionIndex end at the latest: the next
// session's start, for the last session the free pointer; never beyond the end of the flash.
qint64 SessionRecordsEnd(const CSensor& sensor, int SessionIndex);
// The whole records between the session's address + 60 and SessionRecordsEnd (0 when none).
qint64 SessionRecordsBefore(const CSensor& sensor, int SessionIndex);

// ---- The record cache ------------------------------------------------------------------------

class RecordCache {
public:
    RecordCache(CSensor& sensor, int blockWords);
    // Forgets the cached block: the next read refills it.
    void Reset();
    // The end of the flash (0: not known): a block that would run past it is read shorter.
    void SetFlashEnd(qint64 words) { flashEnd_ = words; }
    // Count words (a record) from flash address RegAddr into Words[0] ..; served from the block
    // when the whole run lies inside it, otherwise the block is read again from RegAddr. On a
    // failed block read the status is returned and Words and the cache are left as they were.
    StatusCode ReadRecordWords(qint64 RegAddr, int Count, RegisterWords& Words);
    int BlockWords() const { return blockWords_; }

private:
    CSensor& sensor_;
    int blockWords_;
    qint64 flashEnd_ = 0;
    qint64 first_ = 0;
    RegisterWords block_;
};

// ---- The writer --------------------------------------------------------------------------------

// What the upload window shows while the writer runs; the batch upload passes none. While the
// records go, the bar and the counter are given at a pace a person can read (see
// platform::ProgressPace); the counter and the status bar's record count are brought up to the
// records in the file on every end, before any message (the bar also fills at the session's end).
class Progress {
public:
    virtual ~Progress() = default;
    // The progress bar's range; its value starts at the minimum.
    virtual void Range(int minimum, int maximum) { (void)minimum, (void)maximum; }
    virtual void Value(int value) { (void)value; }
    // The record counter ("1,250 / 4,000"), shown from the first record on.
    virtual void Count(const QString& text) { (void)text; }
    // True once the user asked to cancel (checked after every record).
    virtual bool Cancelled() { return false; }
    // Lets pending window events run (between records, from the first one on, at most every
    // platform::EventsIntervalMs).
    virtual void RunEvents() {}
};

struct Request {
    int sessionIndex = 0;  // 1-based session number on the instrument
    QString sessionName;   // line 5 of the head
    QString path;          // the data file, extension included
    bool append = false;
    qint32 earlierCount = 0;  // records already in the file (appending only)
    // Appending: the file's length up to the end of its last whole record, as the file was read
    // when it was taken as an earlier upload (UploadSession::FindEarlierUpload). -1: where the
    // instrument's layout puts the end of earlierCount records. A file that no longer ends
    // within a record of it is not written.
    qint64 earlierBytes = -1;
    // The upload window: status bar texts, messages, progress and Cancel; and line 6 holds at
    // least the earlier count. Otherwise the batch's quiet write.
    bool interactive = false;
};

enum class End {
    Complete,         // the session was written up to its end
    HeaderReadFailed, // a read of the configuration or the session header failed
    RecordReadFailed, // a block read failed part-way through the records
    Cancelled,        // the user cancelled (interactive only)
    FileFailed,       // the file could not be opened, written or closed
    HeadTooLong,      // the text head cannot hold the instrument's texts: nothing written
    // Another instrument answers at the address (the lead was moved): after a failed request or a
    // quiet spell, the records read before it are kept; found only by the check of model and
    // serial number at the session's end (it answered without a pause), nothing this write read
    // is kept.
    OtherInstrument,
    // Every record was read, but the check of who answers after them got no reply: the file is
    // kept, not known to be the instrument's records alone.
    Unconfirmed,
};

struct Result {
    End end = End::Complete;
    StatusCode code = stsOK;  // the failed read's status
    qint64 records = 0;       // records in the file at the end (earlier ones included; 0 when a
                              // new file was not kept)
    bool append = false;      // the write went onto an earlier upload
    qint64 appended = 0;      // records this write added to the file
    QString fileError;        // the system's reason for a FileFailed
    qint64 total = 0;         // the session's records as far as the write knows them
    // OtherInstrument: what answers instead, as a message names it ("a KP40 with serial number
    // 0000010007") and as the Sensor window's node shows it, with the node's model code.
    QString otherText;
    QString otherNode;
    qint32 otherModel = 0;
    bool ok() const { return end == End::Complete; }
    // An append that reached the session's end without a record to add: the file already held
    // every record of the session.
    bool nothingAppended() const { return ok() && append && appended == 0; }
};

// The message shown for a file that could not be written.
QString FileErrorText(const QString& path, const QString& reason);
// The reason given when the file to append to no longer ends where its earlier upload did.
QString FileChangedText();
// The message shown when the text head cannot hold the instrument's texts.
QString HeadTooLongText();
// What an upload that ended early kept: "Partial file saved: " and the file, its whole records of
// the session's Total, and that an append adds the rest (PartialFile::Text).
QString PartialFileText(const QString& path, qint64 records, qint64 total);
// The message of an upload the user cancelled, with the file and its records of Total.
QString CancelledText(const QString& path, qint64 records, qint64 total);
// The message of an upload that met another instrument at the address: Watched names the one
// it was reading, Found what answers now. Kept: the file keeps the records read before (Records
// of the session's Total); otherwise nothing of this upload was kept (Append: the file holds
// Records as before).
QString OtherInstrumentText(const QString& path, const QString& watched, const QString& found, bool atOnce,
                            bool kept, bool append, qint64 records, qint64 total);
// The message of an upload whose serial number check after the last record got no reply.
QString UnconfirmedText(const QString& path, const QString& watched, qint64 records);

class SessionFileWriter {
public:
    SessionFileWriter(CSensor& sensor, int blockWords);
    // Writes the session. Interactive: shows its messages (a failed read, a cancel, a file that
    // cannot be written, another instrument), keeps the status bar and the setting
    // Upload/LastUpload. The batch's write shows nothing; a new file that did not get a record
    // is removed.
    Result Write(const Request& request, Progress* progress = nullptr);
    RecordCache& Cache() { return cache_; }

private:
    CSensor& sensor_;
    RecordCache cache_;
};

}  // namespace DataFileWriter
