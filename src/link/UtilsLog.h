#pragma once

// The communication log window and the error log file.

#include <QString>

#include <cstdint>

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
// What the user is told when the error log cannot be opened or written (once, until a line is
// written again; logging goes on trying).
QString ErrorLogFailureText(const QString& path, const QString& reason);

// True while the error log file is open (between the first error line of a failed query and
// CloseErrorLog).
bool ErrorLogOpen();
// Closes the error log file without writing anything; LinkState::Reset uses it.
void DiscardErrorLog();

}  // namespace Utils
