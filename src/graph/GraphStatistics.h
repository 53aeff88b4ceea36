#pragma once

// The Graphing window's statistics panel as a table of texts: a heading row and one row per
// plotted channel (channel heading, range, minimum, maximum, mean, variance, standard deviation
// and two calibration columns chosen by the model).

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class SensorData;

namespace graph {

inline constexpr int kStatisticsColumns = 9;

struct StatisticsTable {
    // Row 0 the headings; rows 1 to n the channels in ascending channel order. Each row has
    // kStatisticsColumns cells.
    std::vector<QStringList> rows;
    int rowCount() const { return static_cast<int>(rows.size()); }
    const QString& cell(int row, int column) const { return rows.at(row).at(column); }
};

// The design-time headings (before the calibration columns are named by the model).
QStringList StatisticsHeadings();

// The table for ChannelCount used channels of the file Sensor holds.
StatisticsTable BuildStatistics(const SensorData& sensor, int channelCount);

// The widths (twips) of columns 0, 1, 7 and 8: each the width of the widest of its texts, as
// MeasureTwips gives it in the panel's font, plus 145 twips, rounded.
std::vector<int> FixedColumnWidths(const StatisticsTable& table, const std::function<double(const QString&)>& measureTwips);
// The columns whose widths FixedColumnWidths gives.
inline constexpr int kFixedStatisticsColumns[] = {0, 1, 7, 8};

}  // namespace graph
