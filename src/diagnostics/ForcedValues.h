#pragma once

// Forced values of the Debug Channel Math window: a number the user types for a used channel,
// meant at one stage of the channel's math (raw counts, base units, ... display units), is
// turned back into the raw counts that produce it and written into a live reading's record
// before CSensor decodes it, so that the instrument's whole channel math runs on it.
//
// Everything here works on a CSensor and a record of register words; the window only collects
// the force boxes' texts and stages.

#include "link/Modbus.h"
#include "sensor/CSensor.h"

#include <QString>

#include <optional>
#include <vector>

namespace diagnostics {

// The stages of a channel's math by number (the stage rows of the window, the stage picker's
// rows), as CSensor numbers them.
namespace Stage {
constexpr int Counts = CSensor::StageNumber(CSensor::Stage::Counts);
constexpr int BaseUnits = CSensor::StageNumber(CSensor::Stage::BaseUnits);
constexpr int AdvCal = CSensor::StageNumber(CSensor::Stage::AdvancedCal);
constexpr int AdvUnits = CSensor::StageNumber(CSensor::Stage::Converted);
constexpr int Field = CSensor::StageNumber(CSensor::Stage::FieldCal);
constexpr int Units = CSensor::StageNumber(CSensor::Stage::Display);
}  // namespace Stage

// A force box's number, read as every typed number is (TypedNumber: the user's locale, else the C
// notation; "1,234.5" under C, "1.234,5" under de_DE); nothing for a text that is no number or
// has two readings ("1.000" under de_DE), which forces nothing.
std::optional<double> ParseForceText(const QString& text);

// To the nearest whole count, halves to the even neighbour; nothing for a value that is not a
// finite number within the signed 32-bit range.
std::optional<qint32> RoundToCounts(double value);

// One used channel's force box: its text (empty: not forced) and the stage it is meant at.
struct ForceRequest {
    QString text;
    int stage = Stage::Counts;
};

enum class ForceOutcome {
    NotForced,  // empty box
    Forced,     // the record carries the counts whose decoding shows the value at its stage
    Nearest,    // no count shows the value: the record carries the count that comes nearest
    NoValue,    // no count at all (a value beyond 32 bits, a record too short): the instrument's word stays
    NotNumber,  // the box holds no number: the instrument's word stays
};

// Applies the force boxes (one per used channel, in column-position order) to a reading's record
// (Data: the two time words, then the used channels' words, two for a conductivity channel).
// A value at stage 0 is the raw count itself; at any other stage it becomes the count whose
// decoding, with the rest of the record as it will be decoded, shows that value at that stage
// (CSensor::CountsForStage): forcing the value a stage row shows gives that row back. Nothing
// happens when ResultCode is not 0. Returns one outcome per used channel.
std::vector<ForceOutcome> ApplyForcedValues(CSensor& sensor, StatusCode ResultCode, RegisterWords& Data,
                                            const std::vector<ForceRequest>& forces);

}  // namespace diagnostics
