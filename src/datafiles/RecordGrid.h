#pragma once

// The record grid of the File Display window as a plain model: the fixed block (channel
// headings, sensor range, statistics, two calibration rows chosen by the model, column titles),
// the columns with their widths, the cells of one record row with its warning and tooltip, and
// the paging arithmetic of the scroll bar. The window only shows what this computes; the CSV and
// workbook exports copy the same fixed block.

#include "datafiles/CellTable.h"

#include <QString>

#include <vector>

class SensorData;

namespace datafiles {

// The format of the seconds of the record time stamps: "00" unless the time stamps were spread
// over the continuous interval; then by 1000 / interval (ms) rounded halves to even: 1 "00",
// 2, 5 or 10 "00.#", 8 "00.###", anything else "00.##" (an interval of 0 included).
QString SecondsFormat(bool interpolatedTime, double continuousIntervalMs);
QString SecondsFormat(const SensorData& sensor);

// A date-time value as "dd-mmm-yy hh:nn:ss" (two-digit day, English month); empty for a value
// outside the calendar.
QString FormatBaroTime(double value);

struct GridColumn {
    // Width in twips; when Sample is set the width is Sample's text width (in the grid's font)
    // plus Width.
    int width = 1400;
    QString sample;
    bool centred = true;
};

class RecordGrid {
public:
    static constexpr int FixedRows = 10;
    // Row of the column titles; rows 0 to 8 are the statistics block.
    static constexpr int TitleRow = 9;

    // Builds the fixed block and the columns for the file Sensor holds (a data file, or a
    // compensated file when Compensated), with the raw-count columns when ShowRaw. The sensor
    // must outlive the grid.
    void Build(const SensorData& sensor, bool showRaw, bool compensated);

    bool built() const { return sensor_ != nullptr; }
    const SensorData* sensor() const { return sensor_; }
    bool showRaw() const { return showRaw_; }
    bool compensated() const { return compensated_; }
    int columnCount() const { return static_cast<int>(columns_.size()); }
    const std::vector<GridColumn>& columns() const { return columns_; }
    // The fixed rows 0 to 9, each columnCount() cells.
    const std::vector<CellRow>& fixedRows() const { return fixed_; }
    const Cell& fixedCell(int row, int column) const;
    QString secondsFormat() const { return secondsFormat_; }

    // One record row (Record 1 to RecordCount): its cells in column order, whether it is drawn
    // in the warning colour (from column 1 on) and its tooltip.
    struct Row {
        CellRow cells;
        bool warning = false;
        QString tip;
    };
    Row RecordRow(qint32 record) const;

private:
    void fillStatistics(int dataColumns);
    void fillCalibrationRows(int channelColumns);

    const SensorData* sensor_ = nullptr;
    bool showRaw_ = false;
    bool compensated_ = false;
    int n_ = 0;
    QString secondsFormat_;
    std::vector<GridColumn> columns_;
    std::vector<CellRow> fixed_;
};

// The scroll bar's arithmetic. Files above 32000 records are paged in steps, so the scroll range
// stays within 16 bits.
namespace paging {
inline constexpr qint64 kStepAbove = 32000;
// 1, or (Records + 31999) / 32000 above 32000 records.
qint64 ScrollStep(qint64 records);
// The scroll maximum for a page of PageLines rows.
qint64 ScrollMaximum(qint64 records, qint64 pageLines, qint64 step);
// The top record shown for scroll position Position.
qint64 TopFromPosition(qint64 position, qint64 records, qint64 pageLines, qint64 step);
// The scroll position that shows Record at the top, within 1 to Maximum.
qint64 PositionOfRecord(qint64 record, qint64 records, qint64 step, qint64 maximum);
}  // namespace paging

}  // namespace datafiles
