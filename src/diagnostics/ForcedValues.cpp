/*
 * Turns the typed force values into raw counts and writes them into a reading's record in place.
 * ApplyForcedValues walks the used channels, parses each text, and gets a count either by rounding
 * it directly or by having the sensor search for it. Because the search reads the same record that
 * earlier channels have already changed, the order of channels matters and the pass may run twice.
 */
#include "diagnostics/ForcedValues.h"

#include "link/Numeric.h"
#include "link/TypedNumber.h"
#include "sensor/CSensor.h"
#include "sensor/DomainCodes.h"

#include <cmath>
#include <limits>

namespace diagnostics {

std::optional<double> ParseForceText(const QString& text) { return TypedNumber::Parse(text); }

std::optional<qint32> RoundToCounts(double value)
{
    // NaN would slip through both range comparisons below, since each is false for it.
    if (!std::isfinite(value))
        return std::nullopt;
    const double r = Numeric::RoundEven(value);
    // Tested after rounding, because a cast beyond the range is undefined: 2147483647.4 rounds to
    // 2147483647 and passes, 2147483647.5 rounds to 2147483648 and gives nothing.
    if (r < double(std::numeric_limits<qint32>::min()) || r > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return static_cast<qint32>(r);
}

std::vector<ForceOutcome> ApplyForcedValues(CSensor& sensor, StatusCode ResultCode, RegisterWords& Data,
                                            const std::vector<ForceRequest>& forces)
{
    const int used = sensor.ChannelsUsedCount();
    std::vector<ForceOutcome> outcomes(static_cast<std::size_t>(std::max(used, 0)), ForceOutcome::NotForced);
    if (ResultCode != stsOK)
        return outcomes;
    // The window keeps one box even with no channel in use, so there can be more requests than
    // channels; channels without a request stay NotForced.
    const int n = std::min(used, static_cast<int>(forces.size()));

    // A channel's stages can hang on channels after it (the KP40's pressure on its temperature):
    // with more than one value forced at a stage, a second round finds each again with the others
    // in place.
    int staged = 0;
    // Raw counts don't depend on other channels, so they don't call for a second round.
    for (int k = 0; k < n; ++k)
        if (!forces[static_cast<std::size_t>(k)].text.isEmpty() && forces[static_cast<std::size_t>(k)].stage > Stage::Counts)
            ++staged;
    const int rounds = staged > 1 ? 2 : 1;

    const qsizetype words = static_cast<qsizetype>(Data.size());
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < n; ++k) {
            const ForceRequest& force = forces[static_cast<std::size_t>(k)];
            if (force.text.isEmpty())
                continue;
            const bool twoWords = ChannelTypes::RecordWords(sensor.ChannelCode(sensor.ChannelMap(k))) == 2;
            const qint32 P = sensor.RecordWord(k);
            ForceOutcome& outcome = outcomes[static_cast<std::size_t>(k)];
            // A two-word channel also needs P + 1 inside the record: with 4 words, P = 3 is
            // refused for it but fits a one-word channel.
            if (P < 0 || P >= words || (twoWords && P + 1 >= words)) {
                outcome = ForceOutcome::NoValue;
                continue;
            }
            const std::optional<double> typed = ParseForceText(force.text);
            if (!typed) {
                outcome = ForceOutcome::NotNumber;
                continue;
            }
            const double v = *typed;
            std::optional<qint32> counts;
            if (force.stage <= Stage::Counts) {
                counts = RoundToCounts(v);
                outcome = ForceOutcome::Forced;
            } else if (const auto found = sensor.CountsForStage(Data, k, force.stage, v)) {
                // The word as the search put it into the record it decoded.
                counts = twoWords ? found->counts : found->counts & 0xFFFF;
                // A second round overwrites the first round's outcome, so the caller sees the last
                // one.
                outcome = found->reached ? ForceOutcome::Forced : ForceOutcome::Nearest;
            }
            if (!counts) {
                outcome = ForceOutcome::NoValue;
                continue;
            }
            if (twoWords)
                Modbus::LongToRegisters(Data, P, *counts);
            else
                Data[static_cast<std::size_t>(P)] = *counts;
        }
    }
    return outcomes;
}

}  // namespace diagnostics
