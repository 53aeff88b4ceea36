#include "sensor/DisplayNumber.h"

#include <QLocale>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace DisplayNumber {

namespace {

constexpr int kDefaultDecimals = 2;
constexpr int kMaxDecimals = 99;
// Powers of ten up to 10^22 are exact doubles.
constexpr int kMaxExactPower = 22;

// Why Format's text reads back as Rounder::RoundExact's result: 10^d is exact and |N| < 2^52,
// so N / 10^d is the double nearest the decimal number N x 10^-d (one correctly rounded
// division), at most half a unit in the last place from it. That unit is below 10^-d / 2 for
// such N, so printing the double with d decimals gives exactly the digits of N, and reading
// those digits back gives the double nearest N x 10^-d again: the same value.

QLocale displayLocale()
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

double exactPower(int decimals)
{
    double scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;  // every step is an exact integer below 2^53 * 10^k
    return scale;
}

}  // namespace

int EffectiveDecimals(int decimals)
{
    return decimals < 0 ? kDefaultDecimals : std::min(decimals, kMaxDecimals);
}

Rounder::Rounder(int decimals)
    : decimals_(EffectiveDecimals(decimals)),
      scale_(decimals_ <= kMaxExactPower ? exactPower(decimals_) : 0),
      exactScale_(decimals_ <= kMaxExactPower)
{
}

double Rounder::RoundByText(double value) const
{
    if (!std::isfinite(value))
        return value;
    // A value so large (or decimals so many) that the double holds no digit to round at the
    // shown decimals: what its text reads as. No measured value comes near this.
    const QLocale locale = displayLocale();
    bool ok = false;
    const double out = locale.toDouble(locale.toString(value, 'f', decimals_), &ok);
    return ok ? out + 0.0 : value;
}

double Round(double value, int decimals) { return Rounder(decimals)(value); }

QString Format(double value, int decimals)
{
    const Rounder rounder(decimals);
    const QLocale locale = displayLocale();
    const double scale = exactPower(std::min(rounder.decimals(), kMaxExactPower));
    double out = 0;
    if (std::isfinite(value) && rounder.decimals() <= kMaxExactPower && Rounder::RoundExact(value, scale, out))
        return locale.toString(out, 'f', rounder.decimals());
    return locale.toString(value, 'f', rounder.decimals());
}

}  // namespace DisplayNumber
