#pragma once

// The arithmetic of the calibration dialogs, free of widgets: reading and showing the numbers of
// the boxes, the calculators that turn reference readings into calibration items, the
// conductivity temperature compensation, the offset conversions between the instrument's units
// and the units the user sees, and the copies a block needs before it is written.
//
// Inputs that the user may leave empty or type wrongly arrive as std::optional (nullopt: the
// box does not hold a number). Nothing here throws; a result that cannot be computed (a divisor
// of 0, a logarithm of a number that is not positive, an overflow) comes back as "no result".

#include "sensor/CSensor.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace Calibration {

// ---- Numbers in boxes ----------------------------------------------------------------------

// True when the text is a number as every box of the program reads one (TypedNumber::Parse): a
// text with two readings ("1.413" under de_DE) is none.
bool IsNumeric(const QString& text);
// The number in the box; 0 when it holds none. Only for a box already checked, or where 0 is
// the right stand-in (a calculator entry left empty): a text that is no number is never taken
// for one.
double Val(const QString& text);
// The number when the box is numeric, else nullopt.
std::optional<double> Number(const QString& text);
// Value with exactly Decimals digits after the locale's decimal separator and no grouping
// (Decimals below 0 count as 0). A value that is not finite gives the empty text.
QString Fixed(double value, int decimals);
// The value as the instrument stores it: through its two-register float and back.
double AsStored(double value);
// The largest magnitude the instrument's float holds: (2^23 - 1) x 2^104, about 1.7e+38.
double LargestStored();
// Why Value cannot go into an item box that shows it with Decimals decimals (as the instrument
// stores it) and holds Length characters: the instrument cannot hold it, or its text is longer
// than the box (the box would show, and OK write, another number); empty when it can.
QString TooLargeReason(double value, int decimals, int length);

// ---- Two-point and one-point line calculators ------------------------------------------------

// What a calculator shows. Clear: results empty, Apply off. MeasuredSame / ActualSame: the
// error label with its text, results empty, Apply off. OnePoint: only the offset (b). TwoPoints:
// slope (m) and offset (b).
struct LineFit {
    enum Outcome { Clear, MeasuredSame, ActualSame, OnePoint, TwoPoints };
    Outcome outcome = Clear;
    double m = 0;
    double b = 0;
    bool hasResult() const { return outcome == OnePoint || outcome == TwoPoints; }
};
// The calculator's error texts (one blank before and after).
QString MeasuredSameText();
QString ActualSameText();
QString ErrorText(LineFit::Outcome outcome);

// The straight line through (measured, actual) points: two points give m = (a2 - a1) /
// (m2 - m1), b = a1 - m1 m; with only the first point, b = a1 - storedSlope x m1.
LineFit TwoPointFit(std::optional<double> a1, std::optional<double> m1, std::optional<double> a2,
                    std::optional<double> m2, double storedSlope);
// pH and ISE electrodes: actual = reference pH, or reference ppm for an ISE (whose logarithm is
// used); measured = electrode mV. Two points: M = (m2 - m1) / (a2 - a1), I = m1 - a1 M; one point:
// I = m1 - slopeBox x a1. The equality checks are made on the values as typed.
LineFit ElectrodeFit(std::optional<double> a1, std::optional<double> m1, std::optional<double> a2,
                     std::optional<double> m2, double slopeBox, bool ise);
// Redox: the offset a1 - m1 from the first point only.
LineFit RedoxFit(std::optional<double> a1, std::optional<double> m1);
// Conductivity from firmware 4: the two-point line; with one point the offset is taken against
// the live compensated value (liveValue) instead of the measured box, and needs that value.
LineFit ConductivityFit(std::optional<double> a1, std::optional<double> m1, std::optional<double> a2,
                        std::optional<double> m2, std::optional<double> liveValue);

// Nitrate: the parabola mV = d0 + d1 x + d2 x^2 with x = log10(ppm) through three points
// (Cramer's rule). No result when a box is not numeric, a concentration is not positive or two
// concentrations are equal.
struct NitrateCurve {
    double d0 = 0;
    double d1 = 0;
    double d2 = 0;
};
std::optional<NitrateCurve> NitrateFit(const std::array<std::optional<double>, 3>& ppm,
                                       const std::array<std::optional<double>, 3>& mv);

// The advanced dialog's cell constant: expected conductivity / measured conductance, both
// read tolerantly; no result when either is 0.
std::optional<double> CellConstant(double expected, double measured);

// ---- Conductivity temperature compensation ---------------------------------------------------

// The non-linear temperature coefficient (% per degree) at T degrees, for a 25-degree reference;
// nullopt where the function is not defined.
std::optional<double> NonLinearCoefficient(double t);

struct Compensation {
    double conductance = 0;  // G, the conductance stage of the live reading
    double cell2 = 0;        // the CELL 2 box
    int firmware = 0;        // the firmware version word
    double cellConstant = 0; // advanced item 2 (used from firmware 4)
    double temperature = 0;  // T, the first used channel's temperature
    double reference = 25;   // Tref, item box 1
    bool nonLinear = false;
    double coefficient = 0;  // item box 3, % per degree (linear)
    double factor = 1;
    double unitsSlope = 1;   // the channel's display unit (firmware 4 on)
    double unitsOffset = 0;
    bool unitsMgL = false;   // display unit "mg/L", any case
    double tdsFactor = 0;    // item box 4
};
// The conductivity at the reference temperature, in the page's units; nullopt (an empty box,
// Apply off) for a conductance or CELL 2 of 0, a divisor of 0 and any result that is not finite.
std::optional<double> CompensatedConductivity(const Compensation& in);

// ---- Offsets in the units the user sees -----------------------------------------------------

// True when the chosen display unit's name marks user units (its first four characters,
// upper case, are "USER").
bool IsUserUnitsName(const QString& unitName);
// The offset b of a line of slope m expressed in user units: b x scale + (1 - m) x userOffset.
double UserUnitsOffset(double m, double b, double scale, double userOffset);
// The decimals of that offset: the user decimal places (item 7) + 1, rounded halves to even,
// never below 0.
int UserUnitsDecimals(double decimalPlacesItem);
// Back from an offset shown in display (or user) units to the instrument's: ((m - 1) x unitOffset
// + shown) / unitSlope; nullopt when the divisor is 0 or the result is not finite.
std::optional<double> OffsetFromShown(double m, double shown, double unitOffset, double unitSlope);
// Conductivity from firmware 4: item 7 from the shown box 7: shown / unitSlope, further divided
// by the TDS factor on an "mg/L" channel; nullopt on a divisor of 0.
std::optional<double> ConductivityOffsetFromShown(double shown, double unitSlope, bool mgL, double tdsFactor);

// ---- Copies made before a block is written ---------------------------------------------------

// KXR logger from firmware 512: items 5 and 6 copied into 11 and 12 on the channels its
// item 10 selects. ChannelCode gives a channel's type. With AsRead (the block as the instrument
// held it), an item is copied only where its source differs from the instrument's: the copies
// follow what the user changed, and never change an item on their own.
void CopyLoggerDigitalItems(CSensor::CalArray& cal, const std::function<int(int)>& channelCode,
                            const CSensor::CalArray* asRead = nullptr);
// Model 4: m and b of A1 (ListPosition 1) go to every A channel, of B1 (2) to every B channel.
void CopyMvqLines(CSensor::CalArray& cal, int listPosition, int channelCount);

// ---- Channel enable mask and checks of the advanced dialog ----------------------------------

// The mask of the checked entries (entry i is channel i); the 32nd entry is the top bit.
quint32 EnableMask(const std::vector<bool>& checked);
// True when leaving a page of this channel type with this electrode kind and P box must be
// refused (|P| not above 0.01 on pH and ISE; Redox and nitrate are exempt).
bool RefuseElectrodeP(int channelCode, int kind, double p);
// The channel label of a pH/ISE/Redox channel after its kind or element changed; nullopt leaves
// the label as it is. N is the list position (the channel number + 1).
std::optional<QString> ElectrodeDescription(int kind, const QString& typeText, const QString& elementText, int n);

}  // namespace Calibration
