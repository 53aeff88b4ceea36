// SensorFloat near powers of two: a value whose 23-bit mantissa rounds up to 2^23 must move to
// the next exponent with the mantissa 2^22, never lose its top bit or wrap into the sign field.

#include "link/UtilsFormats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(SensorFloat, RoundingAcrossEveryPowerOfTwo)
{
    for (int e = -120; e <= 120; ++e) {
        const double power = std::ldexp(1.0, e);
        // Values from 64 half units below the power up to 64 above it, in quarter steps, so
        // that every rounding case around the boundary is met.
        const double step = std::ldexp(1.0, e - 24);  // half a unit of the mantissa below the power
        for (int q = -256; q <= 256; ++q) {
            for (const double sign : {1.0, -1.0}) {
                const double value = sign * (power + q * step / 4);
                std::vector<qint32> words(2, 0);
                Utils::EncodeSensorFloat(words, 0, value);
                ASSERT_TRUE(words[0] & 0x8000) << "exponent " << e << " step " << q;  // normalised
                ASSERT_EQ(bool(words[1] & 0x100), sign < 0) << "exponent " << e << " step " << q;
                const double back = Utils::DecodeSensorFloat(words, 0);
                // Within half a unit of the 23-bit mantissa (m / 2^23 x 2^E, 2^22 <= m < 2^23) at
                // the value's own exponent E = ilogb(value) + 1.
                const double unit = std::ldexp(1.0, std::ilogb(value) + 1 - 23);
                ASSERT_LE(std::fabs(back - value), unit / 2) << "exponent " << e << " step " << q;
                // Encoding what was read back gives the same words.
                std::vector<qint32> again(2, 0);
                Utils::EncodeSensorFloat(again, 0, back);
                ASSERT_EQ(again, words) << "exponent " << e << " step " << q;
            }
        }
    }
}
