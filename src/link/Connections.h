#pragma once

// The dial-out connections of "connections.inf": one tab-separated line per connection, the
// columns Name, Dial, MaxAddress, Timeout, Retries and ModemInit.

#include <QString>
#include <QtGlobal>

#include <vector>

// One dial-out connection.
struct ConnectionEntry {
    QString Name;       // shown in the port and connection chooser
    QString Dial;       // the dial string ("," pauses, "W" waits for the dial tone)
    qint16 Timeout = 0;     // reply time-out in milliseconds
    qint16 Retries = 0;
    qint16 MaxAddress = 0;  // highest Modbus address scanned on this connection
    QString ModemInit;  // extra modem initialisation, empty for none
    bool operator==(const ConnectionEntry&) const = default;
};

// The table of connections, indexed from 1 to Count() (the chooser keeps each entry's index with
// its list item); index 0 and indexes past Count() hold no entry.
class ConnectionTable {
public:
    int Count() const { return static_cast<int>(entries_.size()); }
    bool IsEmpty() const { return entries_.empty(); }
    bool Has(int index) const { return index >= 1 && index <= Count(); }
    // The entry at Index, 1 to Count(); anything else is a caller's fault (checked by Q_ASSERT,
    // and answered with an empty entry in a release build).
    const ConnectionEntry& operator[](int index) const;

    void Clear() { entries_.clear(); }
    void Append(ConnectionEntry entry) { entries_.push_back(std::move(entry)); }
    const std::vector<ConnectionEntry>& Entries() const { return entries_; }

private:
    std::vector<ConnectionEntry> entries_;
};

inline ConnectionTable gtConnections;

namespace Connections {

// The largest table file that is read, in bytes; nothing larger is written either, so whatever
// the editor saves can be read back.
inline constexpr qint64 MaxTableBytes = 1 << 20;

// What a read of the table file came to.
struct ReadResult {
    enum class State {
        Read,        // the file was read (an empty file, or one without a connection, too)
        Missing,     // there is no file: the table is empty
        Unreadable,  // there is a file but it could not be read: the table is left as it was
    };
    State state = State::Read;
    QString path;        // the file
    QString reason;      // why it could not be read, a sentence in a user's words
    QByteArray content;  // the file's bytes, when it was read
    bool Unreadable() const { return state == State::Unreadable; }
};

// Rebuilds gtConnections from "connections.inf" (ReadPath()): every line of at least four
// tab-separated fields, in file order, its fields as they stand. A missing file gives an empty
// table. A file that exists but cannot be read (larger than MaxTableBytes, not a regular file,
// refused by the system) leaves gtConnections as it was and says so in the result; the callers
// tell the user, and nothing may write over such a file (WriteConnectionsFile refuses). What a
// dial string may hold is checked when it is dialled (DialRefusal), so a line the modem could
// not dial is still listed, shown and written back.
ReadResult ReadConnections();
// The first words of a report of an unreadable table: the file and why.
QString UnreadableText(const ReadResult& result);

// How a table file's bytes are read and written back. The program writes 8-bit text (Latin-1).
// A file that another editor saved with the UTF-8 byte-order mark in front is that editor's
// UTF-8 text: the mark is no part of the first line, and it is written back in front of the
// table, whose text is then written as UTF-8 again (when the bytes after the mark are no valid
// UTF-8 they are read and written back as 8-bit text, byte for byte, behind the mark).
struct FileCoding {
    bool mark = false;  // the file begins with the UTF-8 byte-order mark
    bool utf8 = false;  // the text after the mark is UTF-8
    bool operator==(const FileCoding&) const = default;
};
FileCoding CodingOf(const QByteArray& content);
// The file's text, without the byte-order mark.
QString DecodeFile(const QByteArray& content);

// The table of one file's text, by the rules of ReadConnections.
ConnectionTable ParseConnections(const QByteArray& content);
// One line of the file: its text and the line end that followed it (CR LF, CR or LF alone, or
// nothing for a last line without one). The lines of a file, joined with their ends and encoded
// by its coding (FileEncoding), are the file again, byte for byte.
struct FileLine {
    QString text;
    QString end;
};
std::vector<FileLine> SplitLines(const QByteArray& content);
// A line's connection: a line of at least four tab-separated fields gives one, any other none.
bool IsConnectionLine(const QString& line);
ConnectionEntry EntryOf(const QString& line);
// The table file's bytes for a text, and whether a text can be written there unchanged: the
// 8-bit code page of the file (Latin-1) holds no character above U+00FF, UTF-8 holds them all. A
// file with the byte-order mark gets it in front again.
QByteArray FileEncoding(const QString& text, const FileCoding& coding = {});
bool FitsFileEncoding(const QString& text, const FileCoding& coding = {});
// A control character: tab, carriage return, line feed, any other character below a blank,
// delete, or one of the C1 controls U+0080 to U+009F. None can be typed or seen in a text box.
bool IsControlCharacter(QChar c);
// True when the text holds a control character. The editor takes no such text into a field: a
// tab or a line end would split the file's line.
bool HasControlCharacter(const QString& text);
// Why a connection cannot be dialled, or an empty text when it can. The dial string follows the
// modem's dial command on the same command line, so it may hold only what that command takes:
// digits, blanks, the tone keys * # A B C D, "+", the modifiers , W P T ! @ (the letters in
// either case) and the formatting characters - ( ), which modems pass over. Anything else could
// end the dial command and be read as a command of its own (a ";" returns the modem to its
// commands, a control character or another letter is a command). The initialisation string is
// sent as a command of its own and may hold anything but a control character. The text names
// the connection and the first refused character of each (one without a visible form by its
// code); both when both are refused.
QString DialRefusal(const ConnectionEntry& entry);
// A column's leading decimal number (blanks before it skipped, 0 without one), rounded to the
// nearest integer with halves to even; 0 outside the 16-bit range.
qint16 LeadingNumber16(const QString& column);

// Where the files live. The program folder holds them while it is writable; otherwise they go
// to the per-user data folder, and a table there is read in preference to the program folder's.
QString ReadPath();     // "connections.inf" to read
QString WritePath();    // "connections.inf" to write
QString BackupPath();   // "connections.bak" beside WritePath()
// The table file that ReadPath() names exists.
bool Exists();

// Why Content cannot be the table file (larger than MaxTableBytes, so the reader would refuse
// it), or an empty text when it can.
QString ContentRefusal(const QByteArray& content);

// Replaces the table file with Content: the previous file (the one ReadPath() named) becomes
// "connections.bak" in place of an older backup. The backup changes only with a table that was
// written: the new table is written whole to a temporary file first; only then is the backup
// replaced, and when the new table then cannot be put in place the older backup is put back. So
// a failure at any step leaves the table and its backup as they were. A save stopped part-way
// (the program killed, the machine off) can leave the older backup under a second name beside
// the backup (".connections-kept-" and six characters); the next save that succeeds removes every
// such name. Refused, with nothing written, when Content is too large to be read back or when the
// previous file exists but cannot be read: neither it nor the backup is replaced. False with the
// reason on a refusal or a failure: one or more whole sentences, each ending in a full stop.
bool WriteConnectionsFile(const QByteArray& content, QString* reason = nullptr);

}  // namespace Connections
