// The sensor search over the whole address range, giving a found instrument a new address, and
// the address recovery command, on a simulated bus.

#include "link/Globals.h"
#include "sensor/RegisterMap.h"
#include "sensorwindow/AddressRecovery.h"
#include "sensorwindow/SensorSearch.h"

#include "Crc.h"
#include "Profiles.h"
#include "TestEnv.h"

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

    EXPECT_EQ(search.ResetAddress(search.Rows[0], QStringLiteral("7")).kind, SensorSearch::Reset::Written);
    EXPECT_EQ(search.ResetAddress(search.Rows[1], QStringLiteral("8")).kind, SensorSearch::Reset::Written);
    QStringList sent;
    for (const auto& r : env.bus.requests())
        if (r.address() != 0)
            sent << hex(r.frame);
    EXPECT_EQ(sent, (QStringList{frame({3, 16, 0xF6, 0x00, 0, 1, 2, 7, 7}), frame({9, 16, 0xF6, 0x00, 0, 1, 2, 8, 8})}));
    EXPECT_NE(env.bus.find(7), nullptr);
    EXPECT_NE(env.bus.find(8), nullptr);  // the old layout takes the high byte

    // A device of no known model keeps its address.
    SearchRow unknown;
    unknown.address = 20;
    unknown.model = 42;
    EXPECT_EQ(search.ResetAddress(unknown, QStringLiteral("30")).kind, SensorSearch::Reset::Refused);

    // A write that fails is shown by the link under the operation's name.
    env.bus.remove(7);
    SearchRow gone = search.Rows[0];
    gone.address = 7;
    EXPECT_EQ(search.ResetAddress(gone, QStringLiteral("40")).kind, SensorSearch::Reset::Failed);
    ASSERT_FALSE(env.prompts.shown.empty());
    EXPECT_TRUE(env.prompts.shown.back().title.endsWith(QStringLiteral("Sensor Address")));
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
