// The sensor data file (".tvd"): files of both layouts read back to the instrument's
// configuration, calibration, session header, records and values; every refusal with its
// message; the interface-version question; the time-stamp repair; progress and cancel.

#include "DataFileFixture.h"

#include "link/DateTime.h"
#include "link/UtilsHelpers.h"
#include "platform/Memory.h"
#include "sensor/PackedDate.h"
#include "sensor/RegisterMap.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

#include <sys/stat.h>

using namespace sensortest;

namespace {

namespace RM = RegisterMap;

void setWord(QByteArray& bytes, int index, std::uint16_t value)
{
    bytes[2 * index] = static_cast<char>(value >> 8);
    bytes[2 * index + 1] = static_cast<char>(value & 0xFF);
}

std::uint16_t wordOf(const QByteArray& bytes, int index)
{
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[2 * index]) << 8 |
                                      static_cast<std::uint8_t>(bytes[2 * index + 1]));
}

// Relative value check for computed display values.
void expectValue(double actual, double expected, const char* what)
{
    EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << what;
}

class DataFile : public DataFileTest {
protected:
    // A data logger (model 5) logging channels 0, 1, 2 and 5: a digital temperature, a pressure,
    // a voltage and a 4-20 mA loop shown in its own user units ("gpm", x 2.5 - 10, 1 decimal).
    sim::LoggingInstrument& loggerFile(int records)
    {
        chooseUnit(8, QStringLiteral("User Defined"), 1, 0, 3);
        prepare = [](sim::LoggingInstrument& inst) {
            sim::setChannelType(inst, 0, 13);
            inst.setReg(0x8000 + RM::MemoryMap::ChannelsUsedMask, 0x27);
            sim::setFieldItem(inst, 5, 5, 2.5);
            sim::setFieldItem(inst, 5, 6, -10);
            sim::setFieldItem(inst, 5, 7, 1);
        };
        return logger(5, records);
    }
};

// ---- Files read back --------------------------------------------------------------------------------

TEST_F(DataFile, NewLayoutLoggerReadsBackAsUploaded)
{
    sim::LoggingInstrument& inst = loggerFile(3);
    const df::TvdParts parts = df::fromLogger(inst, 1);
    ASSERT_TRUE(readBytes(parts.bytes()));
    EXPECT_TRUE(shown().isEmpty()) << shown().join(u'|').toStdString();

    // Identity: the configuration's, with name, address and program version from the head.
    EXPECT_EQ(sensor.Filename(), path(QStringLiteral("session.tvd")));
    EXPECT_FALSE(sensor.IsTVB());
    EXPECT_TRUE(sensor.NewInterface());
    EXPECT_EQ(sensor.SensorCode(), 5);
    EXPECT_EQ(sensor.Description(), QStringLiteral("Sensor 7"));
    EXPECT_EQ(sensor.SerialNo(), 10007);
    EXPECT_EQ(sensor.ModbusAddress(), 7);
    EXPECT_EQ(sensor.SoftwareUploadVersion(), QStringLiteral("1.0.0"));
    EXPECT_TRUE(sensor.Initialized());
    EXPECT_EQ(sensor.HeaderString(), parts.config);
    EXPECT_EQ(sensor.SessionHeaderString(), parts.session);
    EXPECT_EQ(sensor.SessionName(), QStringLiteral("Field run"));

    // Channels, texts and units.
    EXPECT_EQ(sensor.ChannelCount(), 12);
    EXPECT_EQ(sensor.ChannelsUsedMask(), 0x27);
    EXPECT_EQ(sensor.ChannelsUsedCount(), 4);
    EXPECT_EQ(sensor.RecordSize(), 6);
    EXPECT_EQ(sensor.ChannelCode(0), 13);
    EXPECT_EQ(sensor.ChannelSlope(1), 1971);
    EXPECT_EQ(sensor.ChannelDescription(1), sim::channelText(inst, 1, sim::ChannelText::Description));
    EXPECT_EQ(sensor.ChannelComment(2), QStringLiteral("Checked on site, ch 3"));
    EXPECT_EQ(sensor.ChannelUserUnits(5), QStringLiteral("gpm"));
    EXPECT_EQ(sensor.ChannelUnitsText(5), QStringLiteral("gpm"));
    EXPECT_EQ(sensor.ChannelUnitsText(1), QStringLiteral("psi"));
    EXPECT_DOUBLE_EQ(sensor.ChannelUnitsSlope(5), 2.5);
    EXPECT_DOUBLE_EQ(sensor.ChannelUnitsOffset(5), -10);
    EXPECT_EQ(sensor.ChannelUnitsDecPlaces(5), 1);

    // Calibration as the instrument holds it.
    for (int c : {0, 1, 5})
        for (int k = 0; k < 8; ++k) {
            EXPECT_DOUBLE_EQ(sensor.AdvancedCal(c, k), sim::advancedItem(inst, c, k)) << c << "/" << k;
            EXPECT_DOUBLE_EQ(sensor.FieldCal(c, k), sim::fieldItem(inst, c, k)) << c << "/" << k;
        }

    // Records: time stamps one minute apart, between the two sentinels.
    ASSERT_EQ(sensor.RecordCount(), 3);
    EXPECT_EQ(sensor.TimeStamp(0), 0);
    for (int r = 1; r <= 3; ++r)
        EXPECT_DOUBLE_EQ(sensor.TimeStamp(r), stamp(r - 1)) << r;
    EXPECT_DOUBLE_EQ(sensor.TimeStamp(4), DateTime::FromParts(3000, 4, 1));
    EXPECT_FALSE(sensor.InterpolatedTime());
    EXPECT_EQ(sensor.CorruptAt(), 0);
    EXPECT_THROW(sensor.Timestamp2(0), std::out_of_range);

    // Values: word w of record k is 1000 (w + 1) + k. The display values by the channel math:
    //   digital temperature  counts / slope 16                         (°C, 1, 0)
    //   pressure             counts / slope 1971                       (psi, 1, 0)
    //   voltage              counts / 10923 x 1000 / 2^range 1         (mV, 1, 0)
    //   4-20 mA              counts / 1365 x 1000, then x 2.5 - 10     (user units)
    for (int r = 1; r <= 3; ++r) {
        const int k = r - 1;
        EXPECT_EQ(sensor.Data(r, 4), 1000 + k);
        EXPECT_EQ(sensor.Data(r, 5), 2000 + k);
        EXPECT_EQ(sensor.Data(r, 6), 3000 + k);
        EXPECT_EQ(sensor.Data(r, 7), 4000 + k);
        EXPECT_EQ(sensor.Data(r, 8), 0);
        expectValue(sensor.Data(r, 0), (1000.0 + k) / 16, "digital temperature");
        expectValue(sensor.Data(r, 1), (2000.0 + k) / 1971, "pressure");
        expectValue(sensor.Data(r, 2), (3000.0 + k) / 10923 * 1000 / 2, "voltage");
        expectValue(sensor.Data(r, 3), (4000.0 + k) / 1365 * 1000 * 2.5 - 10, "current loop");
    }
    EXPECT_THROW(sensor.Data(4, 0), std::out_of_range);
    EXPECT_THROW(sensor.Data(1, 9), std::out_of_range);
    EXPECT_EQ(sensor.DataFormatted(1, 3), QStringLiteral("7316.0"));  // 4000 / 1365 x 2500 - 10 = 7316.007
}

TEST_F(DataFile, OldLayoutReadsBackWithTheCompensatedPressure)
{
    sim::LoggingInstrument& inst = logger(1, 2);
    const df::TvdParts parts = df::fromLogger(inst, 1);
    ASSERT_TRUE(parts.head.isEmpty());
    ASSERT_EQ(parts.config.size(), 256);
    ASSERT_TRUE(readBytes(parts.bytes()));

    EXPECT_FALSE(sensor.NewInterface());
    EXPECT_EQ(sensor.SensorCode(), 1);
    EXPECT_EQ(sensor.Description(), QStringLiteral("Sensor 7"));
    EXPECT_EQ(sensor.SerialNo(), 10007);
    EXPECT_EQ(sensor.HeaderString(), parts.config);
    EXPECT_EQ(sensor.SessionHeaderString(), parts.session);
    EXPECT_EQ(sensor.ChannelCount(), 2);
    EXPECT_EQ(sensor.ChannelsUsedCount(), 2);
    EXPECT_EQ(sensor.RecordSize(), 4);
    EXPECT_EQ(sensor.ChannelCode(0), 1);
    EXPECT_EQ(sensor.ChannelCode(1), 2);
    EXPECT_EQ(sensor.ChannelRangeCode(0), 1);
    EXPECT_EQ(sensor.ChannelSlope(0), 3277);
    EXPECT_EQ(sensor.AdvancedCalItemCount(), 8);
    EXPECT_EQ(sensor.FieldCalItemCount(), 3);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(sensor.FieldCal(c, k), sim::fieldItem(inst, c, k)) << c << "/" << k;
    EXPECT_DOUBLE_EQ(sensor.AdvancedCal(1, 1), sim::advancedItem(inst, 1, 1));
    // Advanced item 7 of channel 1 is 0: the continuous interval is 100 ms.
    EXPECT_EQ(sensor.ContinousInterval(), 100);

    ASSERT_EQ(sensor.RecordCount(), 2);
    EXPECT_DOUBLE_EQ(sensor.TimeStamp(2), stamp(1));
    // Temperature (channel 1): S1 = counts / 1000, S2 = S1 - (a1 (S1 - a2)^2 + a3) with channel 1's
    // advanced items; pressure (channel 0): counts / 3277, then the model's compensation
    // (m0 = 1, nothing else): the same value; field items 1 and 0; psi and °C.
    const double a1 = sim::advancedItem(inst, 1, 1), a2 = sim::advancedItem(inst, 1, 2),
                 a3 = sim::advancedItem(inst, 1, 3);
    for (int r = 1; r <= 2; ++r) {
        const int k = r - 1;
        EXPECT_EQ(sensor.Data(r, 2), 1000 + k);
        EXPECT_EQ(sensor.Data(r, 3), 2000 + k);
        const double t1 = (2000.0 + k) / 1000;
        expectValue(sensor.Data(r, 1), t1 - (a1 * (t1 - a2) * (t1 - a2) + a3), "temperature");
        expectValue(sensor.Data(r, 0), (1000.0 + k) / 3277, "pressure");
    }
}

TEST_F(DataFile, ConductivityRecordsCarryTwoWordCounts)
{
    // Model 10: a temperature (retyped to a digital one, so the compensation temperature is
    // plain) and a conductivity channel, whose count takes two words, low word first.
    prepare = [](sim::LoggingInstrument& inst) { sim::setChannelType(inst, 0, 13); };
    sim::LoggingInstrument& inst = logger(10, 2);
    inst.recordValue = [](int, int) { return std::uint16_t(0); };
    ASSERT_EQ(inst.recordWords(), 5);
    QByteArray records;
    records += df::record(sessionStart(), {400, 0x2345, 0x0001});
    records += df::record(sessionStart().addSecs(60), {416, 0x86A0, 0x0001});
    ASSERT_TRUE(readBytes(df::fromLogger(inst, 1, records).bytes()));

    EXPECT_EQ(sensor.RecordSize(), 5);
    ASSERT_EQ(sensor.RecordCount(), 2);
    EXPECT_EQ(sensor.Data(1, 2), 400);
    EXPECT_EQ(sensor.Data(1, 3), 0x12345);
    EXPECT_EQ(sensor.Data(2, 3), 100000);
    // Conductivity: resistance S1 = counts / slope, S2 = 1000 / S1, S3 = S2 x cell constant
    // (advanced item 2), linear compensation to the reference temperature F1 with coefficient F3
    // against the temperature T of the first channel, then x F6 + F7, shown in µS/cm (x 1000).
    const double f1 = sim::fieldItem(inst, 1, 1), f3 = sim::fieldItem(inst, 1, 3), f6 = sim::fieldItem(inst, 1, 6),
                 f7 = sim::fieldItem(inst, 1, 7), cell = sim::advancedItem(inst, 1, 2);
    const double slope = sensor.ChannelSlope(1);
    for (int r = 1; r <= 2; ++r) {
        const double t = sensor.Data(r, 2) / 16;
        expectValue(sensor.Data(r, 0), t, "temperature");
        const double s3 = 1000 / (sensor.Data(r, 3) / slope) * cell;
        const double s4 = s3 / ((f3 / 100) * (t - f1) + 1) * f6 + f7;
        expectValue(sensor.Data(r, 1), s4 * 1000, "conductivity");
    }
}

TEST_F(DataFile, ReadsFromAnyByteSourceAndAnyCaseOfTheExtension)
{
    const QByteArray bytes = df::fromLogger(logger(12, 4), 1).bytes();
    QBuffer buffer;
    buffer.setData(bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_TRUE(sensor.ReadFile(buffer, QStringLiteral("C:\\data\\memory.Tvd")));
    EXPECT_EQ(sensor.RecordCount(), 4);
    EXPECT_EQ(sensor.Filename(), QStringLiteral("C:\\data\\memory.Tvd"));

    CSensor other;
    EXPECT_TRUE(other.ReadFile(df::writeFile(path(QStringLiteral("UPPER.TVD")), bytes)));
    EXPECT_EQ(other.RecordCount(), 4);
}

TEST_F(DataFile, RecordCountComesFromTheFileLength)
{
    const df::TvdParts parts = df::fromLogger(logger(12, 3), 1);
    const int recordBytes = 2 * 4;  // model 12: two channels

    // Headers alone: no records, the end sentinel right after row 0.
    ASSERT_TRUE(readBytes(parts.head + parts.config + parts.session));
    EXPECT_EQ(sensor.RecordCount(), 0);
    EXPECT_EQ(sensor.TimeStamp(0), 0);
    EXPECT_DOUBLE_EQ(sensor.TimeStamp(1), DateTime::FromParts(3000, 4, 1));

    // Two and a half records: the half is not read.
    CSensor other;
    ASSERT_TRUE(other.ReadFile(df::writeFile(path(QStringLiteral("half.tvd")),
                                             parts.bytes().left(parts.bytes().size() - recordBytes / 2))));
    EXPECT_EQ(other.RecordCount(), 2);
}

// A file that ends inside a record (a crash during a write, a copy cut short) is read with its
// whole records, and told as a head that cannot be read is: in a warning box titled "Open Data
// File", with the records the new layout's head promised. A file that ends after a whole record
// but holds fewer records than its head promised (an upload that stopped part-way) says how many
// of how many; one that holds them all (or more: records appended later) says nothing, and
// neither does a read without messages.
TEST_F(DataFile, AFileThatEndsInsideARecordIsReadWithItsWholeRecordsAndToldSo)
{
    struct Case {
        const char* name;
        int model;  // 12: new layout with a text head; 1: old layout, no head
        int cut;    // bytes of the record after the last whole one
        bool noErrorMsg;
        const char* told;
        int promised = 30000;  // the head's record count
    };
    const Case cases[] = {
        {"new layout", 12, 7, false,
         "Selected File holds 100 whole records of the session's 30,000, and 7 bytes of the next, which are not "
         "read. To add the rest, upload the session again into this file and choose Append."},
        {"old layout", 1, 1, false,
         "Selected File holds 100 whole records, and 1 byte of the next, which is not read. To complete it, upload "
         "the session again into this file and choose Append."},
        {"ends after a record", 12, 0, false,
         "Selected File holds 100 whole records of the session's 30,000. To add the rest, upload the session again "
         "into this file and choose Append."},
        {"ends after the record its head promised last", 12, 0, false, nullptr, 100},
        {"holds more than its head promised", 12, 0, false, nullptr, 60},
        {"old layout ends after a record", 1, 0, false, nullptr},
        {"without messages", 12, 7, true, nullptr},
        {"ends after a record, without messages", 12, 0, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.prompts.shown.clear();
        sim::LoggingInstrument& inst = logger(c.model, 101);
        df::TvdParts parts = df::fromLogger(inst, 1);
        ASSERT_EQ(parts.head.isEmpty(), c.model == 1);
        if (!parts.head.isEmpty()) {
            df::TextHead head = df::headOf(inst, 1);
            head.records = c.promised;
            parts.head = df::textHead(head);
        }
        const qsizetype recordBytes = parts.records.size() / 101;
        parts.records.chop(recordBytes - c.cut);
        CSensor read;
        ASSERT_TRUE(read.ReadFile(df::writeFile(path(QStringLiteral("cut.tvd")), parts.bytes()), c.noErrorMsg));
        EXPECT_EQ(read.RecordCount(), 100);
        EXPECT_DOUBLE_EQ(read.TimeStamp(100), stamp(99));
        EXPECT_EQ(shown(), c.told ? QStringList{QLatin1String(c.told)} : QStringList());
        if (c.told) {
            ASSERT_EQ(env.prompts.shown.size(), 1u);
            EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Open Data File"));
            EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Warning);
        }
        env.bus.remove(kAddress);
    }
}

// ---- Refusals -------------------------------------------------------------------------------------------

struct Refusal {
    const char* name;
    std::function<QByteArray(df::TvdParts)> file;
    const char* message;
    bool warning;  // a warning box titled "Open Data File"; else an error box titled so
};

class DataFileRefusal : public DataFile, public ::testing::WithParamInterface<Refusal> {};

TEST_P(DataFileRefusal, IsRefusedWithItsMessage)
{
    const Refusal& c = GetParam();
    const df::TvdParts parts = df::fromLogger(loggerFile(3), 1);
    EXPECT_FALSE(readBytes(c.file(parts)));
    ASSERT_EQ(env.prompts.shown.size(), 1u) << shown().join(u'|').toStdString();
    EXPECT_EQ(env.prompts.shown[0].text, QLatin1String(c.message));
    if (c.warning) {
        EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Warning);
        EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Open Data File"));
    } else {
        EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Critical);
        EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Open Data File"));
    }
    EXPECT_EQ(env.desktop.pointer(), platform::Pointer::Default);
    EXPECT_EQ(env.desktop.pointerHistory.front(), platform::Pointer::Hourglass);
}

const char kEmpty[] = "Selected File is Empty or is not a Quorvex Data File";
const char kNotData[] = "Selected File is not a Quorvex Data File";
const char kUnreadable[] = "File header is unreadable.";
// A data file's beginning, cut before its first record.
#define CUT_SHORT(bytes)                                                                                                \
    "Selected File is a Quorvex Data File cut short: it ends after " bytes " bytes, inside its headers, and holds no " \
    "record. The upload or copy that made it stopped early; upload the session again."

// The head with one line replaced (lines counted from 1), its dashes keeping it 128 bytes long.
QByteArray withLine(const df::TvdParts& p, int number, const QByteArray& text)
{
    QList<QByteArray> lines = p.head.split('\n');
    lines[number - 1] = text + '\r';
    QByteArray head;
    for (int i = 0; i < 12; ++i)
        head += lines[i] + '\n';
    head += QByteArray(126 - head.size(), '-') + "\r\n";
    return head + p.config + p.session + p.records;
}

// The configuration with one word replaced (MemoryMap word index).
QByteArray withWord(df::TvdParts p, int index, std::uint16_t value)
{
    setWord(p.config, index, value);
    return p.bytes();
}

INSTANTIATE_TEST_SUITE_P(
    Files, DataFileRefusal,
    ::testing::Values(
        Refusal{"Bytes383", [](df::TvdParts p) { return p.bytes().left(383); }, CUT_SHORT("383"), true},
        Refusal{"Bytes60", [](df::TvdParts p) { return p.bytes().left(60); }, CUT_SHORT("60"), true},
        Refusal{"FirstLineWhole", [](df::TvdParts p) { return p.bytes().left(10); }, CUT_SHORT("10"), true},
        Refusal{"FirstLineCut", [](df::TvdParts p) { return p.bytes().left(9); }, kEmpty, true},
        Refusal{"CutInsideTheSessionHeader", [](df::TvdParts p) { return p.bytes().left(p.bytes().size() - p.records.size() - 1); },
                CUT_SHORT("2,975"), true},
        Refusal{"Empty", [](df::TvdParts) { return QByteArray(); }, kEmpty, true},
        Refusal{"TextOf383Bytes", [](df::TvdParts) { return QByteArray(383, 'x'); }, kEmpty, true},
        Refusal{"WrongSignatureLine", [](df::TvdParts p) { p.head[7] = '-'; return p.bytes(); }, kNotData, true},
        Refusal{"SignatureWithoutLineEnd", [](df::TvdParts p) { p.head[9] = ' '; return p.bytes(); }, kNotData, true},
        Refusal{"WrongMagic", [](df::TvdParts p) { return withWord(p, 3, 0x92C7); }, kNotData, true},
        Refusal{"TextFile", [](df::TvdParts) { return QByteArray(400, 'x'); }, kNotData, true},
        Refusal{"ModelLine", [](df::TvdParts p) { return withLine(p, 2, "ZKXR"); }, kUnreadable, false},
        Refusal{"DescriptionLine", [](df::TvdParts p) { return withLine(p, 3, "Renamed"); }, kUnreadable, false},
        Refusal{"SerialLine", [](df::TvdParts p) { return withLine(p, 4, " 10008 "); }, kUnreadable, false},
        Refusal{"MaskLine", [](df::TvdParts p) { return withLine(p, 8, "7"); }, kUnreadable, false},
        // A configuration that would end past the file: the file is taken for one cut short.
        Refusal{"ConfigurationPastTheFile", [](df::TvdParts p) { return withWord(p, 0, 1500); }, CUT_SHORT("3,012"),
                true},
        Refusal{"ConfigurationBeyondTheBuffer", [](df::TvdParts p) { return withWord(p, 0, 2050); }, kUnreadable,
                false},
        Refusal{"ConfigurationShorterThanItsHeader", [](df::TvdParts p) { return withWord(p, 0, 20); }, kUnreadable,
                false},
        Refusal{"ModelWithoutMinimum", [](df::TvdParts p) { return withWord(p, 6, 13); }, kUnreadable, false},
        Refusal{"NoChannels", [](df::TvdParts p) { return withWord(p, 9, 0); }, kUnreadable, false},
        Refusal{"TooManyChannels", [](df::TvdParts p) { return withWord(p, 9, 40); }, kUnreadable, false},
        Refusal{"SignedFieldAbove32767", [](df::TvdParts p) { return withWord(p, 22, 0x8000); }, kUnreadable, false},
        Refusal{"ChannelTableOutsideTheBlock", [](df::TvdParts p) { return withWord(p, 16, 0x7000); }, kUnreadable,
                false},
        Refusal{"ChannelTableBeforeTheBlock", [](df::TvdParts p) { return withWord(p, 17, 0xFFFF); }, kUnreadable,
                false},
        Refusal{"CalibrationBlockBeyondTheBuffer", [](df::TvdParts p) { return withWord(p, 22, 3000); }, kUnreadable,
                false},
        Refusal{"CalibrationBlockPastTheFile", [](df::TvdParts p) { return withWord(p, 27, 0xF000); }, kUnreadable,
                false},
        Refusal{"DescriptionAreaPastTheFile", [](df::TvdParts p) { return withWord(p, 30, 30000); }, kUnreadable,
                false},
        Refusal{"UserUnitsAreaPastTheFile", [](df::TvdParts p) { return withWord(p, 35, 0xFF00); }, kUnreadable,
                false}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// An instrument without a name, comment or user-units area gives it size 0, wherever its
// address points: nothing is read there, so the file reads.
TEST_F(DataFile, EmptyAreasMayPointAnywhere)
{
    df::TvdParts parts = df::fromLogger(loggerFile(3), 1);
    for (const int sizeWord : {RM::MemoryMap::DescriptionSize, RM::MemoryMap::ChCommentSize, RM::MemoryMap::ChUUnitsSize}) {
        setWord(parts.config, sizeWord, 0);
        setWord(parts.config, sizeWord + 1, 0xFFF0);
    }
    ASSERT_TRUE(readBytes(withLine(parts, 3, "")));
    EXPECT_TRUE(shown().isEmpty()) << shown().join(u'|').toStdString();
    EXPECT_EQ(sensor.RecordCount(), 3);
    EXPECT_EQ(sensor.Description(), QString());
    EXPECT_EQ(sensor.ChannelComment(0), QString());
    EXPECT_EQ(sensor.ChannelUserUnits(5), QString());
}

TEST_F(DataFile, AnOldLayoutFileCutBeforeItsRecordsIsToldAsCutShort)
{
    const df::TvdParts parts = df::fromLogger(logger(1, 2), 1);
    EXPECT_FALSE(readBytes(parts.bytes().left(300)));
    EXPECT_EQ(shown(), QStringList{QLatin1String(CUT_SHORT("300"))});
    // Without the signature at the end of its block it is no data file.
    env.prompts.shown.clear();
    EXPECT_FALSE(readBytes(parts.bytes().left(255)));
    EXPECT_EQ(shown(), QStringList{QLatin1String(kEmpty)});
}

TEST_F(DataFile, OldLayoutWithoutItsSignatureIsRefused)
{
    df::TvdParts parts = df::fromLogger(logger(1, 2), 1);
    setWord(parts.config, 127, 0);
    EXPECT_FALSE(readBytes(parts.bytes()));
    EXPECT_EQ(shown(), QStringList{QLatin1String(kNotData)});
}

TEST_F(DataFile, NameMustEndInADataFileExtension)
{
    const QByteArray bytes = df::fromLogger(logger(12, 2), 1).bytes();
    EXPECT_FALSE(readBytes(bytes, QStringLiteral("session.tvd.bak")));
    EXPECT_FALSE(readBytes(bytes, QStringLiteral("session.txt"), true));
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].text, QStringLiteral("Not a valid Quorvex data file: \nsession.tvd.bak"));
    EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Critical);
    EXPECT_EQ(env.prompts.shown[0].title, platform::appTitle());
}

TEST_F(DataFile, MissingFileIsAFailureWithAMessage)
{
    EXPECT_FALSE(sensor.ReadFile(path(QStringLiteral("nowhere.tvd"))));
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_TRUE(env.prompts.shown[0].text.startsWith(QStringLiteral("Cannot open the file nowhere.tvd")))
        << env.prompts.shown[0].text.toStdString();
    EXPECT_FALSE(sensor.ReadFile(path(QStringLiteral("nowhere.tvd")), true));
    EXPECT_EQ(env.prompts.shown.size(), 1u);
    // A folder cannot be read as a file either.
    QDir(env.dir.path()).mkdir(QStringLiteral("folder.tvd"));
    EXPECT_FALSE(sensor.ReadFile(path(QStringLiteral("folder.tvd")), true));
}

TEST_F(DataFile, EditedHeadIsReadWithoutMessagesWhenAsked)
{
    const df::TvdParts parts = df::fromLogger(loggerFile(3), 1);
    ASSERT_TRUE(readBytes(withLine(parts, 3, "Renamed in the field"), QStringLiteral("session.tvd"), true));
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(sensor.Description(), QStringLiteral("Renamed in the field"));
    EXPECT_EQ(sensor.RecordCount(), 3);
    // A structural fault is refused all the same, without a message.
    CSensor other;
    EXPECT_FALSE(other.ReadFile(df::writeFile(path(QStringLiteral("bad.tvd")), withWord(parts, 9, 40)), true));
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(DataFile, OlderSpellingOfModel4IsAccepted)
{
    df::TvdParts parts = df::fromLogger(logger(4, 2), 1);
    EXPECT_TRUE(readBytes(withLine(parts, 2, "mv-q")));
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(sensor.SensorCode(), 4);
}

TEST_F(DataFile, OlderInterfaceVersionAsksOnlyInFactoryMode)
{
    prepare = [](sim::LoggingInstrument& inst) { inst.setReg(0x8000 + RM::MemoryMap::InterfaceVersion, 102); };
    const QByteArray bytes = df::fromLogger(logger(5, 3), 1).bytes();
    const QString asked = QStringLiteral("File is from an earlier interface version!\nAttempt to read anyway? (May crash!)");

    EXPECT_FALSE(readBytes(bytes));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("File is from an earlier interface version!")});
    EXPECT_EQ(env.prompts.shown.back().icon, platform::Icon::Critical);

    EXPECT_FALSE(readBytes(bytes, QStringLiteral("session.tvd"), true));
    EXPECT_EQ(env.prompts.shown.size(), 1u);

    gMode.gbFactoryMode = true;
    env.prompts.answer(platform::Answer::Cancel);
    EXPECT_FALSE(readBytes(bytes));
    EXPECT_EQ(env.prompts.shown.back().text, asked);
    EXPECT_EQ(env.prompts.shown.back().buttons, platform::Buttons::OKCancel);

    env.prompts.answer(platform::Answer::OK);
    CSensor other;
    EXPECT_TRUE(other.ReadFile(path(QStringLiteral("session.tvd"))));
    EXPECT_EQ(other.RecordCount(), 3);
}

// ---- Time repair ------------------------------------------------------------------------------------

struct Repair {
    const char* name;
    int intervalMs;
    std::vector<double> stamps;    // seconds after sessionStart()
    std::vector<double> expected;  // seconds after sessionStart()
    bool interpolated;
    int corruptAt;
};

class TimeRepair : public DataFile, public ::testing::WithParamInterface<Repair> {};

TEST_P(TimeRepair, SpreadsEqualStamps)
{
    const Repair& c = GetParam();
    prepare = [&c](sim::LoggingInstrument& inst) {
        inst.setReg(0x8000 + RM::MemoryMap::ContinuousInterval, static_cast<std::uint16_t>(c.intervalMs));
    };
    sim::LoggingInstrument& inst = logger(12, 0);
    QByteArray records;
    for (const double s : c.stamps)
        records += df::record(sessionStart().addSecs(static_cast<qint64>(s)), {1000, 2000});
    ASSERT_TRUE(readBytes(df::fromLogger(inst, 1, records).bytes()));
    ASSERT_EQ(sensor.RecordCount(), static_cast<int>(c.stamps.size()));
    const double day0 = sim::dateValue(sessionStart());
    for (std::size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_NEAR((sensor.TimeStamp(static_cast<int>(i) + 1) - day0) * 86400, c.expected[i], 1e-6) << "record " << i + 1;
    EXPECT_EQ(sensor.InterpolatedTime(), c.interpolated);
    EXPECT_EQ(sensor.CorruptAt(), c.corruptAt);
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, TimeRepair,
    ::testing::Values(
        Repair{"GroupMovedBeforeTheNextStamp", 250, {0, 0, 0, 1}, {0.25, 0.5, 0.75, 1}, true, 0},
        Repair{"TimeGoingBackIsMarkedNotChanged", 250, {5, 3, 4}, {5, 3, 4}, false, 2},
        // The group that starts at the record which closed a moved-back group keeps its forward
        // spacing; after the stamp has risen twice in a row groups move back again.
        Repair{"GroupAfterAMovedGroupKeepsItsSpacing",
               250,
               {0, 0, 1, 1, 2, 3, 3, 4},
               {0.5, 0.75, 1, 1.25, 2, 3.5, 3.75, 4},
               true,
               0},
        Repair{"GroupAtTheEndStaysSpreadForward", 500, {7, 7, 7}, {7, 7.5, 8}, true, 0},
        Repair{"DistinctStampsStay", 250, {0, 60, 120}, {0, 60, 120}, false, 0},
        Repair{"OnlyTheFirstCorruptionIsKept", 1000, {10, 8, 9, 5}, {10, 8, 9, 5}, false, 2}),
    [](const ::testing::TestParamInfo<Repair>& info) { return std::string(info.param.name); });

TEST_F(DataFile, OldLayoutSpreadsOverTheDefaultInterval)
{
    sim::LoggingInstrument& inst = logger(1, 0);
    QByteArray records;
    for (int i = 0; i < 3; ++i)
        records += df::record(sessionStart(), {1000, 2000});
    records += df::record(sessionStart().addSecs(1), {1000, 2000});
    ASSERT_TRUE(readBytes(df::fromLogger(inst, 1, records).bytes()));
    const double day0 = sim::dateValue(sessionStart());
    EXPECT_NEAR((sensor.TimeStamp(1) - day0) * 86400, 0.7, 1e-6);
    EXPECT_NEAR((sensor.TimeStamp(3) - day0) * 86400, 0.9, 1e-6);
}

// ---- Progress and cancel -------------------------------------------------------------------------------

TEST_F(DataFile, ProgressEveryHundredthRecordThenTheStatistics)
{
    ASSERT_TRUE(readBytes(df::fromLogger(logger(12, 250), 1).bytes()));
    const std::vector<std::pair<qint32, QString>> expectedBlocks{{250, QStringLiteral("Reading Data")},
                                                                 {2, QStringLiteral("Computing Statistics")},
                                                                 {2, QStringLiteral("Computing Standard Deviation")}};
    EXPECT_EQ(blocks, expectedBlocks);
    EXPECT_EQ(progress, (std::vector<qint32>{0, 100, 200, 250, 0, 1, 0, 1}));
    EXPECT_EQ(env.desktop.pointerHistory.front(), platform::Pointer::Hourglass);
    EXPECT_EQ(env.desktop.pointer(), platform::Pointer::Default);
}

TEST_F(DataFile, CancelAtRecord300LeavesTheRestZero)
{
    onProgress = [](qint32 record, bool& cancel) {
        if (record == 300)
            cancel = true;
    };
    EXPECT_FALSE(readBytes(df::fromLogger(logger(12, 1000), 1).bytes()));
    EXPECT_EQ(progress, (std::vector<qint32>{0, 100, 200, 300, 1000}));
    ASSERT_EQ(blocks.size(), 1u);  // no statistics
    ASSERT_EQ(sensor.RecordCount(), 1000);
    EXPECT_DOUBLE_EQ(sensor.TimeStamp(300), stamp(299));
    EXPECT_EQ(sensor.Data(300, 2), 1000 + 299);
    EXPECT_EQ(sensor.TimeStamp(301), 0);
    EXPECT_EQ(sensor.Data(301, 2), 0);
    EXPECT_EQ(sensor.Data(1000, 3), 0);
    // No sentinels.
    EXPECT_EQ(sensor.TimeStamp(1001), 0);
    EXPECT_EQ(env.desktop.pointer(), platform::Pointer::Default);
}

TEST_F(DataFile, CancelBeforeTheFirstRecordIsSeenAtRecord100)
{
    QObject::connect(&sensor, &CSensor::ProgressBlock, [](qint32, const QString&, bool& cancel) { cancel = true; });
    EXPECT_FALSE(readBytes(df::fromLogger(logger(12, 150), 1).bytes()));
    EXPECT_EQ(progress, (std::vector<qint32>{0, 100, 150}));
    EXPECT_EQ(sensor.Data(101, 2), 0);
}

// ---- The word reader and the old-layout image ---------------------------------------------------------

TEST_F(DataFile, ReadRecordAsWordsTakesTheHighByteFirst)
{
    QByteArray bytes = QByteArray::fromHex("12345678ABCD");
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_TRUE(sensor.ReadRecordAsWords(2, buffer));
    EXPECT_EQ(sensor.RecordWords(), (RegisterWords{0x1234, 0x5678}));
    EXPECT_FALSE(sensor.ReadRecordAsWords(2, buffer));  // one word left
    EXPECT_FALSE(sensor.ReadRecordAsWords(2050, buffer));
    EXPECT_TRUE(sensor.ReadRecordAsWords(1, buffer));
    EXPECT_EQ(sensor.RecordWords(), (RegisterWords{0xABCD}));
}

TEST_F(DataFile, CreateHeaderOldListsPressureFirst)
{
    prepare = [](sim::LoggingInstrument& inst) {
        sim::setAdvancedItem(inst, 1, 1, 0.5);
        sim::setAdvancedItem(inst, 1, 6, -1.25);
        sim::setFieldItem(inst, 1, 1, 1.5);
        sim::setFieldItem(inst, 1, 2, -0.75);
        sim::setFieldItem(inst, 0, 2, 0.125);
    };
    ASSERT_TRUE(readBytes(df::fromLogger(logger(12, 2), 1).bytes()));
    const QByteArray image = sensor.CreateHeaderOld();
    ASSERT_EQ(image.size(), 256);
    EXPECT_EQ(wordOf(image, 0), 0x0101);
    EXPECT_EQ(wordOf(image, 1), sensor.ChannelSlope(1));
    EXPECT_EQ(wordOf(image, 3), 0x0102);
    EXPECT_EQ(wordOf(image, 4), 256);
    EXPECT_EQ(wordOf(image, 80), sensor.ChannelRangeCode(1));
    EXPECT_EQ(wordOf(image, 81), sensor.ChannelRangeCode(0));
    EXPECT_EQ(image.mid(192, 24), QByteArray("Sensor 7                "));
    EXPECT_EQ(wordOf(image, 120), 0);
    EXPECT_EQ(wordOf(image, 121), 10007);
    EXPECT_EQ(image.mid(252, 4), QByteArray::fromHex("B5E292C6"));
    EXPECT_EQ(image.mid(64, 4), QByteArray(4, '\0'));  // channel 0's date: day 0 of 2005

    // Read back as the old layout (as a compensated file carries it): pressure first.
    CSensor back;
    df::TvdParts old;
    old.config = image;
    old.session = sensor.SessionHeaderString();
    ASSERT_TRUE(back.ReadFile(df::writeFile(path(QStringLiteral("old.tvd")), old.bytes())));
    EXPECT_EQ(back.Description(), QStringLiteral("Sensor 7"));
    EXPECT_EQ(back.SerialNo(), 10007);
    EXPECT_EQ(back.ChannelCode(0), 1);
    EXPECT_EQ(back.ChannelCode(1), 2);
    EXPECT_EQ(back.ChannelSlope(0), sensor.ChannelSlope(1));
    EXPECT_DOUBLE_EQ(back.AdvancedCal(0, 1), 0.5);
    EXPECT_DOUBLE_EQ(back.AdvancedCal(0, 7), -1.25);
    EXPECT_DOUBLE_EQ(back.FieldCal(0, 1), 1.5);
    EXPECT_DOUBLE_EQ(back.FieldCal(0, 2), -0.75);
    EXPECT_DOUBLE_EQ(back.FieldCal(1, 2), 0.125);
    EXPECT_DOUBLE_EQ(back.AdvancedCal(0, 0), DateTime::FromParts(2005, 1, 1));
}

}  // namespace

namespace {

// The records' time words are decoded by a day cache; it must give the link's value exactly.
TEST(PackedDate, SameValueAsTheLinksDecoder)
{
    PackedDateDecoder decode;
    for (int second = 0; second <= 0xFFFF; ++second)
        for (const int first : {0, 1, 0x0FFF, 0x7ABC, 0xF03F, 0xFFFF}) {
            const RegisterWords words{first, second};
            ASSERT_EQ(decode(std::uint16_t(first), std::uint16_t(second)), Modbus::RegistersToDate(words, 0))
                << first << " " << second;
        }
}

}  // namespace

// ---- Files that are no data files' files, and tables larger than the machine ----------------

TEST_F(DataFile, OnlyARegularFileIsOpened)
{
    // A pipe under a data file's name would block the open for ever; a folder cannot be read.
    const QString pipe = path(QStringLiteral("pipe.tvd"));
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    const QString folder = path(QStringLiteral("folder.tvd"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& name : {pipe, folder}) {
        SCOPED_TRACE(name.toStdString());
        env.prompts.shown.clear();
        CSensor reader;
        EXPECT_FALSE(reader.ReadFile(name));
        EXPECT_EQ(shown(), QStringList{QStringLiteral("Cannot open the file ") + Utils::FileNameOf(name) +
                                       QStringLiteral(":\nIt is not a regular file.")});
        EXPECT_FALSE(reader.ReadFile(name, true));
    }
    const QString baroPipe = path(QStringLiteral("pipe.tvb"));
    ASSERT_EQ(::mkfifo(baroPipe.toLocal8Bit().constData(), 0600), 0);
    env.prompts.shown.clear();
    CSensor baro;
    EXPECT_FALSE(baro.ExtractBaroData(baroPipe));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Cannot open the file pipe.tvb:\nIt is not a regular file.")});
}

namespace {
class SmallMachine : public platform::Memory {
public:
    explicit SmallMachine(quint64 bytes) : bytes_(bytes) { platform::setMemory(this); }
    ~SmallMachine() override { platform::setMemory(nullptr); }
    quint64 availableBytes() override { return bytes_; }

private:
    quint64 bytes_;
};
}  // namespace

TEST_F(DataFile, ARecordTableBeyondTheMachinesMemoryIsRefused)
{
    const QByteArray bytes = df::fromLogger(logger(12, 3), 1).bytes();
    // The file grown with zero bytes to 64 MiB (a sparse file): eight million records of eight
    // bytes, whose table needs hundreds of megabytes.
    const QString padded = df::writeFile(path(QStringLiteral("padded.tvd")), bytes);
    {
        QFile grow(padded);
        ASSERT_TRUE(grow.open(QIODevice::ReadWrite));
        ASSERT_TRUE(grow.resize(qint64(64) << 20));
    }
    SmallMachine machine(qint64(32) << 20);
    EXPECT_FALSE(sensor.ReadFile(padded));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Not enough memory to read the file padded.tvd")});
    EXPECT_EQ(sensor.RecordCount(), 0);
    EXPECT_TRUE(blocks.empty());  // refused before reading a record

    // The file as uploaded fits the same machine.
    CSensor other;
    EXPECT_TRUE(other.ReadFile(df::writeFile(path(QStringLiteral("session.tvd")), bytes)));
    EXPECT_EQ(other.RecordCount(), 3);
}
