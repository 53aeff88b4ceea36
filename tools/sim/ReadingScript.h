#pragma once

// Test aids for the calibration dialogs: live readings with chosen words for one channel, and
// the register writes the instrument received, decoded from the request log.

#include "ModelInstrument.h"

#include <cstdint>
#include <vector>

namespace sim {

// The channel words of a reading as the instrument reports it now (typicalReading), with the
// words of channel Channel replaced by Words. A channel the reading does not carry (disabled, or
// past the count) leaves the reading as it is.
std::vector<std::uint16_t> readingWithChannel(const ModelInstrument& instrument, int channel,
                                              const std::vector<std::uint16_t>& words);

// Every function-16 request to Address in the bus's log, in order: its first register and words.
struct RegisterWrite {
    int start = 0;
    std::vector<std::uint16_t> words;
};
std::vector<RegisterWrite> registerWrites(const Bus& bus, int address);

}  // namespace sim
