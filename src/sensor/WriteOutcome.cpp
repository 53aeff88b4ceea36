#include "sensor/WriteOutcome.h"

#include "platform/Platform.h"
#include "platform/SerialLine.h"

namespace WriteOutcome {

Watch::Watch() : lineOpen_(platform::serial().isOpen()) {}

bool Watch::mayHaveTaken(StatusCode rc) const
{
    switch (rc) {
    case stsOK:
    case stsErrorResponse:          // refused by the instrument
    case stsRequestTooLarge:        // refused before sending
    case stsUnrecognizedParameter:  // nowhere to write: nothing sent
        return false;
    default:
        // Nothing leaves a port that was closed before the write.
        return lineOpen_;
    }
}

}  // namespace WriteOutcome
