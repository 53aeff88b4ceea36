// What each conversion stage is, by channel type: its name, the formula that produced it, the
// formula that undoes it and its unit. Fixed vocabulary shown beside the numbers of the stages;
// the texts describe the stages in general terms and are shown as they stand.

#include "sensor/DomainCodes.h"
#include "sensor/SensorData.h"

#include <QLocale>

namespace {

using Stage = SensorData::Stage;
// The stages that have texts: Counts to Display.
constexpr int kStages = SensorData::StageNumber(Stage::Display) + 1;
using StageRow = std::array<const char16_t*, kStages>;

// Empty strings, not null pointers, so a lookup that lands here still gives QString::fromUtf16 a
// real text and yields an empty one. The row has static storage, so the functions below can return
// it by reference.
const StageRow kNoTexts = {u"", u"", u"", u"", u"", u""};

// Text in capitals equals Target. Letters are compared by case folding, so the micro sign, which
// has no capital of its own, matches itself ("µS/cm" reads "µS/CM").
bool sameInCapitals(const QString& text, QStringView target)
{
    return QStringView(text).compare(target, Qt::CaseInsensitive) == 0;
}

// Two decimals, as the regional settings show a number.
QString twoDecimals(double value) { return QLocale().toString(value, 'f', 2); }

// Picks the row of stage names for a channel type code. newLayout is the image's newInterface flag
// and matters to the thermistor types only. A code that ChannelTypes::Of does not know gives the
// empty row, as do the types without names.
const StageRow& descriptionRow(int code, bool newLayout)
{
    // The position in a row is the stage number: Counts, BaseUnits, AdvancedCal, Converted,
    // FieldCal, Display. The callers index the row directly with the stage, so the order must
    // follow SensorData::Stage.
    static const StageRow pressure = {u"Counts", u"Uncal Pressure", u"temp Compensated", u"Pressure", u"Field Cal",
                                      u"Display"};
    static const StageRow thermistor = {u"Counts", u"Resistance", u"Resistance", u"Temperature", u"Field Cal",
                                        u"Display"};
    static const StageRow temperature = {u"Counts", u"Uncal Temp", u"Linearized Temp", u"Temperature", u"Field Cal",
                                         u"Display"};
    static const StageRow conductivity = {u"Counts", u"Resistance", u"Conductivity", u"Conductance", u"TCC",
                                          u"Display"};
    // The empty fourth text holds the place of Converted. Dropping it would move Field Cal and
    // Display one stage forward.
    static const StageRow millivolts = {u"Counts", u"Ranged mV", u"Adv Cal", u"", u"Field Cal", u"Display"};
    static const StageRow microvolts = {u"Counts", u"Ranged µV", u"Adv Cal", u"", u"Field Cal", u"Display"};
    static const StageRow current = {u"Counts", u"Base µA", u"Adv Cal", u"", u"Field Cal", u"Display"};
    const std::optional<ChannelType> type = ChannelTypes::Of(code);
    if (!type)
        return kNoTexts;
    // There is no default label, so a compiler that checks switches over enumerations can report a
    // type that is not listed. Such a type would otherwise fall through to the empty row at the
    // end.
    switch (*type) {
    case ChannelType::Pressure:
    case ChannelType::Pressure2:
        return pressure;
    case ChannelType::Thermistor:
    case ChannelType::Thermistor2:
        // The layout decides how stage 1 is worded: "Resistance" in the new one, "Uncal Temp" in
        // the older one, which shares its row with the 1-Wire temperature.
        return newLayout ? thermistor : temperature;
    case ChannelType::OneWireTemperature:
        return temperature;
    case ChannelType::Conductivity:
        return conductivity;
    case ChannelType::MilliVolt:
        return millivolts;
    case ChannelType::MicroVolt:
        return microvolts;
    case ChannelType::CurrentLoop:
        return current;
    case ChannelType::None:
    case ChannelType::PH:
    case ChannelType::ISE:
    case ChannelType::Redox:
    case ChannelType::Pulse:
    case ChannelType::DissolvedOxygen:
    case ChannelType::OxygenTemperature:
    case ChannelType::Digital:
    case ChannelType::Nitrate:
    case ChannelType::TippingBucket:
        return kNoTexts;
    }
    return kNoTexts;
}

// Picks the row of stage units, indexed by stage number like the names. The Display entry is empty
// in every row, because that unit belongs to the channel and not to the type; ResultsUnits fills
// it in for the types that unitsRowShowsDisplayUnit accepts.
const StageRow& unitsRow(int code, bool newLayout)
{
    static const StageRow pressure = {u"", u"psi", u"psi", u"psi", u"", u""};
    // Stage 5 of these rows is the channel's display unit.
    static const StageRow thermistor = {u"", u"ohms", u"ohms", u"°C", u"°C", u""};
    static const StageRow electrode = {u"", u"mv", u"mv", u"", u"", u""};
    static const StageRow conductivity = {u"", u"ohms", u"mS", u"mS/cm", u"mS/cm", u""};
    const std::optional<ChannelType> type = ChannelTypes::Of(code);
    if (!type)
        return kNoTexts;
    switch (*type) {
    case ChannelType::Pressure:
    case ChannelType::Pressure2:
        return pressure;
    case ChannelType::Thermistor:
    case ChannelType::Thermistor2:
        // Only the new layout lists ohms for the resistance stages; a thermistor of the older
        // layout has no units at any stage.
        return newLayout ? thermistor : kNoTexts;
    case ChannelType::PH:
    case ChannelType::ISE:
    case ChannelType::Nitrate:
        return electrode;
    case ChannelType::Conductivity:
        return conductivity;
    case ChannelType::None:
    case ChannelType::Redox:
    case ChannelType::MilliVolt:
    case ChannelType::CurrentLoop:
    case ChannelType::Pulse:
    case ChannelType::DissolvedOxygen:
    case ChannelType::OxygenTemperature:
    case ChannelType::OneWireTemperature:
    case ChannelType::Digital:
    case ChannelType::MicroVolt:
    case ChannelType::TippingBucket:
        return kNoTexts;
    }
    return kNoTexts;
}

// Tells whether the Display stage shows the channel's own unit. The types here must stay in step
// with the thermistor, electrode and conductivity rows of unitsRow. Pressure has a row too but is
// not accepted, so its Display unit stays empty. An unknown code leaves the optional empty, which
// compares unequal to every type.
bool unitsRowShowsDisplayUnit(int code, bool newLayout)
{
    const std::optional<ChannelType> type = ChannelTypes::Of(code);
    return (ChannelTypes::IsThermistor(code) && newLayout) || type == ChannelType::PH || type == ChannelType::ISE ||
           type == ChannelType::Nitrate || type == ChannelType::Conductivity;
}

}  // namespace

QString SensorData::ResultsDescription(int Channel, int Index) const
{
    // Both arguments are checked before the channel's code is looked up and the row is indexed; a
    // bad channel or stage gives an empty text rather than an exception.
    if (!ValidChannel(Channel) || Index < 0 || Index >= kStages)
        return {};
    return QString::fromUtf16(descriptionRow(ChannelCode(Channel), image_.newInterface)[static_cast<std::size_t>(Index)]);
}

// Works in two steps: the switch sets the wording common to all types, then the blocks by type
// return early where a type words that stage differently. A stage that no block catches keeps the
// common text, so a new exception needs only its own early return.
QString SensorData::ResultsFormula(int Channel, int Index) const
{
    if (!ValidChannel(Channel) || Index < 0 || Index >= kStages)
        return {};
    const Stage stage = static_cast<Stage>(Index);
    const std::optional<ChannelType> type = ChannelTypes::Of(ChannelCode(Channel));

    // The text of the stage, the same for every type.
    QString text;
    switch (stage) {
    case Stage::Counts:
        text = QStringLiteral("Sensor");
        break;
    case Stage::BaseUnits:
        text = QStringLiteral("(Counts + POffset) / PScale");
        break;
    case Stage::AdvancedCal:
        text = QStringLiteral("(BaseUnits * m) + b");
        break;
    case Stage::Converted:
        text = QStringLiteral(" ' '");
        break;
    case Stage::FieldCal:
        text = QStringLiteral("(AdvUnits * m) + b");
        break;
    case Stage::Display:
        // The channel's own factors are written into the text: a slope of 1.5 and an offset of 0
        // read "(FieldCal * 1.50) + 0.00" where the locale uses a decimal point. Small factors
        // lose digits here, since 0.001 shows as 0.00; the text is for reading, not for
        // calculating.
        text = QStringLiteral("(FieldCal * ") + twoDecimals(ChannelUnitsSlope(Channel)) + QStringLiteral(") + ") +
               twoDecimals(ChannelUnitsOffset(Channel));
        break;
    case Stage::Shown:  // has no text
        break;
    }

    // The types that word a stage their own way.
    if ((type == ChannelType::Pressure || type == ChannelType::Pressure2) && stage == Stage::AdvancedCal)
        return QStringLiteral(" ' '");
    // In the new layout the base units are ohms, hence the factor 1000. Converted is the
    // Steinhart-Hart equation, whose result is in kelvin; subtracting 273.15 gives the °C that
    // unitsRow lists for that stage.
    if (ChannelTypes::IsThermistor(ChannelCode(Channel)) && image_.newInterface) {
        if (stage == Stage::BaseUnits)
            return QStringLiteral("(Counts + POffset) / PScale * 1000");
        if (stage == Stage::Converted)
            return QStringLiteral("1/(A + B*ln(AdvCal) + C * ln(AdvCal)^3) - 273.15");
    }
    if (type == ChannelType::Redox) {
        if (stage == Stage::BaseUnits)
            return QStringLiteral("(Counts + POffset) / PScale * 1000");
        if (stage == Stage::Converted)
            return QStringLiteral("Eh=AdvancedCal + HT + Offset");
        if (stage == Stage::FieldCal)
            return QStringLiteral("Eh=AdvancedUnits + Offset");
    }
    // Conductivity replaces every stage from BaseUnits to Display, so the channel's slope and
    // offset never appear for it. Counts leaves the switch and keeps the common text "Sensor".
    if (type == ChannelType::Conductivity) {
        switch (stage) {
        case Stage::BaseUnits:
            return QStringLiteral("(Counts + POffset) / PScale");
        case Stage::AdvancedCal:
            // Turns ohms into mS: 500 ohms give (1/500) * 1000 = 2 mS. The next stage multiplies
            // by CELL2 to reach mS/cm.
            return QStringLiteral("(1/BaseUnits) * 1000");
        case Stage::Converted:
            return QStringLiteral("AdvCal * CELL2");
        case Stage::FieldCal:
            // Refers the value to the reference temperature. With TC 2, temp 30 and ref 25 the
            // divisor is 1 + 0.02 * 5 = 1.1, so 1.1 mS/cm becomes 1.0.
            return QStringLiteral("TCC = AdvUnits / (1 + (TC/100) * (temp - ref))");
        case Stage::Display: {
            const QString unit = ChannelUnitsText(Channel);
            // The display unit chooses the wording. FieldCal is in mS/cm, so 1.413 shows as 1413
            // in µS/cm. Both spellings of the unit are accepted, with the letter u and with the
            // micro sign.
            if (sameInCapitals(unit, u"US/CM") || sameInCapitals(unit, u"µS/CM"))
                return QStringLiteral("FieldCal * 1000");
            if (sameInCapitals(unit, u"MG/L"))
                return QStringLiteral("TDS = FieldCal * TDS_FCTR * 1000");
            return QStringLiteral("' '");
        }
        case Stage::Counts:
        case Stage::Shown:
            break;
        }
    }
    return text;
}

// Built like ResultsFormula: common text first, then early returns by type. Counts and Converted
// have no common inverse, so they come back empty unless a type supplies one. A change to a
// formula above needs its counterpart here.
QString SensorData::ResultsInverseFormula(int Channel, int Index) const
{
    if (!ValidChannel(Channel) || Index < 0 || Index >= kStages)
        return {};
    const Stage stage = static_cast<Stage>(Index);
    const std::optional<ChannelType> type = ChannelTypes::Of(ChannelCode(Channel));

    QString text;
    switch (stage) {
    case Stage::BaseUnits:
        // Solves the forward formula for the counts: 900 counts with POffset 100 and PScale 10
        // give 100 base units, and 100 * 10 - 100 is 900 again.
        text = QStringLiteral("BaseUnits * Pscale - POffset");
        break;
    case Stage::AdvancedCal:
        text = QStringLiteral("(AdvCal - b) / m");
        break;
    case Stage::FieldCal:
        text = QStringLiteral("(FieldCal - b) / m");
        break;
    case Stage::Display:
        // The offset comes off before the division, the reverse of the forward order. Nothing is
        // divided here, so a slope of 0 simply reads "/ 0.00".
        text = QStringLiteral("(Units - ") + twoDecimals(ChannelUnitsOffset(Channel)) + QStringLiteral(") / ") +
               twoDecimals(ChannelUnitsSlope(Channel));
        break;
    case Stage::Counts:
    case Stage::Converted:
    case Stage::Shown:
        break;
    }

    if ((type == ChannelType::Pressure || type == ChannelType::Pressure2) && stage == Stage::AdvancedCal)
        return QStringLiteral(" ' '");
    if (ChannelTypes::IsThermistor(ChannelCode(Channel))) {
        if (image_.newInterface && stage == Stage::BaseUnits)
            return QStringLiteral("BaseUnits/1000 * Pscale - POffset");
        if (image_.newInterface && stage == Stage::Converted)
            return QString::fromUtf16(u"¿¿¿¿");
        if (!image_.newInterface && stage == Stage::AdvancedCal)
            return {};
    }
    if ((type == ChannelType::PH || type == ChannelType::ISE || type == ChannelType::Nitrate) && stage == Stage::BaseUnits)
        return QStringLiteral("BaseUnits/1000 * Pscale - POffset");
    // Each text undoes the matching Redox text of ResultsFormula: the factor 1000 is divided out
    // first, and HT and Offset are subtracted where they were added.
    if (type == ChannelType::Redox) {
        if (stage == Stage::BaseUnits)
            return QStringLiteral("BaseUnits/1000 * Pscale - POffset");
        if (stage == Stage::Converted)
            return QStringLiteral("AdvancedUnits - HT - Offset");
        if (stage == Stage::FieldCal)
            return QStringLiteral("FieldCal - Offset");
    }
    if (type == ChannelType::Conductivity) {
        switch (stage) {
        case Stage::BaseUnits:
            return QStringLiteral("BaseUnits * Pscale - POffset");
        case Stage::AdvancedCal:
            // The reciprocal is its own inverse, so this has the same shape as the forward text: 2
            // mS give (1/2) * 1000 = 500 ohms.
            return QStringLiteral("(1/AdvCal) * 1000");
        case Stage::Converted:
            return QStringLiteral("AdvUnits / CELL2");
        case Stage::FieldCal:
            return QStringLiteral("FieldCal * (1 + (TC/100) * (temp - ref))");
        case Stage::Display: {
            const QString unit = ChannelUnitsText(Channel);
            if (sameInCapitals(unit, u"US/CM") || sameInCapitals(unit, u"µS/CM"))
                return QStringLiteral("Units / 1000");
            if (sameInCapitals(unit, u"MG/L"))
                return QStringLiteral("TDS / TDS_FCTR / 1000");
            // For other units the forward text names no operation, so there is none to undo.
            return {};
        }
        case Stage::Counts:
        case Stage::Shown:
            break;
        }
    }
    return text;
}

QString SensorData::ResultsUnits(int Channel, int Index) const
{
    if (!ValidChannel(Channel) || Index < 0 || Index >= kStages)
        return {};
    const Stage stage = static_cast<Stage>(Index);
    const int code = ChannelCode(Channel);
    // The channel's unit has to be tried before the row, whose Display entry is empty.
    if (stage == Stage::Display && unitsRowShowsDisplayUnit(code, image_.newInterface))
        return ChannelUnitsText(Channel);
    return QString::fromUtf16(unitsRow(code, image_.newInterface)[static_cast<std::size_t>(Index)]);
}
