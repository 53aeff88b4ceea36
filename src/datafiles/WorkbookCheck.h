#pragma once

// Reads a written workbook back to see that its worksheet came out whole. The workbook library
// streams the rows through temporary files of its own and copies them into the zip at its close
// without looking at what those writes returned: on a full disk the sheet comes out cut short and
// the library still reports success. The zip it made is therefore judged by what it holds.

#include <QByteArray>
#include <QIODevice>

namespace datafiles {

// True when Zip (an open, readable zip file) holds Member whole and as the end of an XML worksheet
// ("</worksheet>"), its stored size and checksum match what it inflates to, and its rows from
// FirstRecordRow on are the rows FirstRecordRow to LastRow, each once and in order (none when
// LastRow is below FirstRecordRow). Reads the member as a stream: memory stays small whatever the
// sheet's size.
bool SheetIsWhole(QIODevice& zip, const QByteArray& member, qint64 firstRecordRow, qint64 lastRow);

}  // namespace datafiles
