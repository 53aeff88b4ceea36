/*
 * Checks two sets of conversions against fixed results: a double to and from a pair of 16-bit
 * register words, and a day-count date to and from text and QDateTime. The float tests go through
 * encode() and decode(), which wrap the Utils calls at index 0. The date texts take month names
 * and the decimal sign from the default QLocale, so each of those tests holds a PinnedLocale for
 * its whole body. Tests that read the log or the wall clock also create a SimEnv first and look at
 * its log or move its clock.
 */
#include "link/Colors.h"
#include "link/DateTime.h"
#include "link/Globals.h"
#include "link/UtilsFormats.h"

#include "TestEnv.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Pins the locale for one test and puts the previous one back.
class PinnedLocale {
public:
    // previous_ is filled in the initialiser list, so it captures the old default before the body
    // replaces it.
    explicit PinnedLocale(const QLocale& locale) : previous_(QLocale()) { QLocale::setDefault(locale); }
    // Runs on an early return too, so a failed ASSERT does not leak the pinned locale into the
    // next test.
    ~PinnedLocale() { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

const QLocale kUs(QLocale::English, QLocale::UnitedStates);

std::pair<qint32, qint32> encode(double value)
{
    // Both words start as 99, so a word the encoder leaves unwritten shows up as a mismatch, above
    // all where 0 is expected.
    std::vector<qint32> words(2, 99);
    Utils::EncodeSensorFloat(words, 0, value);
    return {words[0], words[1]};
}

double decode(qint32 first, qint32 second) { return Utils::DecodeSensorFloat(std::vector<qint32>{first, second}, 0); }

TEST(SensorFloat, WorkedValues)
{
    // The first word holds the top 16 bits of a 23-bit mantissa. The second holds its low 7 bits,
    // then the sign in bit 8, then the exponent in the low byte with 0x80 as its own sign. So -2.5
    // is -0.625 * 2^2: 0.625 * 65536 = 0xA000, and sign 0x0100 plus exponent 2 gives 0x0102. 0.25
    // is 0.5 * 2^-1, hence 0x81.
    struct {
        double value;
        qint32 first, second;
        double readBack;
    } cases[] = {
        {1.0, 0x8000, 0x0001, 1.0},
        {-2.5, 0xA000, 0x0102, -2.5},
        {-0.5, 0x8000, 0x0100, -0.5},
        {100.0, 0xC800, 0x0007, 100.0},
        {0.1, 0xCCCC, 0xCC83, 0.099999994039535522},
        {0.5, 0x8000, 0x0000, 0.5},
        {0.25, 0x8000, 0x0081, 0.25},
        {14.7, 0xEB33, 0x3404, 14.700000762939453},
        {0.0, 0, 0, 0.0},
        {-0.0, 0, 0, 0.0},
        // Within half a unit of the 23rd bit below 1: the mantissa rounds up to 2^23 and is
        // renormalised to the next exponent.
        {1.0 - std::ldexp(1.0, -25), 0x8000, 0x0001, 1.0},
        {-(4.0 - std::ldexp(1.0, -23)), 0x8000, 0x0103, -4.0},
    };
    for (const auto& c : cases) {
        const auto [first, second] = encode(c.value);
        EXPECT_EQ(first, c.first) << c.value;
        EXPECT_EQ(second, c.second) << c.value;
        // Compared exactly: 0.1 comes back as 0.0999999940 because only 23 mantissa bits are kept.
        EXPECT_EQ(decode(first, second), c.readBack) << c.value;
    }
}

TEST(SensorFloat, DecodingUnnormalisedAndSignedZero)
{
    EXPECT_EQ(decode(0, 0), 0.0);
    // Only the sign bit is set. -0.0 compares equal to 0.0, so the signbit check is what proves
    // the sign survives decoding; encoding -0.0 drops it.
    const double negativeZero = decode(0, 0x0100);
    EXPECT_EQ(negativeZero, 0.0);
    EXPECT_TRUE(std::signbit(negativeZero));
    // Mantissa 1 with exponent 0: 2^-23.
    EXPECT_EQ(decode(0, 0x0200), std::ldexp(1.0, -23));
    // Words outside 16 bits count with their low 16 bits; an index beyond the array reads 0.
    EXPECT_EQ(decode(0x18000, 0x10001), 1.0);
    // The second word is missing, so the whole value is 0; taking just that word as 0 would give
    // 0.5.
    EXPECT_EQ(Utils::DecodeSensorFloat(std::vector<qint32>{0x8000}, 0), 0.0);
}

TEST(SensorFloat, ValuesBeyondTheExponentField)
{
    // The largest value the format holds, for anything larger.
    for (const double big : {std::ldexp(1.0, 200), HUGE_VAL}) {
        const auto [first, second] = encode(big);
        // All 23 mantissa bits set, sign clear, exponent 127: (1 - 2^-23) * 2^127. Infinity ends
        // here too.
        EXPECT_EQ(first, 0xFFFF);
        EXPECT_EQ(second, 0xFE00 + 127);
    }
    // Tiny values keep what an unnormalised mantissa holds, down to zero.
    const auto [first, second] = encode(std::ldexp(1.0, -140));
    // The exponent stops at -127, so 2^-140 is stored as mantissa 2^-13, that is 1024 / 2^23.
    // 2^-160 would need 2^-33, below the last mantissa bit, and becomes 0.
    EXPECT_EQ(decode(first, second), std::ldexp(1.0, -140));
    EXPECT_EQ(encode(std::ldexp(1.0, -160)), (std::pair<qint32, qint32>{0, 0}));
    EXPECT_EQ(encode(std::nan("")), (std::pair<qint32, qint32>{0, 0}));
}

TEST(SensorFloat, GrowsTheArrayToHoldTheValue)
{
    // One word is there and the value needs indexes 1 and 2: the array grows to three and the 5 in
    // front stays.
    std::vector<qint32> words(1, 5);
    Utils::EncodeSensorFloat(words, 1, 1.0);
    EXPECT_EQ(words, (std::vector<qint32>{5, 0x8000, 0x0001}));
}

TEST(DateTexts, FormatDateTime)
{
    PinnedLocale locale(kUs);
    testsupport::SimEnv env;
    // One second before 2000 is still "unknown", while midnight of 1 January 2000 formats: the
    // lower bound is inclusive.
    EXPECT_EQ(Utils::FormatDateTime(DateTime::FromParts(1999, 12, 31, 23, 59, 59)), QStringLiteral("unknown"));
    EXPECT_EQ(Utils::FormatDateTime(DateTime::FromParts(2000, 1, 1)), QStringLiteral("1-Jan-00 00:00:00"));
    EXPECT_EQ(Utils::FormatDateTime(DateTime::FromParts(2026, 10, 24, 17, 5, 9)), QStringLiteral("24-Oct-26 17:05:09"));
    EXPECT_EQ(Utils::FormatDateTime(0), QStringLiteral("unknown"));
    // To the nearest second.
    EXPECT_EQ(Utils::FormatDateTime(DateTime::FromParts(2010, 5, 31, 23, 59, 59) + 0.6 / 86400),
              QStringLiteral("1-Jun-10 00:00:00"));
    // "unknown" is an ordinary result and logs no error, unlike "bad-date".
    EXPECT_TRUE(env.log.texts(Colors::LogRed).isEmpty());
}

TEST(DateTexts, FormatDateTimeShort)
{
    PinnedLocale locale(QLocale::c());
    const double start2005 = DateTime::FromParts(2005, 1, 1);
    EXPECT_EQ(start2005, 38353);
    // Here the bound itself is excluded: the first instant of 2005 is "unknown" and one second
    // later formats.
    EXPECT_EQ(Utils::FormatDateTimeShort(start2005), QStringLiteral("unknown"));
    EXPECT_EQ(Utils::FormatDateTimeShort(start2005 + 1.0 / 86400), QStringLiteral("1-Jan-05 00:00"));
    // Seconds are cut off, not rounded: 09:26:53 stays 09:26.
    EXPECT_EQ(Utils::FormatDateTimeShort(DateTime::FromParts(2026, 3, 14, 9, 26, 53)), QStringLiteral("14-Mar-26 09:26"));
    EXPECT_EQ(Utils::FormatDateTimeShort(DateTime::FromParts(2003, 3, 14)), QStringLiteral("unknown"));
}

TEST(DateTexts, FormatDateTimeFraction)
{
    PinnedLocale locale(kUs);
    // Seconds are added as a fraction of a day, so a case can carry parts of a second that
    // FromParts is not given here.
    const auto at = [](int h, int n, double seconds) {
        return DateTime::FromParts(2026, 3, 14, h, n, 0) + seconds / 86400;
    };
    // Each # is a decimal shown only when needed: with "00.#", 59.94 gives 59.9, but 59.96 rounds
    // to 60.0 and carries into 12:35:00 with no decimals. At 23:59:59.97 the carry reaches the
    // date.
    struct {
        double value;
        const char* format;
        const char* text;
    } cases[] = {
        {at(12, 34, 5.0), "00.#", "14-Mar-26 12:34:05"},
        {at(12, 34, 59.96), "00.#", "14-Mar-26 12:35:00"},
        {at(12, 34, 59.94), "00.#", "14-Mar-26 12:34:59.9"},
        // Rounded to the format's precision first, so the minute never disagrees.
        {at(12, 34, 59.6), "00", "14-Mar-26 12:35:00"},
        {at(12, 34, 59.4), "00", "14-Mar-26 12:34:59"},
        {at(12, 34, 5.25), "00.##", "14-Mar-26 12:34:05.25"},
        {at(12, 34, 5.5), "00.###", "14-Mar-26 12:34:05.5"},
        {at(12, 34, 5.1234), "00.###", "14-Mar-26 12:34:05.123"},
        {at(12, 34, 59.9996), "00.###", "14-Mar-26 12:35:00"},
        {at(23, 59, 59.97), "00.#", "15-Mar-26 00:00:00"},
        {DateTime::FromParts(1999, 12, 31, 23, 59, 59), "00.#", "unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::FormatDateTimeFraction(c.value, QString::fromLatin1(c.format)), QString::fromLatin1(c.text))
            << c.format << " " << c.text;
}

TEST(DateTexts, UseTheUsersLocale)
{
    PinnedLocale locale(QLocale(QLocale::German, QLocale::Germany));
    const double value = DateTime::FromParts(2026, 5, 4, 8, 9, 10) + 0.25 / 86400;
    EXPECT_EQ(Utils::FormatDateTime(value), QStringLiteral("4-Mai-26 08:09:10"));
    // The format is written with a point whatever the locale; the text gets the German comma.
    EXPECT_EQ(Utils::FormatDateTimeFraction(value, QStringLiteral("00.##")), QStringLiteral("4-Mai-26 08:09:10,25"));
}

TEST(DateTexts, BadDatesAreLoggedAndNamed)
{
    PinnedLocale locale(kUs);
    testsupport::SimEnv env;
    // Day 3000000 lies past 31 December 9999, which is day 2958465.
    EXPECT_EQ(Utils::FormatDateTime(3e6), QStringLiteral("bad-date"));
    EXPECT_EQ(Utils::FormatDateTimeShort(1e300), QStringLiteral("bad-date"));
    EXPECT_EQ(Utils::FormatDateTimeFraction(std::nan(""), QStringLiteral("00")), QStringLiteral("bad-date"));
    const QStringList errors = env.log.texts(Colors::LogRed);
    // One error for each of the three calls, in call order; the NaN one is counted but its text is
    // not compared.
    ASSERT_EQ(errors.size(), 3);
    EXPECT_EQ(errors[0], QStringLiteral("bad-date = 3000000"));
    EXPECT_EQ(errors[1], QStringLiteral("bad-date = 1e+300"));
    // The last day the scale holds still formats.
    EXPECT_EQ(Utils::FormatDateTime(DateTime::FromParts(9999, 12, 31, 23, 59, 59)), QStringLiteral("31-Dec-99 23:59:59"));
}

TEST(DateTexts, NowText)
{
    PinnedLocale locale(kUs);
    testsupport::SimEnv env;  // the virtual wall clock starts at 14 March 2026, 09:26:53
    // 53 s plus 2.5 s is 55.5 s, which rounds to the 56 expected below.
    env.clock.advanceMs(2500);
    EXPECT_EQ(Utils::NowText(), QStringLiteral("14-Mar-26 09:26:56"));
}

TEST(DateTimeScale, KnownDays)
{
    EXPECT_EQ(DateTime::FromParts(2000, 1, 1), 36526);
    EXPECT_EQ(DateTime::FromParts(1899, 12, 30), 0);
    // Day 0 is 30 December 1899, so 1 January 1900 is day 2, and 06:00 adds a quarter.
    EXPECT_EQ(DateTime::FromParts(1900, 1, 1, 6), 2.25);
    // Days before the scale's start count backwards while their time counts forwards.
    EXPECT_EQ(DateTime::FromParts(1899, 12, 29, 6), -1.25);
    // -1.25 is read as day -1 plus 0.25 of a day forwards, 29 December at 06:00, not 1.25 days
    // before day 0, which would be 28 December at 18:00.
    EXPECT_EQ(DateTime::ToQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_EQ(DateTime::FromQDateTime(QDateTime(QDate(2026, 3, 14), QTime(18, 0))), 46095.75);
    // A day beyond the scale gives an invalid QDateTime rather than a clamped one.
    EXPECT_FALSE(DateTime::ToQDateTime(3e6).isValid());
}

}  // namespace
