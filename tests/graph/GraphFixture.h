#pragma once

// Small graph states built in memory, for the axis arithmetic and the painter.

#include "graph/AxisScale.h"
#include "graph/GraphState.h"
#include "link/DateTime.h"

#include <QFont>

#include <functional>

namespace graphtest {

// Midday of a fixed day, as a day number.
inline double noon() { return DateTime::FromParts(2025, 3, 14, 12, 0, 0); }
inline constexpr double kSecond = 1.0 / 86400.0;

// A state of Count records every Interval seconds from noon, with one column per Value function
// (value of record r), limits Lower to Upper on every value axis and the whole time span, shown
// in full.
inline graph::GraphState makeState(qint32 count, double intervalSeconds,
                                   const std::vector<std::function<double(qint32)>>& columns, double lower = 0,
                                   double upper = 100)
{
    graph::GraphState s;
    s.recordCount = count;
    s.channelCount = static_cast<int>(columns.size());
    s.time.assign(static_cast<std::size_t>(count) + 1, 0.0);
    for (qint32 r = 1; r <= count; ++r)
        s.time[static_cast<std::size_t>(r)] = noon() + (r - 1) * intervalSeconds * kSecond;
    s.values.resize(columns.size() + 1);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        auto& v = s.values[c + 1];
        v.assign(static_cast<std::size_t>(count) + 1, 0.0);
        for (qint32 r = 1; r <= count; ++r)
            v[static_cast<std::size_t>(r)] = columns[c](r);
        const int i = static_cast<int>(c) + 1;
        s.axisTitles[static_cast<std::size_t>(i)] = QStringLiteral("Level %1(m)").arg(i);
        s.descriptions[static_cast<std::size_t>(i)] = QStringLiteral("Level %1").arg(i);
        s.digits[static_cast<std::size_t>(i)] = 1;
        s.unitDecimals[static_cast<std::size_t>(i)] = 1;
        for (int set = 0; set < graph::kLimitSets; ++set) {
            s.lower(i, set) = lower;
            s.upper(i, set) = upper;
        }
        s.limitSelections[static_cast<std::size_t>(i)] = graph::FullScaleLimits;
    }
    for (int set = 0; set < graph::kLimitSets; ++set) {
        s.lower(0, set) = s.time[1];
        s.upper(0, set) = s.time[static_cast<std::size_t>(count)];
    }
    s.limitSelections[0] = graph::FullScaleLimits;
    s.title = QStringLiteral("Field run");
    graph::ZoomAllOutLimits(s);
    return s;
}

inline QFont testFont(double points = 8)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(points);
    return f;
}

}  // namespace graphtest
