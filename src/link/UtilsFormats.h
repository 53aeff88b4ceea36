#pragma once

// The instruments' number format and the date and time texts.

#include <QString>
#include <QtGlobal>

#include <vector>

namespace Utils {

// SensorFloat: the instruments' own two-register floating point (not IEEE). The encoder grows
// the array to hold both words; the decoder reads 0 past its end.
void EncodeSensorFloat(std::vector<qint32>& words, int index, double value);
double DecodeSensorFloat(const std::vector<qint32>& words, qint32 index);

// "D-MMM-YY HH:NN:SS"; "unknown" before 1 January 2000.
QString FormatDateTime(double value);
// "D-MMM-YY HH:NN"; "unknown" unless later than 1 January 2005 00:00.
QString FormatDateTimeShort(double value);
// "D-MMM-YY HH:NN:" and the seconds in SecondsFormat ("00", "00.#", "00.##", "00.###").
QString FormatDateTimeFraction(double value, const QString& secondsFormat);
// FormatDateTime of now.
QString NowText();

}  // namespace Utils
