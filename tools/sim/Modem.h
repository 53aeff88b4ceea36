#pragma once

// A Hayes-style telephone modem in front of a simulated bus. In command mode it echoes what it
// receives and answers each command line ended by CR: "OK" to AT commands, an identification
// text to ATI3, "ERROR" to a line that is no AT command. ATD dials: after a chosen delay the
// call is answered with CONNECT (upper or lower case), BUSY, NO CARRIER, ERROR, or nothing at
// all; any character received while dialling ends the attempt with NO CARRIER. After CONNECT
// the modem carries the bytes to the bus and the bus's replies back.
//
// The modem only keeps time by the times it is given, so the same object serves the in-process
// line on the virtual clock (ModemLine) and the pseudo-terminal (ModemPty).

#include "RequestFramer.h"
#include "Simulator.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>

namespace sim {

class Modem {
public:
    enum class Answer { Connect, ConnectLower, Busy, NoCarrier, Error, Silence };

    struct Script {
        Answer answer = Answer::Connect;
        // From the end of the dial command to the answer.
        int answerDelayMs = 8000;
        // "RING" lines sent before the answer, one a second from two seconds after the dial.
        int rings = 0;
        // The answer line arrives in two pieces, the second this long after the first (0: whole).
        int splitMs = 0;
        // The line speed named after CONNECT.
        QString connectSpeed = QStringLiteral("14400");
        QString identification = QStringLiteral("SIMMODEM V.34 Data/Fax 33600");
        // Lines received after the answer, in the same read (for example more status lines).
        QStringList extraLines;
    };

    explicit Modem(Bus& bus);
    Modem(Bus& bus, Script script);

    void setScript(const Script& script);
    Script script() const;

    // Bytes from the computer, received at nowUs.
    void receive(const QByteArray& bytes, qint64 nowUs);
    // In data mode: the bytes received so far make a whole request (the line went quiet).
    void flush(qint64 nowUs);
    // Everything due by nowUs, in order.
    QByteArray take(qint64 nowUs);
    // The time of the next byte due, or -1 when nothing is waiting.
    qint64 nextDueUs() const;

    // The call is up (its CONNECT has been sent) at the latest time the modem was given.
    bool connected() const;
    // The command lines received (without their CR), dial commands included, in order.
    QStringList commands() const;
    // Hangs up and forgets every line and byte (a fresh open of the port).
    void reset();

private:
    void queue(qint64 atUs, const QByteArray& bytes, bool call);
    void commandLine(const QString& line, qint64 nowUs);
    void answerDial(qint64 dialUs);
    bool dialling(qint64 nowUs) const { return dialUs_ >= 0 && (dialEndUs_ < 0 || nowUs < dialEndUs_); }
    bool online(qint64 nowUs) const { return connectAtUs_ >= 0 && nowUs >= connectAtUs_; }
    void seen(qint64 nowUs) { lastUs_ = std::max(lastUs_, nowUs); }

    mutable std::recursive_mutex mutex_;
    Bus& bus_;
    Script script_;
    QByteArray line_;
    qint64 dialUs_ = -1;       // a call attempt started then; -1 for none
    qint64 dialEndUs_ = -1;    // its answer is out then; -1 while no answer will come
    qint64 connectAtUs_ = -1;  // the call is up from then on; -1 for no call
    qint64 lastUs_ = 0;
    QStringList commands_;
    RequestFramer framer_;
    struct Due {
        qint64 atUs;
        QByteArray bytes;
        bool call;  // part of the answer to a dial (dropped when the attempt is ended)
    };
    std::deque<Due> due_;
};

// "connect", "connect-lower", "busy", "no-carrier", "error" or "silent", optionally followed by
// ":" and the seconds until the answer; nullopt for anything else.
std::optional<Modem::Script> ParseModemScript(const QString& text);

}  // namespace sim
