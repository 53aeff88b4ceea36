// The initialisation carried out against the simulator: the writes on the wire in their order,
// the instrument read back as initialised, and the failure paths with the boxes they show.

#include "initialisation/InitialisationRun.h"
#include "sensor/InstrumentGate.h"
#include "platform/SerialLine.h"

#include "Version.h"

#include "link/Globals.h"
#include "sensor/CSensor.h"
#include "shell/Services.h"

#include "Profiles.h"
#include "TablesEnv.h"
#include "WriteJournal.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace SensorInit;
namespace DT = SensorInit::DigitalType;
using Words = std::vector<std::uint16_t>;

namespace {

constexpr int kAddress = 7;

// The Sensor window as the initialisation sees it: loaded or not, and its rescans.
class FakeSensorWindow : public services::SensorWindow {
public:
    bool loaded = true;
    std::vector<std::pair<int, int>> displays;
    bool Loaded() override { return loaded; }
    void Display(int startAt, int endAt) override { displays.emplace_back(startAt, endAt); }
};

// A plan's writes as the link puts them on the wire: a block in packets of at most 96 registers.
std::vector<sim::JournalWrite> packets(const std::vector<Write>& writes)
{
    std::vector<sim::JournalWrite> out;
    for (const Write& w : writes) {
        const Words all = w.wireWords();
        for (std::size_t at = 0; at < all.size(); at += 96) {
            sim::JournalWrite p;
            p.address = kAddress;
            p.start = w.start + int(at);
            p.words = Words(all.begin() + long(at), all.begin() + long(std::min(all.size(), at + 96)));
            out.push_back(p);
        }
    }
    return out;
}

std::vector<int> starts(const std::vector<sim::JournalWrite>& writes)
{
    std::vector<int> out;
    for (const auto& w : writes)
        out.push_back(w.start);
    return out;
}

class InitialisationRun : public ::testing::Test {
protected:
    testsupport::TablesEnv env;
    FakeSensorWindow window;
    CSensor sensor;
    int unloads = 0;

    InitialisationRun()
    {
        env.useShippedTables();
        services::setSensorWindow(&window);
    }
    ~InitialisationRun() override { services::setSensorWindow(nullptr); }

    // A new instrument with nothing in its configuration area, read as the Sensor window reads it.
    sim::ModelInstrument& addBlank(int model, int firmware)
    {
        sim::ProfileOptions options;
        options.firmware = firmware;
        auto& inst = static_cast<sim::ModelInstrument&>(env.bus.add(sim::makeInstrument(kAddress, model, options)));
        sim::wipeConfiguration(inst);
        EXPECT_EQ(sensor.QueryInitialize(kAddress), stsOK);
        EXPECT_FALSE(sensor.Initialized());
        // As the dialog does before it opens.
        EXPECT_EQ(ReadFirmware(sensor), stsOK);
        EXPECT_EQ(sensor.FirmwareVersion(), firmware);
        env.bus.clearRequests();
        return inst;
    }

    Input entries(int digitalType = DT::None, bool initCal = true)
    {
        Input in;
        in.name = QStringLiteral("Well 12");
        in.serial = 4711;
        in.digitalType = digitalType;
        in.initCal = initCal;
        return in;
    }

    // The dialog's OK, through the gate of the instrument as the dialog was opened for it.
    StatusCode run(const Input& in)
    {
        InstrumentGate gate(sensor);
        return Initialise(sensor, gate, in, [this] { ++unloads; });
    }

    // The dialog's Clear, opened for the instrument as initialised by run (serial number 4711), or
    // as an earlier Clear left it (Serial: the erased 0xFFFFFFFF).
    bool clear(const std::function<void()>& unload, quint32 serial = 4711)
    {
        InstrumentGate gate(InstrumentIdentity::Expected{kAddress, sensor.SensorCode(), serial, platform::LineGeneration()});
        return Clear(gate, unload);
    }

    // The plan the run made (the date comes from the clock; the map's date words are taken
    // from what was sent).
    Plan expectedPlan(int model, int firmware, const Input& in)
    {
        Input full = in;
        full.model = model;
        full.firmware = firmware;
        full.initVersion = version::Major * 256 + version::Minor;
        full.initRevision = version::Revision;
        return MakePlan(full);
    }

    QStringList boxTitles() const
    {
        QStringList out;
        for (const auto& s : env.prompts.shown)
            out << s.title;
        return out;
    }
};

QString title(const char* operation) { return QStringLiteral("Quorvex - ") + QLatin1String(operation); }

}  // namespace

TEST_F(InitialisationRun, EachModelIsWrittenAndReadsBackInitialised)
{
    struct Case {
        int model, firmware, digital;
        std::vector<int> types;  // ParamCode of each channel
        QStringList descriptions;
        int fieldItems;
        int afterSignature;  // writes after the signature
    } cases[] = {
        {4, 0x0105, DT::None, std::vector<int>(16, 2), {"A1", "B1"}, 4, 3},
        {6, 0x0105, DT::None, {2, 6}, {"Temperature", "Conductivity"}, 8, 3},
        {10, 0x0105, DT::None, {2, 6, 12}, {"Temperature", "Conductivity", "Pressure"}, 8, 3},
        {11, 0x0105, DT::None, std::vector<int>(32, 13), {"Temperature 1", "Temperature 2"}, 4, 3},
        {12, 0x0105, DT::None, {2, 12}, {"Temperature", "Pressure"}, 8, 4},
        {3, 256, DT::None, {2, 3, 4, 5, 4, 2}, {"Temperature-1", "pH-2", "ISE-Chloride-3"}, 8, 3},
        {3, 257, DT::None, {2, 3, 4, 5}, {"Temperature-1", "pH-2", "ISE-Chloride-3", "Redox-4"}, 8, 3},
        {5, 511, DT::DO, {2, 2, 7, 7, 7, 8, 8, 10, 11, 10, 11, 10, 11, 10, 11}, {"Temperature 1"}, 10, 5},
        {7, 512, DT::TippingBucket, {16, 16, 17, 7, 7, 8, 8, 18}, {"Temperature 1", "Temperature 2", "mV"}, 16, 5},
        {5, 512, DT::GenericDigital, {16, 16, 17, 7, 7, 8, 8, 14, 14, 14, 14, 14}, {"Temperature 1"}, 16, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " firmware " << c.firmware);
        env.bus.remove(kAddress);
        env.prompts.shown.clear();
        window.displays.clear();
        unloads = 0;
        addBlank(c.model, c.firmware);
        const Input in = entries(c.digital);
        ASSERT_EQ(run(in), stsOK);
        EXPECT_TRUE(env.prompts.shown.empty()) << boxTitles().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(unloads, 1);
        EXPECT_EQ(window.displays, (std::vector<std::pair<int, int>>{{0, 999}}));

        // Inside the bracket: exactly the plan's writes, in packets, the signature last.
        const Plan plan = expectedPlan(c.model, c.firmware, in);
        const auto journal = sim::writeJournal(env.bus, kAddress);
        const auto expected = packets(plan.writes);
        ASSERT_EQ(journal.size(), expected.size() + std::size_t(c.afterSignature));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(journal[i].start, expected[i].start);
            if (i == 0) {
                // The map's dates are the clock's; everything else is the plan's.
                Words sent = journal[i].words, planned = expected[i].words;
                for (const int d : {24, 25, 28, 29, 38, 39})
                    sent[std::size_t(d)] = planned[std::size_t(d)] = 0;
                EXPECT_EQ(sent, planned);
            } else {
                EXPECT_EQ(journal[i].words, expected[i].words);
            }
        }
        // After it: the session erase, the interval (register and map copy), then the model's own.
        std::vector<int> after = starts({journal.begin() + long(expected.size()), journal.end()});
        std::vector<int> wanted{0xFA00, 0xFC00, 0x8012};
        if (c.model == 5 || c.model == 7)
            wanted.insert(wanted.end(), {0xFD00, 0xFD10});
        if (c.model == 12)
            wanted.push_back(0xFC10);
        EXPECT_EQ(after, wanted);

        // Read back as the Sensor window will after its rescan.
        ASSERT_EQ(sensor.Refresh(), stsOK);
        EXPECT_TRUE(sensor.Initialized());
        EXPECT_EQ(sensor.SerialNo(), 4711);
        EXPECT_EQ(sensor.Description(), QStringLiteral("Well 12"));
        ASSERT_EQ(sensor.ChannelCount(), int(c.types.size()));
        for (int ch = 0; ch < int(c.types.size()); ++ch)
            EXPECT_EQ(sensor.ChannelCode(ch) & 0xFF, c.types[std::size_t(ch)]) << ch;
        for (int ch = 0; ch < c.descriptions.size(); ++ch)
            EXPECT_EQ(sensor.ChannelDescription(ch), c.descriptions.at(ch));
        EXPECT_EQ(sensor.FieldCalItemCount(), c.fieldItems);
        EXPECT_EQ(sensor.ContinousInterval(), plan.intervalMs);
        // The decoded defaults: "m" of channel 0 is 1 on every model but the KP44's zero row.
        EXPECT_EQ(sensor.AdvancedCal(0, 1), c.model == 12 ? 0.0 : 1.0);
        EXPECT_EQ(sensor.FieldCal(0, 1), 1.0);
        EXPECT_EQ(sensor.AdvancedCal(0, 0), 0.0);  // no calibration date
    }
}

TEST_F(InitialisationRun, DecodedDefaultsOfAConductivityInstrumentAndALogger)
{
    addBlank(6, 0x0105);
    ASSERT_EQ(run(entries()), stsOK);
    ASSERT_EQ(sensor.Refresh(), stsOK);
    EXPECT_NEAR(sensor.AdvancedCal(0, 4), 0.0009331754, 1e-10);
    EXPECT_NEAR(sensor.AdvancedCal(0, 6), 1.263817e-07, 1e-13);
    EXPECT_EQ(sensor.AdvancedCal(0, 8), -5.0);
    EXPECT_NEAR(sensor.AdvancedCal(1, 2), 0.55, 1e-6);
    EXPECT_EQ(sensor.FieldCal(1, 1), 25.0);
    EXPECT_NEAR(sensor.FieldCal(1, 3), 2.1, 1e-6);

    env.bus.remove(kAddress);
    addBlank(5, 512);
    ASSERT_EQ(run(entries(DT::GenericDigital)), stsOK);
    ASSERT_EQ(sensor.Refresh(), stsOK);
    EXPECT_EQ(sensor.ChannelUserUnits(0), QStringLiteral("ohms"));
    EXPECT_EQ(sensor.ChannelUserUnits(11), QStringLiteral("Units"));
    EXPECT_EQ(sensor.ChannelDescription(11), QStringLiteral("Digital 5"));
    EXPECT_EQ(sensor.FieldCal(11, 9), 10000.0);
    EXPECT_EQ(sensor.FieldCal(0, 9), 100000.0);
    EXPECT_EQ(sensor.AdvancedCal(1, 10), 1.0);
}

TEST_F(InitialisationRun, WithoutCalibrationNothingIsWrittenIntoTheBlocks)
{
    addBlank(10, 0x0105);
    ASSERT_EQ(run(entries(DT::None, false)), stsOK);
    const Figures g = ComputeFigures(10, 0x0105, DT::None);
    for (const auto& w : sim::writeJournal(env.bus, kAddress))
        EXPECT_FALSE(w.start < 0x8000 + g.D && w.end() > 0x8000 + g.P) << std::hex << w.start;
}

// A step the instrument refuses stops the run: one box ("Initializing sensor") names the step and
// that the sensor refused it, what was written before and not after, what the sensor holds now
// (part of a map without its signature, or the signed map), and that OK writes it all again.
TEST_F(InitialisationRun, FailedStepsAreToldInOneBoxAndLeaveTheMapUnsigned)
{
    struct Case {
        int model, firmware, digital;
        int failingRegister;
        const char* step;
        bool signedMap;
    } cases[] = {
        {6, 0x0105, DT::None, 0x8030, "the name", false},
        {4, 0x0105, DT::None, 0x8420, "the empty session map", false},
        // The third gain register: the gain registers are one step.
        {5, 511, DT::HeartRate, 0xFE02, "the gain registers", false},
        // The third MVQ parameter's advanced items.
        {4, 0x0105, DT::None, 0x80A4, "the default advanced calibration", false},
        // The session erase follows the signature: the map stands signed.
        {12, 0x0105, DT::None, 0xFA00, "the erase of its sessions", true},
        // The measurement delay after the signature.
        {7, 512, DT::DO, 0xFD00, "the measurement delay", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "register " << std::hex << c.failingRegister);
        env.bus.remove(kAddress);
        env.bus.clearFaults();
        env.prompts.shown.clear();
        window.displays.clear();
        unloads = 0;
        auto& inst = addBlank(c.model, c.firmware);
        gBusy.gbModbusOpActive = false;
        sim::failWriteAt(env.bus, kAddress, c.failingRegister);
        const StatusCode rc = run(entries(c.digital));
        EXPECT_NE(rc, stsOK);
        EXPECT_EQ(boxTitles(), QStringList{title("Initializing sensor")});
        // The instrument refused the write (an exception reply): the box says so, and what it holds.
        const QString text = env.prompts.shown.back().text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Writing %1 to the sensor failed: the sensor refused it.\r\nWritten "
                                                   "before it: the configuration header with serial number ")
                                        .arg(QLatin1String(c.step))))
            << text.toStdString();
        EXPECT_TRUE(text.contains(c.signedMap ? QStringLiteral("it is initialised, and what was not written keeps what")
                                              : QStringLiteral("part of a new configuration without its signature")))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("Cancel leaves the sensor as it is now."))) << text.toStdString();
        EXPECT_FALSE(gBusy.gbModbusOpActive);  // the bracket is closed
        EXPECT_EQ(unloads, 0);           // the dialog stays open
        EXPECT_TRUE(window.displays.empty());
        const Words magic = inst.regs(0x8002, 2);
        EXPECT_EQ(magic == (Words{0xB5E2, 0x92C6}), c.signedMap);
        // Nothing is written after a failure inside the bracket.
        const auto journal = sim::writeJournal(env.bus, kAddress);
        if (!c.signedMap) {
            EXPECT_EQ(journal.back().start, c.failingRegister);
        }
    }
}

TEST_F(InitialisationRun, RefusalsSendNothing)
{
    addBlank(5, 511);
    EXPECT_NE(run(entries(DT::TippingBucket)), stsOK);
    EXPECT_EQ(env.prompts.texts(), QStringList{"Must have new KXR with firmware >= 2.0 to have Tipping Bucket type."});
    EXPECT_EQ(env.prompts.shown.front().icon, platform::Icon::Critical);
    // The plan needs the firmware word the status block tells (read once); it writes nothing. (Who
    // answers is not asked: nothing is written, and the instrument was just read.)
    EXPECT_TRUE(sim::writeJournal(env.bus).empty());
    EXPECT_EQ(env.bus.requests().size(), 1u);
    EXPECT_EQ(unloads, 0);

    // The unknown model: its map is never overwritten.
    env.bus.remove(kAddress);
    env.prompts.shown.clear();
    auto& unknown = static_cast<sim::ModelInstrument&>(env.bus.add(sim::makeInstrument(kAddress, 13)));
    sensor.QueryInitialize(kAddress);
    env.bus.clearRequests();
    EXPECT_NE(run(entries()), stsOK);
    EXPECT_TRUE(sim::writeJournal(env.bus).empty());
    EXPECT_EQ(env.prompts.shown.size(), 1u);
    (void)unknown;
}

TEST_F(InitialisationRun, ClearErasesTwentyStretchesAndAsksForAPowerCycle)
{
    auto& inst = addBlank(6, 0x0105);
    ASSERT_EQ(run(entries()), stsOK);
    env.bus.clearRequests();
    env.prompts.shown.clear();
    window.displays.clear();

    // No: nothing happens.
    env.prompts.answer(platform::Answer::No);
    EXPECT_FALSE(clear([this] { ++unloads; }));
    EXPECT_TRUE(env.bus.requests().empty());
    EXPECT_EQ(env.prompts.shown.front().buttons, platform::Buttons::YesNo);

    // Yes, with the Sensor window closed and one stretch failing: all twenty are written.
    window.loaded = false;
    unloads = 0;
    env.prompts.shown.clear();
    env.prompts.answer(platform::Answer::Yes);
    sim::failWriteAt(env.bus, kAddress, 0x8000 + 96 * 3);
    EXPECT_TRUE(clear([this] { ++unloads; }));
    // The failed stretch was tried again by the link; the others went once.
    auto journal = sim::writeJournal(env.bus, kAddress);
    ASSERT_EQ(journal.size(), 21u);
    EXPECT_EQ(journal[3].start, journal[4].start);
    journal.erase(journal.begin() + 4);
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(journal[std::size_t(k)].start, 0x8000 + 96 * k);
        EXPECT_EQ(journal[std::size_t(k)].words, Words(64, 0xFFFF));
    }
    // The 32 words after a stretch keep their contents (the second entry of a KC40's table).
    EXPECT_EQ(inst.regs(0x8040, 4), (Words{262, 1, 100, 0}));
    EXPECT_EQ(unloads, 1);
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Remove power to the sensor before re-initializing."));
    EXPECT_EQ(boxTitles().at(1), title("Error writing Erase to sensor!"));
    EXPECT_TRUE(window.displays.empty());

    // With the window loaded the whole range is scanned again.
    window.loaded = true;
    env.prompts.answer(platform::Answer::Yes);
    clear({}, 0xFFFFFFFFu);
    EXPECT_EQ(window.displays, (std::vector<std::pair<int, int>>{{0, 999}}));
    // The map no longer reads as initialised.
    ASSERT_EQ(sensor.QueryInitialize(kAddress), stsOK);
    EXPECT_FALSE(sensor.Initialized());
}

// The port goes away under the third erase stretch: one box says that the erase may or may not
// have been taken, nothing more is sent, and neither the power message nor a rescan follows.
TEST_F(InitialisationRun, ClearCutByALostPortSaysWhatTheSensorMayHold)
{
    addBlank(6, 0x0105);
    ASSERT_EQ(run(entries()), stsOK);
    env.bus.clearRequests();
    env.prompts.shown.clear();
    window.displays.clear();
    unloads = 0;
    gAccess.gbConnected = true;
    int stretches = 0;
    env.bus.setReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        if (request.size() > 1 && request[1] == 16 && ++stretches == 3)
            env.line.failReads(QStringLiteral("No such file or directory"));
        return reply;
    });
    env.prompts.answer(platform::Answer::Yes);
    EXPECT_TRUE(clear([this] { ++unloads; }));
    env.bus.setReplyFilter({});
    EXPECT_EQ(stretches, 3);  // nothing sent after the loss
    EXPECT_EQ(unloads, 1);
    EXPECT_TRUE(window.displays.empty());
    ASSERT_EQ(env.prompts.texts().size(), 2);  // the question, then the loss
    EXPECT_EQ(env.prompts.texts().last(),
              QStringLiteral("The communications port sim went away or stopped answering, and the program closed it."
                             "\r\n\r\nThe sensor may or may not have taken the erase of its configuration. Rescan "
                             "Sensors (F5) opens the port again and shows what the sensor holds."));
}
