#pragma once

// What a write that failed left on the instrument. The program keeps copies of what instruments
// hold (calibration blocks, channel codes and texts, the name, the address); after a write such a
// copy either follows the write (it went through), stays (the instrument certainly did not take
// it), or is dropped (the outcome is unknown). This says which of the last two a failure is, and
// how the failure is told.
//
// The model: the instrument changed nothing when it refused the request (an exception reply that
// only that request can have sent: not an earlier try of it, whose reply may have been lost after
// the instrument took it), when the request was refused before anything was sent (too
// large, nowhere to write, a line check before every try unanswered), and when the port was
// already closed as the write began. Every other failure came after the request went out, or may
// have: its reply was lost, came garbled or short, answered another request, or the port died
// while the program wrote it or waited for the reply. A request the port took may have left the
// adapter before it died, and an instrument that took a request answers only after storing it, so
// such a write may have been taken, and the program cannot tell from its side whether it was. A
// refusal after part of the write went through (a block in several frames) leaves that part.

#include "link/STS.h"

#include <QtGlobal>

namespace WriteOutcome {

enum class Outcome {
    Taken,      // it went through
    NotSent,    // nothing reached the instrument
    Refused,    // the instrument answered that it does not take it
    Unmatched,  // a whole reply came that does not tell whether it was taken (another request's
                // echo, or an exception an earlier try may have sent): what it did is not known
    NoReply,    // it went out and no whole reply came: it may or may not have been taken
};

// Watches one write from before it is sent.
class Watch {
public:
    Watch();
    // Rc is the write's result.
    Outcome outcome(StatusCode rc) const;
    // True when it failed and the instrument may hold what was sent (or part of it).
    bool mayHaveTaken(StatusCode rc) const;
    // True when it went out and no whole reply came: the failure is told as such ("may or may
    // not"); every other failure is told by its status box (STS::ShowStatusError).
    bool noReply(StatusCode rc) const { return outcome(rc) == Outcome::NoReply; }

private:
    bool lineOpen_;
    quint64 queries_;
};

}  // namespace WriteOutcome
