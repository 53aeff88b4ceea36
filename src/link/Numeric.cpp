/*
 * Rounds by scaling up, rounding and scaling back; a value whose scaling would overflow, or with
 * more than 15 decimals asked for, comes back unchanged.
 */
#include "link/Numeric.h"

#include <cfloat>

namespace Numeric {

double RoundAwayDecimals(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    if (decimals < 0)
        decimals = 0;
    if (decimals > 15)
        return value;
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    if (!std::isfinite(scaled))
        return value;
    // 1.005 at 2 decimals scales to 100.49999999999999; the nudge of about 9e-14 lifts it past
    // 100.5, which gives 1.01.
    const double nudged = scaled + (scaled >= 0 ? 1 : -1) * std::fabs(scaled) * 4 * DBL_EPSILON;
    return std::round(nudged) / scale;
}

}  // namespace Numeric
