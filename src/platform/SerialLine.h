#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// Line settings in the instruments' own notation, for example "38400,n,8,1".
struct SerialSettings {
    int baud = 38400;
    char parity = 'N';   // 'N', 'E', 'O', 'M' or 'S'
    int dataBits = 8;
    int stopBits = 1;    // 1 or 2

    // Parses "baud,parity,data,stop"; blanks around the fields are ignored.
    static std::optional<SerialSettings> parse(const QString& text);
    QString toString() const;  // "38400,n,8,1"
};

enum class Handshake { None, Rts };

// The openings of the program's port, counted (the port control counts each one that succeeds).
// What answered on an earlier opening may not be what answers now: the adapter may have been
// plugged into another instrument, another port chosen, or another call dialled.
quint64 LineGeneration();
void NextLineGeneration();

// The serial line the Modbus master talks on. One object stands for the program's single port;
// the Qt implementation wraps QSerialPort, the simulator's implementation is wired in process.
class SerialLine {
public:
    virtual ~SerialLine() = default;

    virtual bool open(const QString& device, const SerialSettings& settings,
                      Handshake handshake = Handshake::None) = 0;
    // Closes the line; what it has not sent yet is dropped, and errorString() becomes empty.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual QString device() const = 0;
    // The description of the last failure (open, write, read). A line whose port failed (a
    // resource or write error, a device that vanished) may close itself and keeps the reason
    // here until it is closed or opened again.
    virtual QString errorString() const = 0;
    // Why the last open failed, as the user can act on it: told by the system's error, never by
    // its text (which is in the desktop's language). None when it did not fail.
    enum class OpenFailure { None, NotThere, Other };
    virtual OpenFailure openFailure() const { return OpenFailure::None; }

    // Sends the bytes; false on a failure, described by errorString().
    virtual bool write(const QByteArray& bytes) = 0;
    // Bytes received and not yet read.
    virtual qint64 bytesAvailable() = 0;
    // The same, with what the system (the driver, the kernel) still holds for the port and has
    // not handed on yet: what a request written now finds waiting.
    virtual qint64 bytesWaiting() { return bytesAvailable(); }
    // Everything received so far; empties the receive buffer.
    virtual QByteArray readAll() = 0;
    // When the first of the bytes not read yet arrived (in the clock's microseconds), as the
    // line saw it come whatever the program was doing meanwhile; -1 when not known (nothing
    // waits, or the line cannot tell).
    virtual qint64 arrivedUs() { return -1; }
    // Discards everything received so far, also what the system still holds for the port.
    virtual void clearInput() { readAll(); }
    // Waits at most ms milliseconds for more bytes, letting no window events run.
    // True when bytes arrived. A wait that only ran out of time leaves errorString() empty; a
    // failure of the port while waiting (a read error, an adapter pulled out) is described there.
    virtual bool waitForReadyRead(int ms) = 0;

    // What comes from now on is awaited: read by whoever waits for it, not dropped as input that
    // arrived while no reply was awaited, until the next readAll() (as waitForReadyRead does).
    virtual void awaitInput() {}

    // Input that arrived while no reply was awaited (after a reply was read and before the next
    // request), which the line drops as it comes, counted in bytes since the line was made or the
    // count was last cleared. Also what clearInput() discarded.
    virtual qint64 droppedBytes() const { return 0; }
    virtual void clearDroppedBytes() {}

    // Called with the line when input comes while no reply is awaited, as it comes (a real port
    // when the event loop sees it, the simulated line at the moment it arrives), before the line
    // drops it: it may read what it wants. What it reads is counted as dropped all the same.
    using IdleReader = void (*)(SerialLine& line);
    virtual void setIdleReader(IdleReader reader) { (void)reader; }
    // How long Bytes handed to write() take to reach the peer, counted from the call, as far as
    // the line knows its pace: 0 when it carries them at no known pace (a pseudo-terminal, a
    // device that ignores the speed).
    virtual qint64 carryUs(qsizetype bytes) const
    {
        (void)bytes;
        return 0;
    }
};

}  // namespace platform
