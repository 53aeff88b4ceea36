#pragma once

// Leave to write for the tests of what a write sends: the link's framing and retries, a
// CSensor's words. The instrument is the test's own (a scripted line or a simulated slave it set
// up), so nothing asks who answers first; the program itself gets leave only from its
// InstrumentGate, whose own tests show that it asks.

#include "link/WritePermit.h"

struct WritePermitForTests {
    static Modbus::WritePermit At(int address) { return Modbus::WritePermit(address, nullptr); }
    // At Address, asking Confirmation before each request of a write (the link's own test of
    // when a permit is asked).
    static Modbus::WritePermit Asking(int address, Modbus::WriteConfirmation& confirmation)
    {
        return Modbus::WritePermit(address, &confirmation);
    }
    // At the instrument's address, as a CSensor (or anything with ModbusAddress()) holds it.
    template <class Instrument>
    static Modbus::WritePermit For(const Instrument& instrument)
    {
        return At(instrument.ModbusAddress());
    }
};
