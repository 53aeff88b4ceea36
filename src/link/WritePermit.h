#pragma once

// Leave to write into the instrument at one address. Every register write of the link (function
// 16, and any write through ModbusTransaction or QueryR) takes one, and only the gate
// (InstrumentGate, sensor/InstrumentGate.h) hands one out for an instrument: before each request
// of a write, retries included, it makes sure that what answers at the address is that instrument
// (its model and serial number), confirmed in the stretch of the line that goes on now
// (link/LineContinuity.h), and asks who answers otherwise. The adapter may stay in while the lead
// moves to another instrument at the same address, so the port never tells that another
// instrument answers.
//
// The writes that go to no instrument in particular, or to whatever answers by design, are the
// named exceptions below: each says why it needs no gate. A write that changes what an instrument
// the program read keeps (its address, configuration, sessions) is none of them: it goes through
// the gate for that instrument, even where a list (the sensor search's rows) names it.

#include <QString>
#include <QtGlobal>

class InstrumentGate;
struct WritePermitForTests;

namespace Modbus {

// What a permit asks before each request of a write: true when the write may go out now (the
// instrument was confirmed, or is confirmed again now, to be the one the action was opened for).
// AfterSilentTry: a try of this same request went out and got no whole reply (the instrument may
// or may not have taken it).
class WriteConfirmation {
public:
    virtual bool StillConfirmed(bool afterSilentTry) = 0;

protected:
    ~WriteConfirmation() = default;
};

class WritePermit {
public:
    WritePermit(const WritePermit&) = delete;
    WritePermit& operator=(const WritePermit&) = delete;

    int Address() const { return address_; }
    // Before each request of a write under it, and again before each retry of one: true when it
    // may go out now. AfterSilentTry: the try before got no whole reply.
    bool Allows(bool afterSilentTry = false) const
    {
        return !confirmation_ || confirmation_->StillConfirmed(afterSilentTry);
    }

    // ---- The named exceptions -------------------------------------------------------------------
    // Address recovery: the recovery word to every address, for an instrument whose address is
    // not known.
    static WritePermit AddressRecovery(int address);
    // The link's radio wake-up: the radio host's wake target, which wakes the remote a request is
    // for (no instrument's configuration).
    static WritePermit RadioWakeup(int hostAddress);
    // The flash page a read of flash sees through the window registers: it selects what a read
    // returns and changes nothing the instrument keeps.
    static WritePermit FlashPageForReading(int address);
    // The communication test: words into the scratch registers at the address the user typed,
    // where no instrument need have been read.
    static WritePermit CommunicationTest(int address);

private:
    friend class ::InstrumentGate;
    friend struct ::WritePermitForTests;
    WritePermit(int address, WriteConfirmation* confirmation) : address_(address), confirmation_(confirmation) {}

    int address_;
    WriteConfirmation* confirmation_;  // nullptr: a named exception
};

// What a write refused by its permit (stsNotConfirmed) tells: what answers at the address, and
// what to do (the gate notes it when it refuses).
void NoteNotConfirmed(const QString& detail);
QString NotConfirmedDetail();

}  // namespace Modbus
