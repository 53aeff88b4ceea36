#pragma once

// The 1-Wire probe table of a multi-channel instrument (32 channels, one 8-byte probe ID each,
// four registers a channel), and the list of known probe IDs kept in a text file on the PC.
//
// An ID is shown as 16 upper-case hexadecimal digits, byte 0 first; register k of a channel
// holds bytes 2k (low byte) and 2k + 1 (high byte), so each register gives its low byte's two
// digits, then its high byte's.

#include "link/Modbus.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "sensor/WriteOutcome.h"

class CSensor;

namespace OneWire {

inline constexpr auto kCaption = "Configure 1-Wire Sensors";
inline constexpr auto kListFile = "1WSensorList.dat";
inline constexpr auto kListHeader = "01";
inline constexpr auto kNoId = "FFFFFFFFFFFFFFFF";
inline constexpr auto kReadOperation = "Read Sensor ID List";
inline constexpr auto kSaveOperation = "Save Sensor ID List";
inline constexpr auto kQueryOperation = "Query Sensor ID";
inline constexpr int kChannels = 32;
inline constexpr int kWordsPerChannel = 4;
inline constexpr int kQueryWaitMs = 1000;

// The ID text of Count words of Table from First on.
QString WordsToIdText(const RegisterWords& table, int first, int count);
// The ID into the four words of channel ChannelIndex (0 to 31) of Table: for each word the next
// two characters are its low byte and the two after them its high byte; a missing pair, or one
// that does not begin with a hexadecimal digit, counts as 0.
void IdTextToWords(RegisterWords& table, int channelIndex, const QString& id);

// The folder of the list: the setting Defaults/SIDPath, or the program's own folder.
QString ListFolder();

// The list file's text: one line a line end (CR LF, or LF alone), read as Latin-1; a line end at
// the very end starts no further line.
QStringList ParseList(const QByteArray& content);
// The lines, each ended by CR LF.
QByteArray ComposeList(const QStringList& lines);
// Inserts every ID of Ids not yet listed at its place in the order of character codes, never
// before line 1 (the header, given back to an empty list first). True when a line was added.
bool InsertIds(QStringList& lines, const QStringList& ids);
// Each ID takes 18 bytes: this holds some 230,000 probes, far more than any user keeps, while a
// file the size of a disk is refused at once.
inline constexpr qint64 kMaxListBytes = 4 * 1024 * 1024;

// The list file: its first line is a header that is kept first and never listed; the IDs follow
// in ascending order of their character codes, each once.
class IdList {
public:
    explicit IdList(QString path) : path_(std::move(path)) {}
    const QString& path() const { return path_; }

    // Creates the file with the header and the "no ID" entry when there is none. A file that is
    // there but cannot be read (no rights, a pipe or a device, larger than kMaxListBytes) is left
    // as it is. False (with the reason) when it can neither be read nor created.
    bool Ensure(QString* error = nullptr) const;
    // The entries after the header, in file order. False (with the reason) when unreadable, no
    // regular file or larger than kMaxListBytes.
    bool Entries(QStringList& entries, QString* error = nullptr) const;

    enum class Outcome { Added, Unchanged, Failed };
    // Inserts every ID not yet listed at its place in the order (IDs already listed, or twice in
    // Ids, are left alone; InsertIds). The file is replaced whole: written anew beside the old one and put
    // in its place only when complete, so a failure leaves the old list as it was.
    Outcome Insert(const QStringList& ids, QString* error = nullptr) const;

private:
    QString path_;
};

// The instrument's table as the 1-Wire window holds it. The copy counts as valid only after a
// read that succeeded, and assigning re-reads the table just before it writes, so the other
// channels' IDs written back are always the instrument's own.
class SensorTable {
public:
    explicit SensorTable(CSensor& sensor) : sensor_(sensor) {}

    // Reads the table into the copy; on a failure the copy is kept but no longer valid.
    StatusCode Load();
    bool Valid() const { return valid_; }
    // The status of the last read (stsOK before any).
    StatusCode LastRead() const { return lastRead_; }
    const RegisterWords& Words() const { return words_; }
    // The ID text of channel 1 to 32 in the copy.
    QString IdText(int channel) const;

    struct Result {
        StatusCode status = stsOK;
        QString operation;  // the failing step (kReadOperation, kSaveOperation, kQueryOperation)
        // A failed write (the table's or the query's) went out and no whole reply came: the
        // instrument may or may not have taken it.
        bool noReply = false;
    };
    // Writes ID into channel 1 to 32: re-read, change that channel's words, write the whole
    // table, read it again. The result names the first failing step; LastRead tells how the
    // final read went.
    Result Assign(const Modbus::WritePermit& permit, int channel, const QString& id);
    // Makes the instrument read the attached probe's ID into channel 1 to 32, waits a second
    // (with events running) and reads the table again. The result is the query's own; LastRead
    // tells how the read went.
    Result Query(const Modbus::WritePermit& permit, int channel);

    // The box of a write whose reply was lost (Result::noReply), the table read again after it
    // (LastRead): for an assignment, whether the table read back holds ID in that channel, or
    // that the instrument may or may not hold it when it could not be read; for a query, that
    // the instrument may or may not have read the probe's ID, and where to see it.
    QString AssignLostText(int channel, const QString& id) const;
    QString QueryLostText(int channel) const;
    // What the box of a port lost under that write says of it, and what to do: the table cannot
    // be read again, so << Assign stays greyed; the window must be closed for Rescan Sensors (F5).
    static QString AssignLineLostNote(int channel, const QString& id);
    static QString QueryLineLostNote(int channel);

private:
    CSensor& sensor_;
    RegisterWords words_ = RegisterWords(kChannels * kWordsPerChannel, 0);
    bool valid_ = false;
    StatusCode lastRead_ = stsOK;
};

}  // namespace OneWire
