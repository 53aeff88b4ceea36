// The bus scan on a simulated bus: full and partial walks and the tree they leave, the
// abort by the user, the radio network with its route table, repeated scans with hit counts,
// and the session nodes.

#include "ScanFixture.h"

#include "link/Colors.h"
#include "link/Modbus.h"
#include "sensor/RegisterMap.h"

#include <algorithm>
#include <functional>

using namespace scantest;

namespace {

// Consecutive repeats removed (the scan identifies a found instrument twice).
std::vector<int> distinct(std::vector<int> v)
{
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// Every address asked, once each, ascending (the radio wake-up polls the host in between).
std::vector<int> asked(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

QString textOf(const SensorTree& tree, const QString& key)
{
    const SensorTreeNode* n = tree.find(key);
    return n ? n->text : QStringLiteral("<none>");
}

}  // namespace

TEST_F(ScanTest, FullScanWalksTheRangeAndBuildsTheTreeInAddressOrder)
{
    add(1, 3);
    add(3, 6);
    add(5, 12);
    gAddress.glSensorCodes[200] = 7;  // left from an earlier scan
    gLogging.gbLogToWindow = true;

    EXPECT_EQ(scan.FindSensors(0, 999), stsOK);

    EXPECT_EQ(distinct(identified(env.bus)), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(view.progressMax, 8);
    EXPECT_EQ(view.progress, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(view.progressShown);
    EXPECT_EQ(view.configDisabled, 1);
    EXPECT_EQ(view.statistics, 1);

    ASSERT_EQ(keys(tree), (QStringList{"P001", "P003", "P005"}));
    const auto& n = tree.roots();
    EXPECT_EQ(n[0].text, QStringLiteral("Pelagix: Sensor 1"));
    EXPECT_EQ(n[1].text, QStringLiteral("KC40: Sensor 3"));
    EXPECT_EQ(n[2].text, QStringLiteral("KP40: Sensor 5"));
    EXPECT_EQ(n[0].image, QStringLiteral("SC3"));
    EXPECT_EQ(n[2].image, QStringLiteral("SC12"));
    EXPECT_EQ(n[1].tag, QStringLiteral("3"));
    for (const auto& node : n)
        EXPECT_EQ(node.color, Colors::WindowText);

    EXPECT_EQ(gAddress.glSensorCodes[1], 3);
    EXPECT_EQ(gAddress.glSensorCodes[3], 6);
    EXPECT_EQ(gAddress.glSensorCodes[5], 12);
    EXPECT_EQ(gAddress.glSensorCodes[2], 0);
    EXPECT_EQ(gAddress.glSensorCodes[200], 0);  // a full scan forgets every earlier code

    // The window's object is left cleared; the status bar empty; the bracket closed.
    EXPECT_EQ(sensor.ModbusAddress(), 0);
    EXPECT_FALSE(gBusy.gbModbusOpActive);
    EXPECT_EQ(env.main.statusText, QString());
    EXPECT_EQ(env.main.statusExt, QString());
    EXPECT_TRUE(std::count(env.main.statusHistory.begin(), env.main.statusHistory.end(),
                           std::pair<QString, QString>("-", "Modbus Addr: 3 ")) == 1);
    EXPECT_EQ(env.main.statusHistory.front(), (std::pair<QString, QString>("Performing Sensor Discovery", "")));
    EXPECT_EQ(env.log.texts(Colors::LogBlue).first(), QStringLiteral("[FindSensors 1 - 8 ]"));
    EXPECT_TRUE(env.log.texts(Colors::LogDarkGreen).last().startsWith(QStringLiteral("FindSensors took ")));
    EXPECT_TRUE(env.log.texts(Colors::LogMagenta).contains(QStringLiteral("<<<<< Find Sensors <<<<<")));
    EXPECT_TRUE(env.prompts.shown.empty());
}

TEST_F(ScanTest, AnEmptyBusShowsTheNoSensorsBoxOnlyWhileTheWindowIsLoaded)
{
    EXPECT_EQ(scan.FindSensors(0, 999), stsUnknownError);
    EXPECT_TRUE(tree.empty());
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Quorvex - Sensor Discovery"));
    EXPECT_TRUE(env.prompts.shown[0].text.contains(QStringLiteral("No Sensors Found")));

    view.loaded = false;
    EXPECT_EQ(scan.FindSensors(0, 999), stsUnknownError);
    EXPECT_EQ(env.prompts.shown.size(), 1u);
}

TEST_F(ScanTest, APartialScanInsertsAfterTheNearestLowerInstrument)
{
    gComm.giMaxAddress = 32;
    add(3, 4);
    add(20, 4);
    ASSERT_EQ(scan.FindSensors(0, 999), stsOK);
    ASSERT_EQ(keys(tree), (QStringList{"P003", "P020"}));

    add(10, 11);
    add(11, 11);
    env.bus.clearRequests();
    EXPECT_EQ(scan.FindSensors(10, 12), stsOK);
    EXPECT_EQ(distinct(identified(env.bus)), (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(keys(tree), (QStringList{"P003", "P010", "P011", "P020"}));
    EXPECT_EQ(view.progressMax, 3);

    // With no instrument below the range in the tree, the new one becomes the first node.
    scan.ForgetRange(3, 3);
    add(2, 4);
    EXPECT_EQ(scan.FindSensors(2, 2), stsOK);
    EXPECT_EQ(keys(tree), (QStringList{"P002", "P010", "P011", "P020"}));
}

TEST_F(ScanTest, APartialWalkOverAnExistingNodeInsertsAfterIt)
{
    // The range is walked without being forgotten first, as the address and scan-range dialogs
    // do: the instrument met at 4 keeps its node, and the one found at 5 follows it.
    gComm.giMaxAddress = 32;
    add(3, 4);
    add(4, 4);
    add(20, 4);
    ASSERT_EQ(scan.FindSensors(0, 999), stsOK);
    ASSERT_EQ(keys(tree), (QStringList{"P003", "P004", "P020"}));
    add(5, 4);
    EXPECT_EQ(scan.FindSensors(4, 5), stsOK);
    EXPECT_EQ(keys(tree), (QStringList{"P003", "P004", "P005", "P020"}));
}

TEST_F(ScanTest, ARescanOfAVanishedInstrumentRemovesItsNodeAndCode)
{
    add(1, 3);
    add(5, 12);
    ASSERT_EQ(scan.FindSensors(0, 999), stsOK);
    SessionNodes::Rebuild(tree, 5, {QStringLiteral("Run")}, 0, [](int) { return 4; });
    ASSERT_EQ(tree.find(QStringLiteral("P005"))->children.size(), 1u);

    env.bus.remove(5);
    scan.ForgetRange(5, 5);
    EXPECT_EQ(tree.find(QStringLiteral("S001P005")), nullptr);
    EXPECT_EQ(scan.FindSensors(5, 5), stsOK);  // the tree still holds address 1
    EXPECT_EQ(keys(tree), (QStringList{"P001"}));
    EXPECT_EQ(gAddress.glSensorCodes[5], 0);
    EXPECT_EQ(gAddress.glSensorCodes[1], 3);
}

// Each node shows what the scan's read of its instrument brought back: an instrument whose whole
// header says it is not initialised is named so (red); one whose header, name or later blocks did
// not come on any try is marked as not read, never as "Uninitialized" and never with a blank name,
// and the scan's end message gives it one line. The model is the walk's identification's, also
// when the read's own identification was lost.
TEST_F(ScanTest, EachNodeShowsWhatItsReadBroughtBack)
{
    const int tries = gComm.giRetries + 1;
    const auto lose = [&](int address, int first, int last) {
        env.bus.pushFault(address, sim::Fault{sim::Fault::NoReply, 0, tries, {}}.onRegisters(first, last));
    };
    constexpr std::uint32_t red = Colors::RGB(255, 0, 0);
    struct Case {
        const char* name;
        int model;
        std::function<void(sim::ModelInstrument&)> fault;
        const char* text;
        std::uint32_t color;
        const char* line;  // in the end message; empty: none
    };
    const Case cases[] = {
        {"read whole", 6, {}, "KC40: Sensor 3", Colors::WindowText, ""},
        {"not initialised: its whole header says so", 4,
         [](sim::ModelInstrument& inst) { inst.setReg(0x8000 + RegisterMap::MemoryMap::InterfaceVersion, 50); },
         "MVQ: Sensor 3-Uninitialized", red, ""},
        {"header lost on both tries", 6, [&](sim::ModelInstrument&) { lose(3, 0x8000, 0x8000); }, "KC40: (not read)", red,
         "KC40 at address 3: ** Communications Failure **"},
        {"its second identification lost", 6,
         [&](sim::ModelInstrument&) {
             int ids = 0;
             env.bus.setReplyFilter([ids, tries](const QByteArray& request, std::vector<sim::ReplyPart> reply) mutable {
                 const bool id = request.startsWith(QByteArray("\x03\x11", 2));
                 // The walk's try answered, the read's own tries not.
                 if (id && ++ids > 1 && ids <= 1 + tries)
                     return std::vector<sim::ReplyPart>{};
                 return reply;
             });
         },
         "KC40: (not read)", red, "KC40 at address 3: ** Communications Failure **"},
        {"name lost on both tries", 6,
         [&](sim::ModelInstrument& inst) {
             const int at = 0x8000 + inst.reg(0x8000 + 21);
             lose(3, at, at);
         },
         "KC40: (name not read)", Colors::WindowText, "KC40 at address 3: its name was not read"},
        {"the radio host's name lost", 8, [&](sim::ModelInstrument&) { lose(3, 0xF060, 0xF060); },
         "Halcyne: (name not read)", Colors::WindowText, "Halcyne at address 3: its name was not read"},
        {"status block lost", 4, [&](sim::ModelInstrument&) { lose(3, 0xFF00, 0xFF09); },
         "MVQ: Sensor 3 (not read in full)", red, "MVQ at address 3: ** Communications Failure **"},
        // Parts the read goes on past.
        {"old layout serial number lost", 1, [&](sim::ModelInstrument&) { lose(3, 0xF078, 0xF078); },
         "KP40: Sensor 3 (not read in full)", red, "KP40 at address 3: its serial number was not read"},
        {"channel descriptions lost", 6,
         [&](sim::ModelInstrument& inst) {
             const int at = 0x8000 + inst.reg(0x8000 + 31);
             lose(3, at, at);
         },
         "KC40: Sensor 3 (not read in full)", red, "KC40 at address 3: its channel descriptions were not read"},
        {"name and channel descriptions lost", 6,
         [&](sim::ModelInstrument& inst) {
             for (const int word : {21, 31}) {
                 const int at = 0x8000 + inst.reg(0x8000 + word);
                 lose(3, at, at);
             }
         },
         "KC40: (name not read) (not read in full)", red,
         "KC40 at address 3: its name and its channel descriptions were not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.bus.remove(3);
        env.bus.clearFaults();
        env.bus.setReplyFilter({});
        env.prompts.shown.clear();
        sim::ModelInstrument& inst = add(3, c.model);
        if (c.fault)
            c.fault(inst);
        ASSERT_EQ(scan.FindSensors(0, 999), stsOK);
        ASSERT_EQ(keys(tree), QStringList{QStringLiteral("P003")});
        EXPECT_EQ(textOf(tree, "P003"), QString::fromUtf8(c.text));
        EXPECT_EQ(tree.find(QStringLiteral("P003"))->color, c.color);
        EXPECT_EQ(tree.find(QStringLiteral("P003"))->image, BusScan::ImageKey(c.model));
        if (QByteArray(c.line).isEmpty()) {
            EXPECT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join('\n').toStdString();
            continue;
        }
        ASSERT_EQ(env.prompts.shown.size(), 1u);
        EXPECT_EQ(env.prompts.shown[0].text,
                  QStringLiteral("Found, but not read in full; the tree shows what was not read, and selecting the "
                                 "sensor reads it again:\r\n") +
                      QString::fromUtf8(c.line));
        EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Quorvex - Sensor Discovery"));
    }
}

TEST_F(ScanTest, CtrlAltOffersAbortScanBeforeTheNextAddress)
{
    add(1, 3);
    add(3, 6);
    add(5, 12);

    // Answered No: the walk goes on (the keys are let go while the box is up).
    env.desktop.ctrl = env.desktop.alt = true;
    env.prompts.onShow = [&](const auto&) { env.desktop.ctrl = env.desktop.alt = false; };
    env.prompts.answer(platform::Answer::No);
    ASSERT_EQ(scan.FindSensors(0, 999), stsOK);
    ASSERT_EQ(env.prompts.texts(), (QStringList{"Abort Scan?"}));
    EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Question);
    EXPECT_EQ(env.prompts.shown[0].buttons, platform::Buttons::YesNo);
    EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Quorvex"));
    EXPECT_EQ(keys(tree), (QStringList{"P001", "P003", "P005"}));

    // Answered Yes after the instrument at 3: what was found stays, the rest is untouched.
    env.prompts.onShow = nullptr;
    env.prompts.shown.clear();
    scan.ForgetRange(1, 3);
    gAddress.glSensorCodes[7] = 4;
    view.onProgress = [&](int value) {
        if (value == 3)
            env.desktop.ctrl = env.desktop.alt = true;
    };
    env.prompts.answer(platform::Answer::Yes);
    env.bus.clearRequests();
    EXPECT_EQ(scan.FindSensors(1, 8), stsOK);
    EXPECT_EQ(env.prompts.texts(), (QStringList{"Abort Scan?"}));
    EXPECT_EQ(distinct(identified(env.bus)), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(keys(tree), (QStringList{"P001", "P003", "P005"}));
    EXPECT_EQ(gAddress.glSensorCodes[5], 12);
    EXPECT_EQ(gAddress.glSensorCodes[7], 4);
    EXPECT_FALSE(gBusy.gbModbusOpActive);
}

TEST_F(ScanTest, AnAbortedIdentificationEndsTheWalk)
{
    add(1, 3);
    add(2, 3);
    gAddress.glSensorCodes[2] = 5;
    // Held from the start: "Abort Scan?" No, then the query's own "Abort operation?" Yes.
    view.onProgress = [&](int) { env.desktop.ctrl = env.desktop.alt = true; };
    env.prompts.answer(platform::Answer::No);
    env.prompts.answer(platform::Answer::Yes);
    EXPECT_EQ(scan.FindSensors(1, 8), stsOK);
    EXPECT_EQ(env.prompts.texts(), (QStringList{"Abort Scan?", "Abort operation?"}));
    EXPECT_EQ(keys(tree), (QStringList{"P001"}));
    EXPECT_EQ(gAddress.glSensorCodes[2], 5);  // the aborted address keeps its entry
}

TEST_F(ScanTest, TheRadioHostArmsTheWakeUpAndTheRouteTableLimitsTheWalk)
{
    gComm.giMaxAddress = 16;
    gComm.gbRFWakeEnable = true;
    gComm.gbMappedScan = true;
    sim::RadioHost& host = addHost();
    host.addRemote(sim::makeInstrument(4, 9));
    host.addRemote(sim::makeInstrument(6, 9));  // not in the route table: never asked
    host.appendRoute({4, 4});
    host.appendRoute({9, 4});  // listed, but nobody answers there
    gRadioState.gbRadioWakeOnFailure = true;  // left from an earlier scan: a walk from 1 forgets it first

    EXPECT_EQ(scan.FindSensors(0, 999), stsOK);

    EXPECT_EQ(asked(identified(env.bus)), (std::vector<int>{1, 4, 9}));
    EXPECT_EQ(keys(tree), (QStringList{"P001", "P004"}));
    EXPECT_EQ(tree.roots()[0].text, QStringLiteral("Halcyne: Sensor 1"));
    EXPECT_TRUE(gRadioState.gbRadioWakeOnFailure);
    // The remote at 4 was woken through the host after its first silent try; so was 9.
    EXPECT_NE(std::find(host.wakeTargets.begin(), host.wakeTargets.end(), 4), host.wakeTargets.end());
    EXPECT_NE(std::find(host.wakeTargets.begin(), host.wakeTargets.end(), 9), host.wakeTargets.end());
    ASSERT_EQ(env.prompts.texts(), (QStringList{"Missing sensors/radios at address(es) 9."}));
    EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Warning);
    EXPECT_TRUE(scan.MappedAddress[4] && scan.MappedAddress[9]);
    EXPECT_FALSE(scan.MappedAddress[1] || scan.MappedAddress[6]);
    EXPECT_EQ(view.progress.size(), 3u);  // skipped addresses make no progress step

    // A later partial scan with wake-up on keeps the host and the map: only listed addresses.
    env.bus.clearRequests();
    env.prompts.shown.clear();
    EXPECT_EQ(scan.FindSensors(5, 16), stsOK);
    EXPECT_EQ(asked(identified(env.bus)), (std::vector<int>{1, 9}));  // 1: the host's wake-up polls
    EXPECT_EQ(env.prompts.texts(), (QStringList{"Missing sensors/radios at address(es) 9."}));

    // Radio wake-up off: the flag is forgotten and every address is asked again.
    gComm.gbRFWakeEnable = false;
    env.bus.clearRequests();
    env.prompts.shown.clear();
    scan.FindSensors(5, 8);
    EXPECT_FALSE(gRadioState.gbRadioWakeOnFailure);
    EXPECT_EQ(distinct(identified(env.bus)), (std::vector<int>{5, 6, 7, 8}));
}

TEST_F(ScanTest, ARouteTableEndingAtOnceLeavesOnlyTheHost)
{
    gComm.giMaxAddress = 8;
    gComm.gbMappedScan = true;
    addHost();
    add(3, 4);
    EXPECT_EQ(scan.FindSensors(0, 999), stsOK);
    EXPECT_EQ(distinct(identified(env.bus)), (std::vector<int>{1}));
    EXPECT_EQ(keys(tree), (QStringList{"P001"}));
    EXPECT_TRUE(env.prompts.shown.empty());
}

TEST_F(ScanTest, AFailedRouteTableReadScansTheWholeRangeWithoutAMissingList)
{
    gComm.giMaxAddress = 6;
    gComm.gbMappedScan = true;
    sim::RadioHost& host = addHost();
    host.appendRoute({4, 4});
    add(3, 4);
    env.bus.pushFault(1, sim::Fault{sim::Fault::NoReply, 0, 2, {}}.onRegisters(0x0200, 0x02FF));
    EXPECT_EQ(scan.FindSensors(0, 999), stsOK);
    ASSERT_EQ(env.prompts.texts(), (QStringList{"Map Read Failed"}));
    EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Read Map from Host"));
    EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::None);
    EXPECT_EQ(asked(identified(env.bus)), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(keys(tree), (QStringList{"P001", "P003"}));
}

TEST_F(ScanTest, RepeatedScansCountTheHits)
{
    add(1, 3);
    add(3, 6);
    ASSERT_EQ(scan.FindSensors(0, 999), stsOK);

    // Scan 1: the instrument at 3 stays silent.
    scan.ScanCount = 1;
    env.bus.pushFault(3, sim::Fault{sim::Fault::NoReply, 0, 2, {}});
    ASSERT_EQ(scan.FindSensors(5, 999), stsOK);  // a repeated scan always starts at the bottom
    EXPECT_EQ(textOf(tree, "P001"), QStringLiteral("Pelagix: Sensor 1 (1/1)"));
    EXPECT_EQ(textOf(tree, "P003"), QStringLiteral("KC40: Sensor 3"));

    // Scan 2: both answer, and a newcomer joins at the end without a count.
    scan.ScanCount = 2;
    add(2, 4);
    ASSERT_EQ(scan.FindSensors(0, 999), stsOK);
    EXPECT_EQ(keys(tree), (QStringList{"P001", "P003", "P002"}));
    EXPECT_EQ(textOf(tree, "P001"), QStringLiteral("Pelagix: Sensor 1 (2/2)"));
    EXPECT_EQ(textOf(tree, "P003"), QStringLiteral("KC40: Sensor 3 (1/2)"));
    EXPECT_EQ(textOf(tree, "P002"), QStringLiteral("MVQ: Sensor 2"));
    EXPECT_EQ(scan.ScanHits[2], 1);
}

TEST(SessionNodes, OneNodePerSessionTheLastWithItsState)
{
    SensorTree tree;
    tree.insertRoot(-1, SensorTreeNode{QStringLiteral("P005"), QStringLiteral("KP40: Well"), QStringLiteral("SC12"),
                                       QStringLiteral("5"), Colors::WindowText, false, {}});
    const auto records = [](int i) { return i * 1000; };
    EXPECT_FALSE(SessionNodes::Rebuild(tree, 5, {"Spring", "Summer", "Autumn"}, 3, records));
    const auto& children = tree.find(QStringLiteral("P005"))->children;
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0].key, QStringLiteral("S001P005"));
    EXPECT_EQ(children[0].text, QStringLiteral("Spring"));
    EXPECT_EQ(children[0].image, QStringLiteral("@0"));
    EXPECT_EQ(children[0].tag, QStringLiteral(" Complete - 1000 Records "));
    EXPECT_EQ(children[2].key, QStringLiteral("S003P005"));
    EXPECT_EQ(children[2].image, QStringLiteral("@3"));
    EXPECT_EQ(children[2].tag, QStringLiteral(" Active - 3000 Records "));
    EXPECT_EQ(tree.parentKey(QStringLiteral("S002P005")), QStringLiteral("P005"));
    EXPECT_EQ(SensorTree::KeyNumber(QStringLiteral("S003P012")), 3);
    EXPECT_EQ(SensorTree::KeyNumber(QStringLiteral("P012")), 12);

    // The same number of sessions changes nothing, even with other names.
    tree.select(QStringLiteral("S002P005"));
    EXPECT_FALSE(SessionNodes::Rebuild(tree, 5, {"A", "B", "C"}, 1, records));
    EXPECT_EQ(tree.find(QStringLiteral("S001P005"))->text, QStringLiteral("Spring"));

    // No sessions: the children go, and the selection among them moves to the instrument.
    EXPECT_TRUE(SessionNodes::Rebuild(tree, 5, {}, 0, records));
    EXPECT_TRUE(tree.find(QStringLiteral("P005"))->children.empty());
    EXPECT_EQ(tree.selectedKey(), QStringLiteral("P005"));

    // A removed session node hands the selection to its instrument; a removed instrument leaves
    // nothing selected.
    EXPECT_FALSE(SessionNodes::Rebuild(tree, 5, {"Spring", "Summer"}, 0, records));
    tree.select(QStringLiteral("S002P005"));
    EXPECT_TRUE(tree.remove(QStringLiteral("S002P005")));
    EXPECT_EQ(tree.selectedKey(), QStringLiteral("P005"));
    EXPECT_TRUE(tree.remove(QStringLiteral("P005")));
    EXPECT_EQ(tree.selectedKey(), QString());
}

TEST_F(ScanTest, ALineLostUnderTheScanEndsItWithOneMessage)
{
    env.bus.add(sim::makeInstrument(1, 5));
    env.bus.add(sim::makeInstrument(4, 5));
    gAccess.gbConnected = true;
    // The port fails once the first address has been walked.
    view.onProgress = [this](int value) {
        if (value == 1)
            env.line.failWrites(QStringLiteral("Input/output error"));
    };
    scan.FindSensors(1, 6);
    EXPECT_EQ(keys(tree), QStringList{QStringLiteral("P001")});
    for (const int address : identified(env.bus))
        EXPECT_EQ(address, 1);  // nothing went out after the loss
    EXPECT_FALSE(env.line.isOpen());
    EXPECT_FALSE(gAccess.gbConnected);
    // The lost line's message, and no "No Sensors Found" blaming cables.
    ASSERT_EQ(env.prompts.shown.size(), 1u) << env.prompts.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(env.prompts.shown[0].text, Modbus::LineLostText());
}
