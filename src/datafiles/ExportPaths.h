#pragma once

// The names of the files an export writes: the CSV file and the workbook a target name gives, and
// the name proposed for a data file's export, and the room they take. The upload of a session
// names its export copy with them too.

#include <QString>
#include <QtGlobal>

namespace datafiles {

// The CSV file a target name gives: FilterIndex 2 appends ".csv"; then ".csv" is appended unless
// the name already ends in it (any case).
QString CsvPath(const QString& fileName, int filterIndex);
// The workbook a target name gives: ".xlsx" kept, ".xls" made ".xlsx", anything else gets
// ".xlsx" appended.
QString WorkbookPath(const QString& fileName);
// The export name proposed for a data file: its file name cut before the first "."; the whole
// name when it holds none.
QString ProposedExportName(const QString& dataFile);

// Estimates of the bytes of an export of Records record lines of ValueColumns values each, made
// before the records are read (an upload's copy), for refusing a folder that has not the room for
// it: as CSV (a record number, a date and time and each value in a few characters), and as a
// workbook (its sheet's rows compressed: a record's number, its date serial and the tags of its
// row take about 15 bytes, each value about 5; the rest of the workbook some kilobytes). Both are
// above the real size of the instruments' sessions they were measured on (every model, 2,000 to
// 100,000 records once a minute, with the wander of live readings), the workbook's by 1 to 14 %.
// An export of records that are read is measured instead (MeasuredCsvBytes,
// MeasuredWorkbookBytes).
qint64 EstimatedCsvBytes(qint64 records, int valueColumns);
qint64 EstimatedWorkbookBytes(qint64 records, int valueColumns);

}  // namespace datafiles
