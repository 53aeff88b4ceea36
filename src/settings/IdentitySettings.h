#pragma once

// The rules of the three identity dialogs (clock, name, serial number), free of widgets.

#include <QChar>
#include <QDateTime>
#include <QString>

#include <optional>

namespace SensorClock {

// The instrument keeps the year as six bits above 2000, so its clock holds 2000 to 2063. The
// pickers offer exactly that span, and a PC clock outside it cannot set the instrument.
inline constexpr int kFirstYear = 2000;
inline constexpr int kLastYear = 2063;

inline constexpr auto kCaption = "View/Set Sensor Clock";
inline constexpr auto kReadOperation = "Read Sensor Clock";
inline constexpr auto kWriteOperation = "Sensor Clock";
inline constexpr auto kPcClockTitle = "Set Sensor Clock";
QString PcClockWarning();

QDateTime FirstPickable();
QDateTime LastPickable();
// The PC's clock can set the instrument: its year lies within the instrument's span.
bool PcClockUsable(const QDateTime& now);
// A clock value moved into the pickers' span (a month or day of 0 read from the instrument may
// run into December 1999).
QDateTime ClampToPickers(const QDateTime& value);
// A write of the date and time that went out and whose reply was lost: the instrument's clock may
// or may not have been set, and what the buttons do about it.
QString MayBeSetText();

}  // namespace SensorClock

namespace SensorName {

inline constexpr auto kCaption = "Set Sensor Name";
inline constexpr auto kOperation = "Program Sensor Description";
// The instrument's name area holds 24 characters.
inline constexpr int kMaxLength = 24;
// Empty when the name can be stored as typed; otherwise the message that refuses it (the name
// area holds one byte per character, so characters beyond Latin-1 would arrive as "?").
QString Problem(const QString& name);
// A write of the name that went out and whose reply was lost: the instrument may or may not hold
// Name now (the program shows it already), what OK and Rescan Sensors do about it.
QString MayBeHeldText(const QString& name);

}  // namespace SensorName

namespace SerialNumber {

inline constexpr auto kCaption = "Program Sensor Serial Number";
inline constexpr auto kConfirmTitle = "Program Serial Number";
inline constexpr qint32 kMax = 1999999999;
inline constexpr int kMaxLength = 10;
QString RangeMessage();  // "Serial number must be between 0 and 1999999999."
QString Instruction();

// The box's caption, which names it in its refusals.
inline constexpr auto kBox = "New Serial Number";

// The number as ten digits with leading zeros.
QString Format(qint64 value);
// Leaving the box: a whole number from 0 to 1999999999 (blanks around it allowed); nothing
// otherwise, with the refusal to show in Refusal: RangeMessage for a text that is no number or a
// number outside the range, the box's caption and what it takes for a number with a fraction or
// with two readings.
std::optional<qint32> Parse(const QString& text, QString* refusal = nullptr);
// The number OK writes, whichever way OK was reached: the box's whole number brought into
// 0..1999999999. Nothing for a text that holds no whole number, with the refusal as Parse gives
// it: a fraction is never rounded into a serial number, nor a text taken for 0.
std::optional<qint32> Clamp(const QString& text, QString* refusal = nullptr);
// A typed character the box takes: a control character (backspace and the like) or a digit.
bool KeyAccepted(QChar c);
// The confirmation asked before writing, with the number as ten digits.
QString ConfirmText(const QString& digits);
// The write's operation, which titles its failure boxes.
inline constexpr auto kOperation = "Sensor SN";
// The change a write of the number (ten digits) makes, and the box of one whose reply was lost
// after it went out: the instrument may or may not hold it now, and OK sends it again.
QString Change(const QString& digits);
QString MayBeHeldText(const QString& digits);

}  // namespace SerialNumber
