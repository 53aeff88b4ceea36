/*
 * Loads the display units a text file offers, picks one per ParamCode by the name remembered in
 * the settings, and keeps the picks in global tables shared with the unit conversion. ReadUnits
 * has to run first: it parses the bytes into a UnitsFile, sizes the tables and then fills them.
 * After that UnitNames and SelectedIndex describe the choices, and ApplyChoices takes positions in
 * those lists, updates the same tables and saves the names. Both loading and applying read a unit
 * line through ParseUnitLine, so its text means the same in either case.
 */
#include "sensor/Units.h"

#include "link/Numeric.h"
#include "platform/AppSettings.h"
#include "platform/Platform.h"
#include "sensor/DomainCodes.h"
#include "sensor/ReferenceFile.h"

#include <cfloat>
#include <cmath>

namespace Units {

namespace {

// Base units: what a code shows when the file offers it no unit.
constexpr float kBaseSlope = 1;
constexpr float kBaseOffset = 0;
constexpr qint16 kBaseDecPlaces = 2;

void SizeTables(int count)
{
    // One more than the highest code, because element 0 is unused: a count of 0 with a minimum
    // code of 18 gives 19 elements. The tables are replaced whole, so earlier names and choices
    // are gone afterwards.
    const int size = std::max(count, kMinParamCode) + 1;
    gsUnitsName = QVector<QString>(size);
    gsngUnitsSlope = QVector<float>(size, kBaseSlope);
    gsngUnitsOffset = QVector<float>(size, kBaseOffset);
    giUnitsDecPlaces = QVector<qint16>(size, kBaseDecPlaces);
    mcolUnitChoices = QVector<QStringList>(size);
}

// The code must already lie inside the tables; nothing is checked here.
void SetUnit(int code, const UnitChoice& u)
{
    gsUnitsName[code] = u.Unit;
    gsngUnitsSlope[code] = u.Slope;
    gsngUnitsOffset[code] = u.Offset;
    giUnitsDecPlaces[code] = u.DecPlaces;
}

// The stored "ThermistorAsOhms": True or False, or a number (not 0 for True).
bool ReadThermistorAsOhms()
{
    constexpr bool defaultValue = false;
    const QString section = QLatin1String(kSettingsSection);
    if (!AppSettings::Contains(section, QLatin1String(kThermistorKey)))
        return defaultValue;
    const QString text = AppSettings::GetText(section, QLatin1String(kThermistorKey)).trimmed();
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = text.toDouble(&ok);
    // "-1" counts as True and "0" as False; text that is no number falls back to the default.
    return ok ? number != 0 : defaultValue;
}

}  // namespace

QString ReplaceMicro(QString line)
{
    // Works on decoded characters, and a U+00BC without U+0003 behind it stays as it is.
    return line.replace(QStringLiteral("\u00BC\u0003"), QStringLiteral("\u00B5"));
}

std::optional<UnitChoice> ParseUnitLine(const QString& line)
{
    const QStringList f = line.split(u',');
    if (f.size() < 5)
        return std::nullopt;
    const double code = Numeric::RoundEven(ReferenceFile::LeadingNumber(f.at(0)));
    const double slope = ReferenceFile::LeadingNumber(f.at(2));
    const double offset = ReferenceFile::LeadingNumber(f.at(3));
    const double dec = Numeric::RoundEven(ReferenceFile::LeadingNumber(f.at(4)));
    // The tests are negated so that a NaN, which fails every comparison, is rejected too. They
    // must precede the casts below, since converting a number that does not fit the integer type
    // is undefined.
    if (!(std::fabs(code) <= INT32_MAX) || !(std::fabs(slope) <= FLT_MAX) || !(std::fabs(offset) <= FLT_MAX)
        || !(dec >= -32768 && dec <= 32767))
        return std::nullopt;
    UnitChoice u;
    u.Code = static_cast<qint32>(code);
    u.Unit = f.at(1);
    u.Slope = static_cast<float>(slope);
    u.Offset = static_cast<float>(offset);
    u.DecPlaces = static_cast<qint16>(dec);
    return u;
}

bool ParseUnitsFile(const QByteArray& bytes, UnitsFile* out, QString* error)
{
    *out = UnitsFile{};
    // The placeholder at item 0 goes into all three lists, so that one index, the ParamCode, fits
    // them all.
    out->ParamNames << QString();
    out->Lines.resize(1);
    out->Units.resize(1);
    const QStringList lines = ReferenceFile::SplitLines(ReferenceFile::Decode(bytes));
    if (lines.isEmpty()) {
        *error = QStringLiteral("The file is empty.");
        return false;
    }

    // Parameter lines, after the header, up to the first whose leading number is below 1.
    qsizetype i = 1;
    while (true) {
        if (i >= lines.size()) {
            *error = QStringLiteral("The list of parameters has no end: a line starting with 0 must follow it.");
            return false;
        }
        const QStringList f = lines.at(i).split(u',');
        ++i;
        if (ReferenceFile::LeadingNumber(f.at(0)) < 1)
            break;
        if (f.size() < 2) {
            *error = QStringLiteral("Line %1: a parameter line holds a number and a name.").arg(i);
            return false;
        }
        // The position decides the code, not the number in the line: the third parameter line
        // becomes ParamCode 3 even if it starts with 7.
        out->ParamNames << f.at(1).trimmed();
        out->Lines.push_back({});
        out->Units.push_back({});
    }
    // A damaged or cut file may end its parameter part at once: without a parameter it is no
    // table of units.
    if (out->ParamNames.size() < 2) {
        *error = QStringLiteral("No parameter could be read from the file.");
        return false;
    }

    // Unit lines, up to the first blank line; a line that cannot be read ends the reading.
    const int count = static_cast<int>(out->ParamNames.size()) - 1;
    for (; i < lines.size(); ++i) {
        if (lines.at(i).trimmed().isEmpty())
            break;
        const QString line = ReplaceMicro(lines.at(i));
        const auto unit = ParseUnitLine(line);
        // The code is used as an index just below, so it must lie within the parameters read. With
        // 18 parameters, a line at index 40 with code 19 sets StoppedAtLine to 41; the result is
        // still true.
        if (!unit || unit->Code < 1 || unit->Code > count) {
            out->StoppedAtLine = static_cast<int>(i + 1);
            break;
        }
        out->Lines[unit->Code] << line;
        out->Units[unit->Code] << *unit;
    }
    return true;
}

bool ReadUnits()
{
    QByteArray bytes;
    QString error;
    UnitsFile file;
    const bool ok = ReferenceFile::ReadBytes(QString::fromLatin1(kFileName), &bytes, &error)
                    && ParseUnitsFile(bytes, &file, &error);
    if (!ok) {
        // With only the placeholder left, ParamCount() is 0, while the tables keep their minimum
        // size with slope 1 and offset 0.
        gcolParamNames = QStringList{QString()};
        SizeTables(0);
        gbThermistorAsOhms = ReadThermistorAsOhms();
        platform::prompts().warning(QStringLiteral("Error processing Units.inf\n%1\nValues are shown in their base units.")
                                        .arg(error),
                                    platform::appTitle());
        return false;
    }

    const int count = static_cast<int>(file.ParamNames.size()) - 1;
    gcolParamNames = file.ParamNames;
    SizeTables(count);
    for (int k = 1; k <= count; ++k) {
        const QString& name = gcolParamNames.at(k);
        // gsUnitsName holds the remembered name only for the moment; the loop below replaces it
        // with the unit really chosen. This must follow SizeTables, which blanks the names.
        if (!name.isEmpty())
            gsUnitsName[k] = AppSettings::GetText(QLatin1String(kSettingsSection), name);
    }
    gbThermistorAsOhms = ReadThermistorAsOhms();

    for (int k = 1; k <= count; ++k) {
        mcolUnitChoices[k] = file.Lines.at(k);
        const QVector<UnitChoice>& units = file.Units.at(k);
        if (units.isEmpty()) {
            // Nothing to choose from: the base unit, unnamed.
            gsUnitsName[k].clear();
            continue;
        }
        // No remembered unit means the first; a remembered unit the file no longer lists falls
        // back to the first as well. When a name is listed twice, its last line counts.
        const QString wanted = gsUnitsName.at(k).isEmpty() ? units.first().Unit : gsUnitsName.at(k);
        const UnitChoice* chosen = &units.first();
        // Without a remembered name this may still leave the first line: for units "C", "F", "C"
        // the wanted name is "C", and the third line is taken.
        for (const UnitChoice& u : units)
            if (u.Unit == wanted)
                chosen = &u;
        SetUnit(k, *chosen);
    }
    return true;
}

// Before ReadUnits has run the list is empty, and size - 1 would be -1.
int ParamCount() { return std::max(0, static_cast<int>(gcolParamNames.size()) - 1); }

QStringList UnitNames(int code)
{
    QStringList names;
    if (code < 0 || code >= mcolUnitChoices.size())
        return names;
    for (const QString& line : mcolUnitChoices.at(code))
        names << line.section(u',', 1, 1);
    return names;
}

int SelectedIndex(int code)
{
    if (code < 0 || code >= gsUnitsName.size())
        return -1;
    // The last match agrees with ReadUnits, which also takes the last of two lines with the same
    // name.
    return static_cast<int>(UnitNames(code).lastIndexOf(gsUnitsName.at(code)));
}

bool IsHiddenRow(int code)
{
    const std::optional<ChannelType> type = ChannelTypes::Of(code);
    // A type that names itself in unitsOf has its own row; a code without a channel type is not
    // hidden either.
    return type && ChannelTypes::Info(*type).unitsOf != *type;
}

void ApplyChoices(const QVector<int>& selected, bool thermistorAsOhms)
{
    const int count = ParamCount();
    QList<std::pair<QString, QString>> chosen;
    // Ascending order matters: the followers 11, 12, 13 and 16 copy from codes 1 and 2, which must
    // have received their new units by then.
    for (int k = 1; k <= count && k < gsUnitsName.size(); ++k) {
        if (IsHiddenRow(k)) {
            // The unit of the type it follows; a temperature shows 2 decimals.
            const ChannelType leader = ChannelTypes::Info(*ChannelTypes::Of(k)).unitsOf;
            const int from = ChannelTypes::Code(leader);
            gsUnitsName[k] = gsUnitsName.at(from);
            gsngUnitsSlope[k] = gsngUnitsSlope.at(from);
            gsngUnitsOffset[k] = gsngUnitsOffset.at(from);
            giUnitsDecPlaces[k] = leader == ChannelType::Thermistor ? qint16(2) : giUnitsDecPlaces.at(from);
        } else {
            // Leaving the round early also skips the append below, so no unit name is handed to
            // the settings for such a code.
            const QStringList& lines = mcolUnitChoices.at(k);
            if (lines.isEmpty())
                continue;  // nothing offered, nothing chosen
            // A list shorter than the codes counts as no choice: with 5 entries, code 5 gets -1
            // and then index 0.
            int index = k < selected.size() ? selected.at(k) : -1;
            if (index < 0 || index >= lines.size())
                index = 0;
            const auto unit = ParseUnitLine(lines.at(index));
            if (!unit)
                continue;
            SetUnit(k, *unit);
        }
        const QString& name = gcolParamNames.at(k);
        if (!name.isEmpty())
            chosen.append({name, gsUnitsName.at(k)});
    }
    gbThermistorAsOhms = thermistorAsOhms;
    // The names gathered in the loop and this flag go to the settings in one call, once the tables
    // hold the new units.
    chosen.append({QLatin1String(kThermistorKey), AppSettings::BoolText(thermistorAsOhms)});
    AppSettings::SaveTexts(QLatin1String(kSettingsSection), chosen);
}

}  // namespace Units
