#pragma once

// What the Modbus statistics window shows, computed from the link's counters: its rows, the
// texts of the counters and the throughput bar.

#include "link/Globals.h"

#include <QString>

#include <optional>
#include <vector>

namespace StatisticsView {

// The grid's header: "Addr  |>Packets  |>Errors    |>Retries|>Timeouts|>CRC   ". Each column's
// title is its text between the bars without the blanks; the blanks widen the column (Width
// counts the characters, blanks included); a leading ">" aligns the column to the right.
struct Column {
    QString Title;
    QString Text;  // the title with its blanks, which sets the column's width
    int Width = 0;  // characters
    bool RightAligned = false;
};
extern const QString kGridFormat;
std::vector<Column> ParseGridFormat(const QString& format);

// The addresses with a row: 0, then every address with a model code in glSensorCodes, ascending.
std::vector<int> RowAddresses();

// The five counters of one address in the order of the columns after "Addr": Packets, Errors,
// Retries, Timeouts, CRC (the CrcErrors counter).
std::vector<QString> CounterTexts(const ModbusStats& stats);
// A counter as plain decimal text: whole counts without decimals or digit grouping.
QString CounterText(double value);

// The throughput bar of one address: the label's text, whether the red bar shows, and the red
// bar's new width in pixels (none when it keeps its width). MaxWidth is the width of all failed.
struct Throughput {
    QString Label;
    bool ShowErrors = false;
    std::optional<int> ErrorWidth;
};
Throughput ThroughputOf(const ModbusStats& stats, int maxWidth = 200);

// Sets all five counters of all 256 addresses to 0, and the count of stray bytes.
void ClearCounters();

// Bytes the line received while no reply was awaited and dropped (a noisy or flooding line).
double StrayBytes();

}  // namespace StatisticsView
