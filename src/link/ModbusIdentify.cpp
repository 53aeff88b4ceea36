// The identification request (function 17): the one place that frames it and reads its reply.

#include "link/Modbus.h"

#include "link/LineContinuity.h"

namespace Modbus {

namespace {
constexpr int kPlainTimeoutPercent = 100;
}  // namespace

StatusCode ReportSlaveId(int address, SlaveId& id, int retries, const QString& description, bool allowAbort)
{
    QByteArray reply;
    const StatusCode rc = QueryR(address, FC::ReportSlaveId, QByteArray(), reply, FC::SlaveIdReplyBytes,
                                 kPlainTimeoutPercent, retries, description, allowAbort);
    // Who answers there, as the line's stretch knows it.
    if (rc == stsOK || LastQuery().refusal)
        NoteIdentity(address, reply, rc != stsOK);
    if (rc != stsOK || reply.size() < FC::SlaveIdReplyBytes)
        return rc;
    // The byte count first, then three words.
    RegisterWords words(3, 0);
    BytesToWords(reply.mid(1, 6), words);
    id = {true, words[0], words[1], words[2]};
    return rc;
}

StatusCode PollSlaveId(int address, qint32 timeoutMs)
{
    QByteArray reply;
    return ModbusTransaction(address, FC::ReportSlaveId, QByteArray(), reply, FC::SlaveIdReplyBytes, timeoutMs);
}

}  // namespace Modbus
