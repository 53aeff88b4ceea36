#include "calibration/CalPages.h"

#include "sensor/DomainCodes.h"
#include "sensor/SensorUtils.h"

#include <QDir>

namespace Calibration {

namespace {

void set(std::array<BoxOp, 11>& boxes, int first, int last, BoxOp op)
{
    for (int i = first; i <= last && i < 11; ++i)
        boxes[static_cast<std::size_t>(i)] = op;
}
void set(std::array<BoxOp, 10>& boxes, int first, int last, BoxOp op)
{
    for (int i = first; i <= last && i < 10; ++i)
        boxes[static_cast<std::size_t>(i)] = op;
}

FieldPage::Calculator calculatorOf(int code)
{
    using namespace ChannelType;
    switch (code) {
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
    default:
        return FieldPage::Calculator::None;
    }
}

void loggerSteps(FieldPage& page, const FieldPageInput& in)
{
    set(page.boxes, 1, 2, BoxOp::Release);
    page.loggerRows = true;
    page.userUnitsEnabled = in.userUnits;
    set(page.boxes, 4, 9, in.userUnits ? BoxOp::Unlock : BoxOp::Lock);
    page.offsetShown = in.userUnits ? FieldPage::OffsetShown::UserUnits : FieldPage::OffsetShown::DisplayUnits;
    page.offsetUnitsLabel = true;
}

}  // namespace

FieldPage FieldPageFor(const FieldPageInput& in)
{
    using namespace ChannelType;
    FieldPage page;
    page.calculator = calculatorOf(in.code);
    page.boxes.fill(BoxOp::Keep);
    const bool oldConductivity = Firmware::OldConductivity(in.firmware);
    page.conductivityPanel = in.code == Conductivity;
    page.conductivityShown = in.code == Conductivity && oldConductivity;
    page.nitrateShown = in.code == Nitrate;
    const QString empty;

    switch (in.code) {
    case Pressure:
    case Pressure2:
        set(page.boxes, 1, 2, BoxOp::Release);
        page.offsetShown = FieldPage::OffsetShown::DisplayUnits;
        page.offsetUnitsLabel = true;
        page.helpFile = QStringLiteral("FieldCal_Pressure.RTF");
        break;
    case Thermistor:
    case Thermistor2:
        page.offsetShown = FieldPage::OffsetShown::DisplayUnits;
        page.offsetUnitsLabel = true;
        if (in.newInterface && in.thermistorAsOhms) {
            page.notice = ThermistorAsOhmsNotice();
            set(page.boxes, 1, 2, BoxOp::Keep);  // released, then locked again
        } else {
            set(page.boxes, 1, 2, BoxOp::Release);
            page.helpFile = (in.model == SensorModel::KP44 || !in.newInterface)
                                ? QStringLiteral("FieldCal_DigitalTemperature.RTF")
                                : QStringLiteral("FieldCal_Thermistor.RTF");
        }
        page.twoPointShown = !in.thermistorAsOhms;
        break;
    case PH:
    case ISE:
        page.refCaption = QStringLiteral("Ref ") + (in.code == PH ? QStringLiteral("pH") : QStringLiteral("ppm"));
        page.measuredCaption = QStringLiteral("mV");
        page.slopeCaption = QStringLiteral("M:");
        page.offsetCaption = QStringLiteral("I:");
        page.measureUnits = FieldPage::MeasureUnits::MilliVolt;
        page.helpFile = in.code == PH ? QStringLiteral("FieldCal_pH.RTF") : QStringLiteral("FieldCal_ISE.RTF");
        set(page.boxes, 1, 5, BoxOp::Release);
        page.storedReading = true;
        break;
    case Redox:
        page.refCaption = QStringLiteral("Ref Eh");
        page.slopeCaption = empty;
        page.offsetCaption = QStringLiteral("Offset:");
        page.secondPoint = false;
        page.measureUnits = FieldPage::MeasureUnits::MilliVolt;
        page.helpFile = QStringLiteral("FieldCal_Redox.RTF");
        page.notice = empty;
        set(page.boxes, 2, 2, BoxOp::Unlock);
        break;
    case Conductivity:
        set(page.boxes, 1, 7, BoxOp::Unlock);
        if (oldConductivity) {
            page.twoPointShown = false;
            page.measureUnits = FieldPage::MeasureUnits::MicroSiemens;
            page.helpFile = QStringLiteral("FieldCal_Conductivity.RTF");
        } else {
            page.conductivityOffset = true;
            set(page.boxes, 6, 7, BoxOp::LockRelease);
            page.helpFile = QStringLiteral("FieldCal_Conductivity2.RTF");
        }
        break;
    case MilliVolt:
    case MicroVolt:
        loggerSteps(page, in);
        page.rangeList = in.code == MilliVolt ? FieldPage::RangeList::Volts : FieldPage::RangeList::Millivolts;
        page.helpFile = QStringLiteral("FieldCal_Voltage.RTF");
        break;
    case CurrentLoop:
    case Digital:
        loggerSteps(page, in);
        if (in.code == CurrentLoop) {
            page.helpFile = QStringLiteral("FieldCal_4_20ma.RTF");
        } else {
            page.helpFile = QStringLiteral("FieldCal_Digital.RTF");
            page.notice = empty;
        }
        break;
    case Pulse:
    case TippingBucket:
        page.twoPointShown = false;
        page.helpFile = in.code == Pulse ? QStringLiteral("FieldCal_Pulse.RTF")
                                         : QStringLiteral("FieldCal_TippingBucket.RTF");
        page.notice = empty;
        break;
    case DissolvedOxygen:
        set(page.boxes, 1, 2, BoxOp::Release);
        page.helpFile = QStringLiteral("FieldCal_DO.RTF");
        page.notice = empty;
        break;
    case OxygenTemperature:
    case OneWireTemperature:
        set(page.boxes, 1, 2, BoxOp::Release);
        page.offsetShown = FieldPage::OffsetShown::DisplayUnits;
        page.offsetUnitsLabel = true;
        if (in.code == OxygenTemperature) {
            page.helpFile = QStringLiteral("FieldCal_DOTemp.RTF");
            page.notice = empty;
        } else {
            page.helpFile = QStringLiteral("FieldCal_DigitalTemperature.RTF");
        }
        break;
    case Nitrate:
        page.measureUnits = FieldPage::MeasureUnits::MilliVolt;
        page.helpFile = QStringLiteral("FieldCal_ISE_Nitrate.RTF");
        set(page.boxes, 1, 7, BoxOp::Release);
        break;
    default:
        break;
    }
    return page;
}

int FieldRowCount(int model, int firmware, int itemCount)
{
    int n = (model == SensorModel::KXR && Firmware::LoggerWideRows(firmware)) ? 10 : itemCount - 1;
    if (n > 10)
        n = 10;
    return n < 0 ? 0 : n;
}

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
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        base.truncate(dot);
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
    return {QStringLiteral("±5.0 V"),     QStringLiteral("±2.5 V"),     QStringLiteral("±1.25 V"),
            QStringLiteral("± 0.600 V"), QStringLiteral("± 0.300 V"), QStringLiteral("± 0.150 V")};
}

QStringList MillivoltRanges()
{
    return {QStringLiteral("±150 mV"),     QStringLiteral("±75 mV"),     QStringLiteral("±37.5 mV"),
            QStringLiteral("± 18.75 mV"), QStringLiteral("± 9.375 mV"), QStringLiteral("± 4.6875 mV")};
}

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

AdvancedPage AdvancedPageFor(const AdvancedPageInput& in)
{
    using namespace ChannelType;
    AdvancedPage page;
    page.boxes.fill(BoxOp::Keep);
    const QString empty;
    auto note = [&page](const QString& text, const QString& units) {
        page.note = text;
        page.measureUnits = units;
    };
    switch (in.code) {
    case Pressure:
        note(QStringLiteral(" *** Must be Calculated in psi *** "), QStringLiteral("psi"));
        page.calculator = AdvancedPage::Calc::Hidden;
        set(page.boxes, 1, 7, BoxOp::Unlock);
        page.boxes[4] = BoxOp::Keep;
        break;
    case Thermistor:
    case Thermistor2:
        if (in.model != SensorModel::MVQE && in.model != SensorModel::KP44 && in.elementCode > 0) {
            note(QStringLiteral(" *** m & b must be Calculated in ohms *** "), QStringLiteral("ohms"));
            set(page.boxes, 1, 2, BoxOp::Release);
            page.hideRow3 = true;
            page.thermistor = true;
        }
        if (in.model == SensorModel::KP40) {
            // This model has no element table to choose a thermistor from.
            note(QStringLiteral(" *** Must be Calculated in °C *** "), QStringLiteral("°C"));
            page.calculator = AdvancedPage::Calc::Hidden;
            page.boxes.fill(BoxOp::Keep);
            set(page.boxes, 1, 3, BoxOp::Unlock);
            page.thermistor = false;
            page.hideRow3 = false;
        } else if (in.model == SensorModel::MVQ && in.channel <= 1) {
            page.calculator = AdvancedPage::Calc::WhenEnabled;
        } else if (in.model == SensorModel::MVQ) {
            page.note = QStringLiteral(" *** Calibrate m & b on channel ") + QString::number(in.channel % 2 == 0 ? 1 : 2)
                        + QStringLiteral(" *** ");
            page.calculator = AdvancedPage::Calc::Hidden;
            set(page.boxes, 1, 2, BoxOp::Relock);
        } else if (in.model == SensorModel::KP44) {
            page.note = QStringLiteral(" *** The temperature channel has no advanced calibration. *** ");
            page.calculator = AdvancedPage::Calc::Hidden;
            page.hideDate = true;
            page.emptyRows = true;
        } else {
            page.calculator = AdvancedPage::Calc::WhenEnabled;
        }
        break;
    case PH:
    case ISE:
    case Redox:
    case Nitrate:
        note(QStringLiteral(" *** m & b must be Calculated in mV *** "), QStringLiteral("mV"));
        page.calculator = AdvancedPage::Calc::WhenEnabled;
        page.electrode = true;
        set(page.boxes, 1, 2, BoxOp::Release);
        set(page.boxes, 7, 8, BoxOp::Unlock);
        break;
    case Conductivity:
        note(empty, empty);
        page.calculator = AdvancedPage::Calc::Hidden;
        // Boxes 3 and 4 keep the stored expected conductivity and conductance, so a commit
        // without the calculator keeps them.
        page.boxes[2] = BoxOp::Unlock;
        break;
    case MilliVolt:
    case CurrentLoop:
    case MicroVolt:
        note(in.code == MilliVolt    ? QStringLiteral(" *** m & b must be Calculated in mV *** ")
             : in.code == CurrentLoop ? QStringLiteral(" *** m & b must be Calculated in µA *** ")
                                      : QStringLiteral(" *** m & b must be Calculated in µV *** "),
             in.code == MilliVolt ? QStringLiteral("mV") : in.code == CurrentLoop ? QStringLiteral("µA")
                                                                                   : QStringLiteral("µV"));
        page.calculator = AdvancedPage::Calc::WhenEnabled;
        set(page.boxes, 1, 2, BoxOp::Release);
        break;
    case Pulse:
    case TippingBucket:
    case DissolvedOxygen:
    case OxygenTemperature:
    case Digital:
        note(empty, empty);
        page.calculator = AdvancedPage::Calc::Hidden;
        set(page.boxes, 1, 2, BoxOp::Unlock);
        break;
    case Pressure2:
        note(QStringLiteral(" *** Must be Calculated in psi *** "), QStringLiteral("psi"));
        page.calculator = AdvancedPage::Calc::Hidden;
        if (in.model == SensorModel::KP44) {
            set(page.boxes, 1, 8, BoxOp::Unlock);
            page.showDate = true;
        } else {
            set(page.boxes, 1, 6, BoxOp::Unlock);
        }
        break;
    case OneWireTemperature:
        note(QStringLiteral(" *** Must be Calculated in Degrees C *** "), QStringLiteral("degC"));
        page.calculator = AdvancedPage::Calc::WhenEnabled;
        set(page.boxes, 1, 2, BoxOp::Unlock);
        break;
    default:
        break;
    }
    return page;
}

QString FieldChannelEntry(int model, int code, int channel, const QString& typeName)
{
    using namespace ChannelType;
    const QString n = QString::number(channel + 1);
    if (model == SensorModel::MVQ)
        return QString(channel % 2 == 0 ? QLatin1Char('A') : QLatin1Char('B')) + QString::number(channel / 2 + 1)
               + QStringLiteral(": ") + typeName;
    if ((model == SensorModel::KXR || model == SensorModel::ZKXR) && (code == Thermistor || code == Thermistor2))
        return channel == 0 ? QStringLiteral("1: Temperature B") : QStringLiteral("2: Temperature A");
    return n + QStringLiteral(": ") + typeName;
}

std::optional<QString> AdvancedChannelEntry(int model, int channel, const QString& typeName)
{
    using namespace SensorModel;
    switch (model) {
    case KP40:
    case MVQE:
    case Pelagix:
        // Each channel under its own type: a pH/ISE/Redox electrode as the kind it holds now.
        return typeName;
    case MVQ:
        return QString(channel % 2 == 0 ? QLatin1Char('A') : QLatin1Char('B')) + QString::number(channel / 2 + 1)
               + QStringLiteral(" - ") + typeName;
    case KXR:
    case ZKXR:
        if (channel == 0)
            return QStringLiteral("ch 1 - Temperature B");
        if (channel == 1)
            return QStringLiteral("ch 2 - Temperature A");
        return QStringLiteral("ch ") + QString::number(channel + 1) + QStringLiteral(" - ") + typeName;
    case KC40:
    case KP44:
        if (channel <= 1)
            return typeName;
        return std::nullopt;
    case KC44:
        if (channel <= 1)
            return typeName;
        if (channel == 2)
            return QStringLiteral("Pressure");
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

QString ElectrodeEntry(int kind, const QString& elementText)
{
    QString name = Utils::ParamName(kind);
    if (kind == ChannelType::ISE)
        name += QStringLiteral(" - ") + elementText;
    return name;
}

bool AdvancedHasChannelList(int model)
{
    using namespace SensorModel;
    return model == KP40 || model == Pelagix || model == MVQ || model == KXR || model == ZKXR || model == KC40
           || model == KP44 || model == KC44 || model == MVQE;
}

QString ConductivityInstructions()
{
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
