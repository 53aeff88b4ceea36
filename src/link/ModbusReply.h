#pragma once

// What a reply to one request says, judged from its bytes alone: the second half of a Modbus
// transaction (the first is waiting for the bytes). Pure, so every kind of reply is checked as
// a table without a line.

#include "link/STS.h"

#include <QByteArray>
#include <QString>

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

}  // namespace Modbus
