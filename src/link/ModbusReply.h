#pragma once

// What a reply to one request says, judged from its bytes alone: the second half of a Modbus
// transaction (the first is waiting for the bytes). Pure, so every kind of reply is checked as
// a table without a line.

#include "link/STS.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace Modbus {

struct ReplyVerdict {
    StatusCode status = stsOK;
    // The log's error line; empty when nothing is logged (success, or no reply expected).
    // A transaction with an error line counts as failed.
    QString errorText;
    bool timeout = false;   // fewer than 4 bytes came back
    bool crcError = false;  // a reply of the right form with a wrong CRC
    // The reply data (the bytes without address, function and CRC) reach the caller: whenever at
    // least 4 bytes came back and a reply was expected.
    bool dataToCaller = false;
};

// Got is everything that came back to a request of FunctionCode to Address that expects
// ReplyLength data bytes (0: no reply expected) within TimeoutMs. Checked in this order: a
// reply expected at all, at least 4 bytes, the data length, the address, the exception flag, the
// function, the CRC.
ReplyVerdict ClassifyReply(int address, int functionCode, int replyLength, qint32 timeoutMs, const QByteArray& got);

// The requests whose replies may still come after their time-out. A Modbus reply carries nothing
// that ties it to its request: a late reply to a read looks like the answer to any later read of
// the same address, function and length. Each exchange that ended without one whole reply leaves
// its shape here (address, function, reply length), until as many late replies of that shape have
// been seen or its horizon has passed; a later request of that shape is then judged on everything
// that comes within its whole time-out, and a second frame in that time fails it.
class LateReplies {
public:
    // How long after an exchange failed its reply is still looked out for.
    static constexpr qint64 HorizonMs = 10000;

    // Frame goes to Address now: what the address has been asked since a failure is no longer
    // that one request alone (a broadcast reaches every address).
    void sent(int address, const QByteArray& frame);
    // Whether the reply to Frame must be watched for the whole time-out: a late reply to another
    // request of its shape may still come. A late reply to the very same frame, with nothing else
    // asked of the address since, is a reply to this request too, and needs no watch.
    bool watch(int address, int functionCode, int replyLength, const QByteArray& frame, qint64 nowMs);
    // The exchange of Frame ended without one whole reply at EndMs: its reply may still come.
    void unanswered(int address, int functionCode, int replyLength, const QByteArray& frame, qint64 endMs);
    // An exchange of that shape got Got, more than one reply: when it is two whole replies of the
    // shape, one of them was a late reply looked out for.
    void seen(int address, int functionCode, int replyLength, const QByteArray& got);
    void clear() { entries_.clear(); }

private:
    struct Entry {
        int address;
        int functionCode;
        int replyLength;
        QByteArray frame;  // the one request asked since its failure; empty once others were
        qint64 untilMs;
        int outstanding;   // late replies that may still come
    };
    std::vector<Entry> entries_;
};

}  // namespace Modbus
