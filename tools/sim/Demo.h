#pragma once

// What makes the simulator's instruments look alive to a person trying the program: clocks that
// read the computer's time, readings that wander a little around their typical values, and
// sessions logged in the hours before now.

#include <QDateTime>

#include <cstdint>

namespace sim {

class Bus;
class ModelInstrument;
class LoggingInstrument;

// The line quorvex-sim offers when it is given no instruments: a Pelagix at address 1 with three
// sessions logged over the last day, a KC40 at 3 and a KP44 at 5, each with the field channels
// of its model (ChannelSet::Field, Profiles.h); every instrument of it logs (see logOnClocks).
// NowMs and WallNow as for logPastSessions. The tests of what the demo shows build it here too.
void addDemoInstruments(Bus& bus, qint64 nowMs, const QDateTime& wallNow);

// Every logging instrument on the bus logs the sessions the program starts as its clock runs on
// (LoggingInstrument::logOnClock), remotes behind a radio host included.
void logOnClocks(Bus& bus);

// The instrument's clock reads WallNow at the server's time NowMs and runs on from there; its
// readings wander around their typical values (a slow swing of a few tenths of a percent and a
// little noise; words below 100, such as counts of pulses or a conductivity's high word, keep
// their value). Seed makes the wandering repeatable. An instrument that logs logs the same:
// its records wander around the readings it gives live.
void makeLively(ModelInstrument& instrument, qint64 nowMs, const QDateTime& wallNow, std::uint32_t seed);

// Sessions closed sessions of Records records each, logged once a minute and ending before
// WallNow, their records what the instrument reads live (as makeLively); the clock is left
// reading WallNow at the server's time NowMs.
void logPastSessions(LoggingInstrument& instrument, int sessions, int records, qint64 nowMs,
                     const QDateTime& wallNow);

}  // namespace sim
