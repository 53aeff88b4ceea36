// The 1-Wire probe table: IDs as words and texts, the list file and its sorted insert, and the
// table on a simulated instrument (assign, query, failed reads).

#include "WritePermitForTests.h"
#include "ModelCodes.h"
#include "SettingsFixture.h"

#include "platform/AppSettings.h"
#include "settings/OneWireTable.h"

#include "SettingsRegisters.h"

#include <QFile>

using namespace settingstest;

namespace {

constexpr int kAddress = 9;

QByteArray fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

TEST(OneWireIds, WordsAndTextsBothWays)
{
    RegisterWords table(128, 0);
    OneWire::IdTextToWords(table, 1, QStringLiteral("28FF641E0F0000A3"));
    EXPECT_EQ((RegisterWords(table.begin() + 4, table.begin() + 8)), (RegisterWords{0xFF28, 0x1E64, 0x000F, 0xA300}));
    EXPECT_EQ(OneWire::WordsToIdText(table, 4, 4), QStringLiteral("28FF641E0F0000A3"));
    EXPECT_EQ(OneWire::WordsToIdText(table, 0, 4), QStringLiteral("0000000000000000"));

    struct Case {
        const char* id;
        RegisterWords words;
    };
    for (const Case& c : {Case{"FFFFFFFFFFFFFFFF", {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
                          Case{"28ff641e0f0000a3", {0xFF28, 0x1E64, 0x000F, 0xA300}},
                          Case{"28FF64", {0xFF28, 0x0064, 0, 0}},  // missing pairs count as 0
                          Case{"28FFxx1E", {0xFF28, 0x1E00, 0, 0}},  // a pair that is no number counts as 0
                          Case{"", {0, 0, 0, 0}}}) {
        RegisterWords t(128, 0x1111);
        OneWire::IdTextToWords(t, 31, QLatin1String(c.id));
        EXPECT_EQ((RegisterWords(t.begin() + 124, t.end())), c.words) << c.id;
        EXPECT_EQ(t[123], 0x1111) << c.id;  // the channel before is untouched
    }
}

class OneWireList : public ::testing::Test {
protected:
    testsupport::TablesEnv env;
    QString path = env.dir.filePath(QStringLiteral("1WSensorList.dat"));
    OneWire::IdList list{path};
};

TEST_F(OneWireList, CreatedOnFirstUseAndListedFromLineTwo)
{
    ASSERT_TRUE(list.Ensure());
    EXPECT_EQ(fileText(path), QByteArray("01\r\nFFFFFFFFFFFFFFFF\r\n"));
    QStringList entries;
    ASSERT_TRUE(list.Entries(entries));
    EXPECT_EQ(entries, QStringList{QStringLiteral("FFFFFFFFFFFFFFFF")});
    // An existing file is kept as it is.
    ASSERT_TRUE(writeText(path, "01\r\nAA\r\n"));
    ASSERT_TRUE(list.Ensure());
    EXPECT_EQ(fileText(path), QByteArray("01\r\nAA\r\n"));
}

TEST_F(OneWireList, SortedInsertOnce)
{
    ASSERT_TRUE(list.Ensure());
    const QString a = QStringLiteral("28FF641E0F0000A3");
    const QString b = QStringLiteral("1000000000000001");
    const QString zeros = QStringLiteral("0000000000000000");
    // Three new IDs among channels that hold none or repeat one: each added once, in order.
    QStringList channels(32, QStringLiteral("FFFFFFFFFFFFFFFF"));
    channels[2] = a;
    channels[5] = b;
    channels[9] = a;
    channels[20] = zeros;
    EXPECT_EQ(list.Insert(channels), OneWire::IdList::Outcome::Added);
    // Sixteen zeros sort before "01" but go after the first line all the same.
    EXPECT_EQ(fileText(path), ("01\r\n" + zeros + "\r\n" + b + "\r\n" + a + "\r\nFFFFFFFFFFFFFFFF\r\n").toLatin1());
    const QByteArray before = fileText(path);
    EXPECT_EQ(list.Insert({a}), OneWire::IdList::Outcome::Unchanged);
    EXPECT_EQ(list.Insert({QStringLiteral("FFFFFFFFFFFFFFFF")}), OneWire::IdList::Outcome::Unchanged);
    EXPECT_EQ(fileText(path), before);
    // An ID after every other goes to the end.
    EXPECT_EQ(list.Insert({QStringLiteral("ZZ")}), OneWire::IdList::Outcome::Added);
    EXPECT_TRUE(fileText(path).endsWith("FFFFFFFFFFFFFFFF\r\nZZ\r\n"));
}

TEST_F(OneWireList, HandEditedAndUnwritableFiles)
{
    // An emptied file gets its header back before the first ID.
    ASSERT_TRUE(writeText(path, ""));
    EXPECT_EQ(list.Insert({QStringLiteral("AB")}), OneWire::IdList::Outcome::Added);
    EXPECT_EQ(fileText(path), QByteArray("01\r\nAB\r\n"));
    // A header alone lists nothing.
    ASSERT_TRUE(writeText(path, "01"));
    QStringList entries{QStringLiteral("stale")};
    ASSERT_TRUE(list.Entries(entries));
    EXPECT_TRUE(entries.isEmpty());

    // A folder that does not exist: reported, nothing left behind.
    OneWire::IdList nowhere(env.dir.filePath(QStringLiteral("missing/1WSensorList.dat")));
    QString error;
    EXPECT_FALSE(nowhere.Ensure(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(nowhere.Insert({QStringLiteral("AB")}, &error), OneWire::IdList::Outcome::Failed);
}

TEST_F(OneWireList, FolderFromTheSettings)
{
    EXPECT_EQ(OneWire::ListFolder(), platform::places().programDir());
    AppSettings::SaveText(QStringLiteral("Defaults"), QStringLiteral("SIDPath"), env.dir.path());
    EXPECT_EQ(OneWire::ListFolder(), env.dir.path());
}

// ---- The table on the instrument ----------------------------------------------------------------------

class OneWireOnSensor : public SettingsTest {
protected:
    sim::ModelInstrument* inst = nullptr;
    void SetUp() override
    {
        inst = &add(kAddress, ModelCode::MVQE);
        open(kAddress);
        for (int c = 0; c < 32; ++c)
            sim::setOneWireId(*inst, c, QByteArray(8, '\xFF'));
        sim::setOneWireId(*inst, 0, QByteArray::fromHex("28FF641E0F0000A3"));
        sim::setOneWireId(*inst, 7, QByteArray::fromHex("2801020304050607"));
    }
};

TEST_F(OneWireOnSensor, AssignRereadsBeforeWritingAndKeepsTheOtherChannels)
{
    OneWire::SensorTable table(sensor);
    ASSERT_EQ(table.Load(), stsOK);
    EXPECT_EQ(table.IdText(1), QStringLiteral("28FF641E0F0000A3"));
    EXPECT_EQ(table.IdText(8), QStringLiteral("2801020304050607"));
    // Meanwhile the instrument learned another probe: the assignment must not undo it.
    sim::setOneWireId(*inst, 30, QByteArray::fromHex("2899999999999999"));

    const int start = sim::oneWireTableStart(*inst);
    sent();
    EXPECT_EQ(table.Assign(WritePermitForTests::At(kAddress), 2, QStringLiteral("28FF641E0F0000A3")).status, stsOK);
    const QStringList frames = sent();
    ASSERT_EQ(frames.size(), 6);  // read (2 chunks), write (2 chunks), read (2 chunks)
    EXPECT_EQ(frames[0], read(kAddress, start, 96));
    EXPECT_TRUE(frames[2].startsWith(QStringLiteral("09 10")));
    EXPECT_EQ(std::vector<std::uint16_t>(inst->regs(start + 4, 4)), (std::vector<std::uint16_t>{0xFF28, 0x1E64, 0x000F, 0xA300}));
    EXPECT_EQ(sim::oneWireId(*inst, 30), QByteArray::fromHex("2899999999999999"));
    EXPECT_EQ(table.IdText(2), QStringLiteral("28FF641E0F0000A3"));

    // "No ID" clears a channel.
    EXPECT_EQ(table.Assign(WritePermitForTests::At(kAddress), 8, QStringLiteral("FFFFFFFFFFFFFFFF")).status, stsOK);
    EXPECT_EQ(sim::oneWireId(*inst, 7), QByteArray(8, '\xFF'));
}

TEST_F(OneWireOnSensor, AFailedReadNeverWritesTheTable)
{
    OneWire::SensorTable table(sensor);
    const int start = sim::oneWireTableStart(*inst);
    failNext(kAddress, start, start + 127);
    EXPECT_NE(table.Load(), stsOK);
    EXPECT_FALSE(table.Valid());

    // Valid before, but the read just before writing fails: nothing is written.
    ASSERT_EQ(table.Load(), stsOK);
    failNext(kAddress, start, start + 95);
    sent();
    const OneWire::SensorTable::Result r = table.Assign(WritePermitForTests::At(kAddress), 3, QStringLiteral("0000000000000000"));
    EXPECT_NE(r.status, stsOK);
    EXPECT_EQ(r.operation, QLatin1String(OneWire::kReadOperation));
    for (const QString& f : sent())
        EXPECT_FALSE(f.startsWith(QStringLiteral("09 10"))) << f.toStdString();
    EXPECT_EQ(sim::oneWireId(*inst, 0), QByteArray::fromHex("28FF641E0F0000A3"));

    // A failed write is reported as the save, and the grid then shows what the instrument holds.
    ASSERT_EQ(table.Load(), stsOK);
    // Writes go unanswered: the instrument may or may not have taken them.
    env.bus.setReplyFilter([](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        return request.size() > 1 && request.at(1) == 0x10 ? std::vector<sim::ReplyPart>{} : reply;
    });
    const OneWire::SensorTable::Result w = table.Assign(WritePermitForTests::At(kAddress), 3, QStringLiteral("0000000000000000"));
    env.bus.setReplyFilter({});
    EXPECT_NE(w.status, stsOK);
    EXPECT_EQ(w.operation, QLatin1String(OneWire::kSaveOperation));
    EXPECT_TRUE(table.Valid());
    EXPECT_EQ(table.IdText(3), QString::fromLatin1(sim::oneWireId(*inst, 2).toHex().toUpper()));
}

TEST_F(OneWireOnSensor, QueryReadsTheAttachedProbeAfterASecond)
{
    OneWire::SensorTable table(sensor);
    ASSERT_EQ(table.Load(), stsOK);
    inst->attachedProbes = {QByteArray::fromHex("28AABBCCDDEEFF01")};
    sent();
    const qint64 before = env.clock.ms();
    EXPECT_EQ(table.Query(WritePermitForTests::At(kAddress), 5).status, stsOK);
    EXPECT_GE(env.clock.ms() - before, OneWire::kQueryWaitMs);
    const QStringList frames = sent();
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(frames.front(), write(kAddress, 0xF900, {4}));
    EXPECT_EQ(table.IdText(5), QStringLiteral("28AABBCCDDEEFF01"));

    // No probe: the channel shows that no ID was read.
    inst->attachedProbes.clear();
    EXPECT_EQ(table.Query(WritePermitForTests::At(kAddress), 1).status, stsOK);
    EXPECT_EQ(table.IdText(1), QStringLiteral("FFFFFFFFFFFFFFFF"));

    // A failed query still waits and reads the table again.
    failNext(kAddress, 0xF900, 0xF900);
    const OneWire::SensorTable::Result r = table.Query(WritePermitForTests::At(kAddress), 2);
    EXPECT_EQ(r.operation, QLatin1String(OneWire::kQueryOperation));
    EXPECT_TRUE(table.Valid());
}

}  // namespace
