/*
 * Turns what was read from an instrument into the texts, colours and visibility flags of the
 * status panels, without drawing anything. FromSensor copies the values out of a CSensor into an
 * Input, along with flags that tell which parts were read. Compute makes a Status from that Input
 * alone, filling either the radio panel or the sensor panel, and puts the kNotRead text where a
 * needed part is missing. Show is independent of both and decides from the model, the address and
 * the state of the line which parts of the window appear. No state is kept between calls.
 */
#include "sensorwindow/StatusPanels.h"

#include "link/Colors.h"
#include "link/UtilsHelpers.h"
#include "sensor/CSensor.h"
#include "sensor/DisplayNumber.h"
#include "sensor/DomainCodes.h"
#include "sensor/SensorUtils.h"
#include "sensor/SensorTexts.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace StatusPanels {

namespace {
constexpr std::uint32_t kRed = Colors::RGB(255, 0, 0);
constexpr std::uint32_t kYellow = Colors::RGB(255, 255, 0);
constexpr std::uint32_t kGreen = Colors::RGB(0, 255, 0);

// By SessionState.
const char* const kStateTexts[] = {"Inactive", "Pending", "Paused", "Active"};

QString stateText(qint32 state)
{
    // The range check guards the array index; a state outside Idle to Active gives an empty text.
    return state >= SessionState::Idle && state <= SessionState::Active ? QString::fromLatin1(kStateTexts[state])
                                                                       : QString();
}

// The shown numbers are written as the user's locale writes them (its decimal mark, no digit
// grouping), halves rounded away from zero.

// One decimal, no digit before the decimal mark when the whole part is 0 (".5").
QString oneDecimalNoLeadingZero(double value)
{
    const QLocale locale;
    const QString text = DisplayNumber::Format(value, 1);
    // The sign is split off first so that the leading zero can be found behind it: -0.5 becomes
    // "-.5" and 0 becomes ".0", while 12.6 stays as it is.
    const QString sign = text.startsWith(locale.negativeSign()) ? locale.negativeSign() : QString();
    QString digits = text.mid(sign.size());
    if (digits.startsWith(locale.zeroDigit() + locale.decimalPoint()))
        digits.remove(0, locale.zeroDigit().size());
    return sign + digits;
}

// Up to two decimals: trailing zeros (and a bare decimal mark) dropped.
QString upToTwoDecimals(double value)
{
    const QLocale locale;
    QString text = DisplayNumber::Format(value, 2);
    // The decimal mark stops the loop, so zeros of the whole part survive: "100.00" shrinks to
    // "100." and then to "100", and "12.50" to "12.5".
    while (text.endsWith(locale.zeroDigit()))
        text.chop(locale.zeroDigit().size());
    if (text.endsWith(locale.decimalPoint()))
        text.chop(locale.decimalPoint().size());
    return text;
}

QString percent(qint32 level) { return QString::number(level) + QLatin1Char('%'); }

QString notRead() { return QLatin1String(kNotRead); }

// Only the bar is limited to 0 to 100; the percent text beside it shows the level as reported, so
// 130 gives a full bar and "130%".
int barWidth(qint32 level) { return std::clamp(level, 0, 100); }

// The models whose data files name every channel's sensing element (the record grid's "Element"
// row): the list names them too.
bool namesElements(qint32 model)
{
    for (const Model m : {Model::Pelagix, Model::MVQ, Model::KXR, Model::ZKXR, Model::KC40, Model::KC44})
        if (Models::Is(model, m))
            return true;
    return false;
}

// A channel's second line: nine blanks, the caption and the text.
QString secondLine(const char* caption, const QString& text)
{
    return QStringLiteral("\r\n") + QString(9, QLatin1Char(' ')) + QLatin1String(caption) + text;
}

}  // namespace

std::uint32_t BatteryColor(qint32 level)
{
    // Levels up to 14 are red, 15 to 29 yellow, and 30 and above green.
    if (level < 15)
        return kRed;
    if (level < 30)
        return kYellow;
    return kGreen;
}

QString FreeRecordsText(qint64 records)
{
    // Zero is put into words, and a negative count is written as plain digits, without the
    // locale's grouping.
    if (records == 0)
        return QStringLiteral("none");
    if (records < 0)
        return QString::number(records);
    QLocale locale;
    // The default options switch digit grouping on for this copy of the locale, so 12345 reads
    // "12,345" in an English one, unlike the other numbers of the panels.
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(records);
}

// Builds one entry per channel, in the order given. An entry can itself span two lines, so the
// number of lines in the result is not the number of channels.
QString ChannelList(qint32 model, const std::vector<Channel>& channels)
{
    QStringList lines;
    for (const Channel& ch : channels) {
        // A channel whose range the range table does not know (no row for its model, type and
        // range code) gets no range rather than a "Range:" with nothing after it.
        const QString range = ChannelTypes::IsElectrode(ch.code) ? QStringLiteral("\u00B1600 mV") : ch.rangeText;
        QString line = range.isEmpty() ? ch.description : ch.description + QStringLiteral(" Range: ") + range;
        // Thermistors take this branch even for the models that name elements, so a channel never
        // gets both second lines. Level models get no thermistor line. For the others it is added
        // even when the element text is empty, while an "Element:" line needs a text.
        if (ChannelTypes::IsThermistor(ch.code)) {
            if (Models::Is(model, Model::MVQ))
                line = Utils::ChannelLabel(ch.number) + QStringLiteral(": ") + line;
            if (!Models::IsLevel(model))
                line += secondLine("Thermistor: ", ch.elementText);
        } else if (namesElements(model) && !ch.elementText.isEmpty()) {
            line += secondLine("Element: ", ch.elementText);
        }
        lines << line;
    }
    return lines.join(QStringLiteral("\r\n"));
}

namespace {
// The radio panel's and the sensor panel's values (Compute).
RadioPanel RadioValues(const Input& in);
SensorPanel SensorValues(const Input& in);
}  // namespace

Status Compute(const Input& in)
{
    Status out;
    // Without a model only the none flag is set; all other fields keep their defaults, so the
    // caller has to look at none first.
    if (Models::Is(in.code, Model::None)) {
        out.none = true;
        return out;
    }
    const bool radio = Utils::IsRadioModel(in.code);

    out.description = in.nameRead ? in.description : notRead();
    out.type = in.typeText;
    out.address = QLatin1Char(' ') + QString::number(in.address);
    // The serial number is padded to ten digits: 12345 is shown as 0000012345. It needs the
    // configuration as well as the serial number itself to have been read.
    out.serial = in.configurationRead && in.serialRead ? QStringLiteral("%1").arg(in.serialNo, 10, 10, QLatin1Char('0'))
                                                       : notRead();
    // The status block's version, or the new layout's header's (the old layout has none there).
    out.firmware = in.statusRead || (in.configurationRead && in.newLayout) ? in.firmwareText : notRead();
    out.ranges = ChannelList(in.code, in.channels);
    out.showRadioPanel = radio;
    out.showSensorPanel = Utils::IsSensorModel(in.code);
    out.title = QStringLiteral("Additional Details");

    // A radio model leaves here, so its title stays "Additional Details" and out.sensor keeps its
    // defaults.
    if (radio) {
        out.rangesBar = false;
        out.radio = RadioValues(in);
        return out;
    }

    out.rangesBar = true;
    out.sensor = SensorValues(in);
    // A range that was not read is not the one the last read found. Without the table the type is
    // not known either.
    if (Models::Is(in.code, Model::KP40) && in.configurationRead)
        out.title = in.channelTableRead ? in.channel0TypeName + QStringLiteral(" Range: ") + in.channel0RangeText
                                        : QStringLiteral("Range: ") + notRead();
    return out;
}

namespace {

RadioPanel RadioValues(const Input& in)
{
    RadioPanel p;
    // All values of this panel hang on the status block, so without it each text says so, and the
    // bar and the switch colours keep their defaults.
    if (!in.statusRead) {
        p.switchText = {notRead(), notRead()};
        p.powerSource = notRead();
        p.batteryText = notRead();
        p.aux = notRead();
        p.auxColor = Colors::ButtonText;
        p.timeouts = {notRead(), notRead(), notRead()};
        return p;
    }
    for (std::size_t i = 0; i < 2; ++i) {
        p.switchText[i] = in.switches[i] ? QStringLiteral("ON") : QStringLiteral("OFF");
        // The two flags are opposites: a switch that is on is yellow, one that is off shows as
        // released.
        p.switchYellow[i] = in.switches[i];
        p.releaseOn[i] = !in.switches[i];
    }
    // The level is shown only while the battery supplies the device. On auxiliary power the text
    // is "n/a", the bar is empty and barColored is left at its default.
    if (in.batteryActive) {
        p.powerSource = QStringLiteral("Battery");
        p.batteryText = percent(in.batteryLevel);
        p.barColor = BatteryColor(in.batteryLevel);
        p.barColored = true;
        p.barWidth = barWidth(in.batteryLevel);
        p.batteryLabelEnabled = true;
    } else {
        p.powerSource = QStringLiteral("Auxiliary");
        p.batteryText = QStringLiteral("n/a");
        p.barWidth = 0;
        p.batteryLabelEnabled = false;
    }
    p.aux = upToTwoDecimals(in.auxVoltage) + QStringLiteral(" V");
    p.auxColor = Colors::ButtonText;
    // These tests override the text and colour set just above, and a voltage that was not read
    // comes first so that its number is never judged. At 6.5 V the text is "n/a" on battery but
    // red on auxiliary power; 8 V is red on either, and from 9 V on the normal colour stays.
    if (!in.auxRead)
        p.aux = notRead();
    else if (in.auxVoltage < 9) {
        if (in.auxVoltage < 7 && in.batteryActive)
            p.aux = QStringLiteral("n/a");
        else
            p.auxColor = kRed;
    }
    // Entry i of delayRead belongs to entry i of delay. A time-out that was read as 0 means "OFF",
    // and 30 gives "30 secs".
    for (std::size_t i = 0; i < 3; ++i)
        p.timeouts[i] = !in.delayRead[i] ? notRead()
                        : in.delay[i] == 0 ? QStringLiteral("OFF")
                                           : QString::number(in.delay[i]) + QStringLiteral(" secs");
    return p;
}

SensorPanel SensorValues(const Input& in)
{
    SensorPanel p;
    // The fields are first filled as if everything had been read; the chain further down then
    // overwrites those that the missing parts or the instrument's state make meaningless.
    p.sessions = in.sessionsRead ? QString::number(in.sessions) : notRead();
    p.status = stateText(in.status);
    p.freeRecords = in.statusRead ? FreeRecordsText(in.freeRecords) : notRead();
    p.powerSource = in.batteryActive ? QStringLiteral("Battery") : QStringLiteral("Auxiliary");
    // For this model with firmware generation 0 the level is shown in percent, otherwise as a
    // voltage such as "3.6 V" or ".9 V". The bar uses batteryLevel in both cases.
    if (Models::Is(in.code, Model::KP40) && Firmware::Generation(in.firmwareVersion) == 0)
        p.level = percent(in.batteryLevel);
    else
        p.level = oneDecimalNoLeadingZero(in.batteryVoltage) + QStringLiteral(" V");
    p.barColor = BatteryColor(in.batteryLevel);
    p.barWidth = barWidth(in.batteryLevel);

    // The order of this chain matters. Being uninitialised can only be told from a configuration
    // that was read, and it wins over a missing status block; the branches for the temperature
    // line may then rely on both parts being there. The free records are not touched here.
    if (in.configurationRead && !in.initialized) {
        p.status = QStringLiteral("Uninitialized");
        p.powerSource.clear();
        p.sessions.clear();
        p.level.clear();
        p.barVanishes = true;
        p.tempVisible = false;
        p.tempLabel.clear();
    } else if (!in.configurationRead || !in.statusRead) {
        // Nothing of the state that was not read: not whether it is initialised without its
        // configuration, not a session state or a battery without the status block.
        p.status = notRead();
        p.powerSource = notRead();
        p.level = notRead();
        p.barVanishes = true;
        p.tempVisible = false;
        p.tempLabel.clear();
    } else if (Models::IsConductivity(in.code) && !in.fieldCalRead) {
        p.tempLabel = QStringLiteral("Ref. Temp.");
        p.tempValue = notRead();
        p.tempVisible = true;
    } else if (Models::IsConductivity(in.code)) {
        p.tempLabel = QStringLiteral("Ref. Temp.");
        // The temperature is cut down to whole degrees, not rounded: 25.7 shows 25. The second
        // item then chooses the ending: any value but 0 gives "nLFn", and 0 gives "TC=" with the
        // third item to two decimals.
        const QString whole = QString::number(static_cast<qint64>(std::floor(in.refTempItems[0])));
        if (in.refTempItems[1] != 0)
            p.tempValue = whole + QStringLiteral(" \u00B0C / nLFn");
        else
            p.tempValue = whole + QStringLiteral(" \u00B0C / TC= ") + DisplayNumber::Format(in.refTempItems[2], 2);
        p.tempVisible = true;
    } else if (in.hasDigitalOut) {
        p.tempLabel = QStringLiteral("Control Line");
        p.tempValue = in.digitalOut ? QStringLiteral(" Asserted") : QStringLiteral(" Not Asserted");
        p.tempVisible = true;
    } else {
        p.tempVisible = false;
    }
    return p;
}

}  // namespace

Visibility Show(qint32 code, int address, bool cantRead, bool hasSwitches, bool lineClosed)
{
    Visibility v;
    // A closed line counts as unreadable in everything below; lineClosed itself is looked at again
    // only for the wording.
    cantRead = cantRead || lineClosed;
    if (address == 0 || cantRead) {
        v.noSensor = true;
        // The most specific reason comes first: the closed line, then the failed read, and only
        // then the missing selection, which is what address 0 stands for.
        v.noSensorText = lineClosed ? QLatin1String(kLineClosedText)
                         : cantRead ? QStringLiteral("Can't read selected sensor")
                                    : QStringLiteral("No Sensor Selected");
        v.captionReset = true;
        v.gridVisible = false;
        v.refreshEnabled = false;
        v.titleVisible = false;
        v.sensorPanel = false;
    } else {
        v.noSensor = false;
        v.gridVisible = true;
        v.refreshEnabled = true;
        v.titleVisible = true;
        v.sensorPanel = Utils::IsSensorModel(code);
    }
    v.radioPanel = !cantRead && Utils::IsRadioModel(code);
    // This depends on the model and its switches alone, not on whether the instrument could be
    // read.
    v.switchController = Utils::IsRadioHostOrRemote(code) && hasSwitches;
    // A host or remote shows the switch rows only if it has switches, and never the radio time-out
    // row.
    if (v.radioPanel && Utils::IsRadioHostOrRemote(code)) {
        v.switchRows = hasSwitches;
        v.radioTimeoutRow = false;
    } else if (v.radioPanel) {
        // The radio box (KORO) has both switches and all three time-outs.
        v.switchRows = true;
        v.radioTimeoutRow = true;
    }
    // Follows the model alone, so it stays on for a host or remote that cannot be read.
    v.configureRadioEnabled = Utils::IsRadioHostOrRemote(code);
    return v;
}

// Copies everything by value, so the Input can be used without the sensor afterwards. Values are
// taken over even when their part was not read; the flags have to be consulted before one is
// shown.
Input FromSensor(const CSensor& sensor)
{
    Input in;
    in.code = sensor.SensorCode();
    in.address = sensor.ModbusAddress();
    in.initialized = sensor.Initialized();
    in.newLayout = sensor.NewInterface();
    using Part = CSensor::ReadPart;
    in.configurationRead = sensor.WasRead(Part::Configuration);
    in.nameRead = sensor.WasRead(Part::Name);
    in.statusRead = sensor.WasRead(Part::Status);
    in.sessionsRead = sensor.WasRead(Part::Sessions);
    // This flag and the next two come from PartNotRead and are turned round, so that true means
    // read throughout Input. Compute uses them only where configurationRead holds as well.
    in.serialRead = !sensor.PartNotRead(Part::SerialNumber);
    in.channelTableRead = !sensor.PartNotRead(Part::ChannelTable);
    in.fieldCalRead = !sensor.PartNotRead(Part::FieldCal);
    in.auxRead = sensor.WasRead(Part::AuxVoltage);
    // The order is radio, switch 1, switch 2 and has to match Delay(0) to Delay(2) below, because
    // RadioValues pairs the two arrays by index.
    in.delayRead = {sensor.WasRead(Part::RadioTimeout), sensor.WasRead(Part::Switch1Timeout),
                    sensor.WasRead(Part::Switch2Timeout)};
    in.description = SensorTexts::Readable(sensor.Description());
    in.typeText = sensor.SensorTypeText();
    in.serialNo = sensor.SerialNo();
    in.firmwareText = sensor.FirmwareVersionText();
    in.firmwareVersion = sensor.FirmwareVersion();
    in.status = sensor.status();
    in.sessions = static_cast<int>(sensor.Sessions().size());
    in.batteryActive = sensor.BatteryActive();
    in.batteryLevel = sensor.BatteryLevel();
    in.batteryVoltage = sensor.BatteryVoltage();
    in.freeRecords = sensor.FreeRecords();
    in.hasDigitalOut = sensor.HasDigitalOut();
    in.digitalOut = sensor.DigitalOut();
    in.switches = {sensor.PowerSwitch(1), sensor.PowerSwitch(2)};
    in.auxVoltage = sensor.AuxVoltage();
    in.delay = {sensor.Delay(0), sensor.Delay(1), sensor.Delay(2)};
    for (int i = 0; i < sensor.ChannelsUsedCount(); ++i) {
        Channel ch;
        // ChannelMap turns the position among the used channels into the channel's number, and the
        // calls after it take that number, not i.
        ch.number = sensor.ChannelMap(i);
        ch.code = sensor.ChannelCode(ch.number);
        ch.description = sensor.ChannelDescriptionShown(ch.number);
        ch.rangeText = sensor.ChannelRangeShown(ch.number);
        ch.elementText = sensor.ChannelElementText(ch.number);
        in.channels.push_back(ch);
    }
    if (Models::Is(in.code, Model::KP40)) {
        in.channel0TypeName = sensor.ChannelTypeName(0);
        in.channel0RangeText = sensor.ChannelRangeText(0);
    }
    // SensorValues reads these three by position: the temperature, the choice between "nLFn" and
    // "TC=", and the TC value. Other models leave them at their defaults.
    if (Models::IsConductivity(in.code))
        in.refTempItems = {sensor.FieldCal(1, 1), sensor.FieldCal(1, 2), sensor.FieldCal(1, 3)};
    return in;
}

}  // namespace StatusPanels
