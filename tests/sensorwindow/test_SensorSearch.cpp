// The sensor search over the whole address range, giving a found instrument a new address, and
// the address recovery command, on a simulated bus.

#include "LeadMoveTime.h"
#include "link/Globals.h"
#include "sensor/RegisterMap.h"
#include "sensorwindow/AddressRecovery.h"
#include "sensorwindow/SensorSearch.h"

#include "Crc.h"
#include "Profiles.h"
#include "SimulatorProgram.h"
#include "TestEnv.h"

#include "platform/SerialLine.h"
#include "sensor/CSensor.h"
#include "sensor/InstrumentIdentity.h"

#include <gtest/gtest.h>

namespace {

using testsupport::hex;

QString frame(std::initializer_list<int> bytes)
{
    QByteArray body;
    for (const int b : bytes)
        body.append(static_cast<char>(b & 0xFF));
    return hex(sim::withCrc(body));
}

class RecordingSearchView : public SearchView {
public:
    std::vector<int> probed;
    bool visible = true;
    int stopAfter = -1;
    SensorSearch* search = nullptr;

    bool Visible() override { return visible; }
    void Probed(int address) override
    {
        probed.push_back(address);
        if (address == stopAfter && search)
            search->StopRequested = true;
    }
};

class SearchTest : public ::testing::Test {
protected:
    testsupport::SimEnv env;
    SensorSearch search;
    RecordingSearchView view;

    SearchTest() { view.search = &search; }

    sim::ModelInstrument& add(int address, int model)
    {
        return static_cast<sim::ModelInstrument&>(env.bus.add(sim::makeInstrument(address, model)));
    }
    QStringList rows() const
    {
        QStringList out;
        for (const SearchRow& r : search.Rows)
            out << QStringLiteral("%1|%2|%3|%4").arg(r.first, r.type, r.description).arg(r.model);
        return out;
    }
};

TEST_F(SearchTest, ListsEveryModelUnknownDevicesAndUnreadableNames)
{
    for (int model = 1; model <= 12; ++model)
        add(model, model);
    add(20, 42);
    add(21, 5).identity = {0x1234, 0x5678};  // a foreign device: no identity words, model 0
    add(30, 5);
    sim::Fault silent;
    silent.times = 10;
    env.bus.pushFault(30, silent.onRegisters(0x8000, 0x8FFF));
    gComm.giMinAddress = 5;  // the search ignores the scan range
    gComm.giMaxAddress = 8;

    EXPECT_EQ(search.Search(view), SensorSearch::Outcome::Finished);
    EXPECT_EQ(view.probed.size(), 256u);
    const char* names[] = {"KP40", "KORO", "Pelagix", "MVQ", "KXR", "KC40", "ZKXR", "Halcyne", "Orvalle",
                           "KC40", "MVQE", "KP40"};
    QStringList expected;
    for (int model = 1; model <= 12; ++model)
        expected << QStringLiteral("%1|%2|Sensor %1|%1").arg(model).arg(QLatin1String(names[model - 1]));
    expected << QStringLiteral("unknown:20|||42") << QStringLiteral("unknown:21|||0")
             << QStringLiteral("30|KXR|???|5");
    EXPECT_EQ(rows(), expected);
    EXPECT_TRUE(search.StopRequested);
    EXPECT_FALSE(search.Running);
    // The search only reads the scans' table.
    EXPECT_EQ(gAddress.glSensorCodes, (std::array<qint32, 256>{}));
}

TEST_F(SearchTest, StopEndsBeforeTheNextAddressAndClosingEndsAtOnce)
{
    add(4, 5);
    add(12, 3);
    view.stopAfter = 10;
    EXPECT_EQ(search.Search(view), SensorSearch::Outcome::Finished);
    EXPECT_EQ(view.probed.back(), 10);
    EXPECT_EQ(rows(), QStringList{QStringLiteral("4|KXR|Sensor 4|5")});

    // A search started while the stop request stands probes nothing.
    view.probed.clear();
    EXPECT_EQ(search.Search(view), SensorSearch::Outcome::Finished);
    EXPECT_TRUE(view.probed.empty());

    search.StopRequested = false;
    view.visible = false;
    EXPECT_EQ(search.Search(view), SensorSearch::Outcome::Closed);
    EXPECT_FALSE(search.StopRequested);
}

TEST_F(SearchTest, ResetToAddressWritesBothBytesOrRefuses)
{
    add(3, 5);
    add(9, 1);  // old layout
    search.Search(view);
    ASSERT_EQ(search.Rows.size(), 2u);
    env.bus.clearRequests();
    gAddress.glSensorCodes[5] = 5;

    struct Refusal {
        const char* text;
        const char* message;
    };
    for (const Refusal& r : {Refusal{"0", "Must be between 1 and 255."}, {"256", "Must be between 1 and 255."},
                             {"x", "Must be between 1 and 255."}, {"1e3", "Must be between 1 and 255."},
                             {"7.5", "Reset to address takes a whole number: \"7.5\" is 7.5."},
                             {"5", "Address 5 is already in use"},
                             {"9", "Address 9 is already in use"}}) {
        const SensorSearch::Reset reset = search.ResetAddress(search.Rows[0], QString::fromLatin1(r.text));
        EXPECT_EQ(reset.kind, SensorSearch::Reset::Refused) << r.text;
        EXPECT_EQ(reset.message, QString::fromLatin1(r.message)) << r.text;
    }
    EXPECT_TRUE(env.bus.requests().empty());

    // The row's instrument is asked who it is (function 17, its serial number where its layout
    // keeps it), then written.
    EXPECT_EQ(search.ResetAddress(search.Rows[0], QStringLiteral("7")).kind, SensorSearch::Reset::Written);
    EXPECT_EQ(search.ResetAddress(search.Rows[1], QStringLiteral("8")).kind, SensorSearch::Reset::Written);
    QStringList sent;
    for (const auto& r : env.bus.requests())
        if (r.address() != 0)
            sent << (r.function() == 16 ? hex(r.frame) : QString::number(r.function()));
    EXPECT_EQ(sent, (QStringList{QStringLiteral("17"), QStringLiteral("3"), frame({3, 16, 0xF6, 0x00, 0, 1, 2, 7, 7}),
                                 QStringLiteral("17"), QStringLiteral("3"), frame({9, 16, 0xF6, 0x00, 0, 1, 2, 8, 8})}));
    EXPECT_NE(env.bus.find(7), nullptr);
    EXPECT_NE(env.bus.find(8), nullptr);  // the old layout takes the high byte

    // A device of no known model keeps its address.
    SearchRow unknown;
    unknown.address = 20;
    unknown.model = 42;
    EXPECT_EQ(search.ResetAddress(unknown, QStringLiteral("30")).kind, SensorSearch::Reset::Refused);

    // Nothing answers at the row's address any more: nothing is written, and one box says so.
    env.bus.remove(7);
    SearchRow gone = search.Rows[0];
    gone.address = 7;
    env.prompts.shown.clear();
    EXPECT_EQ(search.ResetAddress(gone, QStringLiteral("40")).kind, SensorSearch::Reset::NotConfirmed);
    ASSERT_EQ(env.prompts.texts().size(), 1);
    EXPECT_TRUE(env.prompts.texts()[0].startsWith(
        QStringLiteral("Nothing was written to the sensor.\r\n\r\nThis row lists the KXR with serial number 0000010003 at "
                       "address 7, and no reply came")))
        << env.prompts.texts()[0].toStdString();
    EXPECT_EQ(env.bus.find(40), nullptr);
}

// The search reads each listed instrument's serial number with its header: the row's instrument
// is known by its model and serial number.
TEST_F(SearchTest, RowsKeepTheSerialNumberTheSearchRead)
{
    add(3, 6);
    add(9, 1);  // old layout: its own read of the serial number
    search.Search(view);
    ASSERT_EQ(search.Rows.size(), 2u);
    EXPECT_EQ(search.Rows[0].serial, std::optional<quint32>(10003));
    EXPECT_TRUE(search.Rows[1].serial.has_value());
}

// On a real serial line to the quorvex-sim program: the search read the KC40 at 3 (its
// identification, header and name), then the lead is moved to a KP44 by the program's command.
// Reset to address sends the question of who answers and no write, and one box names the KP40
// there; moved back, the question and the address write go out, and the KC40 answers at 9.
TEST(SearchOnARealLine, ResetToAddressWritesOnlyIntoTheRowsInstrument)
{
    testsupport::SimEnv env;
    testsupport::SimulatorProgram simulator({QStringLiteral("3:%1").arg(6)});
    ASSERT_FALSE(simulator.path.isEmpty());
    testsupport::WatchedSerialLine line;
    testsupport::SteppedClock clock;
    platform::setSerial(&line);
    platform::setClock(&clock);
    ASSERT_TRUE(line.open(simulator.path, platform::SerialSettings{}, platform::Handshake::None));
    gComm.giTimeout = 500;

    CSensor probe;
    ASSERT_EQ(probe.QuerySensorID(3), stsOK);
    const SearchRow row = SensorSearch::RowFor(probe, 3);
    ASSERT_EQ(row.serial, std::optional<quint32>(10003));
    SensorSearch search;
    ASSERT_EQ(simulator.command("move 3 12"), "lead at 3: KP44, serial number 0000020003");
    clock.leadMoveTakesTime();

    qsizetype from = line.sent.size();
    EXPECT_EQ(search.ResetAddress(row, QStringLiteral("9")).kind, SensorSearch::Reset::NotConfirmed);
    EXPECT_EQ(line.framesFrom(from), (QStringList{QStringLiteral("17"), QStringLiteral("3 8004")}));
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral(
                  "Nothing was written to the sensor.\r\n\r\nThis row lists the KC40 with serial number 0000010003 at "
                  "address 3, and another sensor answers there now: a KP40 with serial number 0000020003.\r\n\r\n"
                  "Rescan lists the sensors on the line now; then choose the sensor's row and Reset to address again.")});

    ASSERT_EQ(simulator.command("back 3"), "lead at 3: KC40, serial number 0000010003");
    clock.leadMoveTakesTime();
    env.prompts.shown.clear();
    from = line.sent.size();
    EXPECT_EQ(search.ResetAddress(row, QStringLiteral("9")).kind, SensorSearch::Reset::Written);
    EXPECT_EQ(line.framesFrom(from),
              (QStringList{QStringLiteral("17"), QStringLiteral("3 8004"), QStringLiteral("16 f600 0909")}));
    EXPECT_EQ(env.prompts.texts(), QStringList{});
    EXPECT_EQ(InstrumentIdentity::At(9).model, 6);

    line.close();
    platform::setSerial(&env.line);
    platform::setClock(&env.clock);
}

TEST_F(SearchTest, RecoveryFramesReachEveryInstrumentOrOneAddress)
{
    auto& a = add(17, 5);
    auto& b = add(23, 1);
    b.defaultAddress = 2;

    EXPECT_EQ(AddressRecovery::Send(17), 3);
    EXPECT_EQ(a.address(), 1);
    EXPECT_EQ(b.address(), 23);

    env.main.statusHistory.clear();
    env.bus.clearRequests();
    EXPECT_EQ(AddressRecovery::Send(0), 3);
    EXPECT_EQ(b.address(), 2);
    const auto requests = env.bus.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& r : requests)
        EXPECT_EQ(hex(r.frame), frame({0, 16, 0xF6, 0x01, 0, 1, 2, 0x5A, 0xA5}));
    // About a second apart: each send waits for the next second of the wall clock.
    EXPECT_GT(requests[1].timeMs - requests[0].timeMs, 500);
    EXPECT_LE(requests[1].timeMs - requests[0].timeMs, 1000 + gComm.giTimeout + 50);
    using P = std::pair<QString, QString>;
    const QString r = QStringLiteral("Re-addressing");
    EXPECT_EQ(env.main.statusHistory, (std::vector<P>{{r, QStringLiteral("3")}, {r, QStringLiteral("DONE")},
                                                      {r, QStringLiteral("2")}, {r, QStringLiteral("DONE")},
                                                      {r, QStringLiteral("1")}, {r, QStringLiteral("DONE")}}));
    EXPECT_EQ(AddressRecovery::OutcomeText(3), QStringLiteral("Address change command issued."));

    env.line.close();
    EXPECT_EQ(AddressRecovery::Send(0), 0);
    EXPECT_NE(AddressRecovery::OutcomeText(0), QStringLiteral("Address change command issued."));
}

}  // namespace
