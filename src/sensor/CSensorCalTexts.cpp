// CSensor: the fixed vocabulary of the calibration items: the label of every advanced and field
// item, the unit label of every field item and the decimals each item is shown with, by channel
// type, and the two formatting operations built on the decimals.
//
// The vocabulary is data: one row per channel type (some types have rows by element, model or
// firmware; the first row whose condition holds is taken), each row listing its entries for
// items 1, 2, 3 ... Item 0 is the calibration date everywhere; an item beyond a row's list has the
// empty text and 2 decimals.

#include "sensor/SensorData.h"
#include "sensor/DomainCodes.h"

#include <initializer_list>
#include <vector>

namespace {

// When a row applies (besides its channel type).
enum class When {
    Always,
    ElementSet,        // element code not 0
    ElementZeroKP44,   // element code 0 on the KP44
    ElementZero,       // element code 0 (any model the rows before did not take)
    KP44,              // the KP44 model
    Firmware4,         // firmware version word 4 or more
    FirmwareBefore4,
};

// "{U}" in a unit label stands for the channel's display unit text at the time of the call.
constexpr char kUnitsMark[] = "{U}";

struct AdvancedRow {
    ChannelType type;
    When when;
    std::vector<const char*> labels;
    std::vector<int> decimals;
};

struct FieldRow {
    ChannelType type;
    When when;
    std::vector<const char*> labels;
    std::vector<const char*> units;
    std::vector<int> decimals;
};

// Texts are UTF-8 ("°C", "µA").
const std::vector<AdvancedRow>& advancedRows()
{
    static const std::vector<AdvancedRow> rows = {
        {ChannelType::Pressure, When::Always, {"m2", "m1", "m0", "", "b2", "b1", "b0"}, {6, 6, 6, 6, 6, 6, 6}},
        {ChannelType::Thermistor, When::ElementSet,
         {"m", "b", "Thermistor", "A", "B", "C", "KOhm", "min temp", "max temp"},
         {8, 2, 0, 12, 12, 12, 4, 0, 0}},
        {ChannelType::Thermistor, When::ElementZeroKP44, {"", "", ""}, {6, 2, 6, 6, 6, 6, 6}},
        {ChannelType::Thermistor, When::ElementZero, {"Tm", "Tzs", "Tb"}, {6, 2, 6, 6, 6, 6, 6}},
        {ChannelType::PH, When::Always, {"m", "b", "", "Fill.Sol.", "Type", "", "P", "H"}, {3, 2, 0, 0, 0, 0, 3, 3}},
        {ChannelType::ISE, When::Always, {"m", "b", "", "Fill.Sol.", "Type", "Element", "P", "H"}, {3, 2, 0, 0, 0, 0, 3, 3}},
        {ChannelType::Redox, When::Always, {"m", "b", "", "Fill.Sol.", "Type", "", "Offset", "H"}, {3, 2, 0, 0, 0, 0, 3, 3}},
        {ChannelType::Conductivity, When::Always, {"", "CELL 1", "Conductivity", "Conductance"}, {6, 3, 3, 3}},
        {ChannelType::MilliVolt, When::Always, {"m", "b"}, {6, 7}},
        {ChannelType::CurrentLoop, When::Always, {"m", "b"}, {6, 7}},
        {ChannelType::Pulse, When::Always, {""}, {}},
        {ChannelType::Pressure2, When::KP44,
         {"m2", "m1", "m0", "b2", "b1", "b0", "Linear a", "Linear b", "", ""},
         {6, 6, 6, 6, 6, 6, 6, 6, 6, 6}},
        {ChannelType::Pressure2, When::Always,
         {"m2", "m1", "m0", "b2", "b1", "b0", "", "", "", ""},
         {6, 6, 6, 6, 6, 6, 6, 6, 6, 6}},
        {ChannelType::OneWireTemperature, When::Always, {"m", "b"}, {6, 7}},
        {ChannelType::Nitrate, When::Always, {"m", "b", "", "Fill.Sol.", "Type", "Element", "P", "H"}, {3, 2, 0, 0, 0, 0, 3, 3}},
        {ChannelType::Thermistor2, When::Always,
         {"m", "b", "Thermistor", "A", "B", "C", "KOhm", "min temp", "max temp"},
         {8, 2, 0, 12, 12, 12, 4, 0, 0, 0, 0, 0, 0, 0}},
        {ChannelType::MicroVolt, When::Always, {"m", "b"}, {6, 7}},
        {ChannelType::TippingBucket, When::Always, {""}, {}},
        // 10, 11 and 14 list nothing.
    };
    return rows;
}

const std::vector<FieldRow>& fieldRows()
{
    static const std::vector<FieldRow> rows = {
        {ChannelType::Pressure, When::Always, {"m", "b"}, {"", "psi"}, {6, 2}},
        {ChannelType::Thermistor, When::Always, {"m", "b"}, {"", "°C"}, {6, 2}},
        {ChannelType::PH, When::Always, {"M", "I", "Ref1", "Ref2", "Cal Temp"}, {"mV/pH", "mV", "pH", "pH", "°C"}, {3, 3, 4, 4, 2, 2}},
        {ChannelType::ISE, When::Always, {"M", "I", "Ref1", "Ref2", "Cal Temp"}, {"mV/dec", "mV", "ppm", "ppm", "°C"}, {3, 3, 2, 2, 2, 2}},
        {ChannelType::Redox, When::Always, {"", "Offset"}, {"", "mV", ""}, {1, 2}},
        {ChannelType::Conductivity, When::Firmware4,
         {"Ref. Temp.", "Non-Linear", "Temp Coef", "TDS FCTR", "", "m", "b"},
         {"°C", "", "%/°C", "", "", "", "{U}"},
         {0, 0, 2, 2, 3, 6, 4}},
        {ChannelType::Conductivity, When::FirmwareBefore4,
         {"Ref. Temp.", "Non-Linear", "Temp Coef", "TDS FCTR", "CELL2"},
         {"°C", "", "%/°C"},
         {0, 0, 2, 2, 3, 6, 4}},
        {ChannelType::MilliVolt, When::Always,
         {"m", "b", "Range", "User Units", "Scale", "Offset", "Dec Places", "Min", "Max"},
         {"", "mV", "", "", "{U}/mV", "{U}", "", "{U}", "{U}"},
         {6, 3, 0, 0, 8, 4, 0, 3, 3}},
        {ChannelType::CurrentLoop, When::Always,
         {"m", "b", "", "User Units", "Scale", "Offset", "Dec Places", "Min", "Max"},
         {"", "µA", "", "", "{U}/µA", "{U}", "", "{U}", "{U}"},
         {6, 3, 0, 0, 8, 4, 0, 3, 3}},
        {ChannelType::DissolvedOxygen, When::Always, {"m", "b"}, {"", "ppm"}, {6, 3}},
        {ChannelType::OxygenTemperature, When::Always, {"m", "b"}, {"", "°C"}, {6, 3}},
        {ChannelType::Pressure2, When::Always, {"m", "b"}, {"", "psi"}, {6, 2}},
        {ChannelType::OneWireTemperature, When::Always, {"m", "b"}, {"", "°C"}, {6, 2}},
        {ChannelType::Digital, When::Always,
         {"m", "b", "", "User Units", "Scale", "Offset", "Dec Places", "Min", "Max"},
         {"", "Unit", "", "", "{U}/Unit", "{U}", "", "{U}", "{U}"},
         {6, 3, 0, 0, 8, 4, 0, 3, 3}},
        {ChannelType::Nitrate, When::Always,
         {"d0", "d1", "d2", "Ref1", "Ref2", "Ref3", "Cal Temp"},
         {"", "", "", "ppm", "ppm", "ppm", "°C"},
         {6, 6, 6, 4, 4, 4}},
        {ChannelType::Thermistor2, When::Always, {"m", "b"}, {"", "°C"}, {6, 2}},
        {ChannelType::MicroVolt, When::Always,
         {"m", "b", "Range", "User Units", "Scale", "Offset", "Dec Places", "Min", "Max"},
         {"", "µV", "", "", "{U}/µV", "{U}", "", "{U}", "{U}"},
         {6, 3, 0, 0, 8, 4, 0, 3, 3}},
        // The pulse counter and the tipping bucket list nothing.
    };
    return rows;
}

constexpr int kDefaultDecimals = 2;
constexpr int kDateDecimals = -1;

struct RowContext {
    std::optional<ChannelType> type;  // none for a code outside the table
    int element;
    int model;
    int firmware;
};

bool applies(When when, const RowContext& c)
{
    switch (when) {
    case When::Always:
        return true;
    case When::ElementSet:
        return c.element != 0;
    case When::ElementZeroKP44:
        return c.element == 0 && Models::Is(c.model, Model::KP44);
    case When::ElementZero:
        return c.element == 0;
    case When::KP44:
        return Models::Is(c.model, Model::KP44);
    case When::Firmware4:
        return !Firmware::OldConductivity(c.firmware);
    case When::FirmwareBefore4:
        return Firmware::OldConductivity(c.firmware);
    }
    return false;
}

template <typename Row>
const Row* findRow(const std::vector<Row>& rows, const RowContext& c)
{
    for (const Row& row : rows)
        if (c.type == row.type && applies(row.when, c))
            return &row;
    return nullptr;
}

// Entry Index of a list whose first entry is item 1; nothing for item 0 and beyond the list.
template <typename T>
const T* entry(const std::vector<T>& list, int index)
{
    if (index < 1 || index > static_cast<int>(list.size()))
        return nullptr;
    return &list[static_cast<std::size_t>(index - 1)];
}

QString text(const char* const* value) { return value ? QString::fromUtf8(*value) : QString(); }

QString dateLabel() { return QStringLiteral("Cal Date"); }

}  // namespace

QString SensorData::AdvancedCalLabel(int Channel, int Index) const
{
    if (Index == 0)
        return dateLabel();
    const AdvancedRow* row =
        findRow(advancedRows(), {ChannelTypes::Of(ChannelCode(Channel)), ChannelElementCode(Channel), image_.sensorCode, image_.firmwareVersion});
    return row ? text(entry(row->labels, Index)) : QString();
}

qint16 SensorData::AdvancedCalDecPlaces(int Channel, int Index) const
{
    if (Index == 0)
        return kDateDecimals;
    const AdvancedRow* row =
        findRow(advancedRows(), {ChannelTypes::Of(ChannelCode(Channel)), ChannelElementCode(Channel), image_.sensorCode, image_.firmwareVersion});
    const int* decimals = row ? entry(row->decimals, Index) : nullptr;
    return static_cast<qint16>(decimals ? *decimals : kDefaultDecimals);
}

QString SensorData::FieldCalLabel(int Channel, int Index) const
{
    if (Index == 0)
        return dateLabel();
    const FieldRow* row =
        findRow(fieldRows(), {ChannelTypes::Of(ChannelCode(Channel)), ChannelElementCode(Channel), image_.sensorCode, image_.firmwareVersion});
    return row ? text(entry(row->labels, Index)) : QString();
}

QString SensorData::FieldCalUnitsLabel(int Channel, int Index) const
{
    const FieldRow* row =
        findRow(fieldRows(), {ChannelTypes::Of(ChannelCode(Channel)), ChannelElementCode(Channel), image_.sensorCode, image_.firmwareVersion});
    QString label = row ? text(entry(row->units, Index)) : QString();
    label.replace(QLatin1String(kUnitsMark), ChannelUnitsText(Channel));
    return label;
}

qint16 SensorData::FieldCalDecPlaces(int Channel, int Index) const
{
    if (Index == 0)
        return kDateDecimals;
    const FieldRow* row =
        findRow(fieldRows(), {ChannelTypes::Of(ChannelCode(Channel)), ChannelElementCode(Channel), image_.sensorCode, image_.firmwareVersion});
    const int* decimals = row ? entry(row->decimals, Index) : nullptr;
    return static_cast<qint16>(decimals ? *decimals : kDefaultDecimals);
}

QString SensorData::FormatAdvancedCalValue(int Channel, int Index, double Value) const
{
    return FormatFixed(Value, AdvancedCalDecPlaces(Channel, Index));
}

QString SensorData::FormatFieldCalValue(int Channel, int Index, double Value) const
{
    return FormatFixed(Value, FieldCalDecPlaces(Channel, Index));
}
