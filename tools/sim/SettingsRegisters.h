#pragma once

// Registers of the settings dialogs that act on an instrument:
// - the 1-Wire query register (0xF900): writing a channel index 0 to 31 makes the instrument read
//   the ID of the one 1-Wire probe attached and store it in that channel's four words of its ID
//   table (0x8004 + TotalConfigSize, byte 2k in the low byte of word k); with no probe attached,
//   or more than one, it reads no ID and stores FFFFFFFFFFFFFFFF;
// - the digital output (0xFC20) of instruments that have one: 1 asserts it, 0 releases it, as
//   the status block then reports. The background monitor block before it (0xFC10 to 0xFC17) is
//   plain storage.

#include "ModelInstrument.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace sim {

// The ID table's first register, from the instrument's header.
int oneWireTableStart(const Instrument& instrument);
// The ID of channel 0 to 31 as its 8 bytes, and the words that hold one.
QByteArray oneWireId(const Instrument& instrument, int channel);
void setOneWireId(Instrument& instrument, int channel, const QByteArray& id);

// What a write from Start does to these registers.
void followSettingsRegisters(ModelInstrument& instrument, int start, const std::vector<std::uint16_t>& values);

}  // namespace sim
