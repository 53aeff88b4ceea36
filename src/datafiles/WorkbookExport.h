#pragma once

// The workbook export: the export table written as an ".xlsx" workbook of one sheet, streamed row
// by row (the writer's constant-memory mode), with numbers as numbers, time stamps as date serials
// in a date format, text always as text (never a formula), and the look of the CSV head: column
// widths, bold headings with their borders, the bold band of the sensor block.

#include "datafiles/ExportTable.h"

#include <QString>

namespace datafiles {

// Rows of one sheet.
inline constexpr qint64 kSheetRows = 1048576;

// The Date/Time column's number format for a seconds format of the CSV ("00" whole seconds,
// "00.#", "00.##", "00.###").
QString DateNumberFormat(const QString& secondsFormat);

// True when the table fits one sheet.
bool FitsSheet(const ExportTable& table);

// The bytes the workbook of Table takes, measured, for refusing a folder that has not the room for
// it before the export begins: up to kMeasuredRows records the workbook itself is written into the
// system's temporary folder (and removed); beyond, its head alone and its head with blocks of rows
// spread evenly over the records, each row at its own place in the sheet, the rows' part scaled to
// all records with a margin. Never below the workbook's real size on the sessions it was tried on
// (every layout of the exports, 2,000 to 100,000 records), and within some percent of it. -1
// when the temporary files cannot be written.
inline constexpr qint32 kMeasuredRows = 4000;
qint64 MeasuredWorkbookBytes(const ExportTable& table);

// Writes the workbook into Path, whole or not at all (a working file in the same folder takes its
// place when complete; a new workbook gets the permissions of any new file, a replaced one keeps
// its own). Progress, when given, is called every 10000 records and stops the writer by answering
// false. False with Error set on any failure of the writer, with Error empty when Progress stopped
// it; nothing is left behind then.
bool WriteWorkbook(const ExportTable& table, const QString& path, QString& error, const ExportProgress& progress = {});

}  // namespace datafiles
