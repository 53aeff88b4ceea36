#pragma once

// A job that reads one instrument on and on (an upload, live readings) and the instrument it was
// started for. With the adapter left in and the lead moved to another instrument no port closes:
// the requests simply go to whatever answers at the address. But moving a lead takes time, which
// the line shows: a request that gets no whole reply, or a quiet spell longer than a lead takes
// to move (link/LineContinuity.h). So what the job read counts as the instrument's while the
// instrument was found at the address (its model and serial number, InstrumentIdentity::StillFound)
// in the stretch of the line that goes on, and otherwise once it is asked and found there. A
// switch that puts another instrument on the line at once (a relay), with no silence and no quiet
// in between, is not seen that way: an upload asks who answers once more before it calls itself
// complete.

#include "sensor/InstrumentIdentity.h"

#include "link/RegisterWords.h"

#include <QString>

class CSensor;

class InstrumentWatch {
public:
    // The instrument a job was started for.
    struct Instrument {
        int address = 0;
        qint32 model = 0;
        quint32 serial = 0;
        bool newLayout = true;
    };
    enum class Verdict {
        Same,      // its model and serial number answer (a serial number of 0 counts as one here)
        Other,     // another model, another serial number, a device outside the family, a refusal
        NoAnswer,  // no whole reply to the identification or to the serial number's read
    };

    explicit InstrumentWatch(const Instrument& instrument);
    // The instrument a sensor object was read from.
    static Instrument Of(const CSensor& sensor);

    const Instrument& Watched() const { return instrument_; }

    // What the job read last at the address is the instrument's: its reply came in a stretch of
    // the line in which the instrument was found there (link/LineContinuity.h).
    bool Holds() const;
    // Same at no cost while it Holds; otherwise who answers is asked (function 17, then the
    // serial number) and compared, model and serial number. Since (a stretch of the line, not 0):
    // Same only when the instrument is confirmed in that stretch, so that what was answered in it
    // is the instrument's (NoAnswer when it is found only in a later one).
    Verdict Confirm(quint64 since = 0);
    // Who answers is asked now and compared, whatever the line showed (the end of an upload; a
    // failed request that another device may have refused).
    Verdict ConfirmNow();
    // The serial number in a configuration block the job read from the instrument (from register
    // 0x8000, or 0xF000 on the old layout): Other when it is not the instrument's; then who answers
    // is asked, for the words.
    Verdict ConfirmInBlock(const RegisterWords& block);

    // What answered at the last check that found another instrument: its identification.
    const InstrumentIdentity::Found& Found() const { return found_; }

    // "the KC40 with serial number 0000010003" (A: "a KC40 ..."), as a message names an instrument;
    // the model's own name where its shown name is that of Other's.
    static QString InstrumentText(qint32 model, quint32 serial, qint32 other, bool a = false);
    // What answers instead, for a message: "a KP40 with serial number 0000010007", "a device that
    // is not a sensor", or, when nothing answered the question, empty.
    QString FoundText() const;
    // The same as the Sensor window's node shows it ("KP40: serial number 0000010007, not read"),
    // with the model code the node takes (UnknownCode for a device outside the family).
    QString FoundNodeText() const;
    qint32 FoundModel() const;

private:
    InstrumentIdentity::Expected expected() const;
    Verdict identify();
    Verdict verdictOf(const InstrumentIdentity::Found& found) const;

    Instrument instrument_;
    InstrumentIdentity::Found found_;
    mutable quint64 holdsIn_ = 0;  // the stretch of the line Holds last found it in
};
