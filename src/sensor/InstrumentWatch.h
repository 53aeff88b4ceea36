#pragma once

// A job that reads one instrument on and on (an upload, live readings) and the instrument it was
// started for. With the adapter left in and the lead moved to another instrument no port closes:
// the requests simply go to whatever answers at the address. A move costs at least one request
// that gets no whole reply, so after any failed request to the address the job asks who answers
// (function 17, then the serial number where its model keeps it) before it takes what it read
// as the instrument's. A move that costs no failed request (another instrument answering at once)
// is not seen that way: an upload asks for the serial number once more before it calls itself
// complete.
//
// A failed request is one the link counted as failed for the address (no reply, a reply cut
// short or spoiled, an exception): its count in the address's statistics changed.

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

    // A request to the address failed since the watch began or since its last check.
    bool Unanswered() const;
    // Same at no cost while nothing failed since the last check; otherwise who answers is asked
    // and compared, and the watch starts again from there.
    Verdict Confirm();
    // The serial number alone, one request where the model keeps it: Same, Other (another number,
    // or refused), NoAnswer. After Other, who answers is asked as by Confirm, for the words.
    Verdict ConfirmSerial();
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
    void mark();
    Verdict identify();

    Instrument instrument_;
    double failed_ = 0;
    InstrumentIdentity::Found found_;
};
