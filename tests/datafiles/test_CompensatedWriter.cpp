// The compensated file: pairing with the barometric records, the values and counts stored, the
// head, and the refusals that leave no file behind. Files are read back through CSensor::ReadFile.

#include "DataFilesFixture.h"

#include "ModelCodes.h"
#include "datafiles/CompensatedWriter.h"
#include "sensor/Range.h"

#include <QFileInfo>
#include <QtEndian>

using namespace datafilestest;
using datafiles::CompensationJob;
using datafiles::WriteCompensated;

namespace {

class Writer : public DataFilesTest {
protected:
    std::unique_ptr<CSensor> source, baro;
    QString sourcePath, baroPath;

    datafiles::CompensationResult write(const QString& output = {})
    {
        CompensationJob job;
        job.source = source.get();
        job.baro = baro.get();
        job.sourcePath = sourcePath;
        job.baroPath = baroPath;
        job.outputPath = output.isEmpty() ? path(QStringLiteral("Well.tvb")) : output;
        job.progress = [this](qint32 r) { progressAt.push_back(r); };
        return WriteCompensated(job);
    }
    std::vector<qint32> progressAt;

    // Model 1 sensor records: pressure then temperature counts. Model 12 barometric records:
    // temperature then pressure counts.
    void sources(const std::vector<Rec>& sensorRecords, const std::vector<Rec>& baroRecords,
                 const std::function<void(sim::LoggingInstrument&)>& tweak = {})
    {
        sourcePath = dataFile(ModelCode::KP40, QStringLiteral("Well.tvd"), sensorRecords, tweak);
        baroPath = dataFile(ModelCode::KP44, QStringLiteral("Baro.tvd"), baroRecords);
        source = read(sourcePath);
        baro = read(baroPath);
    }
};

TEST_F(Writer, PairsForwardWithTheNearestBarometricRecordAndReadsBack)
{
    // Barometric records at 0, 2 min, 4 min and 10 h; sensor records 2 h before the first, at the
    // exact middle of the first two (the earlier wins), at 130 s, going back to 100 s (the match
    // never goes back) and 20 h (after the last).
    sources({{-7200, {1000, 2000}}, {60, {1001, 2001}}, {130, {40000, 2002}}, {100, {1003, 2003}}, {72000, {1004, 2004}}},
            {{0, {2100, 500}}, {120, {2101, 510}}, {240, {2102, 520}}, {36000, {2103, 530}}});
    const auto result = write();
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_TRUE(result.gapFound);

    const QString out = path(QStringLiteral("Well.tvb"));
    const QByteArray bytes = contents(out);
    ASSERT_EQ(bytes.size(), 1280 + 36 * 5);
    EXPECT_EQ(bytes.left(8), QByteArray("tvq+.tvb"));
    EXPECT_EQ(bytes.mid(18, 6), QByteArray("  KP40"));
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 326), 5);
    EXPECT_EQ(qFromLittleEndian<qint16>(bytes.constData() + 330), 2);
    EXPECT_EQ(qFromLittleEndian<qint16>(bytes.constData() + 332), 16);
    EXPECT_EQ(bytes.mid(334, 178), QByteArray(178, ' '));
    EXPECT_EQ(bytes.mid(512, 256), source->HeaderString());
    EXPECT_EQ(bytes.mid(896, 256), baro->CreateHeaderOld());

    auto tvb = read(out);
    ASSERT_EQ(tvb->RecordCount(), 5);
    EXPECT_EQ(tvb->BaroSensorFile(), sourcePath);
    EXPECT_EQ(tvb->BaroBaroFile(), baroPath);
    const QDateTime modified = QFileInfo(sourcePath).lastModified();
    EXPECT_NEAR(tvb->BaroSensorFileDate(), DateTime::FromQDateTime(modified), 1.0 / 86400);

    const int matched[] = {1, 1, 2, 2, 4};
    for (int r = 1; r <= 5; ++r) {
        SCOPED_TRACE(r);
        const int k = matched[r - 1];
        const double p = source->Data(r, 0);
        const double bp = baro->Data(k, 1);
        EXPECT_EQ(tvb->TimeStamp(r), source->TimeStamp(r));
        EXPECT_EQ(tvb->Timestamp2(r), baro->TimeStamp(k));
        EXPECT_NEAR(tvb->Data(r, 0), p - bp, 1e-4 * (1 + std::fabs(p)));
        EXPECT_NEAR(tvb->Data(r, 1), source->Data(r, 1), 1e-4 * (1 + std::fabs(source->Data(r, 1))));
        EXPECT_NEAR(tvb->Data(r, 2), p, 1e-4 * (1 + std::fabs(p)));
        // Counts: the sensor's pressure and temperature, then the barometer's.
        EXPECT_EQ(tvb->Data(r, 3), qint16(source->Data(r, 2)));
        EXPECT_EQ(tvb->Data(r, 4), source->Data(r, 3));
        EXPECT_EQ(tvb->Data(r, 5), baro->Data(k, 3));
        EXPECT_EQ(tvb->Data(r, 6), baro->Data(k, 2));
    }
    // A count above 32767 is stored as its negative 16-bit value.
    EXPECT_EQ(tvb->Data(3, 3), 40000 - 65536);
}

TEST_F(Writer, SealedRangeAddsAtmosphereAndANegativeGainFlipsTheSign)
{
    struct Case {
        const char* range;
        double gain;
        double sealed;  // in base units
        int sign;       // of the barometric pressure
    };
    for (const Case c : {Case{"15 PSI", 1, 0, -1}, Case{"15 PSIs", 1, 14.7, -1}, Case{"15 PSIS", -1, -14.7, 1}}) {
        SCOPED_TRACE(c.range);
        gcolSensorRange.clear();
        gcolSensorRange.add(QStringLiteral("KP40-Pressure-1"), QString::fromLatin1(c.range));
        sources({{0, {1500, 2000}}}, {{0, {2000, 700}}},
                [&c](sim::LoggingInstrument& inst) { sim::setFieldItem(inst, 0, 1, c.gain); });
        ASSERT_EQ(source->ChannelRangeText(0), QString::fromLatin1(c.range));
        const QString out = path(QStringLiteral("Sealed.tvb"));
        ASSERT_TRUE(write(out).ok);
        auto tvb = read(out);
        const double expected =
            source->Data(1, 0) + c.sign * baro->Data(1, 1) + c.sealed * source->ChannelUnitsSlope(0);
        EXPECT_NEAR(tvb->Data(1, 0), expected, 1e-4 * (1 + std::fabs(expected)));
    }
}

TEST_F(Writer, ProgressEveryHundredRecords)
{
    sources(ramp(250, {1000, 2000}), ramp(3, {2000, 700}, 6000));
    ASSERT_TRUE(write().ok);
    EXPECT_EQ(progressAt, (std::vector<qint32>{100, 200}));
}

TEST_F(Writer, RefusalsWriteNothing)
{
    const QString out = path(QStringLiteral("Refused.tvb"));
    // Another model as the sensor file.
    sourcePath = dataFile(ModelCode::KXR, QStringLiteral("Logger.tvd"), ramp(2, {1000, 2000, 3000, 4000}));
    baroPath = dataFile(ModelCode::KP40, QStringLiteral("Baro.tvd"), ramp(2, {1000, 2000}));
    source = read(sourcePath);
    baro = read(baroPath);
    EXPECT_EQ(write(out).error, QStringLiteral("Data File not from a KP40 sensor!"));

    // A barometric file without records.
    sources(ramp(2, {1000, 2000}), {});
    EXPECT_TRUE(write(out).error.contains(QStringLiteral("no records")));

    // A sensor file with one channel logged.
    sourcePath = dataFile(ModelCode::KP44, QStringLiteral("One.tvd"), ramp(2, {1000}), [](sim::LoggingInstrument& inst) {
        inst.setReg(0x8000 + RM::MemoryMap::ChannelsUsedMask, 0x2);
    });
    source = read(sourcePath);
    ASSERT_EQ(source->ChannelsUsedCount(), 1);
    EXPECT_TRUE(write(out).error.contains(QStringLiteral("exactly two channels")));

    // A path longer than the head's 128 bytes (counted in UTF-8).
    sources(ramp(2, {1000, 2000}), ramp(2, {2000, 700}));
    sourcePath = QStringLiteral("/") + QString(64, QChar(0x00E9)) + QStringLiteral(".tvd");
    EXPECT_TRUE(write(out).error.contains(QStringLiteral("128 bytes")));

    // A folder that does not exist.
    sources(ramp(2, {1000, 2000}), ramp(2, {2000, 700}));
    EXPECT_FALSE(write(path(QStringLiteral("missing/Out.tvb"))).ok);

    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing/Out.tvb"))));
}

}  // namespace
