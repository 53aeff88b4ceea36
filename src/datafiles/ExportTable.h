#pragma once

// The export of a data file for a spreadsheet, as one table of cells that both the CSV writer
// and the workbook writer walk: a head of calibration, sensor and session blocks by register
// layout and model, the barometric blocks of a compensated file, a copy of the record grid's
// fixed block, the record heading, then one line per record. The head is kept as cells; the
// record lines are made one at a time while they are written, so an export of any size holds
// no more than the file's own record table.

#include "datafiles/CellTable.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

class SensorData;

namespace datafiles {

class RecordGrid;

struct ExportSource {
    const SensorData* sensor = nullptr;
    // The heads of a compensated file (its source files, the barometric sensor's identity and
    // calibration); only read when Compensated.
    const SensorData* baro = nullptr;
    const RecordGrid* grid = nullptr;  // built for Sensor with the same ShowRaw and Compensated
    qint32 recordCount = 0;
    bool compensated = false;
    bool showRaw = false;
};

class ExportTable {
public:
    // Builds the head. False with Error set when the head cannot be made (a pH fill solution
    // that the solutions table does not hold).
    bool Build(const ExportSource& source, QString& error);

    // Lines 1 to FirstRecordRow - 1 (line 1 is empty).
    const std::vector<CellRow>& head() const { return head_; }
    // (line, cells) of every title and heading line, in the order written.
    const std::vector<std::pair<int, int>>& headings() const { return headings_; }
    int firstRecordRow() const { return firstRecordRow_; }
    qint32 recordCount() const { return records_; }
    // The cells of record line Record (1 to RecordCount).
    void RecordLine(qint32 record, CellRow& cells) const;

    // What the workbook's formatting needs.
    const SensorData& sensor() const { return *sensor_; }
    bool compensated() const { return compensated_; }
    bool showRaw() const { return showRaw_; }
    QString secondsFormat() const { return secondsFormat_; }
    // The line of the sensor's "SensorSN," line, of the "Sensor/Session information" title (new
    // layout; 0 otherwise) and of the barometric sensor's "SensorSN," line (0 without one).
    int sensorSnRow() const { return sensorSnRow_; }
    int sensorInfoRow() const { return sensorInfoRow_; }
    int baroSnRow() const { return baroSnRow_; }
    // Value columns of the record lines (2 n with raw counts of a data file).
    int valueColumns() const { return valueColumns_; }

private:
    const SensorData* sensor_ = nullptr;
    bool compensated_ = false;
    bool showRaw_ = false;
    int channels_ = 0;
    int valueColumns_ = 0;
    qint32 records_ = 0;
    QString secondsFormat_;
    std::vector<CellRow> head_;
    std::vector<std::pair<int, int>> headings_;
    int firstRecordRow_ = 0;
    int sensorSnRow_ = 0;
    int sensorInfoRow_ = 0;
    int baroSnRow_ = 0;
};

// The plain number text of the old-layout and barometric calibration blocks: up to 15
// significant digits, "." as the decimal point, no digit before the point below 1 (".5"), and a
// blank in front of a value that is not negative.
QString PlainNumberText(double value);

// One CSV line (without its line end): cells joined by ",", a cell holding a comma, a double
// quote, CR or LF (or marked quoted) written between double quotes with inner quotes doubled,
// and text from an instrument or a file that starts with "=", "+", "-", "@", a tab or a CR given
// a leading apostrophe, so that a spreadsheet never takes it for a formula.
QString CsvLine(const CellRow& cells);

// Called every 10000 records with the records written; false stops the writer.
using ExportProgress = std::function<bool(qint32)>;

// The bytes the CSV file of the table takes, for refusing a folder that has not the room for it
// before the export begins: the head as written, and the record lines counted (up to 4,000 of
// them all, beyond that blocks spread evenly over the records, scaled to all with a margin).
qint64 MeasuredCsvBytes(const ExportTable& table);

// Writes the table as CSV (UTF-8 with a byte-order mark, so that spreadsheets read "°C" right;
// CR LF line ends) into Path, whole or not at all. False when the file cannot be written, with
// Error the system's reason; false with Error empty when Progress stopped it. Either way the
// previous file of that name is left as it was and nothing else is left behind.
bool WriteCsv(const ExportTable& table, const QString& path, QString& error, const ExportProgress& progress = {});

}  // namespace datafiles
