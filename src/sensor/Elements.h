#pragma once

// The sensor-element table "sensorelements.inf" beside the program: the sensing elements of each
// channel type and range (for example the thermistors of a temperature channel), with their
// coefficients. Read at start-up into gcolSensorElements; the advanced calibration dialog reads
// the full rows.

#include "sensor/KeyedTexts.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

// One record of "sensorelements.inf", in the file's field order.
struct SensorElement {
    QString ParamName;  // channel type name, as Utils::ParamName gives it
    qint16 RangeCode = 0;
    QString Text;  // the element's description, shown to the user
    float KOhm = 0;  // thermistor resistance in kilohms
    float MinTemp = 0;
    float MaxTemp = 0;
    float A = 0;
    float B = 0;
    float C = 0;
    qint16 ElementCode = 0;  // as stored in the high byte of a channel's code word
};

// Element texts by ParamName & "-" & RangeCode & "-" & ElementCode (letter case ignored).
inline KeyedTexts gcolSensorElements;

namespace Elements {

inline constexpr auto kFileName = "sensorelements.inf";
// The caption of the error box, first line of its text.
inline constexpr auto kErrorTitle = "Error processing SensorElements.inf";

// Builds gcolSensorElements from the file (start-up). On any failure (file missing or empty, a
// record incomplete or malformed, a key twice) shows the critical error box and returns false;
// the start-up then ends the program. The table keeps its earlier content on failure.
bool LoadSensorElements();

// Reads every record into an array (file order, index 0 up) and rebuilds gcolSensorElements
// from the same rows. Fails as LoadSensorElements does, with no value.
std::optional<QVector<SensorElement>> ReadSensorElementsTable();

// The element's text: the table's text under the type name of ParamCode, RangeCode and
// ElementCode (empty when not there); for element code 1 of a thermistor channel (ParamCode 2 or
// 16) instead KOhm & "K ohm thermistor, " & MinTemp & " to " & MaxTemp & " °C", e.g.
// "10K ohm thermistor, 0 to 50 °C", as the table words its thermistors. Trimmed.
QString ElementText(qint32 ParamCode, qint32 ElementCode, qint32 RangeCode, double KOhm, double MinTemp,
                    double MaxTemp);

// The key of the table: ParamName & "-" & RangeCode & "-" & ElementCode, numbers in decimal.
QString ElementKey(const QString& paramName, qint32 rangeCode, qint32 elementCode);

// The reading itself, on the file's bytes: fills *rows (when given) and *table. False with the
// failure's description in *error.
bool ParseSensorElements(const QByteArray& bytes, QVector<SensorElement>* rows, KeyedTexts* table, QString* error);

}  // namespace Elements
