#pragma once

// A small writer of the program's data files, for fixtures made on the fly (no binary fixture
// is stored): the sensor data file (".tvd", new and old layout) and the compensated file
// (".tvb"), byte for byte in the format the uploads and the barometric utility write.
//
// A data file is most easily taken from a simulated logging instrument (sim::addLogger), so
// that its configuration, session header and records agree the way an upload would make them:
//   auto parts = datafiles::fromLogger(inst, 1);   // session 1, as uploaded
//   parts.head = ...;                               // change a part to make a faulty file
//   QByteArray file = parts.bytes();

#include "Flash.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

namespace testsupport::datafiles {

// A number as the text head writes it: a blank (or "-") before the digits, one blank after.
QByteArray numberText(qint64 value);

// The 128-byte text head of a new-layout data file: thirteen lines with CR LF, the last one
// dashes so that its CR LF are bytes 126 and 127.
struct TextHead {
    QString model;        // line 2, the model's name
    QString description;  // line 3
    qint64 serial = 0;    // line 4
    QString session;      // line 5
    qint64 records = 0;   // line 6
    quint32 mask = 0;     // line 8, in upper-case hexadecimal
    qint64 address = 0;   // line 10
    QString firmware;     // line 11, " 1. 5"
    QString version = QStringLiteral("1.0.0");  // line 12
};
QByteArray textHead(const TextHead& head);

// Words as bytes, high byte first.
QByteArray wordBytes(const std::vector<std::uint16_t>& words);
// One record: the time as PackedDateTime, then the channel words.
QByteArray record(const QDateTime& time, const std::vector<std::uint16_t>& words);

// A data file in its parts (head empty for the old layout).
struct TvdParts {
    QByteArray head;     // new layout: the text head
    QByteArray config;   // the configuration block (new layout 2 T bytes, old layout 256)
    QByteArray session;  // the 128-byte session header
    QByteArray records;  // the records, RecordSize words each
    QByteArray bytes() const { return head + config + session + records; }
};

// What an upload writes into the text head for session n of a simulated instrument.
TextHead headOf(const sim::LoggingInstrument& inst, int session);
// Session n of a simulated instrument as an upload writes it: the head (new layout), the
// configuration block as its registers hold it, the 64 flash words from the session's address
// + 2, and the records the instrument logged into it (LoggingInstrument::sessionRecords).
TvdParts fromLogger(const sim::LoggingInstrument& inst, int session);
// The same with other records (for example stamps made to test the time repair).
TvdParts fromLogger(const sim::LoggingInstrument& inst, int session, const QByteArray& records);

// The 256-byte old-layout configuration image of a model 1 instrument (registers 0xF000 to
// 0xF07F).
QByteArray legacyImage(const sim::ModelInstrument& inst);

// The compensated file.
struct TvbHead {
    QString version = QStringLiteral("1.0.0");
    QString sensorType = QStringLiteral("KP40");
    QDateTime sensorDate;  // written "YYYY/MM/DD HH:NN:SS "
    QString sensorPath;
    QDateTime baroDate;
    QString baroPath;
    qint32 records = 0;
    qint16 channels = 2;
    // Other separators than "/" and ":" (a file written under other regional settings).
    QChar dateSeparator = QLatin1Char('/');
    QChar timeSeparator = QLatin1Char(':');
};
QByteArray tvbHead(const TvbHead& head);

// One record of a compensated file of C channels: the time, C + 1 singles, the barometric
// record's time, 2 C counts.
struct TvbRecord {
    double time = 0;  // date-time value, days from 30 December 1899
    std::vector<float> values;
    double baroTime = 0;
    std::vector<qint16> counts;
};
QByteArray tvbRecord(const TvbRecord& record);

// A whole compensated file: head, the two sources' images and session headers, the records.
QByteArray tvbFile(const TvbHead& head, const QByteArray& pressureImage, const QByteArray& pressureSession,
                   const QByteArray& baroImage, const QByteArray& baroSession, const std::vector<TvbRecord>& records);

// Writes bytes to path (replacing a file there); the path.
QString writeFile(const QString& path, const QByteArray& bytes);

}  // namespace testsupport::datafiles
