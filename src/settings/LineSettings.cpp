/*
 * Checks a typed warm-up delay, maps filtering levels and baud rates to list entries, exchanges
 * both with the sensor's registers, and words the messages for writes whose outcome is unclear. In
 * the baud-rate part the entry number ties the functions together: it indexes the speed table and
 * the list shown, and it is the value written. Write sends it over the port as it stands; Prove
 * then moves the shared serial line to the new settings and tests them with one register read. The
 * message functions take the port settings as text and pull the speed out of them.
 */
#include "settings/LineSettings.h"

#include "link/Modbus.h"
#include "link/Numeric.h"
#include "link/TypedNumber.h"
#include "platform/Platform.h"
#include "sensor/RegisterMap.h"

#include <QRegularExpression>

namespace WarmUp {

// Refusals are tried in a fixed order: not a whole number, out of range, not a multiple of 250. Of
// these only the last replaces the text, with the nearest step, so that the box then holds a value
// that would pass: 1100 is 4.4 steps, rounds to 4 and leaves "1000", with accepted still false.
Verdict Check(const QString& text)
{
    Verdict v;
    v.text = text;
    // A number with a fraction or with two readings is refused under the box's caption (a French
    // "1.500" is 1.5 milliseconds, not 1500); a fraction is not rounded to a step either.
    v.message = TypedNumber::WholeRefusalText(QLatin1String(kBox), text, QStringLiteral("Delay must be numeric"));
    if (!v.message.isEmpty())
        return v;
    // The empty refusal above is the only guard for the dereference below, so Parse must find a
    // number in every text that WholeRefusalText lets through.
    const std::optional<double> value = TypedNumber::Parse(text);
    if (*value < kMin || *value > kMax) {
        v.message = QStringLiteral("Delay must be between 500 and 32750.");
        return v;
    }
    // A tie goes to the even step: 1125 is 4.5 steps and becomes 1000, 1375 is 5.5 and becomes
    // 1500. Both limits are themselves multiples of 250, so rounding cannot leave the range.
    const qint64 steps = Numeric::RoundEvenInt(*value / kStep);
    const qint64 multiple = steps * kStep;
    v.text = Text(multiple);
    if (static_cast<double>(multiple) != *value) {
        v.message = QStringLiteral("Delay must be multiple of 250.");
        return v;
    }
    v.accepted = true;
    // Of the values that get this far only 500 is warned about; 750 passes silently.
    if (multiple < kSteady) {
        v.message = QStringLiteral(
            "Warning: Delays of less than 750 mS may cause unstable readings. Use this lower setting with care.");
        v.warning = true;
    }
    return v;
}

QString Text(qint64 milliseconds) { return QString::number(milliseconds); }

QString MayBeHeldText(qint64 milliseconds)
{
    return QStringLiteral("No reply came after the new warm-up time of %1 ms was sent: the sensor may or may not use "
                          "it now.\r\n\r\nOK sends it again.")
        .arg(milliseconds);
}

}  // namespace WarmUp

namespace FilteringLevel {

QStringList Entries()
{
    QStringList entries;
    for (int level = 1; level <= kLevels; ++level)
        entries << QString::number(level);
    return entries;
}

// Levels count from 1 and list positions from 0, so level 8 is entry 7.
int EntryOf(int level) { return level >= 1 && level <= kLevels ? level - 1 : -1; }

StatusCode Read(int address, int& level)
{
    RegisterWords words(1, 0);
    const StatusCode rc = Modbus::ReadRegisters(address, RegisterMap::FilterLevel::Register, 1, words,
                                                QLatin1String(RegisterMap::FilterLevel::OpName));
    if (rc == stsOK)
        level = words[0];
    return rc;
}

StatusCode Write(const Modbus::WritePermit& permit, int level)
{
    return Modbus::WriteRegisters(permit, RegisterMap::FilterLevel::Register,
                                  QLatin1String(RegisterMap::FilterLevel::OpName), {double(level)});
}

QString MayBeHeldText(int level)
{
    return QStringLiteral("No reply came after the new filtering level %1 was sent: the sensor may or may not filter "
                          "at it now.\r\n\r\nOK sends it again.")
        .arg(level);
}

}  // namespace FilteringLevel

namespace SensorBaud {

namespace {
// The position in this table is also the value the register takes, so the order must stay in step
// with Entries().
constexpr int kBauds[] = {38400, 19200, 9600};

// The number at the start of the text (blanks before it allowed); 0 without one.
int leadingNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*(\\d+)"));
    const QRegularExpressionMatch m = number.match(text);
    // toInt gives 0 for digits too large for an int as well, so such a text is treated like one
    // without a number.
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The program's port stays at Baud: where to set it to the entry's speed when the instrument no
// longer answers.
QString portAdvice(int entry, int baud)
{
    // arg fills the lowest-numbered marker first, so the entry's speed goes to %1 and the port's
    // to %2, although %2 stands first in the sentence.
    return QStringLiteral("Quorvex still talks at %2 baud; if the sensor no longer answers, choose %1 under Options > "
                          "Baud Rate... and Rescan Sensors (F5).")
        .arg(BaudOf(entry))
        .arg(baud);
}

// How the write of the entry's index ended when it may have been taken.
QString afterWrite(int entry, bool noReply)
{
    return noReply ? QStringLiteral("No reply came after the new speed of %1 baud was sent").arg(BaudOf(entry))
                   : QStringLiteral("The reply that came after the new speed of %1 baud was sent does not tell whether "
                                    "the sensor took it")
                         .arg(BaudOf(entry));
}

// Opens the program's port again with Settings; false when it is not open or cannot be opened so.
bool reopen(const QString& settings)
{
    const std::optional<platform::SerialSettings> parsed = platform::SerialSettings::parse(settings);
    platform::SerialLine& line = platform::serial();
    // Both tests come before the close, so settings that do not parse leave an open port
    // untouched.
    if (!parsed || !line.isOpen())
        return false;
    const QString device = line.device();
    line.close();
    return line.open(device, *parsed, platform::Handshake::None);
}
}  // namespace

QStringList Entries() { return {QStringLiteral("38400 (Default)"), QStringLiteral("19200"), QStringLiteral("9600")}; }

// The bound 3 is the length of kBauds and has to change with it. An entry outside the table, -1
// included, counts as 38400.
int BaudOf(int entry) { return entry >= 0 && entry < 3 ? kBauds[entry] : kBauds[0]; }

int PresentEntry(const QString& portSettings)
{
    const int baud = leadingNumber(portSettings);
    // Entry 0 is not compared, because it is also the fallback: 38400 and an unlisted speed such
    // as 57600 both end there.
    for (int entry = 1; entry <= 2; ++entry)
        if (baud == kBauds[entry])
            return entry;
    return 0;
}

QString WithBaud(const QString& portSettings, int entry)
{
    QStringList fields = portSettings.split(QLatin1Char(','));
    // Text with fewer than four fields is replaced whole by the default settings before the speed
    // goes in; otherwise the other fields are kept, so "9600,n,8,1" with entry 1 gives
    // "19200,n,8,1".
    if (fields.size() < 4)
        fields = QString::fromLatin1(kDefaultSettings).split(QLatin1Char(','));
    fields[0] = QString::number(BaudOf(entry));
    return fields.join(QLatin1Char(','));
}

QString SuccessText(int entry)
{
    return QString::fromLatin1(kSucceeded) + QStringLiteral("\r\nQuorvex now talks to the sensor at %1 baud.").arg(BaudOf(entry));
}

QString UnprovedText(int entry, const QString& portSettings)
{
    const int baud = leadingNumber(portSettings);
    return QString::fromLatin1(kFailed) +
           QStringLiteral("\r\nThe sensor took the change but did not answer at %1 baud: it may now be at %1 baud. ")
               .arg(BaudOf(entry)) +
           portAdvice(entry, baud);
}

QString Change(int entry) { return QStringLiteral("the new speed of %1 baud").arg(BaudOf(entry)); }

QString NotTakenText(int entry, const QString& portSettings, bool noReply)
{
    // The arg at the end belongs to the last literal alone; afterWrite has already filled in its
    // own speed.
    return QString::fromLatin1(kFailed) + QStringLiteral("\r\n") + afterWrite(entry, noReply) +
           QStringLiteral(", and the sensor still answers at %1 baud: it did not take the change.\r\n\r\nOK sends it "
                          "again.")
               .arg(leadingNumber(portSettings));
}

QString MayBeAtText(int entry, const QString& portSettings, bool noReply)
{
    const int baud = leadingNumber(portSettings);
    return QString::fromLatin1(kFailed) + QStringLiteral("\r\n") + afterWrite(entry, noReply) +
           QStringLiteral(", and the sensor answers neither at %1 nor at %2 baud now: it may or may not be at %1 "
                          "baud. ")
               .arg(BaudOf(entry))
               .arg(baud) +
           portAdvice(entry, baud);
}

// The index goes out, not the speed: 19200 is sent as 1. The program's port is not touched here.
StatusCode Write(const Modbus::WritePermit& permit, int entry)
{
    return Modbus::WriteRegisters(permit, RegisterMap::BaudRate::Register, QLatin1String(RegisterMap::BaudRate::OpName),
                                  {double(entry)});
}

bool Answers(int address)
{
    // The word read is discarded; any status but stsOK counts as no answer.
    RegisterWords words(1, 0);
    return Modbus::ReadRegisters(address, 0, 1, words, QLatin1String(kTestOperation)) == stsOK;
}

bool Prove(int address, const QString& before, const QString& after)
{
    RegisterWords words(1, 0);
    // The test read must not run when reopen fails, since an answer at the old speed would prove
    // nothing about the new one. On success the port stays at the new settings.
    if (reopen(after) && Modbus::ReadRegisters(address, 0, 1, words, QLatin1String(kTestOperation)) == stsOK)
        return true;
    reopen(before);
    return false;
}

}  // namespace SensorBaud
