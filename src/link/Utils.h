#pragma once

// Helpers every subsystem shares.

#include <QString>

#include <cstdint>
#include <vector>

namespace Utils {

// The time stamp that starts every log line: "mm/dd/yy HH:nn:ss " (with its trailing blank).
QString LogTimeStamp();

// Appends the time stamp, Text and a line end in Colour to the communication log window, when
// logging to the window is on.
void LogToWindow(std::uint32_t colour, const QString& text);

// Appends the time stamp, Text and a line end to the log window's error entry (red, whether or
// not logging to the window is on) and, when error logging is on, to the error log file.
void LogErrorLine(const QString& text);

// Ends the error log file's entry with a line of 75 "-" and closes it; does the same in the log
// window.
void CloseErrorLog();

// The error log file, "Log-Quorvex errors.txt" in the default data folder.
QString ErrorLogPath();

// ---- Busy guard ----

// True when the command is refused (another holds the guard: a beep). Otherwise takes the guard
// and, in test mode, shows Name in the status bar's LOCK panel.
bool BeginCommand(const QString& name);
void EndCommand();

// ---- Instrument number and date formats ----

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

// ---- Channel types ----

// The name of a channel type (ParamCode) from gcolParamNames, "Pressure2" given as "Pressure" and
// "OneWireTemperature" as "Temperature"; empty for a code without a name.
QString ParamName(qint32 paramCode);

}  // namespace Utils
