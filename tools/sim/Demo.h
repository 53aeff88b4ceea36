#pragma once

// What makes the simulator's instruments look alive to a person trying the program: clocks that
// read the computer's time, readings that wander a little around their typical values, and
// sessions logged in the hours before now.

#include <QDateTime>

#include <cstdint>

namespace sim {

class ModelInstrument;
class LoggingInstrument;

// The instrument's clock reads WallNow at the server's time NowMs and runs on from there; its
// readings wander around their typical values (a slow swing of a few tenths of a percent and a
// little noise; words below 100, such as counts of pulses or a conductivity's high word, keep
// their value). Seed makes the wandering repeatable.
void makeLively(ModelInstrument& instrument, qint64 nowMs, const QDateTime& wallNow, std::uint32_t seed);

// Sessions closed sessions of Records records each, logged once a minute and ending before
// WallNow; the clock is left reading WallNow at the server's time NowMs.
void logPastSessions(LoggingInstrument& instrument, int sessions, int records, qint64 nowMs,
                     const QDateTime& wallNow);

}  // namespace sim
