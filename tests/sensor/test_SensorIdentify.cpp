// Identification, the configuration header of both layouts, the scan's and the selection's
// composite reads, the header cache and the type text, over simulated instruments of every model.

#include "WritePermitForTests.h"
#include "SensorFixture.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/STS.h"
#include "platform/Platform.h"
#include "sensor/RegisterMap.h"

#include <QDate>

#include <algorithm>
#include <functional>
#include <optional>

using namespace sensortest;

namespace {

constexpr int kAddress = 7;
constexpr int kProfile = -1000;  // the value the instrument's own header holds
constexpr int kNotChecked = -1001;

enum class Second { Header, Serial };

struct IdCase {
    const char* name;
    int model;  // profile of the simulated instrument
    std::function<void(sim::ModelInstrument&)> change;
    qint32 code;
    bool newInterface;
    bool initialized;
    int totalConfigSize;
    int channels;
    qint32 mask;
    int used;
    int recordSize;
    qint32 serial;
    Second second;  // the request after the identification
};

void setHeaderWord(sim::ModelInstrument& inst, int word, int value)
{
    inst.setReg(RegisterMap::MemoryMap::Base + word, static_cast<std::uint16_t>(value));
}

const IdCase kIdCases[] = {
    // Old layout: fixed values, the serial number read high word first.
    {"KP40", 1, {}, 1, false, true, 128, 2, 3, 2, 4, 10007, Second::Serial},
    {"KORO", 2, {}, 2, false, true, -1, 0, 0, 0, 0, 10007, Second::Serial},
    {"Halcyne", 8, {}, 8, false, true, -1, 0, 0, 0, 0, 10007, Second::Serial},
    {"Orvalle", 9, {}, 9, false, true, -1, 0, 0, 0, 0, 10007, Second::Serial},
    // New layout: the 40 header words decoded.
    // The field profiles log every channel: the Pelagix its four, the KC44 its three.
    {"Pelagix", 3, {}, 3, true, true, kProfile, 4, 15, 4, 6, 10007, Second::Header},
    {"MVQ", 4, {}, 4, true, true, kProfile, 16, 3, 2, 4, 10007, Second::Header},
    {"KXR", 5, {}, 5, true, true, kProfile, 12, 7, 3, 5, 10007, Second::Header},
    // Every mask bit set in the header, taken as 3. The record size counts the conductivity
    // word once the channel codes are read.
    {"KC40", 6, {}, 6, true, true, kProfile, 2, 3, 2, kNotChecked, 10007, Second::Header},
    {"ZKXR", 7, {}, 7, true, true, kProfile, 12, 7, 3, 5, 10007, Second::Header},
    {"KC44", 10, {}, 10, true, true, kProfile, 3, 7, 3, kNotChecked, 10007, Second::Header},
    {"MVQE", 11, {}, 11, true, true, kProfile, 32, 3, 2, 4, 10007, Second::Header},
    {"KP44", 12, {}, 12, true, true, kProfile, 2, 3, 2, 4, 10007, Second::Header},
    // Model code 0 with the right identity words: not a new-layout code, so the old fixed
    // addresses.
    {"Code0", 0, {}, 0, false, true, -1, 0, 0, 0, 0, 0, Second::Serial},
    // Code 13: no name, no minimum, the old fixed addresses.
    {"Code13", 13, {}, 13, false, true, -1, 0, 0, 0, 0, 0, Second::Serial},
    // Other identity words: nothing identified, read as new layout, stops at the model's minimum.
    {"WrongIdentityWords", 5, [](sim::ModelInstrument& i) { i.identity[0] = 0x1234; }, 0, true, false, kProfile, 12,
     7, 0, 0, 10007, Second::Header},
    // An erased header stops at its first word.
    {"ErasedHeader", 5,
     [](sim::ModelInstrument& i) {
         for (int w = 0; w < 40; ++w)
             setHeaderWord(i, w, 0xFFFF);
     },
     5, true, false, -1, 0, 0, 0, 0, 0, Second::Header},
    // A word above 32767 in a signed field (AdvancedCal Size): the earlier fields are taken.
    {"SignedFieldAbove32767", 4, [](sim::ModelInstrument& i) { setHeaderWord(i, 22, 0x8000); }, 4, true, false,
     kProfile, 16, 3, 0, 0, 10007, Second::Header},
    {"NoChannels", 12, [](sim::ModelInstrument& i) { setHeaderWord(i, 9, 0); }, 12, true, false, kProfile, 0, 3, 0, 0,
     10007, Second::Header},
    // Interface version one below the model's minimum, and at it.
    {"PelagixBelowMinimum", 3, [](sim::ModelInstrument& i) { setHeaderWord(i, 19, 103); }, 3, true, false, kProfile,
     4, 15, 4, 6, 10007, Second::Header},
    {"PelagixAtMinimum", 3, [](sim::ModelInstrument& i) { setHeaderWord(i, 19, 104); }, 3, true, true, kProfile, 4,
     15, 4, 6, 10007, Second::Header},
    {"MVQBelowMinimum", 4, [](sim::ModelInstrument& i) { setHeaderWord(i, 19, 102); }, 4, true, false, kProfile, 16,
     3, 2, 4, 10007, Second::Header},
    {"ZKXRBelowMinimum", 7, [](sim::ModelInstrument& i) { setHeaderWord(i, 19, 100); }, 7, true, false, kProfile, 12,
     7, 3, 5, 10007, Second::Header},
    {"ZKXRAtMinimum", 7, [](sim::ModelInstrument& i) { setHeaderWord(i, 19, 101); }, 7, true, true, kProfile, 12, 7,
     3, 5, 10007, Second::Header},
    {"KP44AtMinimum", 12, [](sim::ModelInstrument& i) { setHeaderWord(i, 19, 101); }, 12, true, true, kProfile, 2, 3,
     2, 4, 10007, Second::Header},
};

void PrintTo(const IdCase& c, std::ostream* os) { *os << c.name; }

class Identify : public SensorTest, public ::testing::WithParamInterface<IdCase> {};

TEST_P(Identify, ModelLayoutSizesAndRequests)
{
    const IdCase& c = GetParam();
    sim::ModelInstrument& inst = add(kAddress, c.model);
    if (c.change)
        c.change(inst);

    EXPECT_EQ(sensor.QuerySensorID(kAddress), stsOK);
    EXPECT_EQ(sensor.QuerySensorMap(), stsOK);

    EXPECT_EQ(sensor.SensorCode(), c.code);
    EXPECT_EQ(sensor.NewInterface(), c.newInterface);
    EXPECT_EQ(sensor.Initialized(), c.initialized);
    EXPECT_EQ(sensor.TotalConfigSize(),
              c.totalConfigSize == kProfile ? inst.reg(RegisterMap::MemoryMap::Base) : c.totalConfigSize);
    EXPECT_EQ(sensor.ChannelCount(), c.channels);
    EXPECT_EQ(sensor.ChannelsUsedMask(), c.mask);
    EXPECT_EQ(sensor.ChannelsUsedCount(), c.used);
    if (c.recordSize != kNotChecked) {
        EXPECT_EQ(sensor.RecordSize(), c.recordSize);
    }
    EXPECT_EQ(sensor.SerialNo(), c.serial);
    EXPECT_EQ(sensor.ModbusAddress(), kAddress);
    const QString second = c.second == Second::Header ? read(kAddress, 0x8000, 40) : read(kAddress, 0xF078, 2);
    EXPECT_EQ(sent(), QStringList({idRequest(kAddress), second}));
}

INSTANTIATE_TEST_SUITE_P(EveryModel, Identify, ::testing::ValuesIn(kIdCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SensorTest, IdentificationRaisesStatusUpdatedWithTheClearedState)
{
    add(kAddress, 5);
    QString seen;
    QObject::connect(&sensor, &CSensor::StatusUpdated, [&] { seen = sensor.Description(); });
    EXPECT_EQ(sensor.QuerySensorID(kAddress), stsOK);
    EXPECT_EQ(statusUpdates, 1);
    EXPECT_EQ(seen, QStringLiteral("Uninitialized"));
}

TEST_F(SensorTest, NoReplyToTheIdentification)
{
    EXPECT_EQ(sensor.QuerySensorID(kAddress), stsCommFailure);
    EXPECT_EQ(sensor.SensorCode(), 0);
    EXPECT_TRUE(sensor.NewInterface());
    EXPECT_EQ(sent(), QStringList({idRequest(kAddress), idRequest(kAddress)}));
}

TEST_F(SensorTest, CtrlAltAbortsTheIdentification)
{
    add(kAddress, 5);
    env.desktop.ctrl = env.desktop.alt = true;
    env.prompts.answer(platform::Answer::Yes);
    EXPECT_EQ(sensor.QuerySensorID(kAddress), stsUserAbort);
    EXPECT_EQ(env.prompts.texts(), QStringList({QStringLiteral("Abort operation?")}));
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(SensorTest, DecodesTheHeaderFields)
{
    add(kAddress, 5, {.firmware = 0x0207, .description = {}, .serial = 70000});
    identify(kAddress);
    EXPECT_EQ(sensor.SerialNo(), 70000);
    EXPECT_EQ(sensor.FirmwareVersion(), 0x0207);
    EXPECT_EQ(sensor.Flashsize(), 512);
    EXPECT_EQ(sensor.FWDataSize(), 0x4000);
    EXPECT_EQ(sensor.InterfaceVersion(), 104);
    EXPECT_EQ(sensor.ContinousInterval(), 500);  // a data logger samples twice a second
    EXPECT_EQ(sensor.AdvancedCalItemCount(), 16);
    EXPECT_EQ(sensor.FieldCalItemCount(), 16);
    const double day = QDate(1899, 12, 30).daysTo(QDate(2025, 6, 2));
    EXPECT_DOUBLE_EQ(sensor.AdvancedCalDate(), day + (14 * 3600 + 30 * 60) / 86400.0);
    EXPECT_EQ(sensor.MemoryMapWord(2), 0xB5E2);
    EXPECT_EQ(sensor.MemoryMapWord(3), 0x92C6);
    // The channel map of mask 7.
    EXPECT_EQ(sensor.ChannelMap(0), 0);
    EXPECT_EQ(sensor.ChannelMap(2), 2);
    EXPECT_TRUE(sensor.ChannelEnabled(2));
    EXPECT_FALSE(sensor.ChannelEnabled(3));
}

TEST_F(SensorTest, CalibrationItemsPerChannelRoundHalvesToEven)
{
    // 10 words over 4 channels: 1.25 items; 12 words: 1.5 items -> 2; 20 words: 2.5 -> 2.
    sim::ModelInstrument& inst = add(kAddress, 3);
    setHeaderWord(inst, 22, 12);
    setHeaderWord(inst, 26, 20);
    identify(kAddress);
    EXPECT_EQ(sensor.AdvancedCalItemCount(), 2);
    EXPECT_EQ(sensor.FieldCalItemCount(), 2);
    EXPECT_EQ(sensor.ChannelCount(), 4);
}

TEST_F(SensorTest, OldLayoutReadsOnWhenTheSerialNumberCannotBeRead)
{
    add(kAddress, 1);
    ASSERT_EQ(sensor.QuerySensorID(kAddress), stsOK);
    failRegisters(kAddress, 0xF078, 0xF079);
    EXPECT_EQ(sensor.QuerySensorMap(), stsOK);
    EXPECT_EQ(sensor.SerialNo(), 0);
    EXPECT_TRUE(sensor.Initialized());
    EXPECT_EQ(sensor.RecordSize(), 4);
}

TEST_F(SensorTest, AFailedHeaderReadIsReturned)
{
    add(kAddress, 5);
    ASSERT_EQ(sensor.QuerySensorID(kAddress), stsOK);
    failRegisters(kAddress, 0x8000, 0x8027);
    EXPECT_EQ(sensor.QuerySensorMap(), stsCommFailure);
    EXPECT_EQ(sensor.TotalConfigSize(), -1);
    EXPECT_FALSE(sensor.Initialized());
}

// ---- Composite reads ------------------------------------------------------------------------------

struct ScanCase {
    int model;
    int firmware;  // -1: the profile's
    QStringList (*requests)(const sim::ModelInstrument&);
};

// The reads of the channel information of a new-layout instrument: its table, its descriptions
// and, on a data logger, the user units and the three gains.
QStringList newLayoutChannelReads(const sim::ModelInstrument& inst)
{
    const auto word = [&inst](int w) { return int(inst.reg(0x8000 + w)); };
    QStringList r = readBytes(kAddress, 0x8000 + word(16), 8 * word(9));
    r << readBytes(kAddress, 0x8000 + word(31), 2 * word(30));
    if (inst.model() == 5 || inst.model() == 7) {
        r << readBytes(kAddress, 0x8000 + word(35), 2 * word(34));
        r << read(kAddress, 0xFE00, 1) << read(kAddress, 0xFE01, 1) << read(kAddress, 0xFE02, 1);
    }
    return r;
}

QStringList newLayoutScan(const sim::ModelInstrument& inst)
{
    const int nameAt = 0x8000 + inst.reg(0x8000 + 21);
    QStringList r{idRequest(kAddress), read(kAddress, 0x8000, 40)};
    r << readBytes(kAddress, nameAt, 2 * inst.reg(0x8000 + 20));
    r << newLayoutChannelReads(inst);
    r << read(kAddress, 0xFF00, 10);
    return r;
}

// Model 1 reads its fixed channel table and the range codes of its two channels.
QStringList model1Scan(const sim::ModelInstrument&)
{
    return {idRequest(kAddress),        read(kAddress, 0xF078, 2), read(kAddress, 0xF060, 12),
            read(kAddress, 0xF000, 96), read(kAddress, 0xF050, 2), read(kAddress, 0xFF00, 10)};
}

// A radio unit's fixed channel table is empty: no range codes are read.
QStringList radioScan(const sim::ModelInstrument& inst)
{
    QStringList r{idRequest(kAddress), read(kAddress, 0xF078, 2), read(kAddress, 0xF060, 12),
                  read(kAddress, 0xF000, 96), read(kAddress, 0xFF00, 10)};
    r << read(kAddress, 0xFF80, 1) << read(kAddress, 0xF509, 1) << read(kAddress, 0xF501, 1)
      << read(kAddress, 0xF502, 1);
    if (inst.state.firmware >= 18)
        r << read(kAddress, 0xF508, 1);
    return r;
}

void PrintTo(const ScanCase& c, std::ostream* os) { *os << "model " << c.model << " firmware " << c.firmware; }

class Scan : public SensorTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(Scan, ReadsIdentityHeaderNameAndStatus)
{
    const ScanCase& c = GetParam();
    sim::ModelInstrument& inst = add(kAddress, c.model, {.firmware = c.firmware, .description = {}, .serial = 0});
    EXPECT_EQ(sensor.QueryScan(kAddress, c.model), stsOK);
    EXPECT_EQ(sent(), c.requests(inst));
    EXPECT_EQ(sensor.SensorCode(), c.model);
    EXPECT_EQ(sensor.Description(), QStringLiteral("Sensor 7"));
    EXPECT_EQ(sensor.FirmwareVersion(), inst.state.firmware);
    // Once by the identification (cleared state), once by the status read.
    EXPECT_EQ(statusUpdates, 2);
}

INSTANTIATE_TEST_SUITE_P(EveryModel, Scan,
                         ::testing::Values(ScanCase{1, -1, model1Scan}, ScanCase{2, -1, radioScan},
                                           ScanCase{2, 17, radioScan}, ScanCase{8, -1, radioScan},
                                           ScanCase{9, -1, radioScan}, ScanCase{3, -1, newLayoutScan},
                                           ScanCase{4, -1, newLayoutScan}, ScanCase{5, -1, newLayoutScan},
                                           ScanCase{6, -1, newLayoutScan}, ScanCase{7, -1, newLayoutScan},
                                           ScanCase{10, -1, newLayoutScan}, ScanCase{11, -1, newLayoutScan},
                                           ScanCase{12, -1, newLayoutScan}),
                         [](const auto& info) {
                             return "Model" + std::to_string(info.param.model) + "Firmware" +
                                    std::to_string(info.param.firmware < 0 ? 0 : info.param.firmware);
                         });

TEST_F(SensorTest, ScanStopsAtTheFirstFailedRead)
{
    add(kAddress, 5);
    failRegisters(kAddress, 0x8000, 0x8027);
    EXPECT_EQ(sensor.QueryScan(kAddress), stsCommFailure);
    EXPECT_EQ(sent(), QStringList({idRequest(kAddress), read(kAddress, 0x8000, 40), read(kAddress, 0x8000, 40)}));
    // The identification's, and the one that reports the stop.
    EXPECT_EQ(statusUpdates, 2);
}

TEST_F(SensorTest, ScanGoesOnWhenTheNameCannotBeRead)
{
    sim::ModelInstrument& inst = add(kAddress, 12);
    const int nameAt = 0x8000 + inst.reg(0x8000 + 21);
    failRegisters(kAddress, nameAt, nameAt);
    EXPECT_EQ(sensor.QueryScan(kAddress), stsOK);
    EXPECT_EQ(sensor.Description(), QString());
    EXPECT_EQ(sent().last(), read(kAddress, 0xFF00, 10));
}

TEST_F(SensorTest, ScanReturnsAFailedStatusRead)
{
    add(kAddress, 12);
    failRegisters(kAddress, 0xFF00, 0xFF09);
    EXPECT_EQ(sensor.QueryScan(kAddress), stsCommFailure);
    EXPECT_EQ(statusUpdates, 2);
}

TEST_F(SensorTest, InitializeReadsStatusAndSessionsOfAnInitialisedInstrument)
{
    sim::ModelInstrument& inst = add(kAddress, 11);
    inst.state.session = 3;
    EXPECT_EQ(sensor.QueryInitialize(kAddress, 11), stsOK);
    // The status block, then the session map (120 words in two chunks); no session, no name.
    const int map = 0x8000 + inst.reg(0x8000 + 12);
    EXPECT_EQ(sent().last(3), QStringList({read(kAddress, 0xFF00, 10), read(kAddress, map, 96),
                                      read(kAddress, map + 96, 24)}));
    EXPECT_EQ(sensor.status(), 3);
}

TEST_F(SensorTest, InitializeReadsChannelsThenBothCalibrationBlocksThenStatus)
{
    // New layout: the blocks at the header's addresses.
    sim::ModelInstrument& inst = add(kAddress, 5);
    ASSERT_EQ(sensor.QueryInitialize(kAddress, 5), stsOK);
    QStringList expected = newLayoutScan(inst);
    expected.removeLast();
    expected << readBytes(kAddress, 0x8000 + inst.reg(0x8000 + 23), 2 * inst.reg(0x8000 + 22))
             << readBytes(kAddress, 0x8000 + inst.reg(0x8000 + 27), 2 * inst.reg(0x8000 + 26))
             << read(kAddress, 0xFF00, 10);
    // Then the session map (120 words in two chunks); no session, no name.
    const int map = 0x8000 + inst.reg(0x8000 + 12);
    expected << read(kAddress, map, 96) << read(kAddress, map + 96, 24);
    EXPECT_EQ(sent(), expected);

    // Old layout: 16 and 6 words a channel at the fixed places, then the fixed session map.
    env.bus.remove(kAddress);
    add(kAddress, 1);
    ASSERT_EQ(sensor.QueryInitialize(kAddress, 1), stsOK);
    EXPECT_EQ(sent(), QStringList({idRequest(kAddress), read(kAddress, 0xF078, 2), read(kAddress, 0xF060, 12),
                                   read(kAddress, 0xF000, 96), read(kAddress, 0xF050, 2), read(kAddress, 0xF020, 32),
                                   read(kAddress, 0xF06C, 12), read(kAddress, 0xFF00, 10),
                                   read(kAddress, 0xF080, 96), read(kAddress, 0xF0E0, 24)}));
}

TEST_F(SensorTest, InitializeStopsAfterTheChannelsOfAnInstrumentWithAnErasedHeader)
{
    sim::ModelInstrument& inst = add(kAddress, 5);
    for (int w = 0; w < 40; ++w)
        setHeaderWord(inst, w, 0xFFFF);
    EXPECT_EQ(sensor.QueryInitialize(kAddress, 5), stsOK);
    // No name area is known, so no name is read; neither status nor sessions.
    EXPECT_EQ(sent(), QStringList({idRequest(kAddress), read(kAddress, 0x8000, 40)}));
    EXPECT_EQ(sensor.TotalConfigSize(), -1);
    EXPECT_FALSE(sensor.Initialized());
    EXPECT_EQ(statusUpdates, 2);
}

// A refresh is an operation of its own: after a live reading (an operation that ended), its
// failure line in the log names the refresh, not "??? GetReading ???".
TEST_F(SensorTest, RefreshShowsAFailure)
{
    add(kAddress, 12);
    ASSERT_EQ(sensor.QueryScan(kAddress), stsOK);
    Modbus::BeginModbusOp(QStringLiteral("GetReading"));
    Modbus::EndModbusOp();
    env.bus.remove(kAddress);
    EXPECT_EQ(sensor.Refresh(), stsCommFailure);
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_TRUE(env.prompts.shown[0].title.endsWith(QLatin1String(" - Accessing Sensor")));
    const QStringList failed = env.log.texts(Colors::LogRed).filter(QStringLiteral(" FAILED === "));
    ASSERT_FALSE(failed.isEmpty());
    EXPECT_TRUE(failed.back().startsWith(QStringLiteral("=== Refresh FAILED === with "))) << failed.back().toStdString();
    EXPECT_FALSE(gBusy.gbModbusOpActive);
}

// An instrument that answers 2.8 time-outs after each request: the refresh fails, and its box
// says that the sensor answered later than its time-out and where the time-out is raised; the
// pace is learned, so Refresh pressed again reads the sensor.
TEST_F(SensorTest, ARefreshOfAnInstrumentSlowerThanItsTimeOutSaysSoAndTheNextOneReadsIt)
{
    add(kAddress, 12);
    ASSERT_EQ(sensor.QueryScan(kAddress), stsOK);
    env.bus.setTurnaroundUs(350000);
    EXPECT_EQ(sensor.Refresh(), stsCommFailure);
    // The failure is told at once; the late reply, when it comes, in a box of its own under the
    // same title.
    ASSERT_EQ(env.prompts.texts(), QStringList{STS::StatusText(stsCommFailure)});
    env.clock.advanceMs(500);
    env.clock.processEvents();
    ASSERT_EQ(env.prompts.shown.size(), 2u);
    EXPECT_EQ(env.prompts.shown[1].title, env.prompts.shown[0].title);
    const QString box = env.prompts.shown[1].text;
    EXPECT_TRUE(box.startsWith(QStringLiteral("The sensor at address 7 answered, but "))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("Options > Communication..."))) << box.toStdString();
    env.prompts.shown.clear();
    env.clock.advanceMs(1500);
    EXPECT_EQ(sensor.Refresh(), stsOK);
    EXPECT_TRUE(env.prompts.shown.empty());
}

TEST_F(SensorTest, ClearForgetsThePreviousInstrument)
{
    sim::ModelInstrument& first = add(kAddress, 5);
    first.state.session = 3;
    first.state.freePointer = 0x20000;
    ASSERT_EQ(sensor.QueryScan(kAddress), stsOK);
    ASSERT_EQ(sensor.status(), 3);
    ASSERT_TRUE(sensor.Initialized());

    // The next instrument's header cannot be read: nothing of the first may show through.
    add(9, 12);
    failRegisters(9, 0x8000, 0x8027);
    EXPECT_EQ(sensor.QueryScan(9), stsCommFailure);
    EXPECT_EQ(sensor.SensorCode(), 12);
    EXPECT_EQ(sensor.Description(), QStringLiteral("Uninitialized"));
    EXPECT_EQ(sensor.SerialNo(), 0);
    EXPECT_EQ(sensor.TotalConfigSize(), -1);
    EXPECT_EQ(sensor.FirmwareVersion(), 0);
    EXPECT_EQ(sensor.ChannelCount(), 0);
    EXPECT_EQ(sensor.RecordSize(), 0);
    EXPECT_EQ(sensor.status(), 0);
    EXPECT_EQ(sensor.BatteryLevel(), 0);
    EXPECT_EQ(sensor.FreePointer(), 0);
    EXPECT_EQ(sensor.FreeSpace(), 0);
    EXPECT_FALSE(sensor.Initialized());
    sent();
    // Nor is the first instrument's 1-Wire table place used on the second.
    EXPECT_EQ(sensor.Save1WSensorID(WritePermitForTests::For(sensor), RegisterWords(128, 0)), stsUnrecognizedParameter);
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(SensorTest, ModbusAddressLetSendsNothing)
{
    sensor.SetModbusAddress(9);
    EXPECT_EQ(sensor.ModbusAddress(), 9);
    EXPECT_TRUE(sent().isEmpty());
}

// ---- Header cache -----------------------------------------------------------------------------------

TEST_F(SensorTest, HeaderStringIsReadOnceAndKeptOnlyWhenComplete)
{
    sim::ModelInstrument& inst = add(kAddress, 5);
    identify(kAddress);
    const int size = sensor.TotalConfigSize();
    ASSERT_GT(size, 200);
    QByteArray expected;
    for (const std::uint16_t w : inst.regs(0x8000, size)) {
        expected.append(static_cast<char>(w >> 8));
        expected.append(static_cast<char>(w & 0xFF));
    }

    // The second chunk fails: what came before it is returned, shown, and not kept.
    failRegisters(kAddress, 0x8000 + 96, 0x8000 + 191);
    const QByteArray partial = sensor.HeaderString();
    EXPECT_EQ(partial, expected.left(192));
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_TRUE(env.prompts.shown[0].title.endsWith(QLatin1String(" - Reading Header")));
    sent();

    // The failed chunk's replies may still come: one identification request first brings the
    // line into step (its reply is of a form no read has), then the reads.
    EXPECT_EQ(sensor.HeaderString(), expected);
    EXPECT_EQ(sent(), QStringList{testsupport::hex(Modbus::AppendCRC(testsupport::unhex("07 11")))} +
                          readBytes(kAddress, 0x8000, 2 * size));
    EXPECT_EQ(sensor.HeaderString(), expected);
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(SensorTest, HeaderStringOfTheOldLayout)
{
    add(kAddress, 1);
    identify(kAddress);
    EXPECT_EQ(sensor.HeaderString().size(), 256);
    EXPECT_EQ(sent(), readBytes(kAddress, 0xF000, 256));
}

TEST_F(SensorTest, HeaderStringWithoutAKnownSizeReadsNothing)
{
    add(kAddress, 8);
    identify(kAddress);
    EXPECT_TRUE(sensor.HeaderString().isEmpty());
    EXPECT_TRUE(sent().isEmpty());
}

// ---- Type text -------------------------------------------------------------------------------------

TEST_F(SensorTest, SensorTypeText)
{
    const std::pair<int, const char*> cases[] = {{0, "none"}, {1, "KP40"}, {2, "KORO"}, {5, "KXR"},   {6, "KC40"},
                                                 {8, "Halcyne"}, {10, "KC40"}, {11, "MVQE"}, {12, "KP40"}, {13, "Unknown"}};
    for (const auto& [model, text] : cases) {
        add(kAddress, model);
        ASSERT_EQ(sensor.QuerySensorID(kAddress), stsOK);
        EXPECT_EQ(sensor.SensorTypeText(), QString::fromLatin1(text)) << model;
    }
}

}  // namespace

// The parts of a full read that a case loses, by the header word that places them.
enum HeaderWord { kInfoAddr = 16, kNameAddr = 21, kAdvancedAddr = 23, kFieldAddr = 27, kDescAddr = 31, kUnitsAddr = 35 };

// What a read brought back is known part by part: a part whose read failed is never taken for the
// instrument's, and only a whole header that says so makes an instrument one found not initialised
// (a header that did not come leaves Initialized false as well). A read that goes on past a part
// (the old layout's serial number, the channel texts) says which; only a read with nothing passed
// over is whole. Each part not read is then read alone, on the clean line, into what a clean read
// holds.
TEST_F(SensorTest, EachPartOfAFullReadIsKnownAsReadOrNot)
{
    using Part = CSensor::ReadPart;
    const int tries = gComm.giRetries + 1;
    struct Case {
        const char* name;
        int model;
        std::function<void(sim::Bus&, sim::ModelInstrument&)> fault;
        StatusCode rc;
        std::vector<Part> notRead;  // every other part was read (Whole and the radio registers aside)
        bool foundUninitialized;
        QStringList passedOver;
    };
    const auto lose = [tries](int first, int last) {
        return [=](sim::Bus& bus, sim::ModelInstrument&) {
            bus.pushFault(kAddress, sim::Fault{sim::Fault::NoReply, 0, tries, {}}.onRegisters(first, last));
        };
    };
    // The first register of the area a header word places.
    const auto loseArea = [tries](int word) {
        return [=](sim::Bus& bus, sim::ModelInstrument& inst) {
            const int at = 0x8000 + inst.reg(0x8000 + word);
            bus.pushFault(kAddress, sim::Fault{sim::Fault::NoReply, 0, tries, {}}.onRegisters(at, at));
        };
    };
    const std::vector<Part> all = {Part::Configuration, Part::SerialNumber,        Part::Name,
                                   Part::ChannelTable,  Part::ChannelDescriptions, Part::ChannelUserUnits,
                                   Part::AdvancedCal,   Part::FieldCal,            Part::Status,
                                   Part::Sessions};
    // The parts from Part on, in the order of a full read.
    const auto from = [&all](Part part) {
        return std::vector<Part>(std::find(all.begin(), all.end(), part), all.end());
    };
    const Case cases[] = {
        {"read whole", 12, {}, stsOK, {}, false, {}},
        {"identification lost", 12,
         [tries](sim::Bus& bus, sim::ModelInstrument&) {
             bus.pushFault(kAddress, sim::Fault{sim::Fault::NoReply, 0, tries, {}});
         },
         stsCommFailure, all, false, {}},
        {"header lost on every try", 12, lose(0x8000, 0x8000), stsCommFailure, all, false, {}},
        {"name lost", 12, loseArea(kNameAddr), stsOK, {Part::Name}, false, {}},
        {"channel table lost", 12, loseArea(kInfoAddr), stsCommFailure, from(Part::ChannelTable), false, {}},
        {"channel descriptions lost", 6, loseArea(kDescAddr), stsOK, {Part::ChannelDescriptions}, false,
         {"its channel descriptions"}},
        {"user units lost", 5, loseArea(kUnitsAddr), stsOK, {Part::ChannelUserUnits}, false, {"its channels' user units"}},
        {"gains lost", 5, lose(0xFE00, 0xFE00), stsCommFailure,
         {Part::ChannelTable, Part::AdvancedCal, Part::FieldCal, Part::Status, Part::Sessions}, false, {}},
        {"advanced calibration lost", 6, loseArea(kAdvancedAddr), stsCommFailure, from(Part::AdvancedCal), false, {}},
        {"field calibration lost", 6, loseArea(kFieldAddr), stsCommFailure, from(Part::FieldCal), false, {}},
        {"status block lost", 12, lose(0xFF00, 0xFF09), stsCommFailure, {Part::Status, Part::Sessions}, false, {}},
        {"erased header", 5,
         [](sim::Bus&, sim::ModelInstrument& inst) {
             for (int w = 0; w < 40; ++w)
                 setHeaderWord(inst, w, 0xFFFF);
         },
         stsOK, {Part::ChannelTable, Part::ChannelDescriptions, Part::ChannelUserUnits, Part::AdvancedCal, Part::FieldCal,
                 Part::Status, Part::Sessions},
         true, {}},
        {"old layout read whole", 1, {}, stsOK, {}, false, {}},
        {"old layout name lost", 1, lose(0xF060, 0xF060), stsOK, {Part::Name}, false, {}},
        {"old layout serial number lost", 1, lose(0xF078, 0xF078), stsOK, {Part::SerialNumber}, false,
         {"its serial number"}},
        {"old layout ranges lost", 1, lose(0xF050, 0xF050), stsCommFailure, from(Part::ChannelTable), false, {}},
        // The block lies inside the channel table's 96 words: the table's read goes through first.
        {"old layout advanced calibration lost", 1,
         [tries](sim::Bus& bus, sim::ModelInstrument&) {
             bus.pushFault(kAddress, sim::Fault{sim::Fault::Delay, 0, 1, {}}.onRegisters(0xF000, 0xF000));
             bus.pushFault(kAddress, sim::Fault{sim::Fault::NoReply, 0, tries, {}}.onRegisters(0xF020, 0xF020));
         },
         stsCommFailure, from(Part::AdvancedCal), false, {}},
        {"radio host, auxiliary supply lost", 8, lose(0xFF80, 0xFF80), stsOK, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.bus.remove(kAddress);
        env.bus.clearFaults();
        sim::ModelInstrument& inst = add(kAddress, c.model);
        if (c.fault)
            c.fault(env.bus, inst);
        EXPECT_EQ(sensor.QueryInitialize(kAddress, c.model), c.rc);
        for (const Part part : all) {
            const bool notRead = std::find(c.notRead.begin(), c.notRead.end(), part) != c.notRead.end();
            EXPECT_EQ(sensor.WasRead(part), !notRead) << static_cast<int>(part);
        }
        EXPECT_EQ(sensor.WasRead(Part::Whole),
                  c.rc == stsOK && sensor.WasRead(Part::Name) && c.passedOver.isEmpty());
        EXPECT_EQ(sensor.PartsPassedOver(), c.passedOver);
        EXPECT_EQ(sensor.FoundUninitialized(), c.foundUninitialized);
        if (!c.foundUninitialized && !sensor.WasRead(Part::Configuration))
            EXPECT_FALSE(sensor.Initialized());  // what the offer must not be made from
        if (c.model == 8)
            EXPECT_FALSE(sensor.WasRead(Part::AuxVoltage));
        // A dialog's title never shows a name that did not come as a blank one.
        if (sensor.WasRead(Part::Configuration) && !sensor.WasRead(Part::Name))
            EXPECT_EQ(sensor.StandardDialogState().title, sensor.SensorTypeText() + QStringLiteral(": (name not read)"));
        if (!sensor.WasRead(Part::Configuration) || c.foundUninitialized)
            continue;

        // Each part not read, read alone on the clean line: the object then holds what a whole
        // read holds.
        env.bus.clearFaults();
        std::vector<Part> again = c.notRead;
        EXPECT_EQ(sensor.ReadParts(again), stsOK);
        for (const Part part : all)
            EXPECT_TRUE(sensor.WasRead(part)) << static_cast<int>(part);
        CSensor clean;
        ASSERT_EQ(clean.QueryInitialize(kAddress, c.model), stsOK);
        EXPECT_EQ(sensor.SerialNo(), clean.SerialNo());
        EXPECT_EQ(sensor.Description(), clean.Description());
        EXPECT_EQ(sensor.RecordSize(), clean.RecordSize());
        EXPECT_EQ(sensor.Sessions(), clean.Sessions());
        EXPECT_EQ(sensor.FreeRecords(), clean.FreeRecords());
        EXPECT_EQ(sensor.ContinousInterval(), clean.ContinousInterval());
        for (int ch = 0; ch < clean.ChannelCount(); ++ch) {
            EXPECT_EQ(sensor.ChannelHeader(ch), clean.ChannelHeader(ch)) << ch;
            EXPECT_EQ(sensor.ChannelRangeText(ch), clean.ChannelRangeText(ch)) << ch;
            EXPECT_EQ(sensor.ChannelSlope(ch), clean.ChannelSlope(ch)) << ch;
            EXPECT_EQ(sensor.ChannelUnitsSlope(ch), clean.ChannelUnitsSlope(ch)) << ch;
            for (int k = 0; k < clean.AdvancedCalItemCount(); ++k)
                EXPECT_EQ(sensor.AdvancedCal(ch, k), clean.AdvancedCal(ch, k)) << ch << "/" << k;
            for (int k = 0; k < clean.FieldCalItemCount(); ++k)
                EXPECT_EQ(sensor.FieldCal(ch, k), clean.FieldCal(ch, k)) << ch << "/" << k;
        }
    }
}

// A part that cannot be read again stays not read, and says which; a configuration not read is
// not read alone (only a full read identifies the instrument again): nothing is sent.
TEST_F(SensorTest, APartThatCannotBeReadAgainIsNamed)
{
    using Part = CSensor::ReadPart;
    sim::ModelInstrument& kc = add(kAddress, 6);
    const int advanced = 0x8000 + kc.reg(0x8000 + 23);
    ASSERT_EQ(advanced, 0x8048);
    failRegisters(kAddress, advanced, advanced);
    ASSERT_EQ(sensor.QueryInitialize(kAddress), stsCommFailure);
    EXPECT_EQ(sensor.AdvancedCal(1, 2), 0);  // a cleared item, never shown as read
    EXPECT_TRUE(sensor.PartNotRead(Part::AdvancedCal));
    sent();
    failRegisters(kAddress, advanced, advanced);
    Part failed = Part::Whole;
    EXPECT_EQ(sensor.ReadParts({Part::Name, Part::AdvancedCal, Part::FieldCal}, &failed), stsCommFailure);
    EXPECT_EQ(failed, Part::AdvancedCal);
    EXPECT_TRUE(sensor.PartNotRead(Part::AdvancedCal));
    EXPECT_TRUE(sensor.PartNotRead(Part::FieldCal));
    // The name was read already: only the block was asked for, on every try.
    EXPECT_EQ(sent(), QStringList(gComm.giRetries + 1, read(kAddress, advanced, 40)));

    // A full read whose header is lost: the header is not read again alone.
    failRegisters(kAddress, 0x8000, 0x8000);
    ASSERT_EQ(sensor.QueryInitialize(kAddress), stsCommFailure);
    sent();
    failed = Part::Whole;
    EXPECT_EQ(sensor.ReadParts({Part::Name}, &failed), stsUnrecognizedParameter);
    EXPECT_EQ(failed, Part::Configuration);
    EXPECT_TRUE(sent().isEmpty());
}

// The read after a dialog's write: when it fails, its box says what was written and how the write
// ended, not the failure alone. A note that no read-back follows (another request came first, or a
// refresh went through) is not used.
TEST_F(SensorTest, AFailedReadBackTellsTheWriteItFollows)
{
    const QString tail = QStringLiteral("\r\n** Communications Failure **\r\n\r\nWhat was not read is shown as not read; "
                                        "Refresh Selected Sensor reads the sensor again.");
    const QString plain = QStringLiteral("** Communications Failure **");
    enum class Then { Nothing, AnotherRequest, ARefreshThatWorks };
    struct Case {
        const char* name;
        std::optional<sim::Fault> writeFault;
        Then then;
        QString box;
    };
    const int tries = gComm.giRetries + 1;
    const Case cases[] = {
        {"taken", std::nullopt, Then::Nothing,
         QStringLiteral("The new name was written to the sensor, but reading the sensor back after it failed:") + tail},
        {"its reply lost", sim::Fault{sim::Fault::NoReply, 0, tries, {}}, Then::Nothing,
         QStringLiteral("Writing the new name to the sensor failed after it was sent: the sensor may or may not hold "
                        "it now. Reading the sensor back after it failed too:") +
             tail},
        {"refused", sim::Fault{sim::Fault::Exception, 3, tries, {}}, Then::Nothing, plain},
        {"another request between", std::nullopt, Then::AnotherRequest, plain},
        {"a refresh that went through between", std::nullopt, Then::ARefreshThatWorks, plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.bus.remove(kAddress);
        env.bus.clearFaults();
        sim::ModelInstrument& inst = add(kAddress, 12);
        ASSERT_EQ(sensor.QueryInitialize(kAddress, 12), stsOK);
        const int nameAt = 0x8000 + inst.reg(0x8000 + 21);
        if (c.writeFault)
            env.bus.pushFault(kAddress, c.writeFault->onRegisters(nameAt, nameAt));
        const WriteOutcome::Watch watch;
        const StatusCode rc = sensor.QueryDescriptionWrite(WritePermitForTests::For(sensor), QStringLiteral("Well 12"));
        EXPECT_EQ(rc != stsOK, c.writeFault.has_value());
        sensor.NoteWriteBeforeReadBack(QStringLiteral("the new name"), watch, rc);
        if (c.then == Then::AnotherRequest)
            ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
        if (c.then == Then::ARefreshThatWorks)
            ASSERT_EQ(sensor.Refresh(), stsOK);
        env.prompts.shown.clear();
        env.bus.remove(kAddress);
        EXPECT_EQ(sensor.Refresh(), stsCommFailure);
        ASSERT_EQ(env.prompts.shown.size(), 1u);
        EXPECT_EQ(env.prompts.shown[0].text, c.box);
        EXPECT_TRUE(env.prompts.shown[0].title.endsWith(QLatin1String(" - Accessing Sensor")));
    }
}
