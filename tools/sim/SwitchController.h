#pragma once

#include "ModelInstrument.h"

#include <cstdint>
#include <vector>

namespace sim {

// The radio host and radio remote (models 8 and 9) as switch controllers and radio modules.
//
// Switch schedule: 1442 registers from 0x0400: the header tag 0xF892, the entries (minute of the
// day in bits 0-10, switch 1 on/off in 0x1000/0x2000, switch 2 on/off in 0x4000/0x8000), then the
// end tag 0xF800. The words after the end tag are whatever was last written there.
//
// Radio module: role at 0x0100 (0 host, 1 remote) and hop time at 0x0101 (units of 7.8125 ms).
namespace SwitchController {

constexpr int ScheduleStart = 0x0400;
constexpr int ScheduleWords = 1442;
constexpr std::uint16_t HeaderTag = 0xF892;
constexpr std::uint16_t EndTag = 0xF800;
constexpr int RoleRegister = 0x0100;
constexpr int HopTimeRegister = 0x0101;
constexpr std::uint16_t DefaultHopTime = 20;

// An empty schedule, and the role that fits the unit's address with the default hop time.
void layout(Instrument& inst);

// Writes a schedule of these entries (header, entries, end tag); the rest of the block stays.
void setSchedule(Instrument& inst, const std::vector<std::uint16_t>& entries);
// The entries up to the end tag; empty when the header tag is missing or no end tag follows.
std::vector<std::uint16_t> schedule(const Instrument& inst);

}  // namespace SwitchController

}  // namespace sim
