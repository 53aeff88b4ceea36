/*
 * Turns a choice of display units into the ordered calibration items to write. Rows decides from
 * the model, firmware and enabled channels which lists appear, Entries fills each from the classes
 * ParseClasses read, Preselect maps a stored index back to an entry, and Plan turns the chosen
 * entries into writes. Rows and choices are matched by position, so Plan needs the rows in the
 * order the choices were made against. The instrument object is only read here; setting and
 * sending the items is left to the caller.
 */
#include "settings/DirectUnits.h"

#include "sensor/CSensor.h"
#include "sensor/DomainCodes.h"
#include "sensor/Units.h"

#include <QLocale>

#include <cmath>

namespace DirectUnits {

namespace {

// The data logger's temperature row also serves the dissolved-oxygen probes' temperatures.
constexpr int kProbeTemperatureChannels[] = {8, 10, 12, 14};

bool enabled(const CSensor& s, int channel) { return channel < s.ChannelCount() && s.ChannelEnabled(channel); }

bool probeTemperatures(const CSensor& s)
{
    for (const int c : kProbeTemperatureChannels)
        if (enabled(s, c) && ChannelTypes::Of(s.ChannelCode(c)) == ChannelType::OxygenTemperature)
            return true;
    return false;
}

int pressureChannel(int model) { return Models::Is(model, Model::KC44) ? 2 : 1; }

// Reads with a decimal point whatever the user's locale; a missing or unreadable field becomes 0.
double field(const QString& text) { return QLocale::c().toDouble(text.trimmed()); }

// Collects the writes in call order. Channels past the instrument's count are dropped here, so
// Plan can name fixed channels without checking; whether a channel is enabled is not considered.
struct Writer {
    const CSensor& sensor;
    QVector<ItemWrite> out;
    void add(bool advanced, int channel, int item, double value)
    {
        if (channel < sensor.ChannelCount())
            out.push_back({advanced, channel, item, value});
    }
    // Index, factor and offset into three consecutive field items of a channel.
    void unit(int channel, int first, int index, double factor, double offset)
    {
        add(false, channel, first, index);
        add(false, channel, first + 1, factor);
        add(false, channel, first + 2, offset);
    }
    // A data-logger channel's items 10 to 12; a user-defined unit takes the channel's own
    // factor and offset of items 5 and 6.
    void loggerUnit(int channel, int index, const Unit& u)
    {
        const bool user = u.name.toUpper() == QLatin1String("USER DEFINED");
        // The channel's own two values are read from the object while the plan is built, and the
        // factor and offset from the units file are ignored for such an entry.
        unit(channel, 10, index, user ? sensor.FieldCal(channel, 5) : u.factor,
             user ? sensor.FieldCal(channel, 6) : u.offset);
    }
};

}  // namespace

QString Caption(Row row)
{
    switch (row) {
    case Row::Temperature: return QStringLiteral("Temperature:");
    case Row::Pressure: return QStringLiteral("Pressure:");
    case Row::MilliVolt: return QStringLiteral("mV:");
    case Row::Voltage: return QStringLiteral("Voltage:");
    case Row::CurrentLoop: return QStringLiteral("4 - 20 mA:");
    }
    return {};
}

QString ListName(Row row)
{
    switch (row) {
    case Row::Temperature: return QStringLiteral("cboTemperature");
    case Row::Pressure: return QStringLiteral("cboPressure");
    case Row::MilliVolt: return QStringLiteral("cbomV");
    case Row::Voltage: return QStringLiteral("cboVoltage");
    case Row::CurrentLoop: return QStringLiteral("cbo4_20");
    }
    return {};
}

QVector<RowPlan> Rows(const CSensor& s)
{
    const int model = s.SensorCode();
    const int firmware = s.FirmwareVersion();
    QVector<RowPlan> rows;
    switch (Models::Of(model).value_or(Model::None)) {
    case Model::Pelagix:
        if (Firmware::DirectReadUnits(model, firmware))
            rows.push_back({Row::Temperature, ChannelTypes::Code(ChannelType::Thermistor), false, 0, 5});
        break;
    case Model::KC44:
    case Model::KP44:
        rows.push_back({Row::Temperature, ChannelTypes::Code(ChannelType::Thermistor), false, 0, 5});
        rows.push_back({Row::Pressure, ChannelTypes::Code(ChannelType::Pressure2), false, pressureChannel(model), 5});
        break;
    case Model::KXR:
        if (!Firmware::DirectReadUnits(model, firmware))
            break;
        // One list serves both thermistors and the probes, so any one of them brings it up. The
        // present choice is read from channel 0 in each case, which works because Plan writes the
        // same index to channels 0 and 1.
        if (enabled(s, 0) || enabled(s, 1) || probeTemperatures(s))
            rows.push_back({Row::Temperature, ChannelTypes::Code(ChannelType::Thermistor2), true, 0, 10});
        if (enabled(s, 2))
            rows.push_back({Row::MilliVolt, ChannelTypes::Code(ChannelType::MicroVolt), false, 2, 10});
        if (enabled(s, 3) || enabled(s, 4))
            rows.push_back({Row::Voltage, ChannelTypes::Code(ChannelType::MilliVolt), false, 3, 10});
        if (enabled(s, 5) || enabled(s, 6))
            rows.push_back({Row::CurrentLoop, ChannelTypes::Code(ChannelType::CurrentLoop), false, 5, 10});
        break;
    case Model::None:
    case Model::KP40:
    case Model::KORO:
    case Model::MVQ:
    case Model::KC40:
    case Model::ZKXR:
    case Model::Halcyne:
    case Model::Orvalle:
    case Model::MVQE:
        break;
    }
    return rows;
}

std::optional<UnitClasses> ParseClasses(const QByteArray& bytes, QString* error)
{
    Units::UnitsFile file;
    if (!Units::ParseUnitsFile(bytes, &file, error))
        return std::nullopt;
    // Sized like Lines so that a ParamCode indexes it directly; element 0 stays empty because the
    // loop starts at 1.
    UnitClasses classes(file.Lines.size());
    for (int code = 1; code < file.Lines.size(); ++code) {
        for (int k = 0; k < file.Lines[code].size() && k < file.Units[code].size(); ++k) {
            // Factor and offset as the line writes them, not through the display tables' floats.
            const QStringList f = file.Lines[code][k].split(QLatin1Char(','));
            classes[code].push_back({file.Units[code][k].Unit, field(f.value(2)), field(f.value(3))});
        }
    }
    return classes;
}

QVector<Unit> Entries(const RowPlan& row, const UnitClasses& classes)
{
    QVector<Unit> entries = row.unitClass < classes.size() ? classes[row.unitClass] : QVector<Unit>{};
    // Ohms goes last: after three units it has index 3, the kOhmsEntry that Plan tests for.
    if (row.ohms)
        entries.push_back({QLatin1String(kOhms), 1, 0});
    return entries;
}

int Preselect(double stored, int entries)
{
    // NaN and infinity name no entry, and casting them to int would be undefined.
    if (!std::isfinite(stored))
        return -1;
    // With four entries, 2.5 becomes 2 and is selected, while 3.5 becomes 4 and falls outside,
    // giving -1.
    const double index = std::nearbyint(stored);
    return index >= 0 && index < entries ? static_cast<int>(index) : -1;
}

QVector<ItemWrite> Plan(const CSensor& sensor, const QVector<RowPlan>& rows, const QVector<int>& chosen,
                        const UnitClasses& classes)
{
    Writer w{sensor, {}};
    const bool logger = Models::Is(sensor.SensorCode(), Model::KXR);
    for (int r = 0; r < rows.size(); ++r) {
        const RowPlan& row = rows[r];
        const int d = r < chosen.size() ? chosen[r] : -1;
        const QVector<Unit> entries = Entries(row, classes);
        if (d < 0 || d >= entries.size())
            continue;  // nothing chosen in this list: its items stay
        const Unit& u = entries[d];
        if (!logger) {
            // Entry 2 puts 2 in item 5, the unit's factor in item 6 and its offset in item 7 of
            // the row's channel.
            w.unit(row.channel, 5, d, u.factor, u.offset);
            continue;
        }
        switch (row.row) {
        case Row::Temperature:
            if (d == kOhmsEntry) {
                // The thermistors as resistance: no temperature conversion, unit factor 1.
                for (const int c : {0, 1}) {
                    w.add(true, c, 10, 0);
                    w.unit(c, 10, kOhmsEntry, 1, 0);
                }
                break;
            }
            for (const int c : {0, 1}) {
                // Sets back to 1 the advanced item that a choice of Ohms cleared; without it the
                // thermistors would stay unconverted after a return to a temperature unit.
                w.add(true, c, 10, 1);
                w.loggerUnit(c, d, u);
            }
            if (probeTemperatures(sensor))
                for (int c = 8; c <= 14; ++c)
                    w.loggerUnit(c, d, u);
            break;
        case Row::MilliVolt:
            w.loggerUnit(2, d, u);
            break;
        case Row::Voltage:
            // Channels 3 and 4 share the list, and Rows reads the present choice from channel 3
            // alone, so both must get the same index.
            w.loggerUnit(3, d, u);
            w.loggerUnit(4, d, u);
            break;
        case Row::CurrentLoop:
            w.loggerUnit(5, d, u);
            w.loggerUnit(6, d, u);
            break;
        // Rows gives the data logger no pressure list, so there is nothing to write.
        case Row::Pressure:
            break;
        }
    }
    return w.out;
}

QString RowStep(Row row) { return QStringLiteral("the %1 units").arg(Caption(row).chopped(1)); }

}  // namespace DirectUnits
