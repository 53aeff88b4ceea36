#pragma once

// The sensor-range table "sensorrange.inf" beside the program: the measuring ranges of each model
// and channel type, with the count slope and offset that belong to each. Read at start-up into
// gcolSensorRange; the channel range dialog reads the full rows.

#include "sensor/KeyedTexts.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

// One record of "sensorrange.inf", in the file's field order.
struct SensorRange {
    QString ModelName;  // as SensorComm::SensorModelName gives it
    QString ParamName;  // as Utils::ParamName gives it
    QString RangeText;  // the range's description, shown to the user
    qint16 Scale = 0;   // count slope the range dialog proposes
    qint16 Offset = 0;  // count offset the range dialog proposes
    qint16 RangeCode = 0;
};

// Range texts by ModelName & "-" & ParamName & "-" & RangeCode (letter case ignored).
inline KeyedTexts gcolSensorRange;

namespace Range {

inline constexpr auto kFileName = "sensorrange.inf";
inline constexpr auto kErrorTitle = "Error processing SensorRange.inf";

// Builds gcolSensorRange from the file (start-up). On any failure (file missing or empty, a
// record incomplete or malformed, a key twice) shows the critical error box and returns false;
// the start-up then ends the program. The table keeps its earlier content on failure.
bool LoadSensorRange();

// Reads every record into an array (file order, index 0 up) and rebuilds gcolSensorRange from
// the same rows. Fails as LoadSensorRange does, with no value.
std::optional<QVector<SensorRange>> ReadSensorRangeTable();

// The range's text for a model code, channel type and range code, trimmed; empty when the table
// has no such key.
QString RangeText(qint32 ModelCode, qint32 ParamCode, qint32 RangeCode);

// The key of the table: ModelName & "-" & ParamName & "-" & RangeCode, the number in decimal.
QString RangeKey(const QString& modelName, const QString& paramName, qint32 rangeCode);

// The reading itself, on the file's bytes: fills *rows (when given) and *table. False with the
// failure's description in *error.
bool ParseSensorRange(const QByteArray& bytes, QVector<SensorRange>* rows, KeyedTexts* table, QString* error);

}  // namespace Range
