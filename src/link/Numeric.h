#pragma once

#include <cmath>
#include <cstdint>

// The two roundings of the program. The instruments' operations round halves to even (item
// counts, chunk sizes, register values, time-outs); values shown in a display unit round halves
// away from zero.
namespace Numeric {

// Nearest whole number, halves to even: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, -1.5 -> -2.
inline double RoundEven(double value) { return std::nearbyint(value); }
inline std::int64_t RoundEvenInt(double value) { return static_cast<std::int64_t>(std::nearbyint(value)); }

// Nearest whole number, halves away from zero: 0.5 -> 1, -0.5 -> -1.
inline double RoundAway(double value) { return std::round(value); }

// Rounds to a number of decimals with halves away from zero. The scaled value is nudged by a
// relative epsilon so that decimal halves stored as slightly-too-small binary numbers
// (2.675 is 2.67499999...) round the way they read.
double RoundAwayDecimals(double value, int decimals);

}  // namespace Numeric
