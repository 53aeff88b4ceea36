// The batch start over a line of simulated loggers: the statuses and colours of every stage, the
// stage messages, the headers in flash word for word, each instrument's own continuous record
// count and delayed-start adjustment, and the session nodes added to the tree.

#include "LeadMoveTime.h"
#include "ModelCodes.h"
#include "sessions/BatchStart.h"
#include "sessions/SessionLayout.h"

#include "LeadControl.h"

#include "BatchFixture.h"

using namespace batchtest;
using sessions::BatchStart;
namespace T = sessions::BatchStartText;

namespace {

constexpr std::uint16_t kTerminate = 0x8002;
constexpr std::uint16_t kErased = 0xFFFF;

// "Lake 7" blank-padded, first character of each pair in the high byte.
const std::vector<std::uint16_t> kLake7 = {0x4C61, 0x6B65, 0x2037, 0x2020, 0x2020, 0x2020, 0x2020, 0x2020, 0x2020, 0x2020};

class BatchStartTest : public BatchTest {
protected:
    PhaseTable table{PhaseTable::Kind::Batch};
    bool setClocks = false;
    bool delayed = false;
    QDateTime start;

    // Phase 1: 100 records a minute; phase 2: continuous for two minutes; phase 3: 5 records an
    // hour (an interval of whole hours is no continuous phase).
    void threePhases()
    {
        table.SelectPhase(1);
        table.SelectPhase(2);
        table.rows[1].period = QStringLiteral("C");
        table.rows[1].duration = QStringLiteral("00/00:02:00");
        table.rows[2].period = QStringLiteral("00/01:00:00");
        table.rows[2].records = QStringLiteral("5");
        table.UpdateDurations();
    }

    sessions::BatchStartJob job() { return sessions::MakeBatchStartJob(QStringLiteral("Lake 7"), table, delayed, start, setClocks); }

    bool run()
    {
        BatchStart batch(rows, view, &tree, job());
        return batch.Run();
    }

    QStringList statuses() const
    {
        QStringList out;
        for (const sessions::BatchRow& r : rows)
            out << (r.red ? QStringLiteral("red: ") : QString()) + r.status;
        return out;
    }

    // The header words the three phases give, before an instrument's continuous records go in.
    static std::vector<std::uint16_t> threePhaseHeader(std::uint16_t continuousRecords, std::uint16_t delayedLow = 0,
                                                       std::uint16_t delayedHigh = 0)
    {
        std::vector<std::uint16_t> w = kLake7;
        for (const std::uint16_t v : {256, 0, 100, 0, 0, 0, 0, 0, 0, 1, 5, 0})
            w.push_back(v);
        w[16] = continuousRecords;
        for (int i = 3; i < 10; ++i)
            for (const std::uint16_t v : {256, 0, 0, 0})
                w.push_back(v);
        for (int i = 50; i < 60; ++i)
            w.push_back(0);
        w[56] = delayedLow;
        w[57] = delayedHigh;
        return w;
    }
};

// ---- The header image and its arithmetic ---------------------------------------------------------

TEST_F(BatchStartTest, TheHeaderImageOfTheBatchTable)
{
    threePhases();
    const sessions::BatchStartJob j = job();
    EXPECT_EQ(j.name, QStringLiteral("Lake 7              "));
    // The continuous phase carries twice its 120 seconds.
    EXPECT_EQ(asWords(j.header), threePhaseHeader(240));
    EXPECT_FALSE(j.delayedStart.isValid());

    delayed = true;
    start = QDateTime(QDate(2026, 4, 17), QTime(13, 5, 9));
    const RegisterWords h = job().header;
    EXPECT_EQ(h[56], 5 * 256 + 9);
    EXPECT_EQ(h[57], 17 * 256 + 13);
    EXPECT_EQ(sessions::DelayedStartSeconds(h), 9 + 60 * 5 + 3600 * 13 + 86400 * 17);
}

TEST_F(BatchStartTest, DelayedSecondsAndRecordsNeeded)
{
    RegisterWords h(60, 0);
    for (const qint32 s : {0, 59, 3600, 86400 + 1, 31 * 86400 + 23 * 3600 + 59 * 60 + 59}) {
        sessions::SetDelayedStart(h, s);
        EXPECT_EQ(sessions::DelayedStartSeconds(h), s) << s;
    }
    sessions::SetDelayedStart(h, 86400 - 1);  // day 0, 23:59:59
    EXPECT_EQ(h[57], 23);
    EXPECT_EQ(h[56], 59 * 256 + 59);

    threePhases();
    const RegisterWords image = job().header;
    struct Case {
        double continuousMs;
        qint64 needed;
    } cases[] = {
        {500, 100 + 240 + 5},   // 500 ms: the saved count (twice the seconds)
        {1000, 100 + 120 + 5},  // 1000 ms: half of it
        {300, 100 + 400 + 5},
        {0, -1},                // rate not known
    };
    for (const Case& c : cases)
        EXPECT_EQ(sessions::RecordsNeeded(image, c.continuousMs), c.needed) << c.continuousMs;
    EXPECT_EQ(sessions::ContinuousRecords(3, 1000), 2);  // 1.5: halves to even
    EXPECT_EQ(sessions::ContinuousRecords(5, 1000), 2);  // 2.5
}

// ---- The stages over the batch line ----------------------------------------------------------------

TEST_F(BatchStartTest, AnUnreachableInstrumentEndsTheRunAfterEveryoneWasStopped)
{
    makeLine();
    sim::LoggingInstrument& pier = at(5);
    pier.startSession({.name = QStringLiteral("Running"), .intervalSeconds = 60, .phaseRecords = 100, .delayed = false, .start = {}});
    ASSERT_EQ(pier.state.session, SessionState::Active);
    pier.commands.clear();
    const std::uint32_t fp = pier.freePointer();
    const auto before = pier.flash(fp, 62);
    const auto old1024 = at(3).flash(1024, 60);

    env.main.statusHistory.clear();
    EXPECT_FALSE(run());
    EXPECT_EQ(statuses(), (QStringList{T::Stopped, T::Stopped, T::Stopped, QStringLiteral("red: ") + T::NoComm}));
    EXPECT_EQ(env.prompts.texts(), QStringList{QStringLiteral("There was a problem gathering information from sensors")});
    // The status bar named the run while it went and is empty after it, also after a failure.
    ASSERT_FALSE(env.main.statusHistory.empty());
    EXPECT_EQ(env.main.statusHistory.front(), (std::pair<QString, QString>{QStringLiteral("Starting Sessions"), QString()}));
    EXPECT_EQ(env.main.statusHistory.back(), (std::pair<QString, QString>{}));
    // Every reachable instrument was told to stop; none got a header.
    for (const int a : {3, 5, 7})
        EXPECT_EQ(at(a).commands, (std::vector<std::vector<std::uint16_t>>{{kTerminate}})) << a;
    EXPECT_EQ(pier.state.session, SessionState::Idle);
    EXPECT_EQ(pier.flash(fp, 62), before);
    EXPECT_EQ(at(3).flash(1024, 60), old1024);
    // The last session node of every listed instrument shows as complete; none was added.
    for (const int a : {3, 5, 7, 9}) {
        const SensorTreeNode* n = tree.find(SensorTree::SensorKey(a));
        ASSERT_FALSE(n->children.empty());
        EXPECT_EQ(n->children.back().image, QStringLiteral("@0")) << a;
        EXPECT_EQ(int(n->children.size()), row(a).sessions);
    }
}

TEST_F(BatchStartTest, TheCapacityStageChecksRoomMapAndContinuousRate)
{
    makeLine();
    row(9).checked = false;
    // The instrument at 3 holds 60 sessions (its map, read by the batch, decides whatever room
    // there is, and whatever the list's count says), the one at 7 none, listed with 60.
    at(3).addSessions(60 - static_cast<int>(at(3).sessionAddresses().size()), 1);
    ASSERT_EQ(at(3).sessionAddresses().size(), 60u);
    row(7).sessions = 60;
    // A logger that does not know its continuous rate.
    sim::LoggingInstrument& slow = sim::addLogger(env.bus, 11, ModelCode::Pelagix);
    slow.setReg(0x8012, 0);
    list(slow, QStringLiteral("Pelagix: Slow"), 0);
    threePhases();
    const std::uint32_t fp = at(5).freePointer();
    const auto before = at(5).flash(fp, 62);

    EXPECT_FALSE(run());
    EXPECT_EQ(statuses(), (QStringList{QStringLiteral("red: Already has 60 sessions"), T::CapacityOK,
                                       QStringLiteral("red: ") + T::NoRoom, QString(), QStringLiteral("red: ") + T::NoContinuous}));
    EXPECT_EQ(env.prompts.texts(), QStringList{QStringLiteral("There was a problem Checking sensor capacity")});
    EXPECT_EQ(at(5).flash(fp, 62), before);
    EXPECT_EQ(at(5).commands.size(), 1u);
}

TEST_F(BatchStartTest, StartsEveryTickedInstrumentWordForWord)
{
    makeLine();
    row(7).checked = false;
    row(9).checked = false;
    threePhases();
    setClocks = true;
    sim::LoggingInstrument& well = at(3);  // model 1, firmware 20, 500 ms
    sim::LoggingInstrument& pier = at(5);  // model 3, 1000 ms
    const std::uint32_t fp = pier.freePointer();
    const std::uint32_t wellFp = well.freePointer();
    env.takeRequests();

    ASSERT_TRUE(run());
    EXPECT_TRUE(env.prompts.texts().isEmpty());
    EXPECT_EQ(statuses(), (QStringList{T::Started, T::Started, QString(), QString()}));

    // Each instrument's own record count for the two continuous minutes.
    EXPECT_EQ(pier.flash(fp + 2, 60), threePhaseHeader(120));
    EXPECT_EQ(pier.flash(fp, 2), (std::vector<std::uint16_t>{1, 0}));
    EXPECT_EQ(well.flash(1024, 60), threePhaseHeader(240));
    for (sim::LoggingInstrument* i : {&well, &pier})
        EXPECT_EQ(i->commands, (std::vector<std::vector<std::uint16_t>>{{kTerminate}, {0}}));
    EXPECT_EQ(pier.sessionAddresses().back(), fp);
    EXPECT_EQ(well.sessionAddresses().back(), wellFp);
    // The unticked instruments heard nothing.
    EXPECT_TRUE(at(7).commands.empty());
    // Clocks that were hours off now read the PC's time.
    for (sim::LoggingInstrument* i : {&well, &pier})
        EXPECT_LE(std::abs(i->clock().secsTo(env.clock.now())), 1) << i->address();
    EXPECT_EQ(gComm.giTimeout, 125);
    EXPECT_EQ(gComm.giRetries, 1);

    // One new active session node each, numbered after the instrument's last.
    EXPECT_EQ(childKeys(5), (QStringList{"S001P005", "S002P005", "S003P005"}));
    const SensorTreeNode* node = tree.find(QStringLiteral("S003P005"));
    EXPECT_EQ(node->text, QStringLiteral("Lake 7"));
    EXPECT_EQ(node->image, QStringLiteral("@3"));
    EXPECT_EQ(node->tag, QStringLiteral(" Active - 0 Records "));
    EXPECT_EQ(tree.find(QStringLiteral("S002P005"))->image, QStringLiteral("@0"));
    EXPECT_EQ(childKeys(3), (QStringList{"S001P003", "S002P003"}));
    EXPECT_EQ(row(5).sessions, 3);
    EXPECT_EQ(row(7).sessions, 1);
}

// The lead at 5 moved to another instrument (the same model with another serial number, another
// model) after the scan listed the row: nothing is written into it (no write leaves for 5 but a
// flash page chosen for a read), its row names what answers; as with an instrument that does not
// answer, the run ends after the instrument at 3 was stopped.
TEST_F(BatchStartTest, NothingIsWrittenIntoAnInstrumentTheLeadWasMovedTo)
{
    struct Lead {
        const char* name;
        int model;
        const char* row;
    };
    const Lead leads[] = {{"the same model, another serial number", ModelCode::Pelagix,
                           "Not written: another sensor answers (Pelagix, serial number 0000030005)"},
                          {"another model", ModelCode::KC40, "Not written: another sensor answers (KC40, serial number 0000030005)"}};
    makeLine();
    row(7).checked = false;
    row(9).checked = false;
    threePhases();
    ASSERT_EQ(row(5).serial, std::optional<quint32>(sim::SerialNumberOf(at(5))));
    for (const Lead& lead : leads) {
        SCOPED_TRACE(lead.name);
        env.bus.moveLead(sim::makeInstrument(5, lead.model, {.serial = 30005}));
        testsupport::leadMoveTakesTime(env.clock);
        ASSERT_EQ(env.bus.find(5)->model(), lead.model);
        env.bus.clearRequests();
        at(3).commands.clear();

        run();
        QStringList writesTo5;
        for (const sim::LoggedRequest& r : env.bus.requests())
            if (r.address() == 5 && r.function() == 16 && r.frame.mid(2, 2) != QByteArray::fromHex("F800"))
                writesTo5 << QString::fromLatin1(r.frame.toHex(' '));
        EXPECT_EQ(writesTo5, QStringList{});
        EXPECT_EQ(row(5).status, QLatin1String(lead.row));
        EXPECT_EQ(row(3).status, T::Stopped);
        EXPECT_EQ(at(3).commands, (std::vector<std::vector<std::uint16_t>>{{kTerminate}}));
        ASSERT_TRUE(env.bus.moveLeadBack(5));
    }
}

TEST_F(BatchStartTest, DelayedStartIsWrittenAsChosenForEveryModel)
{
    env.clock.setWallStart(QDateTime(QDate(2026, 3, 31), QTime(22, 0, 0)));
    makeLine();
    row(7).checked = false;
    row(9).checked = false;
    sim::LoggingInstrument& kc = sim::addLogger(env.bus, 11, ModelCode::KC40);
    list(kc, QStringLiteral("KC40: Channel"), 0);
    delayed = true;
    start = QDateTime(QDate(2026, 4, 1), QTime(0, 0, 1));

    ASSERT_TRUE(run());
    const auto words = [](sim::LoggingInstrument& i, std::uint32_t at) { return i.flash(at + 2 + 56, 2); };
    // Every model as chosen: 1 April, 00:00:01 (minute x 256 + second, then day x 256 + hour).
    EXPECT_EQ(at(3).flash(1024 + 56, 2), (std::vector<std::uint16_t>{1, 1 * 256 + 0}));
    EXPECT_EQ(words(at(5), at(5).sessionAddresses().back()), (std::vector<std::uint16_t>{1, 1 * 256 + 0}));
    EXPECT_EQ(words(kc, kc.sessionAddresses().back()), (std::vector<std::uint16_t>{1, 1 * 256 + 0}));
    EXPECT_EQ(kc.commands.back(), std::vector<std::uint16_t>{1});
    EXPECT_EQ(kc.state.session, SessionState::Pending);
    const SensorTreeNode* node = tree.find(QStringLiteral("S001P011"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->image, QStringLiteral("@1"));
    EXPECT_EQ(node->tag, QStringLiteral(" Pending - 0 Records "));
}

TEST_F(BatchStartTest, APassedDelayedStartIsNotSent)
{
    env.clock.setWallStart(QDateTime(QDate(2026, 2, 28), QTime(10, 0)));
    sim::LoggingInstrument& pier = sim::addLogger(env.bus, 5, ModelCode::Pelagix, 1, 10);
    list(pier, QStringLiteral("Pelagix: Pier"), 1);
    delayed = true;
    struct Case {
        QDateTime start;
        bool started;
    } cases[] = {
        {QDateTime(QDate(2026, 2, 28), QTime(9, 59, 30)), false},
        // The moment the batch starts has passed by the time the start is sent.
        {QDateTime(QDate(2026, 2, 28), QTime(10, 0, 0)), false},
        // Day 2 of next month, run on the 28th: still ahead.
        {QDateTime(QDate(2026, 3, 2), QTime(9, 0)), true},
    };
    for (const Case& c : cases) {
        rows[0].status.clear();
        rows[0].red = false;
        env.prompts.shown.clear();
        start = c.start;
        EXPECT_EQ(run(), c.started) << c.start.toString().toStdString();
        EXPECT_EQ(rows[0].status, c.started ? T::Started : T::Passed);
        EXPECT_EQ(rows[0].red, !c.started);
        EXPECT_EQ(pier.commands.back(), c.started ? std::vector<std::uint16_t>{1} : std::vector<std::uint16_t>{kTerminate});
        EXPECT_EQ(int(childKeys(5).size()), c.started ? 2 : 1);
        EXPECT_EQ(env.prompts.texts(),
                  c.started ? QStringList() : QStringList{QStringLiteral("There was a problem Starting sessions")});
    }
}

TEST_F(BatchStartTest, OldModel1TakesTheStartBlockInsteadOfAFlashHeader)
{
    sim::LoggingInstrument& old = sim::addLogger(env.bus, 4, ModelCode::KP40, 1, 10, {.firmware = 19, .description = {}, .serial = 0});
    list(old, QStringLiteral("KP40: Old"), 1);
    const auto before = old.flash(1024, 60);

    ASSERT_TRUE(run());
    EXPECT_EQ(old.flash(1024, 60), before);
    ASSERT_EQ(old.commands.size(), 2u);
    const std::vector<std::uint16_t>& block = old.commands[1];
    ASSERT_EQ(block.size(), 59u);
    EXPECT_EQ(block[0], 0);       // start at once
    EXPECT_EQ(block[1], 0x614C);  // "La", first character in the low byte
    // Phase 1: interval high word, low word, records high word, low word.
    EXPECT_EQ(std::vector<std::uint16_t>(block.begin() + 11, block.begin() + 15), (std::vector<std::uint16_t>{0, 256, 0, 100}));
    EXPECT_EQ(old.sessionAddresses().size(), 2u);
    EXPECT_EQ(rows[0].status, T::Started);
}

TEST_F(BatchStartTest, AStartIsJudgedByWhatTheInstrumentDidNotByItsReply)
{
    makeLine();
    row(7).checked = false;
    row(9).checked = false;
    BatchStart batch(rows, view, &tree, job());
    ASSERT_TRUE(batch.StopSessions());
    ASSERT_TRUE(batch.CheckCapacity());
    ASSERT_TRUE(batch.LoadProfiles());
    // Model 1 takes its start, but no reply to it comes back (its retry is refused, a session
    // running by then, and gets no reply either). The Pelagix refuses every start.
    sim::Fault lost;
    lost.kind = sim::Fault::NoReply;
    lost.times = 10;
    env.bus.pushFault(3, lost.onRegisters(0xFA00, 0xFA00));
    at(5).refuseStarts = true;
    EXPECT_FALSE(batch.StartSessions());
    EXPECT_EQ(at(3).sessionAddresses().size(), 2u);
    EXPECT_EQ(at(3).state.session, SessionState::Active);
    EXPECT_EQ(statuses(), (QStringList{T::Started, QStringLiteral("red: ") + T::NotStarted, QString(), QString()}));
    EXPECT_EQ(int(childKeys(3).size()), 2);
    EXPECT_EQ(row(3).sessions, 2);
    EXPECT_EQ(int(childKeys(5).size()), 2);
    EXPECT_EQ(row(5).sessions, 2);
    EXPECT_EQ(at(5).sessionAddresses().size(), 2u);
}

}  // namespace
