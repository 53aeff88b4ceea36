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

// Fair estimates of the bytes of an export of Records record lines of ValueColumns values each, on
// the low side, for refusing a folder that has not the room for it before the export begins: as
// CSV (a record number, a date and time and each value in a few characters), and as a workbook
// (its sheet's cells compressed).
qint64 EstimatedCsvBytes(qint64 records, int valueColumns);
qint64 EstimatedWorkbookBytes(qint64 records, int valueColumns);

}  // namespace datafiles
