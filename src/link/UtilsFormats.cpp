// The instruments' floating-point format and the date texts.

#include "link/DateTime.h"
#include "link/Numeric.h"
#include "link/UtilsFormats.h"
#include "link/UtilsLog.h"

#include <QLocale>

#include <cmath>

namespace Utils {

namespace {
// Dates are day numbers with the time of day as the fraction, so 36526.5 is noon on 1 January
// 2000.
constexpr double kFirstDate2000 = 36526;  // 1 January 2000
constexpr double kFirstDate2005 = 38353;  // 1 January 2005
constexpr double kMantissaScale = 8388608.0;  // 2^23
constexpr qint64 kMantissaLimit = 8388608;    // 2^23
constexpr int kMaxExponent = 127;

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// "D-MMM-YY " with the month's abbreviation in the user's locale.
QString dateHead(int year, int month, int day)
{
    return QString::number(day) + QLatin1Char('-') + QLocale().monthName(month, QLocale::ShortFormat) +
           QLatin1Char('-') + twoDigits(year % 100) + QLatin1Char(' ');
}

// Shared exit for values that pass the lower date bound but cannot be split into a date, or are
// NaN: the value goes to the error log and the caller shows the returned text.
QString badDate(double value)
{
    LogErrorLine(QStringLiteral("bad-date = ") + QString::number(value, 'g', 15));
    return QStringLiteral("bad-date");
}

// A seconds format of the form "00", "00.#", "00.0##": the digits before the point (zero padded)
// and the decimals after it, those written "#" left out when they are trailing zeros.
struct SecondsFormat {
    int integerDigits = 0;
    int decimals = 0;
    int requiredDecimals = 0;
};

// Counts placeholders and ignores other characters: "00.0##" gives 2 integer digits, 3 decimals
// and 1 required decimal. A "0" after a "#" adds a decimal but not a required one.
SecondsFormat parseSecondsFormat(const QString& format)
{
    SecondsFormat f;
    const qsizetype point = format.indexOf(QLatin1Char('.'));
    const QString integerPart = point < 0 ? format : format.left(point);
    f.integerDigits = static_cast<int>(integerPart.count(QLatin1Char('0')));
    if (point >= 0) {
        bool optionalSeen = false;
        for (const QChar c : format.mid(point + 1)) {
            if (c != QLatin1Char('0') && c != QLatin1Char('#'))
                continue;
            ++f.decimals;
            if (c == QLatin1Char('#'))
                optionalSeen = true;
            else if (!optionalSeen)
                ++f.requiredDecimals;
        }
    }
    // Nine decimals keep the caller's units per day at 86400 x 10^9, well within a qint64.
    f.decimals = qMin(f.decimals, 9);
    f.requiredDecimals = qMin(f.requiredDecimals, f.decimals);
    return f;
}
}  // namespace

// Stores the value as m x 2^(e - 23), with m from 2^22 to 2^23 - 1 where the exponent range
// allows. A negative index writes nothing.
void EncodeSensorFloat(std::vector<qint32>& words, int index, double value)
{
    if (index < 0)
        return;
    const std::size_t i = static_cast<std::size_t>(index);
    if (words.size() < i + 2)
        words.resize(i + 2, 0);
    // Cleared first, so zero, NaN and values too small for the format can return early and read
    // back as 0.
    words[i] = 0;
    words[i + 1] = 0;

    const bool negative = value < 0;
    double v = std::fabs(value);
    if (v == 0 || std::isnan(v))
        return;

    // v = f x 2^e with 0.5 <= f < 1, the exponent taken exactly.
    int e = 0;
    qint64 m = 0;
    if (std::isinf(v)) {
        // frexp leaves the exponent unspecified for infinity, so one is chosen that falls into the
        // clamp below.
        e = kMaxExponent + 1;
    } else {
        const double f = std::frexp(v, &e);
        m = Numeric::RoundEvenInt(f * kMantissaScale);
        if (m >= kMantissaLimit) {  // rounded up to 1.0: renormalise
            m = kMantissaLimit / 2;
            e += 1;
        }
    }
    if (e > kMaxExponent) {
        // Beyond the format: the largest value it holds.
        e = kMaxExponent;
        m = kMantissaLimit - 1;
    } else if (e < -kMaxExponent) {
        // Below the smallest exponent: an unnormalised mantissa, down to zero.
        m = Numeric::RoundEvenInt(std::ldexp(v, 23 + kMaxExponent));
        // At this exponent the decoder scales by 2^-150, which the ldexp above offsets.
        e = -kMaxExponent;
        if (m == 0)
            return;
    }
    // The first word takes the upper 16 bits of m; the second takes its lower 7 bits, then the
    // sign (256), the exponent's sign (128) and its magnitude. For -2.5, m is 5242880 and e is 2,
    // giving 40960 and 258.
    words[i] = static_cast<qint32>(m / 128);
    words[i + 1] = static_cast<qint32>((m % 128) * 512 + (negative ? 256 : 0) + (e < 0 ? 128 : 0) + std::abs(e));
}

double DecodeSensorFloat(const std::vector<qint32>& words, qint32 index)
{
    if (index < 0 || words.size() < static_cast<std::size_t>(index) + 2)
        return 0;
    // Masking lets registers held as negative numbers decode like unsigned ones: -1 counts as
    // 65535. It also keeps the divisions below from seeing a negative operand.
    const qint64 first = words[static_cast<std::size_t>(index)] & 0xFFFF;
    const qint64 second = words[static_cast<std::size_t>(index) + 1] & 0xFFFF;
    const qint64 m = first * 128 + second / 512;
    int e = static_cast<int>(second % 128);
    if (second & 128)
        e = -e;
    const double value = std::ldexp(static_cast<double>(m), e - 23);
    return (second & 256) ? -value : value;
}

QString FormatDateTime(double value)
{
    if (value < kFirstDate2000)
        return QStringLiteral("unknown");
    const auto p = DateTime::ToParts(value);
    if (!p)
        return badDate(value);
    return dateHead(p->year, p->month, p->day) + twoDigits(p->hour) + QLatin1Char(':') + twoDigits(p->minute) +
           QLatin1Char(':') + twoDigits(p->second);
}

QString FormatDateTimeShort(double value)
{
    // NaN fails the comparison below, so without this test it would be shown as "unknown" and
    // never logged.
    if (std::isnan(value))
        return badDate(value);
    if (!(value > kFirstDate2005))
        return QStringLiteral("unknown");
    const auto p = DateTime::ToParts(value);
    if (!p)
        return badDate(value);
    return dateHead(p->year, p->month, p->day) + twoDigits(p->hour) + QLatin1Char(':') + twoDigits(p->minute);
}

QString FormatDateTimeFraction(double value, const QString& secondsFormat)
{
    if (value < kFirstDate2000)
        return QStringLiteral("unknown");
    if (!DateTime::ToParts(value))
        return badDate(value);

    // Round the time to the precision the seconds are shown with, then split it into the
    // minute and the seconds, so that the two always agree.
    const SecondsFormat f = parseSecondsFormat(secondsFormat);
    qint64 unitsPerSecond = 1;
    for (int k = 0; k < f.decimals; ++k)
        unitsPerSecond *= 10;
    const qint64 unitsPerMinute = 60 * unitsPerSecond;
    const qint64 unitsPerDay = 1440 * unitsPerMinute;
    double whole = std::floor(value);
    qint64 units = std::llround((value - whole) * static_cast<double>(unitsPerDay));
    // A time that rounds up to midnight belongs to the next day: 23:59:59.9996 with three decimals
    // is shown as 00:00:00 there, not as 24:00:00.
    if (units >= unitsPerDay) {
        units -= unitsPerDay;
        whole += 1;
    }
    const qint64 minuteOfDay = units / unitsPerMinute;
    const qint64 secondUnits = units % unitsPerMinute;
    // Split again from the whole day, since the carry may have changed the date or left the valid
    // range.
    const auto day = DateTime::ToParts(whole);
    if (!day)
        return badDate(value);

    QString seconds = QStringLiteral("%1").arg(secondUnits / unitsPerSecond, f.integerDigits, 10, QLatin1Char('0'));
    if (f.decimals > 0) {
        QString decimals = QStringLiteral("%1").arg(secondUnits % unitsPerSecond, f.decimals, 10, QLatin1Char('0'));
        // 7.5 seconds under "00.0##" give "500", cut to "5"; 7 seconds under "00.###" leave
        // nothing, so the decimal mark is omitted too.
        while (decimals.size() > f.requiredDecimals && decimals.endsWith(QLatin1Char('0')))
            decimals.chop(1);
        if (!decimals.isEmpty())
            seconds += QLocale().decimalPoint() + decimals;
    }
    return dateHead(day->year, day->month, day->day) + twoDigits(static_cast<int>(minuteOfDay / 60)) +
           QLatin1Char(':') + twoDigits(static_cast<int>(minuteOfDay % 60)) + QLatin1Char(':') + seconds;
}

QString NowText() { return FormatDateTime(DateTime::Now()); }

}  // namespace Utils
