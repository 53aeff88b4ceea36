#include "link/ModbusReply.h"

#include "link/FunctionCodes.h"
#include "link/Modbus.h"

#include <algorithm>
#include <cstdint>

namespace Modbus {

ReplyVerdict ClassifyReply(int address, int functionCode, int replyLength, qint32 timeoutMs, const QByteArray& got)
{
    ReplyVerdict v;
    const auto failed = [&v](StatusCode code, QString text) {
        v.status = code;
        v.errorText = text.isEmpty() ? STS::StatusText(code) : std::move(text);
        return v;
    };

    if (replyLength == 0) {
        // A broadcast: nothing was to come back, and nothing is counted.
        v.status = stsCommFailure;
        return v;
    }
    const qsizetype length = got.size();
    if (length < 4) {
        v.timeout = true;
        return failed(stsCommFailure,
                      QStringLiteral("  timeout > %1, received %2 of %3").arg(timeoutMs).arg(length).arg(replyLength));
    }
    v.dataToCaller = true;
    const qsizetype dataLength = length - 4;
    if (dataLength < replyLength)
        return failed(stsTooFewBytes,
                      STS::StatusText(stsTooFewBytes) + QStringLiteral("%1 of %2").arg(dataLength).arg(replyLength));
    if (dataLength > replyLength)
        return failed(stsTooManyBytes,
                      STS::StatusText(stsTooManyBytes) + QStringLiteral("%1 of %2").arg(dataLength).arg(replyLength));
    const int gotAddress = static_cast<std::uint8_t>(got.at(0));
    const int gotFunction = static_cast<std::uint8_t>(got.at(1));
    if (gotAddress != address)
        return failed(stsUnmatchedResponse, {});
    if (gotFunction == (functionCode | FC::ExceptionFlag))
        return failed(stsErrorResponse, {});
    if (gotFunction != functionCode)
        return failed(stsUnmatchedResponse, QStringLiteral("  unknown modbus error "));
    if (AppendCRC(got.left(length - 2)) == got)
        return v;
    v.crcError = true;
    return failed(stsCRCError, {});
}

void LateReplies::sent(int address, const QByteArray& frame)
{
    for (Entry& e : entries_)
        if ((address == 0 || e.address == address) && e.frame != frame)
            e.frame.clear();
}

bool LateReplies::watch(int address, int functionCode, int replyLength, const QByteArray& frame, qint64 nowMs)
{
    std::erase_if(entries_, [nowMs](const Entry& e) { return nowMs >= e.untilMs; });
    for (const Entry& e : entries_)
        if (e.address == address && e.functionCode == functionCode && e.replyLength == replyLength)
            return e.frame.isEmpty() || e.frame != frame;
    return false;
}

void LateReplies::unanswered(int address, int functionCode, int replyLength, const QByteArray& frame, qint64 endMs)
{
    const qint64 until = endMs + HorizonMs;
    for (Entry& e : entries_) {
        if (e.address == address && e.functionCode == functionCode && e.replyLength == replyLength) {
            if (e.frame != frame)
                e.frame.clear();
            e.untilMs = std::max(e.untilMs, until);
            e.outstanding += 1;
            return;
        }
    }
    entries_.push_back(Entry{address, functionCode, replyLength, frame, until, 1});
}

void LateReplies::seen(int address, int functionCode, int replyLength, const QByteArray& got)
{
    const qsizetype n = replyLength + 4;
    const auto whole = [&](const QByteArray& f) {
        return static_cast<std::uint8_t>(f.at(0)) == address && static_cast<std::uint8_t>(f.at(1)) == functionCode &&
               AppendCRC(f.left(n - 2)) == f;
    };
    if (got.size() < 2 * n || !whole(got.left(n)) || !whole(got.mid(n, n)))
        return;
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.address == address && e.functionCode == functionCode && e.replyLength == replyLength;
    });
    if (it != entries_.end() && --it->outstanding <= 0)
        entries_.erase(it);
}

}  // namespace Modbus
