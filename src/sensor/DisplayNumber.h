#pragma once

// Values as the windows show them: fixed-point text with a channel's display decimals, rounded
// to the nearest with halves away from zero, no digit grouping, the regional decimal separator,
// leading zero and negative form.
//
// Round and Format are one rule in two forms: for every value and number of decimals, Format's
// text read back as a number (in the same regional settings) is exactly Round's result. The
// record statistics round millions of values with Round, without going through text.

#include <QString>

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

// Round for many values of one column: the scale is worked out once.
class Rounder {
public:
    explicit Rounder(int decimals);
    double operator()(double value) const;
    int decimals() const { return decimals_; }

private:
    int decimals_;
    double scale_;
    bool exactScale_;
};

}  // namespace DisplayNumber
