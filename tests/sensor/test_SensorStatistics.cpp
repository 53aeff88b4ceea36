// Record statistics and value texts: the display rounding in numbers and in text (one rule),
// the statistics of the value columns, and the getters' bounds.

#include "DataFileFixture.h"

#include "sensor/DisplayNumber.h"

#include <QLocale>

#include <limits>
#include <random>
#include <stdexcept>

using namespace sensortest;

namespace {

// ---- The display rounding --------------------------------------------------------------------------

TEST(DisplayNumber, HalvesAwayFromZeroAsTheyRead)
{
    // 2.675 and 1.005 are stored slightly below the half, yet must round up as their decimal
    // digits read. -0.001 must lose its minus sign once it rounds to zero, -1 decimals leaves 1.25
    // as it is, and large numbers get no group separators.
    struct Case {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {12.346, 2, "12.35"}, {1234.5, 1, "1234.5"}, {0.125, 2, "0.13"},   {-0.125, 2, "-0.13"},
        {2.5, 0, "3"},        {-2.5, 0, "-3"},       {2.675, 2, "2.68"},   {1.005, 2, "1.01"},
        {-1.005, 2, "-1.01"}, {1.004, 2, "1.00"},    {-0.001, 2, "0.00"},  {1234567.891, 2, "1234567.89"},
        {7, 3, "7.000"},      {1.25, -1, "1.25"},    {1e20, 2, "100000000000000000000.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DisplayNumber::Format(c.value, c.decimals), QLatin1String(c.text)) << c.value << " " << c.decimals;
        // Exact equality is meant: the rounded number must be the very double that the text reads
        // as. It can't show a negative zero, which compares equal to 0; the text comparison does.
        EXPECT_EQ(DisplayNumber::Round(c.value, c.decimals), QString::fromLatin1(c.text).toDouble()) << c.value;
    }
    // NaN is unequal to itself, so it needs isnan, while infinity can be compared directly.
    EXPECT_TRUE(std::isnan(DisplayNumber::Round(std::nan(""), 2)));
    EXPECT_EQ(DisplayNumber::Round(std::numeric_limits<double>::infinity(), 2), std::numeric_limits<double>::infinity());
}

// The statistics round in binary; the windows show text. For every value the text, read back,
// is the rounded number, under any regional settings.
TEST(DisplayNumber, TextReadsBackAsTheRoundedNumber)
{
    // The fixed seed repeats the same sequence on each run, so a failing value can be found again.
    std::mt19937_64 random(20250804);
    std::uniform_real_distribution<double> mantissa(-1, 1);
    std::uniform_int_distribution<int> exponent(-8, 17);
    std::uniform_int_distribution<int> decimals(0, 8);
    // An ASSERT inside the lambda leaves only the lambda. The loops go on, and the default locale
    // is still restored at the end.
    const auto check = [](double value, int d) {
        const QString text = DisplayNumber::Format(value, d);
        bool ok = false;
        // A default-constructed QLocale follows QLocale::setDefault, so the text is read with the
        // decimal sign of the locale set by the loop.
        const double back = QLocale().toDouble(text, &ok);
        ASSERT_TRUE(ok) << text.toStdString();
        EXPECT_EQ(back, DisplayNumber::Round(value, d)) << value << " " << d << " " << text.toStdString();
        const qsizetype separator = text.indexOf(QLocale().decimalPoint());
        // Counts the digits after the separator: "1.50" has size 4 and its separator at 1, so 4 -
        // 1 - 1 = 2. Without a separator the count is 0, as expected for d = 0.
        EXPECT_EQ(separator < 0 ? 0 : text.size() - separator - 1, d) << text.toStdString();
    };
    // The default locale belongs to the whole process; left changed, it would alter the texts of
    // later tests.
    const QLocale saved;
    for (const QLocale& locale : {QLocale(QLocale::C), QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        for (int i = 0; i < 40000; ++i) {
            const int d = decimals(random);
            const double value = mantissa(random) * std::pow(10.0, exponent(random));
            check(value, d);
            // Decimal halves and their binary neighbours.
            const double half = (std::round(value * std::pow(10.0, d)) + 0.5) / std::pow(10.0, d);
            // For 1.2345 and two decimals the half is (123 + 0.5) / 100 = 1.235. For very large
            // products a double can't hold the added 0.5, and the check then runs on a plain
            // value.
            check(half, d);
            check(std::nextafter(half, 0.0), d);
            check(std::nextafter(half, 1e300), d);
        }
    }
    QLocale::setDefault(saved);
}

// ---- Statistics ------------------------------------------------------------------------------------------

class Statistics : public DataFileTest {
protected:
    // A compensated file whose compensated pressures are these (temperature and uncompensated
    // pressure alike), read with 2 decimals for pressure and 0 for temperature.
    void readValues(const std::vector<float>& values, qint16 pressureDecimals = 2)
    {
        // Factor 1 and offset 0 leave the values unchanged, so only the decimals act on them.
        chooseUnit(1, QStringLiteral("psi"), 1, 0, pressureDecimals);
        chooseUnit(2, QStringLiteral("C"), 1, 0, 0);
        std::vector<df::TvbRecord> records;
        // The three columns get the same value, so any difference between their statistics comes
        // from the decimals of the column.
        for (std::size_t k = 0; k < values.size(); ++k)
            records.push_back(tvbRecord(int(k), values[k], values[k], values[k]));
        // This ASSERT ends only readValues; the calling test goes on with its own expectations.
        ASSERT_TRUE(readBytes(compensated(records), QStringLiteral("stats.tvb")));
    }
};

TEST_F(Statistics, ValuesAreTakenAsShown)
{
    // Rounded first, the values are 1.00, 1.01 and 1.01. Statistics on the raw values would give a
    // maximum of 1.014.
    readValues({1.004f, 1.006f, 1.014f});
    EXPECT_EQ(sensor.DataMin(0), 1.00);
    EXPECT_EQ(sensor.DataMax(0), 1.01);
    EXPECT_DOUBLE_EQ(sensor.DataMean(0), (1.00 + 1.01 + 1.01) / 3);
    const double mean = (1.00 + 1.01 + 1.01) / 3;
    const double variance =
        ((1.00 - mean) * (1.00 - mean) + (1.01 - mean) * (1.01 - mean) + (1.01 - mean) * (1.01 - mean)) / 3;
    EXPECT_DOUBLE_EQ(sensor.DataVariance(0), variance);
    EXPECT_DOUBLE_EQ(sensor.DataStdDev(0), std::sqrt(variance));
    // The temperature column shows no decimals: all three are 1.
    EXPECT_EQ(sensor.DataMin(1), 1);
    EXPECT_EQ(sensor.DataMax(1), 1);
    EXPECT_EQ(sensor.DataVariance(1), 0);
    // The uncompensated pressure uses the pressure channel's decimals.
    EXPECT_EQ(sensor.DataMax(2), 1.01);
}

TEST_F(Statistics, PopulationVarianceOfTwoValues)
{
    // The squared distances from the mean 3 are 1 and 1. Divided by the count 2 they give 1;
    // dividing by the count less one would give 2.
    readValues({2, 4}, 0);
    EXPECT_EQ(sensor.DataMean(0), 3);
    EXPECT_EQ(sensor.DataVariance(0), 1);
    EXPECT_EQ(sensor.DataStdDev(0), 1);
}

TEST_F(Statistics, OneRecord)
{
    // A single value must not lead to a division by zero: the spread is 0.
    readValues({3.14159f});
    EXPECT_EQ(sensor.DataMin(0), 3.14);
    EXPECT_EQ(sensor.DataMax(0), 3.14);
    EXPECT_EQ(sensor.DataMean(0), 3.14);
    EXPECT_EQ(sensor.DataVariance(0), 0);
    EXPECT_EQ(sensor.DataStdDev(0), 0);
}

TEST_F(Statistics, NoRecordsKeepThePreviousMean)
{
    // This test reads no earlier file, so the mean that is kept is 0.
    readValues({});
    EXPECT_EQ(sensor.RecordCount(), 0);
    EXPECT_EQ(sensor.DataMin(0), 0);
    EXPECT_EQ(sensor.DataMax(0), 0);
    EXPECT_EQ(sensor.DataMean(0), 0);
    EXPECT_EQ(sensor.DataVariance(0), 0);
    EXPECT_EQ(sensor.DataStdDev(0), 0);
}

TEST_F(Statistics, ValuesWithoutANumberAreLeftOut)
{
    // The skipped values don't count in the divisor either: (2 + 4) / 2 = 3, where dividing by all
    // four records would give 1.5.
    readValues({2, std::numeric_limits<float>::quiet_NaN(), 4, std::numeric_limits<float>::infinity()}, 0);
    EXPECT_EQ(sensor.DataMin(0), 2);
    EXPECT_EQ(sensor.DataMax(0), 4);
    EXPECT_EQ(sensor.DataMean(0), 3);
    EXPECT_EQ(sensor.DataVariance(0), 1);
    // Only non-numbers: no minimum, maximum or spread; the mean keeps its value.
    CSensor other;
    chooseUnit(1, QStringLiteral("psi"), 1, 0, 2);
    // A new sensor is used because the first one already holds the mean 3; here the kept mean is
    // the starting value 0.
    ASSERT_TRUE(other.ReadFile(df::writeFile(path(QStringLiteral("nan.tvb")),
                                             compensated({tvbRecord(0, std::numeric_limits<float>::quiet_NaN(), 1, 1)}))));
    EXPECT_EQ(other.DataMin(0), 0);
    EXPECT_EQ(other.DataMean(0), 0);
    EXPECT_EQ(other.DataStdDev(0), 0);
}

TEST_F(Statistics, ChannelsOutsideTheArraysAreAnErrorOfTheCall)
{
    readValues({1, 2});
    EXPECT_THROW(sensor.DataMean(33), std::out_of_range);
    EXPECT_THROW(sensor.DataMin(-1), std::out_of_range);
    // Channel 32 is the last valid index and 33 the first invalid one, though the file has far
    // fewer columns.
    EXPECT_NO_THROW(sensor.DataStdDev(32));
    EXPECT_THROW(sensor.TimeStamp(-1), std::out_of_range);
    EXPECT_THROW(sensor.TimeStamp(4), std::out_of_range);
    EXPECT_THROW(sensor.Data(3, 0), std::out_of_range);
    EXPECT_THROW(sensor.FormatChannelValue(33, 1), std::out_of_range);
}

TEST_F(Statistics, TextsWithTheChannelsDecimals)
{
    readValues({12.346f, 1234.5f});
    EXPECT_EQ(sensor.FormatChannelValue(0, 12.346), QStringLiteral("12.35"));
    // The half goes away from zero: 1234.5 without decimals is 1235, where rounding to even would
    // give 1234.
    EXPECT_EQ(sensor.FormatChannelValue(1, 1234.5), QStringLiteral("1235"));
    EXPECT_EQ(sensor.DataFormatted(1, 0), QStringLiteral("12.35"));
    EXPECT_EQ(sensor.DataFormatted(2, 2), QStringLiteral("1234.50"));
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(sensor.FormatChannelValue(0, 12.346), QStringLiteral("12,35"));
    // The file was read before the locale changed, yet the text has a comma: it is formatted at
    // the call, not when reading.
    EXPECT_EQ(sensor.DataFormatted(2, 0), QStringLiteral("1234,50"));
    QLocale::setDefault(saved);
}

}  // namespace
