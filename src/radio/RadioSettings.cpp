/*
 * Converts typed texts to register values and back, moves those values over Modbus, and holds the
 * AT command dialogue with a radio on the serial port. Each validator returns a refusal text,
 * empty when the input is good, and RegisterValue expects a text that has passed its validator.
 * Register reads hand a value to the caller only after success. The time-outs and the wake
 * interval travel as named Modbus operations, the radio module's configuration without one. In the
 * AT dialogue Wake comes first, and the other commands rely on it.
 */
#include "radio/RadioSettings.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/TypedNumber.h"
#include "platform/AppSettings.h"
#include "platform/Platform.h"
#include "sensor/DisplayNumber.h"
#include "sensor/RegisterMap.h"

#include <QLocale>

#include <cmath>
#include <utility>

namespace {

namespace SW = RegisterMap::Switch;

std::optional<double> number(const QString& text) { return TypedNumber::Parse(text); }

// One register into Value.
StatusCode readWord(int address, qint32 reg, qint32& value, const QString& description)
{
    // The reply lands in a local word first, so Value keeps its old content when the read fails.
    RegisterWords words(1, 0);
    const StatusCode rc = Modbus::ReadRegisters(address, reg, 1, words, description);
    if (rc == stsOK)
        value = words[0];
    return rc;
}

}  // namespace

namespace KoroTimeouts {

QString ValidateSeconds(const QString& box, const QString& text)
{
    const std::optional<double> v = number(text);
    if (!v)
        return TypedNumber::WholeRefusalText(box, text, QStringLiteral("Value must be numeric"));
    // Tested before the range, so a text with a fraction gets this message even when its number is
    // out of range as well.
    if (TypedNumber::HasFraction(text))
        return QStringLiteral("Value must be non fractional");
    if (*v < 0)
        return QStringLiteral("Value must be >= 0");
    if (*v > 65535)
        return QStringLiteral("Value must be <= 65535");
    return {};
}

QString SecondsText(qint32 seconds) { return QString::number(seconds); }

qint32 RadioAwakeTenths(qint64 r)
{
    // A time-out of 60 s gives 0.9 * 60 - 1 = 53, so 530 tenths. In the default rounding mode
    // llrint takes a half to the even neighbour: 15 s gives 12.5, then 12, so 120 tenths. For 1 s
    // the result is -0.1, which rounds to 0, and the lower limit of 3 applies.
    const qint64 whole = std::llrint(0.9 * static_cast<double>(r) - 1.0);
    return static_cast<qint32>(std::max<qint64>(whole * 10, 3));
}

void ApplyRadioAwake(qint64 r)
{
    if (r <= 0)
        return;
    const qint32 t = RadioAwakeTenths(r);
    QList<std::pair<QString, QString>> changed;  // saved together: the settings file written once
    // The awake time is only ever lowered here: with r = 60 a stored 600 becomes 530, while a
    // stored 300 stays.
    if (gTicks.glRadioTimeout > t) {
        gTicks.glRadioTimeout = t;
        changed.append({QStringLiteral("RadioTimeout"), QString::number(t)});
    }
    // Wake-up is switched on even when the awake time was short enough already.
    if (!gComm.gbWakeEnable) {
        gComm.gbWakeEnable = true;
        changed.append({QStringLiteral("WakeEnable"), QStringLiteral("True")});
    }
    if (!changed.isEmpty())
        AppSettings::SaveTexts(QStringLiteral("Modbus"), changed);
}

StatusCode Read(int address, Values& timeouts)
{
    Modbus::WaitModbusIdle();
    Modbus::BeginModbusOp(QLatin1String(kReadOperation));
    // Collects the three values, so a failure at the second or third register cannot leave
    // Timeouts half new.
    Values read;
    StatusCode rc = readWord(address, SW::RadioTimeout, read.radio, QStringLiteral("Koro radio Timeout"));
    if (rc == stsOK)
        rc = readWord(address, SW::Timeout1, read.switch1, QStringLiteral("Koro Switch Timeout"));
    if (rc == stsOK)
        rc = readWord(address, SW::Timeout2, read.switch2, QStringLiteral("Koro Switch Timeout"));
    // Reached after a failed read too, so the operation begun above is ended on both paths.
    Modbus::EndModbusOp();
    if (rc == stsOK)
        timeouts = read;
    return rc;
}

StatusCode Write(const Modbus::WritePermit& permit, const Values& timeouts, int* answered)
{
    const QString what = QStringLiteral("KoroTimeouts");
    const Modbus::ChangeUnderWay change(QStringLiteral("the new time-outs"));
    Modbus::BeginModbusOp(QLatin1String(kWriteOperation));
    StatusCode rc = stsOK;
    int done = 0;
    for (const auto& [reg, seconds] : {std::pair{SW::RadioTimeout, timeouts.radio}, std::pair{SW::Timeout1, timeouts.switch1},
                                       std::pair{SW::Timeout2, timeouts.switch2}}) {
        // Each time-out is a write of its own, so a failure does not undo the earlier ones: when
        // the second write fails, done is 1 and only the radio time-out has been confirmed.
        rc = Modbus::WriteRegisters(permit, reg, what, {double(seconds)});
        if (rc != stsOK)
            break;
        ++done;
    }
    Modbus::EndModbusOp();
    // Reported on failure as well as on success; 3 means that all the writes were answered.
    if (answered)
        *answered = done;
    return rc;
}

QString MayBeHeldText()
{
    return QStringLiteral("No reply came after the new time-outs were sent: the unit may or may not hold them "
                          "now.\r\n\r\nOK sends them again.");
}

}  // namespace KoroTimeouts

namespace PowerSaver {

namespace {
constexpr int kLargestRegister = 65535;
}

// The cases are quarter seconds: 20 is 5 s, 120 is 30 s and 28800 is 7200 s. 119 (29.75 s) counts
// as Normal too, although SecondsOfMode offers 30 for that mode. A value such as 40 (10 s) is
// Custom.
Mode ModeOf(int v)
{
    switch (v) {
    case 0:
        return Off;
    case 20:
        return Minimum;
    case 119:
    case 120:
        return Normal;
    case 28800:
        return Super;
    default:
        return Custom;
    }
}

// These are seconds, not register values: "7200" goes through RegisterValue to 28800, which ModeOf
// maps back to Super. A change here needs the matching case there.
QString SecondsOfMode(Mode mode)
{
    switch (mode) {
    case Off:
        return QStringLiteral("0");
    case Minimum:
        return QStringLiteral("5");
    case Normal:
        return QStringLiteral("30");
    case Super:
        return QStringLiteral("7200");
    case Custom:
        break;
    }
    return {};
}

QString SecondsText(int registerValue)
{
    // The user's decimal mark, no grouping: a box of seconds reads "29,75" under de_DE.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Twelve significant digits show every register value exactly; the longest, 65535 / 4 =
    // 16383.75, needs seven.
    return locale.toString(registerValue / 4.0, 'g', 12);
}

Checked ValidateSeconds(const QString& text)
{
    const std::optional<double> v = number(text);
    if (!v)
        return {TypedNumber::Refusal(text, QStringLiteral("Value must be numeric")), text};
    if (*v < 0)
        return {QStringLiteral("Value must be >= 0"), text};
    // Rounded before the upper limit is tested, so 16383.8 (65535.2 quarters) still passes as
    // 65535. The comparison is made on the double, before the conversion to int, so a huge number
    // cannot overflow.
    const double quarters = std::nearbyint(*v * 4.0);
    if (quarters > kLargestRegister)
        return {QStringLiteral("Value must be <= %1").arg(SecondsText(kLargestRegister)), text};
    // Only a text with a fraction is rewritten: 29.8 is 119.2 quarters, rounds to 119 and comes
    // back as 29.75. A whole number keeps the user's own spelling.
    if (TypedNumber::HasFraction(text))
        return {{}, SecondsText(static_cast<int>(quarters))};
    return {{}, text};
}

int RegisterValue(const QString& text)
{
    // An unreadable text yields 0, the same value as Off, and the range is not tested here, so the
    // text must have passed ValidateSeconds. 7.5 s gives 30.
    const std::optional<double> v = number(text);
    return v ? static_cast<int>(std::nearbyint(*v * 4.0)) : 0;
}

bool NeedsSuperSaverQuestion(const QString& text)
{
    const std::optional<double> v = number(text);
    // Exactly 30 asks nothing, 30.25 does; a text that is no number gives false.
    return v && *v > 30;
}

StatusCode ReadInterval(int address, qint32& value)
{
    // Runs under the operation name of the time-out read, not under a name of its own.
    Modbus::BeginModbusOp(QLatin1String(KoroTimeouts::kReadOperation));
    const StatusCode rc = readWord(address, SW::RadioWakeInterval, value, QStringLiteral("Koro radio Timeout"));
    Modbus::EndModbusOp();
    return rc;
}

StatusCode WriteInterval(const Modbus::WritePermit& permit, qint32 value)
{
    const QString operation = QLatin1String(kWriteOperation);
    Modbus::ModbusOp op(operation);
    return Modbus::WriteRegisters(permit, SW::RadioWakeInterval, operation, {double(value)});
}

QString MayBeHeldText()
{
    return QStringLiteral("No reply came after the new wake interval was sent: the unit may or may not use it "
                          "now.\r\n\r\nOK sends it again.");
}

}  // namespace PowerSaver

namespace RfModule {

// The limits 6 and 40 come out as 46.875 and 312.5 ms before rounding to one decimal.
QString HopTimeText(double units)
{
    // One decimal, a half rounded away from zero, the locale's decimal mark.
    return DisplayNumber::Format(units * 7.8125, 1) + QStringLiteral(" mS");
}

double StepDown(double units)
{
    // Only the lower limit is applied: 45 becomes 44, while 3 is lifted to 6.
    const double v = units - 1;
    return v < MinHop ? MinHop : v;
}

double StepUp(double units)
{
    // Only the upper limit is applied: 45 drops to 40, while 3 becomes 4 and stays below the
    // minimum.
    const double v = units + 1;
    return v > MaxHop ? MaxHop : v;
}

// Address 1 belongs to the host alone, so either mismatch has its own text. The function only
// returns the warning; whether to go on is left to the caller.
QString RoleWarning(bool host, int address)
{
    if (host && address != 1)
        return QStringLiteral("Host Radio must be at Address 1 for proper network operation");
    if (!host && address == 1)
        return QStringLiteral("Remote Radio at Address 1 will conflict with Host radio");
    return {};
}

StatusCode ReadConfig(int address, Config& config)
{
    namespace RF = RegisterMap::RfConfig;
    RegisterWords words(RF::Words, 0);
    const StatusCode rc = Modbus::ReadRegisters(address, RF::Start, RF::Words, words, QString());
    // The role is the first register and the hop time the second; WriteConfig has to send them in
    // the same order.
    if (rc == stsOK)
        config = {words[0], words[1]};
    return rc;
}

StatusCode WriteConfig(const Modbus::WritePermit& permit, const Config& config)
{
    namespace RF = RegisterMap::RfConfig;
    return Modbus::WriteWords(permit, RF::Start, RF::Words, {config.role, config.hopTime},
                              QStringLiteral("Radio Configuration"), true);
}

QString MayBeHeldText()
{
    return QStringLiteral("No reply came after the new radio configuration was sent: the module may or may not hold "
                          "it now.\r\n\r\nAccept sends it again.");
}

}  // namespace RfModule

namespace RadioChannel {

namespace {
const QByteArray kCrLf("\r\n");
}

QString EntryText(int channel) { return QStringLiteral(" %1").arg(channel); }

std::optional<int> LeadingChannel(const QByteArray& reply)
{
    qsizetype i = 0;
    // Skips only white space, so " 3" followed by CR LF gives 3, while a reply beginning with a
    // letter or a minus sign gives nullopt.
    while (i < reply.size() && (reply[i] == ' ' || reply[i] == '\t' || reply[i] == '\r' || reply[i] == '\n'))
        ++i;
    if (i >= reply.size() || reply[i] < '0' || reply[i] > '9')
        return std::nullopt;
    int v = 0;
    // The limit on v stops the loop after at most six significant digits, so a long run of digits
    // cannot overflow the int: "12345678" yields 123456, still far outside the channel range.
    while (i < reply.size() && reply[i] >= '0' && reply[i] <= '9' && v < 100000)
        v = v * 10 + (reply[i++] - '0');
    return v;
}

// Sends the bytes, shows the text when there is one, and returns what was received by the end of
// the wait. No end mark is looked for in the reply, so the full time passes even when the answer
// comes early.
QByteArray Dialogue::exchange(const QByteArray& send, const QString& shown, int waitMs)
{
    platform::SerialLine& line = platform::serial();
    line.write(send);
    if (!shown.isEmpty() && append_)
        append_(shown);
    // What arrives during the wait is the reply; the wait lets no window events run.
    platform::Clock& clock = platform::clock();
    const qint64 deadline = clock.ms() + waitMs;
    for (qint64 now = clock.ms(); now < deadline; now = clock.ms()) {
        // A closed port has nothing to wait for; sleeping through the rest keeps the pauses
        // between the commands as long as usual.
        if (!line.isOpen()) {
            clock.sleep(static_cast<int>(deadline - now));
            break;
        }
        // A false result without an error text is a mere timeout, and the clock then ends the
        // loop. With an error text the wait is cut short, and what has arrived so far is still
        // returned.
        if (!line.waitForReadyRead(static_cast<int>(deadline - now)) && !line.errorString().isEmpty())
            break;
    }
    return line.readAll();
}

void Dialogue::Wake()
{
    // The blanks are not shown in the response box, but what they bring back is kept and put
    // before the reply to "+++". AT modems commonly accept that escape only with silence around
    // it, which the two waits provide. It is sent without CR LF; only the displayed text has one.
    const QByteArray early = exchange("  ", {}, 1200);
    QByteArray reply = early + exchange("+++", QStringLiteral("+++\r\n"), 1500);
    if (append_)
        append_(QString::fromLatin1(reply) + QString::fromLatin1(kCrLf));
}

QByteArray Dialogue::Query()
{
    // Without a number the command asks for the channel; Set sends the same command with one.
    const QByteArray reply = exchange("ATHP" + kCrLf, QStringLiteral("ATHP\r\n"), 500);
    if (append_)
        append_(QString::fromLatin1(reply) + QString::fromLatin1(kCrLf));
    return reply;
}

QByteArray Dialogue::Set(int channel)
{
    // EntryText brings its own blank, so channel 3 goes out as "ATHP", two blanks, "3" and CR LF.
    const QByteArray command = "ATHP " + EntryText(channel).toLatin1() + kCrLf;
    const QByteArray reply = exchange(command, QString::fromLatin1(command), 500);
    if (append_)
        append_(QString::fromLatin1(reply) + QString::fromLatin1(kCrLf));
    return reply;
}

QByteArray Dialogue::Store()
{
    const QByteArray reply = exchange("ATWR" + kCrLf, QStringLiteral("ATWR\r\n"), 2000);
    if (append_)
        append_(QString::fromLatin1(reply) + QString::fromLatin1(kCrLf));
    return reply;
}

Dialogue::Outcome Dialogue::SetChannel(int channel)
{
    // The order matters: the commands need the radio woken first, and the query has to follow Set
    // to show the new channel. The reply to Set is not judged; the channel read back is. No step
    // is skipped when a reply stays away, so a silent radio takes 1.2 + 1.5 + 0.5 + 0.5 + 2 = 5.7
    // s.
    Wake();
    Set(channel);
    Outcome out;
    out.readBack = LeadingChannel(Query());
    const QByteArray confirmation = Store();
    // ok implies that readBack holds a value, and frmChannel relies on this when it dereferences
    // it.
    out.ok = out.readBack && *out.readBack == channel && confirmation.left(2).toUpper() == "OK";
    return out;
}

}  // namespace RadioChannel
