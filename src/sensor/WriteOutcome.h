#pragma once

// What a write that failed left on the instrument. The program keeps copies of what instruments
// hold (calibration blocks, channel codes and texts, the name, the address); after a write such a
// copy either follows the write (it went through), stays (the instrument certainly did not take
// it), or is dropped (the outcome is unknown). This says which of the last two a failure is.
//
// The model: the instrument changed nothing when it refused the request (its exception reply),
// when the request was refused before anything was sent (too large, nowhere to write), and when
// the port was already closed as the write began. Every other failure came after the request
// went out, or may have: its reply was lost, came garbled or short, or the port died while the
// program wrote it or waited for the reply. A request the port took may have left the adapter
// before it died, and an instrument that took a request answers only after storing it, so such a
// write may have been taken, and the program cannot tell from its side whether it was.

#include "link/STS.h"

namespace WriteOutcome {

// Watches one write from before it is sent.
class Watch {
public:
    Watch();
    // Rc is the write's result: true when it failed and the instrument may hold what was sent.
    bool mayHaveTaken(StatusCode rc) const;

private:
    bool lineOpen_;
};

}  // namespace WriteOutcome
