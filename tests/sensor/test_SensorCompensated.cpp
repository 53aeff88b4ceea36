// The compensated file (".tvb"): records, barometric time stamps and both source files'
// identity read back; the barometric half alone; refusals and cancel.

#include "DataFileFixture.h"

#include "link/DateTime.h"
#include "sensor/DisplayNumber.h"

#include <stdexcept>

using namespace sensortest;

namespace {

class Compensated : public DataFileTest {
protected:
    Compensated()
    {
        chooseUnit(1, QStringLiteral("kPa"), 6.894757f, 0, 2);
        chooseUnit(2, QStringLiteral("F"), 1.8f, 32, 1);
    }
};

TEST_F(Compensated, ThousandRecordsReadBack)
{
    std::vector<df::TvbRecord> records;
    for (int k = 0; k < 1000; ++k)
        records.push_back(tvbRecord(k, 10 + k * 0.01f, 12.5f, 24.7f + k * 0.01f,
                                    {qint16(k), qint16(-k), qint16(40000 - 65536), qint16(7)}));
    const QByteArray bytes = compensated(records);
    ASSERT_EQ(bytes.size(), 37280);
    ASSERT_TRUE(readBytes(bytes, QStringLiteral("Well 3.tvb")));
    EXPECT_TRUE(shown().isEmpty()) << shown().join(u'|').toStdString();

    // The pressure file's identity; the compensated file is model 1 with two channels.
    EXPECT_TRUE(sensor.IsTVB());
    EXPECT_EQ(sensor.SensorCode(), 1);
    EXPECT_EQ(sensor.Description(), QStringLiteral("Well 3"));
    EXPECT_EQ(sensor.SerialNo(), 70003);
    EXPECT_EQ(sensor.SessionHeaderString(), sessionHeaderOf(*pressureSource));
    EXPECT_EQ(sensor.ChannelCount(), 2);
    EXPECT_EQ(sensor.RecordSize(), 18);
    EXPECT_EQ(sensor.ChannelCode(2), sensor.ChannelCode(0));
    EXPECT_EQ(sensor.ChannelUnitsSlope(2), sensor.ChannelUnitsSlope(0));
    EXPECT_EQ(sensor.BaroSensorFile(), QStringLiteral("C:\\Data\\Well 3.tvd"));
    EXPECT_EQ(sensor.BaroBaroFile(), QStringLiteral("C:\\Data\\Baro.tvd"));
    EXPECT_DOUBLE_EQ(sensor.BaroSensorFileDate(), DateTime::FromParts(2025, 8, 5, 17, 4, 9));
    EXPECT_DOUBLE_EQ(sensor.BaroBaroFileDate(), DateTime::FromParts(2025, 8, 5, 16, 59, 1));
    EXPECT_EQ(sensor.BaroTVBFileHeader().size(), 512);

    // The records: values back in display units, the counts signed, both times as stored.
    ASSERT_EQ(sensor.RecordCount(), 1000);
    EXPECT_TRUE(sensor.InterpolatedTime());
    EXPECT_EQ(sensor.CorruptAt(), 0);
    const double kPa = sensor.ChannelUnitsSlope(0);
    EXPECT_DOUBLE_EQ(kPa, double(6.894757f));
    for (const int r : {1, 2, 500, 1000}) {
        const int k = r - 1;
        EXPECT_EQ(sensor.TimeStamp(r), stamp(k));
        EXPECT_EQ(sensor.Timestamp2(r), stamp(k) - 20.0 / 86400);
        EXPECT_EQ(sensor.Data(r, 0), double(10 + k * 0.01f) * kPa);
        EXPECT_EQ(sensor.Data(r, 1), double(12.5f) * double(1.8f) + 32);
        EXPECT_EQ(sensor.Data(r, 2), double(24.7f + k * 0.01f) * kPa);
        EXPECT_EQ(sensor.Data(r, 3), k);
        EXPECT_EQ(sensor.Data(r, 4), -k);
        EXPECT_EQ(sensor.Data(r, 5), -25536);
        EXPECT_EQ(sensor.Data(r, 6), 7);
        EXPECT_EQ(sensor.Data(r, 7), 0);
    }
    EXPECT_THROW(sensor.Data(1, 8), std::out_of_range);
    // Sentinels of both time columns.
    EXPECT_EQ(sensor.TimeStamp(0), 0);
    EXPECT_EQ(sensor.Timestamp2(0), 0);
    EXPECT_DOUBLE_EQ(sensor.TimeStamp(1001), DateTime::FromParts(3000, 4, 1));
    EXPECT_DOUBLE_EQ(sensor.Timestamp2(1001), DateTime::FromParts(3000, 4, 1));

    // Statistics of the three value columns; the uncompensated pressure shows the pressure
    // channel's decimals.
    EXPECT_DOUBLE_EQ(sensor.DataMin(1), 54.5);  // 12.5 °C in °F
    EXPECT_DOUBLE_EQ(sensor.DataMax(1), 54.5);
    EXPECT_DOUBLE_EQ(sensor.DataMin(2), DisplayNumber::Round(double(24.7f) * kPa, 2));
    EXPECT_EQ(sensor.DataFormatted(1, 2), QStringLiteral("170.30"));  // 24.7 psi
    EXPECT_EQ(sensor.DataFormatted(1, 1), QStringLiteral("54.5"));
    const std::vector<std::pair<qint32, QString>> expectedBlocks{{1000, QStringLiteral("Reading Data")},
                                                                 {3, QStringLiteral("Computing Statistics")},
                                                                 {3, QStringLiteral("Computing Standard Deviation")}};
    EXPECT_EQ(blocks, expectedBlocks);
    EXPECT_EQ(progress, (std::vector<qint32>{0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 0, 1, 2, 0, 1, 2}));
}

TEST_F(Compensated, HeadDatesReadWithAnySeparators)
{
    for (const auto& [date, time] : {std::pair{'.', '.'}, std::pair{'-', ':'}, std::pair{' ', ' '}}) {
        df::TvbHead head = tvbHead();
        head.dateSeparator = QLatin1Char(date);
        head.timeSeparator = QLatin1Char(time);
        CSensor file;
        ASSERT_TRUE(file.ReadFile(df::writeFile(path(QStringLiteral("sep.tvb")), compensated({}, head))));
        EXPECT_DOUBLE_EQ(file.BaroSensorFileDate(), DateTime::FromParts(2025, 8, 5, 17, 4, 9)) << date << time;
        EXPECT_DOUBLE_EQ(file.BaroBaroFileDate(), DateTime::FromParts(2025, 8, 5, 16, 59, 1)) << date << time;
        EXPECT_EQ(file.RecordCount(), 0);
    }
    // A date that does not read is no date.
    QByteArray bytes = compensated({});
    bytes.replace(26, 20, "31/02/2025 10:00:00 ");
    ASSERT_TRUE(readBytes(bytes, QStringLiteral("odd.tvb")));
    EXPECT_EQ(sensor.BaroSensorFileDate(), 0);
}

TEST_F(Compensated, BarometricHalfAlone)
{
    std::vector<df::TvbRecord> records;
    for (int k = 0; k < 250; ++k)
        records.push_back(tvbRecord(k, 1, 2, 3, {1, 2, 3, 4}));
    const QString file = df::writeFile(path(QStringLiteral("Well 3.tvb")), compensated(records));

    ASSERT_TRUE(sensor.ExtractBaroData(file));
    EXPECT_EQ(sensor.Filename(), file);
    EXPECT_EQ(sensor.Description(), QStringLiteral("Baro"));
    EXPECT_EQ(sensor.SerialNo(), 0x12345);
    EXPECT_EQ(sensor.SessionHeaderString(), sessionHeaderOf(*baroSource));
    EXPECT_EQ(sensor.ChannelCode(2), sensor.ChannelCode(0));
    EXPECT_EQ(sensor.RecordSize(), 18);
    EXPECT_EQ(sensor.RecordCount(), 250);
    EXPECT_EQ(sensor.Data(120, 0), 0);  // no record is read
    EXPECT_EQ(sensor.BaroBaroFile(), QStringLiteral("C:\\Data\\Baro.tvd"));
    EXPECT_FALSE(sensor.IsTVB());
    EXPECT_THROW(sensor.Timestamp2(1), std::out_of_range);
    EXPECT_EQ(progress, std::vector<qint32>{0});

    CSensor cancelled;
    QObject::connect(&cancelled, &CSensor::Progress, [](qint32, bool& cancel) { cancel = true; });
    EXPECT_FALSE(cancelled.ExtractBaroData(file));
    EXPECT_TRUE(shown().isEmpty());

    EXPECT_FALSE(cancelled.ExtractBaroData(path(QStringLiteral("none.tvb"))));
    EXPECT_EQ(shown().size(), 1);
}

TEST_F(Compensated, HeaderFaultsAreAlwaysShown)
{
    const QByteArray whole = compensated({tvbRecord(0, 1, 2, 3)});
    // Too short for the pressure file's headers.
    EXPECT_FALSE(readBytes(whole.left(895), QStringLiteral("short.tvb"), true));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Selected File is Empty or is not a Quorvex Data File")});
    EXPECT_EQ(env.prompts.shown.back().title, QStringLiteral("Open Data File"));
    // The pressure file's image without its signature.
    QByteArray bad = whole;
    bad[512 + 252] = 0;
    EXPECT_FALSE(readBytes(bad, QStringLiteral("bad.tvb"), true));
    EXPECT_EQ(shown().back(), QStringLiteral("Selected File is not a Quorvex Data File"));
    EXPECT_EQ(env.desktop.pointer(), platform::Pointer::Default);
    // A new-layout data file where the old-layout image belongs: its records would not fit the
    // compensated records' layout.
    const QByteArray newLayout = whole.left(512) + df::fromLogger(logger(5, 40), 1).bytes();
    EXPECT_FALSE(readBytes(newLayout, QStringLiteral("new.tvb")));
    EXPECT_EQ(shown().size(), 3);
    EXPECT_EQ(shown().back(), QStringLiteral("Selected File is not a Quorvex Data File"));
    CSensor baro;
    EXPECT_FALSE(baro.ExtractBaroData(df::writeFile(path(QStringLiteral("new.tvb")),
                                                    whole.left(896) + df::fromLogger(logger(5, 40), 1).bytes())));
}

TEST_F(Compensated, CancelAtRecord300)
{
    std::vector<df::TvbRecord> records;
    for (int k = 0; k < 1000; ++k)
        records.push_back(tvbRecord(k, 1, 2, 3, {1, 2, 3, 4}));
    onProgress = [](qint32 record, bool& cancel) { cancel = record == 300; };
    EXPECT_FALSE(readBytes(compensated(records), QStringLiteral("Well 3.tvb")));
    EXPECT_EQ(progress, (std::vector<qint32>{0, 100, 200, 300}));
    EXPECT_EQ(blocks.size(), 1u);
    EXPECT_EQ(sensor.Data(300, 3), 1);
    EXPECT_EQ(sensor.Data(301, 3), 0);
    EXPECT_EQ(sensor.TimeStamp(301), 0);
    EXPECT_EQ(sensor.TimeStamp(1001), 0);
}

TEST_F(Compensated, ModelTwelveSourceThroughItsOldLayoutImage)
{
    // A model 12 pressure file, as the barometric utility turns it into the old layout.
    CSensor source;
    ASSERT_TRUE(source.ReadFile(df::writeFile(path(QStringLiteral("kp44.tvd")), df::fromLogger(logger(12, 1), 1).bytes())));
    makeSources();
    df::TvbHead head = tvbHead();
    head.records = 1;
    const QByteArray bytes = df::tvbFile(head, source.CreateHeaderOld(), source.SessionHeaderString(),
                                         df::legacyImage(*baroSource), sessionHeaderOf(*baroSource),
                                         {tvbRecord(0, 5, 20, 19.5f, {100, 200, 300, 400})});
    ASSERT_TRUE(readBytes(bytes, QStringLiteral("kp44.tvb")));
    EXPECT_EQ(sensor.Description(), QStringLiteral("Sensor 7"));
    EXPECT_EQ(sensor.ChannelCode(0), 1);
    EXPECT_EQ(sensor.ChannelCode(1), 2);
    EXPECT_EQ(sensor.ChannelSlope(0), source.ChannelSlope(1));
    EXPECT_EQ(sensor.RecordCount(), 1);
    EXPECT_EQ(sensor.Data(1, 1), 20.0 * double(1.8f) + 32);
}

}  // namespace
