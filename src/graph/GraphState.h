#pragma once

// What the Graphing window knows of the plotted file and of its axes: the record table copied
// from the file, the per-axis limits and tick steps, the scroll model and the visible record
// range. The load fills it; the scaling, zoom and scroll functions (AxisScale.h) change it; the
// painter only reads it. Axis 0 is the time axis (day numbers), axes 1 to channelCount the
// plotted channels in the file's order of used channels.

#include "graph/GraphSettings.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <vector>

namespace graph {

// Which stored limits an axis shows.
enum LimitSet : int {
    CurrentLimits = 0,  // what is drawn
    FullScaleLimits = 1,
    DataLimits = 2,
    UserLimits = 3,
};
inline constexpr int kLimitSets = 4;

struct GraphState {
    // ---- The records ----
    qint32 recordCount = 0;
    int channelCount = 0;
    // time[r]: time stamp of record r as a day number (rows 1 to recordCount; row 0 unused).
    std::vector<double> time;
    // values[i][r]: value of channel i (1 to channelCount) in its display unit; values[0] unused.
    std::vector<std::vector<double>> values;
    // The time stamps never go back, so the visible range can be found by bisection.
    bool timeOrdered = true;

    // ---- Per channel, from the file ----
    std::array<qint32, kAxes> paramCodes{};
    std::array<int, kAxes> digits{};       // the channel's display decimals (tick labels)
    std::array<int, kAxes> unitDecimals{};  // the decimals of the code's display unit
    QString title;                          // the session name above the plot
    std::array<QString, kAxes> axisTitles;  // rotated beside each value axis
    std::array<QString, kAxes> descriptions;

    // ---- Axes ----
    // limits[set][axis][0 lower, 1 upper]
    std::array<std::array<std::array<double, 2>, kAxes>, kLimitSets> limits{};
    std::array<int, kAxes> limitSelections{};
    std::array<double, kAxes> tickStep{};
    std::array<double, kAxes> firstTick{};
    std::array<double, kAxes> scrollOrigin{};
    std::array<double, kAxes> scrollScale{};

    // ---- The visible range: 1 <= firstRecord <= lastRecord <= recordCount ----
    qint32 firstRecord = 1;
    qint32 lastRecord = 1;

    double& lower(int axis, int set = CurrentLimits) { return limits[set][axis][0]; }
    double& upper(int axis, int set = CurrentLimits) { return limits[set][axis][1]; }
    double lower(int axis, int set = CurrentLimits) const { return limits[set][axis][0]; }
    double upper(int axis, int set = CurrentLimits) const { return limits[set][axis][1]; }

    // Empties the record table (the limits and per-axis arrays keep what they hold).
    void ClearRecords()
    {
        recordCount = 0;
        time.clear();
        time.shrink_to_fit();
        values.clear();
        values.shrink_to_fit();
        firstRecord = lastRecord = 1;
    }
};

}  // namespace graph
