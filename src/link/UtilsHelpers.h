#pragma once

// Small helpers on texts, numbers, ticks and register words.

#include <QString>
#include <QtGlobal>

#include <vector>

class QIODevice;

namespace Utils {

// The part of Path after its last "\" or "/" (all of Path when it has neither).
QString FileNameOf(const QString& path);
// The low 8 bits of Value as two upper-case hexadecimal digits ("0A").
QString Hex2(int value);
// Value modulo 2000000000 (the tick deadlines of the firmware download).
qint64 WrapTick(qint64 value);
// The low 16 bits of Word as a signed number, -32768 to 32767.
int ToSigned16(qint64 word);

// Reads 2 x Count bytes from the file's current position into Words[0] to Words[Count - 1], high
// byte first, one register (0 to 65535) per element; Words grows to Count when it is shorter.
// Returns how many whole words were read: fewer than Count at the end of the file or on a read
// error, and the elements after those keep what they held.
int ReadFileWords(std::vector<qint32>& words, int count, QIODevice& file);

// "A" for an even channel and "B" for an odd one, followed by Channel / 2 rounded down, plus 1:
// channels 0, 1, 2, 3 are A1, B1, A2, B2.
QString ChannelLabel(int channel);
// The model predicates (IsRadioModel ...), ConvertUnits and ParamName know the instruments and
// live in sensor/SensorUtils.h.

// The number at the start of the text (blanks skipped, an optional sign, then digits, at most
// nine of them counted); 0 when there is none.
int LeadingNumber(const QString& text);

// True when Text, trimmed, reads as a number (in the user's locale or with a point as the
// decimal separator), also one with two readings ("1.000" under de_DE): for texts the program
// shows. A typed box reads through TypedNumber::Parse.
bool IsNumericText(const QString& text);
// When Text is not a number as a box reads one (TypedNumber::Parse): sets Cancel and shows "Must
// be a numeric value!" (for a text with two readings, both readings) with the warning icon.
// Returns the negation of Cancel.
bool ValidateNumeric(const QString& text, bool& cancel);

}  // namespace Utils
