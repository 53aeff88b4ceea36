#include "sensor/WriteOutcome.h"

#include "link/Modbus.h"
#include "platform/Platform.h"
#include "platform/SerialLine.h"

namespace WriteOutcome {

Watch::Watch() : lineOpen_(platform::serial().isOpen()), queries_(Modbus::QueriesMade()) {}

Outcome Watch::outcome(StatusCode rc) const
{
    switch (rc) {
    case stsOK: return Outcome::Taken;
    case stsRequestTooLarge:        // refused before sending
    case stsUnrecognizedParameter:  // nowhere to write: nothing sent
        return Outcome::NotSent;
    default: break;
    }
    // Nothing leaves a port that was closed before the write.
    if (!lineOpen_)
        return Outcome::NotSent;
    // The failure is the last query's when that query belongs to the write and failed so.
    const Modbus::QueryReply& q = Modbus::LastQuery();
    if (q.serial > queries_ && q.status == rc) {
        if (q.refusal)
            return Outcome::Refused;
        if (q.otherRequestsReply)
            return Outcome::Unmatched;
        if (q.triesSent == 0 && rc != stsException)
            return Outcome::NotSent;
    }
    if (rc == stsErrorResponse)
        return Outcome::Refused;
    return Outcome::NoReply;
}

bool Watch::mayHaveTaken(StatusCode rc) const
{
    switch (outcome(rc)) {
    case Outcome::Taken: return false;
    case Outcome::Unmatched:
    case Outcome::NoReply: return true;
    case Outcome::NotSent:
    case Outcome::Refused: break;
    }
    // Refused or unsent after an earlier frame of the same write went through: that part is held.
    const Modbus::QueryReply& q = Modbus::LastQuery();
    return q.serial > queries_ && Modbus::LastWriteAnswered(q.address) > queries_;
}

}  // namespace WriteOutcome
