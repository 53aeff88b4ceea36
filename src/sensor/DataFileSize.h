#pragma once

// The size of a sensor data file (".tvd") of an instrument, as an upload writes it: the text head
// (new layout), the configuration block and the session header, then the records. Known as soon
// as the instrument's configuration is read, before any record is: the folders an upload writes
// into are checked against it.

#include <QtGlobal>

class SensorData;

namespace DataFileSize {

// The text head of a new-layout file.
inline constexpr int HeadBytes = 128;

// Where the records begin: after the head (new layout), the configuration block and the session
// header.
qint64 RecordsStart(const SensorData& sensor);
// The bytes of one record (its RecordSize words).
qint64 RecordBytes(const SensorData& sensor);
// The bytes of a file of Records records.
qint64 FileBytes(const SensorData& sensor, qint64 records);

}  // namespace DataFileSize
