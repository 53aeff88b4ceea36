/*
 * Works out, from a channel's type code, model, firmware and unit flags, what a calibration page
 * looks like, and supplies the texts that go with it. FieldPageFor and AdvancedPageFor follow the
 * same path: turn the code into a ChannelType, lock each box with Keep, then hand the page to the
 * builder for that type. A builder changes only what differs from the struct's defaults, so a
 * member it leaves alone keeps its default meaning. Box operations overwrite one another, which
 * makes the order of the calls inside a builder matter. No state survives a call; the functions
 * for rows, help files and list entries stand on their own.
 */
#include "calibration/CalPages.h"

#include "sensor/DomainCodes.h"
#include "sensor/SensorUtils.h"

#include <QDir>

namespace Calibration {

namespace {

// Applies one operation to boxes first to last, both ends included. A last beyond the array is cut
// off at index 10, but first is not checked and must not be negative.
void set(std::array<BoxOp, 11>& boxes, int first, int last, BoxOp op)
{
    for (int i = first; i <= last && i < 11; ++i)
        boxes[static_cast<std::size_t>(i)] = op;
}
// The same for the advanced page, whose array ends at index 9; the array's type picks the
// overload.
void set(std::array<BoxOp, 10>& boxes, int first, int last, BoxOp op)
{
    for (int i = first; i <= last && i < 10; ++i)
        boxes[static_cast<std::size_t>(i)] = op;
}

// Names the arithmetic only. Whether a calculator frame is visible is decided apart from it: a
// thermistor shown in ohms still gets TwoPoint here while thermistorPage hides the frame.
FieldPage::Calculator calculatorOf(ChannelType type)
{
    using enum ChannelType;
    switch (type) {
    case Pressure: case Thermistor: case MilliVolt: case CurrentLoop: case DissolvedOxygen:
    case OxygenTemperature: case Pressure2: case OneWireTemperature: case Digital: case Thermistor2:
    case MicroVolt:
        return FieldPage::Calculator::TwoPoint;
    case PH: case ISE:
        return FieldPage::Calculator::Electrode;
    case Redox:
        return FieldPage::Calculator::Redox;
    case Conductivity:
        return FieldPage::Calculator::Conductivity;
    case Nitrate:
        return FieldPage::Calculator::Nitrate;
    case None: case Pulse: case TippingBucket:
        return FieldPage::Calculator::None;
    }
    // Reached only by a value that no case names. The switch has no default, so a compiler can
    // warn when a new ChannelType is not handled.
    return FieldPage::Calculator::None;
}

// ---- The field page of each kind of channel ----

// Items 1 and 2 are a line m x + b whose offset b is shown in the channel's display units.
void displayUnitsOffset(FieldPage& page)
{
    page.offsetShown = FieldPage::OffsetShown::DisplayUnits;
    page.offsetUnitsLabel = true;
}

void pressurePage(FieldPage& page)
{
    set(page.boxes, 1, 2, BoxOp::Release);
    displayUnitsOffset(page);
    page.helpFile = QStringLiteral("FieldCal_Pressure.RTF");
}

// Resistance display blocks calibration only on the new interface: the boxes stay locked, the
// notice says why and no help file is named. With the old interface the boxes are released even
// when the flag is set.
void thermistorPage(FieldPage& page, const FieldPageInput& in)
{
    displayUnitsOffset(page);
    if (in.newInterface && in.thermistorAsOhms) {
        page.notice = ThermistorAsOhmsNotice();
        set(page.boxes, 1, 2, BoxOp::Keep);  // released, then locked again
    } else {
        set(page.boxes, 1, 2, BoxOp::Release);
        page.helpFile = (in.model == SensorModel::KP44 || !in.newInterface)
                            ? QStringLiteral("FieldCal_DigitalTemperature.RTF")
                            : QStringLiteral("FieldCal_Thermistor.RTF");
    }
    // Depends on the flag alone, not on the interface. With newInterface false and
    // thermistorAsOhms true, boxes 1 and 2 are editable but the two-point frame is hidden.
    page.twoPointShown = !in.thermistorAsOhms;
}

// Serves both pH and ISE. The flag changes just the reference caption ("Ref pH" or "Ref ppm") and
// the help file; boxes, captions and millivolt readings are shared.
void electrodePage(FieldPage& page, bool ph)
{
    page.refCaption = QStringLiteral("Ref ") + (ph ? QStringLiteral("pH") : QStringLiteral("ppm"));
    page.measuredCaption = QStringLiteral("mV");
    page.slopeCaption = QStringLiteral("M:");
    page.offsetCaption = QStringLiteral("I:");
    page.measureUnits = FieldPage::MeasureUnits::MilliVolt;
    page.helpFile = ph ? QStringLiteral("FieldCal_pH.RTF") : QStringLiteral("FieldCal_ISE.RTF");
    set(page.boxes, 1, 5, BoxOp::Release);
    page.storedReading = true;
}

// Redox has an offset but no slope to work out, so one point is enough: the second point is
// switched off and only box 2 can be edited, box 1 staying locked.
void redoxPage(FieldPage& page)
{
    page.refCaption = QStringLiteral("Ref Eh");
    // An optional that holds an empty text, which blanks the slope caption. Leaving it at nullopt
    // would mean that the page does not set the caption.
    page.slopeCaption = QString();
    page.offsetCaption = QStringLiteral("Offset:");
    page.secondPoint = false;
    page.measureUnits = FieldPage::MeasureUnits::MilliVolt;
    page.helpFile = QStringLiteral("FieldCal_Redox.RTF");
    page.notice = QString();
    set(page.boxes, 2, 2, BoxOp::Unlock);
}

// Together with conductivityShown in FieldPageFor, this shows exactly one of two frames: old
// firmware gets the conductivity frame and loses the two-point one, newer firmware the reverse.
void conductivityPage(FieldPage& page, bool oldConductivity)
{
    set(page.boxes, 1, 7, BoxOp::Unlock);
    if (oldConductivity) {
        page.twoPointShown = false;
        page.measureUnits = FieldPage::MeasureUnits::MicroSiemens;
        page.helpFile = QStringLiteral("FieldCal_Conductivity.RTF");
    } else {
        // Boxes 6 and 7 were unlocked with the others above, and the next call replaces that with
        // LockRelease. Run the other way round, the wider Unlock would win and they would take the
        // window colours.
        page.conductivityOffset = true;
        set(page.boxes, 6, 7, BoxOp::LockRelease);
        page.helpFile = QStringLiteral("FieldCal_Conductivity2.RTF");
    }
}

// The logger inputs in user units: a voltage, current or digital input.
void loggerPage(FieldPage& page, const FieldPageInput& in, ChannelType type)
{
    set(page.boxes, 1, 2, BoxOp::Release);
    page.loggerRows = true;
    // The userUnits flag drives three things that must agree: this state, the editing of boxes 4
    // to 9, and the units the offset is shown in.
    page.userUnitsEnabled = in.userUnits;
    set(page.boxes, 4, 9, in.userUnits ? BoxOp::Unlock : BoxOp::Lock);
    page.offsetShown = in.userUnits ? FieldPage::OffsetShown::UserUnits : FieldPage::OffsetShown::DisplayUnits;
    page.offsetUnitsLabel = true;
    if (type == ChannelType::MilliVolt || type == ChannelType::MicroVolt) {
        // The lists are named for the unit of their texts, not for the channel type: a MilliVolt
        // channel gets the volt ranges and a MicroVolt channel the millivolt ranges. Current and
        // digital inputs keep RangeList::None.
        page.rangeList = type == ChannelType::MilliVolt ? FieldPage::RangeList::Volts : FieldPage::RangeList::Millivolts;
        page.helpFile = QStringLiteral("FieldCal_Voltage.RTF");
    } else if (type == ChannelType::CurrentLoop) {
        page.helpFile = QStringLiteral("FieldCal_4_20ma.RTF");
    } else {
        page.helpFile = QStringLiteral("FieldCal_Digital.RTF");
        page.notice = QString();
    }
}

// The counters: no calibration to calculate.
void counterPage(FieldPage& page, ChannelType type)
{
    // The boxes are left on Keep, so nothing on a counter's page can be edited.
    page.twoPointShown = false;
    page.helpFile = type == ChannelType::Pulse ? QStringLiteral("FieldCal_Pulse.RTF")
                                               : QStringLiteral("FieldCal_TippingBucket.RTF");
    page.notice = QString();
}

// Unlike the pressure and temperature pages, this one does not call displayUnitsOffset, so the
// offset is shown as stored.
void oxygenPage(FieldPage& page)
{
    set(page.boxes, 1, 2, BoxOp::Release);
    page.helpFile = QStringLiteral("FieldCal_DO.RTF");
    page.notice = QString();
}

// The probe temperatures: a dissolved-oxygen probe's or a 1-Wire probe's.
void probeTemperaturePage(FieldPage& page, ChannelType type)
{
    set(page.boxes, 1, 2, BoxOp::Release);
    displayUnitsOffset(page);
    if (type == ChannelType::OxygenTemperature) {
        page.helpFile = QStringLiteral("FieldCal_DOTemp.RTF");
        // Holds an empty text and so clears the notice. The 1-Wire branch leaves nullopt, which
        // keeps whatever notice the dialog already has.
        page.notice = QString();
    } else {
        page.helpFile = QStringLiteral("FieldCal_DigitalTemperature.RTF");
    }
}

void nitratePage(FieldPage& page)
{
    page.measureUnits = FieldPage::MeasureUnits::MilliVolt;
    page.helpFile = QStringLiteral("FieldCal_ISE_Nitrate.RTF");
    set(page.boxes, 1, 7, BoxOp::Release);
}

}  // namespace

FieldPage FieldPageFor(const FieldPageInput& in)
{
    using enum ChannelType;
    // A code outside the table: the page of no type.
    const ChannelType type = ChannelTypes::Of(in.code).value_or(None);
    FieldPage page;
    page.calculator = calculatorOf(type);
    // Has to come before the switch, because the builders set only the boxes they change and rely
    // on the rest being Keep.
    page.boxes.fill(BoxOp::Keep);
    const bool oldConductivity = Firmware::OldConductivity(in.firmware);
    // The panel appears for conductivity with any firmware, while the frame on the next line needs
    // the old firmware too.
    page.conductivityPanel = type == Conductivity;
    page.conductivityShown = type == Conductivity && oldConductivity;
    page.nitrateShown = type == Nitrate;

    switch (type) {
    case Pressure: case Pressure2: pressurePage(page); break;
    case Thermistor: case Thermistor2: thermistorPage(page, in); break;
    case PH: case ISE: electrodePage(page, type == PH); break;
    case Redox: redoxPage(page); break;
    case Conductivity: conductivityPage(page, oldConductivity); break;
    case MilliVolt: case MicroVolt: case CurrentLoop: case Digital: loggerPage(page, in, type); break;
    case Pulse: case TippingBucket: counterPage(page, type); break;
    case DissolvedOxygen: oxygenPage(page); break;
    case OxygenTemperature: case OneWireTemperature: probeTemperaturePage(page, type); break;
    case Nitrate: nitratePage(page); break;
    // Leaves the defaults as they are, with each box locked and no help file.
    case None: break;
    }
    return page;
}

// Row n uses box n, and the boxes array ends at index 10, so the cap also keeps rows inside it. An
// itemCount of 8 gives 7, 14 gives 13 and is cut to 10, and 0 gives -1 and is raised to 0.
int FieldRowCount(int model, int firmware, int itemCount)
{
    int n = (model == SensorModel::KXR && Firmware::LoggerWideRows(firmware)) ? 10 : itemCount - 1;
    if (n > 10)
        n = 10;
    return n < 0 ? 0 : n;
}

// Kept by hand in step with the names the page builders assign to helpFile; a builder that gets a
// new name needs it added here as well.
QStringList FieldHelpFiles()
{
    return {QStringLiteral("FieldCal_Pressure.RTF"),     QStringLiteral("FieldCal_Thermistor.RTF"),
            QStringLiteral("FieldCal_DigitalTemperature.RTF"), QStringLiteral("FieldCal_pH.RTF"),
            QStringLiteral("FieldCal_ISE.RTF"),          QStringLiteral("FieldCal_ISE_Nitrate.RTF"),
            QStringLiteral("FieldCal_Redox.RTF"),        QStringLiteral("FieldCal_Conductivity.RTF"),
            QStringLiteral("FieldCal_Conductivity2.RTF"), QStringLiteral("FieldCal_Voltage.RTF"),
            QStringLiteral("FieldCal_4_20ma.RTF"),       QStringLiteral("FieldCal_Digital.RTF"),
            QStringLiteral("FieldCal_Pulse.RTF"),        QStringLiteral("FieldCal_TippingBucket.RTF"),
            QStringLiteral("FieldCal_DO.RTF"),           QStringLiteral("FieldCal_DOTemp.RTF")};
}

QString HelpFilePath(const QString& programFolder, const QString& helpName)
{
    // The help texts ship as HTML under the help name with the extension ".html".
    QString base = helpName;
    // With no dot the index is -1 and the name is used whole; a dot in first place is not taken as
    // the start of an extension. "FieldCal_pH.RTF" has its dot at 11 and becomes
    // "FieldCal_pH.html".
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        base.truncate(dot);
    // Only joins the path and does not look for the file. An empty help name would yield just
    // ".html" in the folder, so a page without a help file has to be caught by the caller.
    return QDir(programFolder).filePath(base + QStringLiteral(".html"));
}

QString ThermistorAsOhmsNotice()
{
    return QStringLiteral("'*** Disable \"Show thermistor values as resistance\" ***\r\n"
                          "before attempting to calibrate\r\n"
                          "See Options Menu | Units | Temperature.");
}

QString DefaultCalibrateNotice()
{
    return QStringLiteral("Calibration values can only be changed when pH units are selected from the Options | "
                          "Units Menu.");
}

QStringList VoltRanges()
{
    // The ± sign is outside ASCII, so the source has to be saved and compiled as UTF-8 for these
    // texts to come out right.
    return {QStringLiteral("±5.0 V"),     QStringLiteral("±2.5 V"),     QStringLiteral("±1.25 V"),
            QStringLiteral("± 0.600 V"), QStringLiteral("± 0.300 V"), QStringLiteral("± 0.150 V")};
}

// Each range is half the one before it, from 150 down to 150 / 32 = 4.6875.
QStringList MillivoltRanges()
{
    return {QStringLiteral("±150 mV"),     QStringLiteral("±75 mV"),     QStringLiteral("±37.5 mV"),
            QStringLiteral("± 18.75 mV"), QStringLiteral("± 9.375 mV"), QStringLiteral("± 4.6875 mV")};
}

// Bare numbers in °C; 25, the value NonLinearQuestion offers to set, is one of them.
QStringList ReferenceTemperatures() { return {QStringLiteral("15"), QStringLiteral("20"), QStringLiteral("25")}; }

QString ConductivityWarning()
{
    return QStringLiteral("The reference temperature MUST match calibration\r\n"
                          "solution reference temperature.  Change reference \r\n"
                          "temperature if needed before calibrating.");
}

QString NonLinearQuestion()
{
    return QStringLiteral("Non-Linear Temperature compensation can only be used with a reference temperature of "
                          "25 °C. Set it now?");
}

namespace {

// The note under the items and the units the calculator measures in.
void note(AdvancedPage& page, const QString& text, const QString& units)
{
    // Both members become set even when the texts passed are empty. That clears what the dialog
    // showed, whereas a builder that never calls this leaves both unchanged.
    page.note = text;
    page.measureUnits = units;
}

void advancedPressurePage(AdvancedPage& page)
{
    note(page, QStringLiteral(" *** Must be Calculated in psi *** "), QStringLiteral("psi"));
    page.calculator = AdvancedPage::Calc::Hidden;
    set(page.boxes, 1, 7, BoxOp::Unlock);
    // Takes box 4 back out of the range just unlocked, so it must follow that call.
    page.boxes[4] = BoxOp::Keep;
}

// Works in two stages. The first prepares m and b in ohms for a channel that has an element code;
// the second picks the calculator by model and may undo or override the first. Keep that order:
// the KP40 and MVQ branches rely on coming last.
void advancedThermistorPage(AdvancedPage& page, const AdvancedPageInput& in)
{
    if (in.model != SensorModel::MVQE && in.model != SensorModel::KP44 && in.elementCode > 0) {
        note(page, QStringLiteral(" *** m & b must be Calculated in ohms *** "), QStringLiteral("ohms"));
        set(page.boxes, 1, 2, BoxOp::Release);
        page.hideRow3 = true;
        // Not only a display flag: AdvancedCalibration::ThermistorElementToWrite builds this page
        // and sends an element code only if the flag is set. A change to the condition above
        // therefore changes what is written to the instrument.
        page.thermistor = true;
    }
    if (in.model == SensorModel::KP40) {
        // This model has no element table to choose a thermistor from.
        note(page, QStringLiteral(" *** Must be Calculated in °C *** "), QStringLiteral("°C"));
        page.calculator = AdvancedPage::Calc::Hidden;
        // Drops the Release the first stage may have given, then opens boxes 1 to 3 for typing.
        // Row 3 has to be visible again for that, so thermistor and hideRow3 are reset below.
        page.boxes.fill(BoxOp::Keep);
        set(page.boxes, 1, 3, BoxOp::Unlock);
        page.thermistor = false;
        page.hideRow3 = false;
    } else if (in.model == SensorModel::MVQ && in.channel <= 1) {
        page.calculator = AdvancedPage::Calc::WhenEnabled;
    } else if (in.model == SensorModel::MVQ) {
        // Points to the first channel with the same letter. Channel is zero-based, so 2 (entry A2)
        // names channel 1 and 3 (entry B2) names channel 2. Boxes 1 and 2 are then locked again,
        // since m and b are not edited here.
        page.note = QStringLiteral(" *** Calibrate m & b on channel ") + QString::number(in.channel % 2 == 0 ? 1 : 2)
                    + QStringLiteral(" *** ");
        page.calculator = AdvancedPage::Calc::Hidden;
        set(page.boxes, 1, 2, BoxOp::Relock);
    } else if (in.model == SensorModel::KP44) {
        page.note = QStringLiteral(" *** The temperature channel has no advanced calibration. *** ");
        page.calculator = AdvancedPage::Calc::Hidden;
        page.hideDate = true;
        // The first stage skipped this model, so no units or thermistor choice were set; the page
        // is reduced to its note.
        page.emptyRows = true;
    } else {
        page.calculator = AdvancedPage::Calc::WhenEnabled;
    }
}

// Boxes 3 to 6 stay locked. AdvancedCalibration::Write reads items 5 and 6 as the electrode's kind
// and element, which the user picks through the electrode choices instead of typing.
void advancedElectrodePage(AdvancedPage& page)
{
    note(page, QStringLiteral(" *** m & b must be Calculated in mV *** "), QStringLiteral("mV"));
    page.calculator = AdvancedPage::Calc::WhenEnabled;
    page.electrode = true;
    set(page.boxes, 1, 2, BoxOp::Release);
    set(page.boxes, 7, 8, BoxOp::Unlock);
}

// Box 2 is the only one open to typing; box 1 stays locked along with the others.
void advancedConductivityPage(AdvancedPage& page)
{
    note(page, QString(), QString());
    page.calculator = AdvancedPage::Calc::Hidden;
    // Boxes 3 and 4 keep the stored expected conductivity and conductance, so a commit
    // without the calculator keeps them.
    page.boxes[2] = BoxOp::Unlock;
}

// The logger's voltage and current inputs, calibrated in their base unit.
void advancedLoggerPage(AdvancedPage& page, ChannelType type)
{
    // The last branch takes whatever is neither MilliVolt nor CurrentLoop. AdvancedPageFor sends
    // only MicroVolt there, and another type routed to this builder would be labelled µV.
    if (type == ChannelType::MilliVolt)
        note(page, QStringLiteral(" *** m & b must be Calculated in mV *** "), QStringLiteral("mV"));
    else if (type == ChannelType::CurrentLoop)
        note(page, QStringLiteral(" *** m & b must be Calculated in µA *** "), QStringLiteral("µA"));
    else
        note(page, QStringLiteral(" *** m & b must be Calculated in µV *** "), QStringLiteral("µV"));
    page.calculator = AdvancedPage::Calc::WhenEnabled;
    set(page.boxes, 1, 2, BoxOp::Release);
}

// The counters, the oxygen probe and the digital input: their line typed in.
void advancedPlainPage(AdvancedPage& page)
{
    note(page, QString(), QString());
    page.calculator = AdvancedPage::Calc::Hidden;
    set(page.boxes, 1, 2, BoxOp::Unlock);
}

void advancedPressure2Page(AdvancedPage& page, const AdvancedPageInput& in)
{
    note(page, QStringLiteral(" *** Must be Calculated in psi *** "), QStringLiteral("psi"));
    page.calculator = AdvancedPage::Calc::Hidden;
    if (in.model == SensorModel::KP44) {
        set(page.boxes, 1, 8, BoxOp::Unlock);
        // Undoes the hideDate that this same model's thermistor page asks for, so that box 0
        // returns when the user moves from that channel to this one.
        page.showDate = true;
    } else {
        set(page.boxes, 1, 6, BoxOp::Unlock);
    }
}

void advancedOneWirePage(AdvancedPage& page)
{
    // The units text is "degC" here but "°C" on the KP40 thermistor page, so code that compares
    // the units must expect both.
    note(page, QStringLiteral(" *** Must be Calculated in Degrees C *** "), QStringLiteral("degC"));
    page.calculator = AdvancedPage::Calc::WhenEnabled;
    set(page.boxes, 1, 2, BoxOp::Unlock);
}

}  // namespace

// ThermistorElementToWrite calls this as well, during a write and with no dialog involved, so it
// must stay a plain computation without side effects.
AdvancedPage AdvancedPageFor(const AdvancedPageInput& in)
{
    using enum ChannelType;
    AdvancedPage page;
    page.boxes.fill(BoxOp::Keep);
    // A code outside the table: the page of no type.
    const ChannelType type = ChannelTypes::Of(in.code).value_or(None);
    switch (type) {
    case Pressure: advancedPressurePage(page); break;
    case Thermistor: case Thermistor2: advancedThermistorPage(page, in); break;
    // The grouping differs from the field page: Redox and Nitrate share the electrode page here,
    // and Pressure2 has a builder of its own.
    case PH: case ISE: case Redox: case Nitrate: advancedElectrodePage(page); break;
    case Conductivity: advancedConductivityPage(page); break;
    case MilliVolt: case CurrentLoop: case MicroVolt: advancedLoggerPage(page, type); break;
    case Pulse: case TippingBucket: case DissolvedOxygen: case OxygenTemperature: case Digital:
        advancedPlainPage(page);
        break;
    case Pressure2: advancedPressure2Page(page, in); break;
    case OneWireTemperature: advancedOneWirePage(page); break;
    // Note, units and calculator stay "unchanged", so the dialog keeps what it had, with the boxes
    // locked.
    case None: break;
    }
    return page;
}

QString FieldChannelEntry(int model, int code, int channel, const QString& typeName)
{
    const QString n = QString::number(channel + 1);
    // Channels come in A/B pairs: even ones are A, odd ones B, and the number counts the pairs.
    // Channels 0, 1, 2 and 3 become A1, B1, A2 and B2.
    if (model == SensorModel::MVQ)
        return QString(channel % 2 == 0 ? QLatin1Char('A') : QLatin1Char('B')) + QString::number(channel / 2 + 1)
               + QStringLiteral(": ") + typeName;
    // These names are fixed and typeName is ignored. A thermistor on any channel but 0 is labelled
    // 2, so the rule fits only the first two channels.
    if ((model == SensorModel::KXR || model == SensorModel::ZKXR) && ChannelTypes::IsThermistor(code))
        return channel == 0 ? QStringLiteral("1: Temperature B") : QStringLiteral("2: Temperature A");
    return n + QStringLiteral(": ") + typeName;
}

std::optional<QString> AdvancedChannelEntry(int model, int channel, const QString& typeName)
{
    using namespace SensorModel;
    // A list of types alone repeats itself ("Pressure, Pressure, Pressure"): each entry carries
    // its channel number as the field calibration's list does ("2: Pressure").
    const auto numbered = [channel](const QString& name) {
        return QString::number(channel + 1) + QStringLiteral(": ") + name;
    };
    switch (model) {
    case KP40:
    case MVQE:
    case Pelagix:
        // Each channel under its own type: a pH/ISE/Redox electrode as the kind it holds now.
        return numbered(typeName);
    case MVQ:
        // The same A/B numbering as in FieldChannelEntry, but with " - " in place of ": ", so the
        // two lists' entries cannot be matched as text.
        return QString(channel % 2 == 0 ? QLatin1Char('A') : QLatin1Char('B')) + QString::number(channel / 2 + 1)
               + QStringLiteral(" - ") + typeName;
    case KXR:
    case ZKXR:
        // Goes by channel number alone, where FieldChannelEntry also asks whether the code is a
        // thermistor.
        if (channel == 0)
            return QStringLiteral("ch 1 - Temperature B");
        if (channel == 1)
            return QStringLiteral("ch 2 - Temperature A");
        return QStringLiteral("ch ") + QString::number(channel + 1) + QStringLiteral(" - ") + typeName;
    case KC40:
    case KP44:
        if (channel <= 1)
            return numbered(typeName);
        return std::nullopt;
    case KC44:
        if (channel <= 1)
            return numbered(typeName);
        // The third channel is listed as Pressure whatever typeName says.
        if (channel == 2)
            return numbered(QStringLiteral("Pressure"));
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

QString ElectrodeEntry(int channel, int kind, const QString& elementText)
{
    QString name = Utils::ParamName(kind);
    // Of returns an optional, and an empty one never equals ISE, so an unknown kind simply gets no
    // element text.
    if (ChannelTypes::Of(kind) == ChannelType::ISE)
        name += QStringLiteral(" - ") + elementText;
    return QString::number(channel + 1) + QStringLiteral(": ") + name;
}

// Must name the same models as the switch in AdvancedChannelEntry. A model listed only here would
// open the dialog with no entries; one listed only there would never have its entries shown.
bool AdvancedHasChannelList(int model)
{
    using namespace SensorModel;
    return model == KP40 || model == Pelagix || model == MVQ || model == KXR || model == ZKXR || model == KC40
           || model == KP44 || model == KC44 || model == MVQE;
}

QString ConductivityInstructions()
{
    // The adjacent literals are joined into one text, so the line breaks come only from the "\r\n"
    // in each, the last line included.
    return QStringLiteral("When calibrating CELL constant: \r\n"
                          "   EITHER\r\n"
                          "(1) Enter a known CELL constant above\r\n"
                          "   OR\r\n"
                          "(2) Enter the expected (non tempertature \r\n"
                          "compensated) Conductivity below, and \r\n"
                          "then click the Measure button. Click Apply \r\n"
                          "to accept the new CELL constant\r\n");
}

}  // namespace Calibration
