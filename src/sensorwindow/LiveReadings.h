#pragma once

// The counters of a run of live readings in the Sensor window: Single takes three readings one
// second apart and shows the last, Start takes 62 and shows the last 60. Each tick of the window's
// one-second timer asks the link for a reading (taken at once, or when the running operation
// ends); each reading that arrives is shown or, at the head of a run, dropped.
//
// Every reading the Sensor window takes of its instrument (the live readings, Single, a
// calibration's Measure window, the debug window's samples) is of the instrument it read
// (InstrumentWatch): a reading is shown or used only while the line shows that the instrument
// cannot have changed since it was found at the address (every request since answered, never a
// quiet spell longer than a lead takes to move, link/LineContinuity.h); otherwise only once the
// instrument is asked and found there, in the stretch of the line the reading came in. Another
// instrument put on the line at once (a switch, with no silence and no quiet) is not seen.

#include "sensor/InstrumentWatch.h"

#include <QtGlobal>

#include <optional>

class LiveReadings {
public:
    static constexpr int SingleTicks = 3;
    static constexpr int StartTicks = 62;
    static constexpr int SkippedReadings = 2;
    static constexpr int TimerIntervalMs = 1000;

    // An instrument without a channel in use (a radio host) takes no readings: a row of it would
    // hold its time stamp alone. Start and Single are closed for it, with this tip.
    static constexpr char NoReadingsTip[] = "This instrument takes no readings: it has no channel in use.";
    static constexpr bool TakesReadings(int channelsUsed) { return channelsUsed > 0; }
    // An instrument whose channel table (which lays a reading out) was not read takes no readings
    // until it is read again: Start and Single are closed, with this tip.
    static constexpr char TableNotReadTip[] =
        "The channel table of this instrument was not read: Refresh Selected Sensor reads it again.";

    // Timer ticks left in the current run.
    quint16 TicksLeft = 0;
    // Readings still to be dropped at the head of the run.
    qint16 ReadingsToSkip = 0;

    void BeginSingle()
    {
        ReadingsToSkip = SkippedReadings;
        TicksLeft = SingleTicks;
    }
    void BeginStart()
    {
        ReadingsToSkip = SkippedReadings;
        TicksLeft = StartTicks;
    }

    // One tick: a reading is requested (Modbus::RequestReadings) and counted. True when the run
    // is over and the window stops it; the last tick has still requested its reading.
    bool Tick();

    // A reading of the instrument is taken: it is watched from now on, or further on when it is
    // the one watched already.
    void Watch(const InstrumentWatch::Instrument& instrument)
    {
        const bool same = watch_ && watch_->Watched().address == instrument.address &&
                          watch_->Watched().model == instrument.model && watch_->Watched().serial == instrument.serial;
        if (!same)
            watch_.emplace(instrument);
    }
    // A reading came whole in stretch Since of the line: Same while the instrument's confirmation
    // lasts, or when it is asked and answers; otherwise what answers (the watch then says what).
    // Spoiled (a refusal, a reply that does not fit): whatever the line shows, who answers is
    // asked, since another device may have sent it.
    InstrumentWatch::Verdict Check(quint64 since, bool spoiled)
    {
        if (!watch_)
            return InstrumentWatch::Verdict::Same;
        return spoiled ? watch_->ConfirmNow() : watch_->Confirm(since);
    }
    const InstrumentWatch* Watched() const { return watch_ ? &*watch_ : nullptr; }

    // A successful reading arrived: true when it is shown, false when it is dropped.
    bool Accept()
    {
        if (ReadingsToSkip > 0) {
            --ReadingsToSkip;
            return false;
        }
        return true;
    }

private:
    std::optional<InstrumentWatch> watch_;
};
