#pragma once

// The compensated file (".tvb"): a pressure sensor's records with the air pressure of a
// barometric sensor's file removed. Every sensor record is paired with the barometric record
// nearest in time, searched forward only, in one pass over both record sequences.
//
// Layout (byte offsets; numbers little-endian):
//   0     512-byte head: "tvq+.tvb", the program's version (10, right-aligned), the sensor's
//         model name (6, right-aligned), CR LF; the sensor file's date of last change
//         ("YYYY/MM/DD HH:NN:SS ", 20) and full path (128, right-aligned, UTF-8), CR LF; the same
//         for the barometric file, CR LF; the record count (32-bit), the channel count (16-bit),
//         channel count x 6 + 4 (16-bit); blanks up to 512
//   512   the sensor file's old-layout configuration image (256) and session header (128)
//   896   the barometric file's image (256) and session header (128)
//   1280  36-byte records: time (double), compensated pressure, temperature, uncompensated
//         pressure (singles, in the channels' base units), the barometric record's time
//         (double), then the raw counts of the sensor's pressure and temperature and of the
//         barometric sensor's pressure and temperature (signed 16-bit)

#include <QString>

#include <functional>

class SensorData;

namespace datafiles {

inline constexpr int kTvbHeadBytes = 512;
inline constexpr int kTvbRecordsAt = 1280;
inline constexpr int kTvbRecordBytes = 36;
inline constexpr int kTvbPathBytes = 128;

struct CompensationJob {
    // The sensor file read into Source, the barometric file read into Baro.
    const SensorData* source = nullptr;
    const SensorData* baro = nullptr;
    QString sourcePath;
    QString baroPath;
    // The file written (replaced whole when it exists, only once it is complete).
    QString outputPath;
    // Called after every 100th record with its number.
    std::function<void(qint32)> progress;
};

struct CompensationResult {
    bool ok = false;
    // Some record's barometric partner lies more than an hour away.
    bool gapFound = false;
    // Why nothing was written (the message to show).
    QString error;
};

// The message for a sensor or barometric file of a model other than the two pressure models.
QString NotPressureSensorText(bool baroFile);

// Writes the compensated file of Job. Refuses (nothing written, the error set) a source of
// another model than KP40 or KP44, a source or barometric file without exactly two used channels,
// a barometric file without records and a path that does not fit its 128 bytes; a write error
// leaves no file behind.
CompensationResult WriteCompensated(const CompensationJob& job);

}  // namespace datafiles
