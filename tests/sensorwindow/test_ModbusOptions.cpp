// The communication options: the time-out scale, the presets file, the packet size and what OK
// puts in force.

#include "TestEnv.h"

#include "link/Globals.h"
#include "platform/AppSettings.h"
#include "sensorwindow/ModbusOptions.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

using namespace ModbusOptions;

namespace {

// The flag gives the direction: true multiplies by ten, false divides by ten, with an exact half
// going to the even neighbour. Scaling up and back down returns the same number, but down and up
// again need not: 1255 becomes 126, and 126 becomes 1260.
TEST(ModbusOptions, TheTimeoutScale)
{
    EXPECT_EQ(ScaleTimeout(125, true), 1250);
    EXPECT_EQ(ScaleTimeout(1250, false), 125);
    EXPECT_EQ(ScaleTimeout(1255, false), 126);  // 125.5 to the even 126
    EXPECT_EQ(ScaleTimeout(1245, false), 124);  // 124.5 to the even 124
    EXPECT_EQ(ScaleTimeout(2000, true), 20000);
    // The tip is compared exactly, so the two spaces on each side of the number are part of the
    // expected text.
    EXPECT_EQ(SliderTip(125), QStringLiteral("  125  "));
}

TEST(ModbusOptions, PresetsFile)
{
    // One text covers several rules: the blank line between records is skipped, quotes keep the
    // comma inside a name, and a flag may be a word between hash signs or a number, where 0 is
    // false and -1 is true.
    const Presets good = ParsePresets("Name,Retries,Timeout,MaxSensor,SnF,Cell,Mapped\r\n"
                                      "Direct,1,125,32,#FALSE#,#FALSE#,#FALSE#\r\n"
                                      "\r\n"
                                      "\"Radio, slow\",3,3000,16,#TRUE#,0,-1\r\n");
    // An assertion rather than an expectation, because the lines below index both records.
    ASSERT_EQ(good.options.size(), 2u);
    EXPECT_TRUE(good.problems.isEmpty());
    EXPECT_EQ(good.options[0], (FactoryOption{QStringLiteral("Direct"), 1, 125, 32, false, false, false}));
    EXPECT_EQ(good.options[1], (FactoryOption{QStringLiteral("Radio, slow"), 3, 3000, 16, true, false, true}));

    // Only the heading: no preset.
    EXPECT_TRUE(ParsePresets("Name,Retries,Timeout,MaxSensor,SnF,Cell,Mapped\r\n").options.empty());
    EXPECT_TRUE(ParsePresets("").options.empty());

    // Twenty-five records: the first twenty.
    QByteArray many = "heading\r\n";
    // Counting from 1 makes each name match its record number, so the last one kept must be P20.
    for (int i = 1; i <= 25; ++i)
        many += "P" + QByteArray::number(i) + ",1,125,32,0,0,0\r\n";
    const Presets twenty = ParsePresets(many);
    ASSERT_EQ(twenty.options.size(), 20u);
    EXPECT_EQ(twenty.options.back().Name, QStringLiteral("P20"));

    // A bad record ends the reading; the records before it stay, the problem names its line.
    const struct {
        // The problem is matched as a fragment, so the rest of its wording may change without
        // breaking the test.
        const char* line;
        const char* problem;
    } bad[] = {
        {"Short,1,125,32,0,0", "6 fields"},       {"Letters,x,125,32,0,0,0", "Line 3, field 2 (Retries)"},
        {"Flag,1,125,32,yes,0,0", "SnFWake"},     {"High,1,125,300,0,0,0", "MaxSensor"},
        {"Retry,0,125,32,0,0,0", "Retries"},      {"Slow,1,30000,32,0,0,0", "Timeout"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.line);
        const Presets p = ParsePresets(QByteArray("heading\r\nFirst,1,125,32,0,0,0\r\n") + b.line +
                                       "\r\nAfter,1,125,32,0,0,0\r\n");
        ASSERT_EQ(p.options.size(), 1u);
        ASSERT_EQ(p.problems.size(), 1);
        EXPECT_TRUE(p.problems[0].contains(QLatin1String(b.problem))) << p.problems[0].toStdString();
    }
}

TEST(ModbusOptions, ReadingThePresetsFileBesideTheProgram)
{
    testsupport::SimEnv env;
    EXPECT_TRUE(ReadPresets().options.empty());  // none there: no presets, no complaint
    EXPECT_TRUE(ReadPresets().problems.isEmpty());
    QFile file(QDir(env.places->programDir()).filePath(QStringLiteral("mboptions.inf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("heading\r\nDirect,1,125,32,0,0,0\r\n");
    // Closing flushes what QFile has buffered; ReadPresets opens the file on its own and could
    // otherwise find it empty.
    file.close();
    EXPECT_EQ(ReadPresets().options.size(), 1u);
}

TEST(ModbusOptions, PacketSize)
{
    int value = 0;
    EXPECT_TRUE(PacketSizeValid(QStringLiteral("10"), &value));
    EXPECT_EQ(value, 10);
    // The result pointer may be left out when only the verdict matters.
    EXPECT_TRUE(PacketSizeValid(QStringLiteral("201")));
    EXPECT_TRUE(PacketSizeValid(QStringLiteral(" 57 "), &value));
    EXPECT_EQ(value, 57);
    // 9 and 202 lie just outside the accepted range of 10 to 201; the other texts are not plain
    // whole numbers. Spaces around a number are accepted, as 57 shows above.
    for (const char* refused : {"9", "202", "", "abc", "57x", "1e9"})
        EXPECT_FALSE(PacketSizeValid(QString::fromLatin1(refused))) << refused;
}

TEST(ModbusOptions, ApplyPutsTheValuesInForceAndStoresThem)
{
    testsupport::SimEnv env;
    // The six numbers all differ, so two values swapped on the way would show up. The cell flag is
    // left at its default, which the checks below expect to be false.
    Values v;
    v.retries = 3;
    v.timeout = 5000;
    v.minAddress = 2;
    v.maxAddress = 40;
    v.maxCom = 12;
    v.maxPacket = 57;
    v.rfWake = true;
    v.mappedScan = true;
    Apply(v);
    EXPECT_EQ(gComm.giRetries, 3);
    EXPECT_EQ(gComm.giTimeout, 5000);
    EXPECT_EQ(gComm.giMinAddress, 2);
    EXPECT_EQ(gComm.giMaxAddress, 40);
    EXPECT_EQ(gComm.giMaxPacket, 57);
    EXPECT_TRUE(gComm.gbRFWakeEnable);
    EXPECT_FALSE(gComm.gbCellNet);
    EXPECT_TRUE(gComm.gbMappedScan);
    // The stored side is checked through a separate QSettings object on the same file, not through
    // gComm.
    QSettings s(env.places->settingsFile(), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Modbus"));
    EXPECT_EQ(s.value(QStringLiteral("Retries2")).toString(), QStringLiteral("3"));
    EXPECT_EQ(s.value(QStringLiteral("Timeout2")).toString(), QStringLiteral("5000"));
    EXPECT_EQ(s.value(QStringLiteral("MaxAddress")).toString(), QStringLiteral("40"));
    EXPECT_EQ(s.value(QStringLiteral("MinAddress")).toString(), QStringLiteral("2"));
    EXPECT_EQ(s.value(QStringLiteral("MaxCOM")).toString(), QStringLiteral("12"));
    // Flags are stored as the words True and False with a capital; a bool written directly through
    // QVariant would read back in lower case and fail here.
    EXPECT_EQ(s.value(QStringLiteral("RFWakeEnable")).toString(), QStringLiteral("True"));
    EXPECT_EQ(s.value(QStringLiteral("CellNet")).toString(), QStringLiteral("False"));
    EXPECT_EQ(s.value(QStringLiteral("MappedScan")).toString(), QStringLiteral("True"));
    EXPECT_EQ(s.value(QStringLiteral("MaxPacket")).toString(), QStringLiteral("57"));
}

}  // namespace
