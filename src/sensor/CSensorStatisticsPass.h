#pragma once

// The first pass of the record statistics (CSensorStatistics.cpp): minimum, maximum and sum of
// each value column, fed one row of the record table at a time, by the reader as it decodes each
// record (while the row is at hand) or by ComputeStatistics over the table. Internal to CSensor:
// include it only from CSensor's own files.

#include "sensor/CSensor.h"
#include "sensor/DisplayNumber.h"

#include <cmath>
#include <limits>
#include <vector>

struct CSensor::StatisticsPass {
    // A column's values rounded to its display decimals, as they would be shown; values that are
    // not finite are left out.
    struct Column {
        DisplayNumber::Rounder round{0};
        double sum = 0;
        double min = std::numeric_limits<double>::infinity();
        double max = -std::numeric_limits<double>::infinity();
        qint64 used = 0;
    };
    std::vector<Column> columns;

    // The statistics columns of the sensor's table as it is sized now.
    void Start(const CSensor& s)
    {
        const int m = std::max(s.StatisticsColumns(), 0);
        columns.assign(static_cast<std::size_t>(m), Column{});
        for (int i = 0; i < m; ++i)
            columns[static_cast<std::size_t>(i)].round = DisplayNumber::Rounder(s.ColumnDecimals(i));
    }

    void Add(const double* row)
    {
        Column* c = columns.data();
        const std::size_t m = columns.size();
        for (std::size_t i = 0; i < m; ++i, ++c) {
            const double x = c->round(row[i]);
            if (!std::isfinite(x))
                continue;
            c->min = x < c->min ? x : c->min;
            c->max = x > c->max ? x : c->max;
            c->sum += x;
            ++c->used;
        }
    }
};
