#pragma once

// The direct-read units dialog's rules: which rows a model shows, the units each row offers
// (from "units.inf"), the unit the instrument uses now, and the calibration items a choice
// writes, in order.

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

class CSensor;

namespace DirectUnits {

inline constexpr auto kCaption = "Select Direct Read Units";
inline constexpr auto kNoRows = "No direct units can be set on enabled channels.";
inline constexpr auto kWriteFailed = "Error writing new values to sensor";
inline constexpr auto kOhms = "Ohms";
// On data loggers the temperature list's fourth entry shows the thermistor as a resistance.
inline constexpr int kOhmsEntry = 3;

enum class Row { Temperature, Pressure, MilliVolt, Voltage, CurrentLoop };

struct RowPlan {
    Row row = Row::Temperature;
    int unitClass = 0;  // the ParamCode whose units the list offers
    bool ohms = false;  // the list ends with "Ohms"
    int channel = 0;    // where the present choice is kept: field item `item` of `channel`
    int item = 0;
};

// A unit line of "units.inf": its name, factor and offset.
struct Unit {
    QString name;
    double factor = 1;
    double offset = 0;
};
// Units by ParamCode (element 0 unused), in file order.
using UnitClasses = QVector<QVector<Unit>>;

// The rows the instrument shows, in the dialog's order; empty when none applies.
QVector<RowPlan> Rows(const CSensor& sensor);
// Caption and list name of a row ("Temperature:", "cboTemperature", ...).
QString Caption(Row row);
QString ListName(Row row);
// A row's writes as OK's failure box names them: "the Temperature units".
QString RowStep(Row row);

// The unit classes of "units.inf" from the file's bytes; nothing with an error when the file
// cannot be read at all (a bad unit line only ends the reading).
std::optional<UnitClasses> ParseClasses(const QByteArray& bytes, QString* error);
// The units a row's list offers.
QVector<Unit> Entries(const RowPlan& row, const UnitClasses& classes);
// The entry the stored index names: rounded, halves to even; -1 when outside the list.
int Preselect(double stored, int entries);

// One calibration item to set in the object and write to the instrument.
struct ItemWrite {
    bool advanced = false;
    int channel = 0;
    int item = 0;
    double value = 0;
    bool operator==(const ItemWrite&) const = default;
};
// The writes of OK, in order. Chosen holds the chosen entry of each row of Rows (-1: none, and
// that row writes nothing). Channels the instrument does not have are left out.
QVector<ItemWrite> Plan(const CSensor& sensor, const QVector<RowPlan>& rows, const QVector<int>& chosen,
                        const UnitClasses& classes);

}  // namespace DirectUnits
