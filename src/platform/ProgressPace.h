#pragma once

// The pace of a progress display. A label, bar or status text redrawn after every record or block
// costs more processor time than the work it reports (text shaping, painting, the display
// server's round trips, and with an accessibility bus a message per change), and nobody reads
// more than a few updates a second. Each display asks its pace before it shows an intermediate
// state and shows the final state always.

#include <QtGlobal>

namespace platform {

// The shortest time between two intermediate updates of a display: ten a second.
constexpr int ProgressIntervalMs = 100;
// The same for the main window's status bar and activity lights while a window of its own shows
// the progress, or while they only flicker with the traffic on the line: about four a second.
constexpr int StatusIntervalMs = 250;
// The shortest time between two turns of events that a long operation gives its windows while
// it works (a click on Cancel waits no longer, besides a reply awaited): letting events run after
// every record of a large upload costs more than the record.
constexpr int EventsIntervalMs = 50;

class ProgressPace {
public:
    explicit ProgressPace(int intervalMs = ProgressIntervalMs) : intervalMs_(intervalMs) {}

    // True when an update is to be shown: the first time asked, then once IntervalMs have passed
    // on the program's clock since the last update that was shown; always true when Final (the
    // last state of the operation, or a step that must not be skipped). A true answer counts as
    // shown.
    bool due(bool final = false);
    // The next question is answered true whatever the time.
    void reset() { started_ = false; }

private:
    int intervalMs_;
    bool started_ = false;
    qint64 shownMs_ = 0;
};

}  // namespace platform
