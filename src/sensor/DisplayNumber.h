#pragma once

// Values as the windows show them: fixed-point text with a channel's display decimals, rounded
// to the nearest with halves away from zero, no digit grouping, the regional decimal separator,
// leading zero and negative form.
//
// Round and Format are one rule in two forms: for every value and number of decimals, Format's
// text read back as a number (in the same regional settings) is exactly Round's result. The
// record statistics round millions of values with Round, without going through text.

#include <QString>

#include <cfloat>
#include <cmath>

namespace DisplayNumber {

// The decimals actually shown for a display-decimals setting: a negative setting shows the
// regional default of 2, and no more than 99 are shown.
int EffectiveDecimals(int decimals);

// Value rounded to the shown decimals, halves away from zero; a decimal half that the double
// holds slightly below itself (2.675 is 2.67499999...) counts as the half it reads as. A value
// that is not finite is returned as it is; -0 becomes 0.
double Round(double value, int decimals);

// The text of Round(value, decimals) with exactly the shown decimals.
QString Format(double value, int decimals);

// Round for many values of one column: the scale is worked out once, and the usual case is
// done inline.
class Rounder {
public:
    explicit Rounder(int decimals);
    double operator()(double value) const
    {
        double out = 0;
        return exactScale_ && RoundExact(value, scale_, out) ? out : RoundByText(value);
    }
    int decimals() const { return decimals_; }

    // The rounding in binary, for a value whose scaled magnitude is below 2^51 (false for any
    // other, and for a value that is not finite): N = value x scale rounded half away from zero,
    // after a nudge of four units in the last place so that a decimal half stored slightly below
    // counts as the half; the result N / scale, -0 taken as 0.
    static bool RoundExact(double value, double scale, double& out)
    {
        long long n = 0;
        if (!RoundUnits(value, scale, n))
            return false;
        out = static_cast<double>(n) / scale + 0.0;
        return true;
    }
    // RoundExact's N, the rounded value in units of the last decimal (its digits are the text).
    static bool RoundUnits(double value, double scale, long long& n)
    {
        constexpr double limit = 2251799813685248.0;  // 2^51
        const double scaled = value * scale;
        if (!(std::fabs(scaled) < limit))
            return false;
        const double nudged = scaled * (1 + 4 * DBL_EPSILON);
        const auto whole = static_cast<long long>(nudged);  // exact below 2^51
        const double fraction = nudged - static_cast<double>(whole);
        n = whole + (fraction >= 0.5 ? 1 : 0) - (fraction <= -0.5 ? 1 : 0);
        return true;
    }
    // The scale of an exact rounding (10^decimals), 0 when there is none.
    double exactScale() const { return exactScale_ ? scale_ : 0; }

private:
    double RoundByText(double value) const;

    int decimals_;
    double scale_;
    bool exactScale_;
};

}  // namespace DisplayNumber
