#pragma once

// Forced values of the Debug Channel Math window: a number the user types for a used channel,
// meant at one stage of the channel's math (raw counts, base units, ... display units), is
// turned back into the raw counts that produce it and written into a live reading's record
// before CSensor decodes it, so that the instrument's whole channel math runs on it.
//
// Everything here works on a CSensor and a record of register words; the window only collects
// the force boxes' texts and stages.

#include "link/Modbus.h"

#include <QString>

#include <optional>
#include <vector>

class CSensor;

namespace diagnostics {

// The stages of a channel's math (the stage rows of the window, the stage picker's rows).
namespace Stage {
constexpr int Counts = 0;
constexpr int BaseUnits = 1;
constexpr int AdvCal = 2;
constexpr int AdvUnits = 3;
constexpr int Field = 4;
constexpr int Units = 5;
}  // namespace Stage

// A force box's number: commas count as blanks, blanks anywhere are skipped, then an optional
// sign, digits, one decimal point ".", an optional exponent; reading stops at the first
// character that cannot continue the number, and a text without a leading number reads as 0.
double ParseForceText(const QString& text);

// To the nearest whole count, halves to the even neighbour; nothing for a value that is not a
// finite number within the signed 32-bit range.
std::optional<qint32> RoundToCounts(double value);

// The raw counts whose forward conversion gives Value at stage Indx on channel Channel (a
// channel number). Temperature is the compensation temperature of the pH chain (channel 0's
// display units). Nothing when a divisor is zero or the result leaves the 32-bit range.
// Thermistor-type channels search the counts 0 to 32000 with CSensor::ConvertCounts, which
// leaves its last trial's stages in the channel's entry.
std::optional<qint32> ResultsInverse(CSensor& sensor, int Channel, double Value, double Temperature, int Indx);

// One used channel's force box: its text (empty: not forced) and the stage it is meant at.
struct ForceRequest {
    QString text;
    int stage = Stage::Counts;
};

enum class ForceOutcome {
    NotForced,  // empty box
    Forced,     // the record carries the forced counts
    NoValue,    // a zero divisor or a result beyond 32 bits: the record keeps the instrument's word
};

// Applies the force boxes (one per used channel, in column-position order) to a reading's record
// (Data: the two time words, then the used channels' words, two for a conductivity channel).
// Nothing happens when ResultCode is not 0. Returns one outcome per used channel.
std::vector<ForceOutcome> ApplyForcedValues(CSensor& sensor, StatusCode ResultCode, RegisterWords& Data,
                                            const std::vector<ForceRequest>& forces);

// The record position of column position Position: 2, plus the position, plus one for every
// conductivity channel before it.
int RecordPosition(const CSensor& sensor, int Position);

// True when a value forced at Stage on the used channel at Position takes the warning colour:
// the stage lies past what the inverse undoes for that channel type.
bool ForceWarning(const CSensor& sensor, int Position, int Stage);

}  // namespace diagnostics
