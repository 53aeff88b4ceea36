// Sessions on the instrument: the session map and names, record counts, the session commands
// and the erase with their confirmations, and the batch operations' set-up reads, over
// simulated instruments that log.

#include "WritePermitForTests.h"
#include "SensorFixture.h"

#include "LineFaults.h"

#include "Flash.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "sensor/RegisterMap.h"

#include <functional>
#include <optional>

using namespace sensortest;

namespace {

constexpr int kAddress = 7;

class Sessions : public SensorTest {
protected:
    int sessionsChanged = 0;

    Sessions() { QObject::connect(&sensor, &CSensor::SessionsChanged, [this] { ++sessionsChanged; }); }

    sim::LoggingInstrument& logger(int model, int sessions = 0, int records = 0, const sim::ProfileOptions& options = {})
    {
        return sim::addLogger(env.bus, kAddress, model, sessions, records, options);
    }

    // The session map register of the instrument's profile.
    static int mapRegister(const sim::LoggingInstrument& inst)
    {
        return inst.newLayout() ? 0x8000 + inst.reg(0x8000 + 12) : 0xF080;
    }

    // The session map read: 120 words in the link's chunks.
    static QStringList mapRead(const sim::LoggingInstrument& inst)
    {
        const int map = mapRegister(inst);
        return {read(kAddress, map, 96), read(kAddress, map + 96, 24)};
    }

    // The name read of a session at flash address a: its page, then 20 bytes from the window.
    static QStringList nameRead(const sim::LoggingInstrument& inst, std::int64_t a, int tries = 1)
    {
        const std::int64_t at = a + 2;
        QStringList out{write(kAddress, 0xF800, {int(at / inst.pageWords())})};
        for (int t = 0; t < tries; ++t)
            out << read(kAddress, int(at % inst.pageWords()), 10);
        return out;
    }

    // The scan's read (identity, header, name, channels, status block), then forgets the
    // requests.
    void ready(int address = kAddress)
    {
        ASSERT_EQ(sensor.QueryScan(address), stsOK);
        sent();
        statusUpdates = 0;
        env.desktop.pointerHistory.clear();
    }
};

// ---- The session list ----------------------------------------------------------------------------

TEST_F(Sessions, SixtySessionsWithOneUnreadableName)
{
    // A data logger (five-word records) with a full map: no terminating 0 is needed.
    sim::LoggingInstrument& inst = logger(5, 60, 3);
    ASSERT_EQ(inst.sessionAddresses().size(), 60u);
    inst.makeUnreadable(inst.sessionAddress(17) + 2, 10);
    ready();

    EXPECT_EQ(sensor.QuerySessions(), stsOK);

    QStringList expectedNames;
    QStringList expectedRequests = mapRead(inst);
    for (int n = 1; n <= 60; ++n) {
        expectedNames << (n == 17 ? QStringLiteral("????") : QStringLiteral("Session %1").arg(n));
        expectedRequests << nameRead(inst, inst.sessionAddress(n), n == 17 ? gComm.giRetries + 1 : 1);
    }
    EXPECT_EQ(sensor.Sessions(), expectedNames);
    EXPECT_EQ(sent(), expectedRequests);
    EXPECT_EQ(sensor.SessionCount(), 60);
    for (int n = 1; n <= 60; ++n)
        EXPECT_EQ(sensor.SessionAddress(n), qint32(inst.sessionAddress(n))) << n;
    EXPECT_EQ(sensor.SessionAddress(0), 0);
    EXPECT_EQ(sensor.SessionAddress(61), 0);
    EXPECT_EQ(sessionsChanged, 1);
}

TEST_F(Sessions, OldLayoutNamesOn128WordPages)
{
    sim::LoggingInstrument& inst = logger(1, 2, 40);
    ready();
    EXPECT_EQ(sensor.QuerySessions(), stsOK);
    EXPECT_EQ(sensor.Sessions(), QStringList({QStringLiteral("Session 1"), QStringLiteral("Session 2")}));
    EXPECT_EQ(sent(), mapRead(inst) + nameRead(inst, inst.sessionAddress(1)) + nameRead(inst, inst.sessionAddress(2)));
    // The map at 0xF080 and 128-word pages.
    EXPECT_EQ(mapRegister(inst), 0xF080);
    EXPECT_EQ(inst.pageWords(), 128);
}

struct ListCase {
    const char* name;
    int model;
    std::function<void(sim::LoggingInstrument&)> prepare;
    StatusCode status;
    bool mapRead;
    int events;
};

class SessionList : public Sessions, public ::testing::WithParamInterface<ListCase> {};

TEST_P(SessionList, ReadsOrSkips)
{
    const ListCase& c = GetParam();
    if (c.model == 2) {
        add(kAddress, 2);  // a radio box keeps no sessions
    } else {
        sim::LoggingInstrument& inst = logger(c.model);
        if (c.prepare)
            c.prepare(inst);
    }
    identify(kAddress);
    EXPECT_EQ(sensor.QuerySessions(), c.status);
    EXPECT_TRUE(sensor.Sessions().isEmpty());
    EXPECT_EQ(sensor.SessionCount(), 0);
    EXPECT_EQ(sessionsChanged, c.events);
    const QStringList requests = sent();
    EXPECT_EQ(requests.size(), c.mapRead ? (c.status == stsOK ? 2 : gComm.giRetries + 1) : 0) << requests.join(u'\n').toStdString();
}

const ListCase kListCases[] = {
    {"RadioBox", 2, {}, stsOK, false, 0},
    // No enabled channel: nothing is logged, nothing is read.
    {"NoEnabledChannels", 12, [](sim::LoggingInstrument& i) { i.setRegs(0x800A, {0, 0}); }, stsOK,
     false, 0},
    // The map's first address is 0: no sessions, the event all the same.
    {"EmptyMap", 12, {}, stsOK, true, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, SessionList, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sessions, FailedMapReadReturnsItsStatusWithoutEvent)
{
    sim::LoggingInstrument& inst = logger(12, 2, 5);
    ready();
    const int map = mapRegister(inst);
    failRegisters(kAddress, map, map + 119);
    EXPECT_EQ(sensor.QuerySessions(), stsCommFailure);
    EXPECT_TRUE(sensor.Sessions().isEmpty());
    EXPECT_EQ(sensor.SessionAddress(1), 0);
    EXPECT_EQ(sessionsChanged, 0);
}

TEST_F(Sessions, MapOnlyLeavesNamesAndEventsAlone)
{
    sim::LoggingInstrument& inst = logger(12, 3, 5);
    ready();
    ASSERT_EQ(sensor.QuerySessions(), stsOK);
    sent();
    inst.addSessions(1, 2, QStringLiteral("Later "));
    EXPECT_EQ(sensor.QuerySessionMap(), stsOK);
    EXPECT_EQ(sent(), mapRead(inst));
    EXPECT_EQ(sensor.SessionCount(), 4);
    EXPECT_EQ(sensor.SessionAddress(4), qint32(inst.sessionAddress(4)));
    EXPECT_EQ(sensor.Sessions().size(), 3);
    EXPECT_EQ(sessionsChanged, 1);
}

TEST_F(Sessions, FullReadListsTheSessionsForTheDialogs)
{
    logger(10, 2, 5);
    EXPECT_EQ(sensor.QueryInitialize(kAddress, 10), stsOK);
    EXPECT_EQ(sensor.Sessions(), QStringList({QStringLiteral("Session 1"), QStringLiteral("Session 2")}));
    EXPECT_EQ(sessionsChanged, 1);
    // With sessions on the instrument the configuration dialogs offer no OK, only the banner.
    const CSensor::DialogStart start = sensor.StandardDialogState();
    EXPECT_FALSE(start.okVisible);
    EXPECT_TRUE(start.bannerVisible);
}

// ---- Records in a session ------------------------------------------------------------------------

TEST_F(Sessions, RecordsUpToTheNextSessionAndTheLastUpToTheFreePointer)
{
    sim::LoggingInstrument& inst = logger(5);  // five-word records
    for (const int records : {4, 7, 2}) {
        inst.startSession({QStringLiteral("Run"), 60, 0, false, {}});
        inst.logRecords(records);
        inst.terminateSession();
    }
    ready();
    ASSERT_EQ(sensor.QuerySessions(), stsOK);
    ASSERT_EQ(sensor.RecordSize(), 5);
    EXPECT_EQ(sensor.RecordsInSession(1), 4);
    EXPECT_EQ(sensor.RecordsInSession(2), 7);
    EXPECT_EQ(sensor.RecordsInSession(3), 2);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(sensor.RecordsInSession(n), inst.sessionRecords(n));
    // No such session.
    EXPECT_EQ(sensor.RecordsInSession(0), 0);
    EXPECT_EQ(sensor.RecordsInSession(4), 0);
    EXPECT_EQ(sensor.RecordsInSession(61), 0);
}

TEST_F(Sessions, RecordCountsRoundHalvesToEven)
{
    // Four-word records. Earlier sessions: (next - A - 60) / 4; the last: (free - A - 61) / 4.
    sim::LoggingInstrument& inst = logger(12, 2, 0);
    const std::uint32_t a1 = inst.sessionAddress(1);
    ready();
    ASSERT_EQ(sensor.RecordSize(), 4);

    const struct {
        std::int64_t next;  // where session 2 starts, relative to session 1
        std::int64_t free;  // the free pointer, relative to session 2
        qint32 first, last;
    } cases[] = {
        {60 + 10, 61 + 2, 2, 0},    // 2.5 -> 2, 0.5 -> 0
        {60 + 6, 61 + 6, 2, 2},     // 1.5 -> 2, 1.5 -> 2
        {60 + 14, 61 + 10, 4, 2},   // 3.5 -> 4, 2.5 -> 2
        {60, 61 - 6, 0, -2},        // nothing logged; a free pointer below the records: -1.5 -> -2
    };
    for (const auto& c : cases) {
        inst.setRegs(mapRegister(inst) + 2, {static_cast<std::uint16_t>((a1 + c.next) & 0xFFFF),
                                             static_cast<std::uint16_t>((a1 + c.next) >> 16)});
        inst.state.freePointer = static_cast<std::uint32_t>(a1 + c.next + c.free);
        ASSERT_EQ(sensor.QuerySessions(), stsOK);
        ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
        EXPECT_EQ(sensor.RecordsInSession(1), c.first) << c.next;
        EXPECT_EQ(sensor.RecordsInSession(2), c.last) << c.free;
    }
}

// ---- Session commands ----------------------------------------------------------------------------

struct CommandCase {
    const char* operation;
    int before;
    std::function<StatusCode(CSensor&)> call;
    int word;
    const char* bytes;  // the request without its CRC
    int after;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.operation; }

class Commands : public Sessions, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(Commands, WriteTheCommandWordThenReadTheStatus)
{
    const CommandCase& c = GetParam();
    sim::LoggingInstrument& inst = logger(5, 1, 3);
    inst.state.session = c.before;
    ready();
    gLogging.gbLogToWindow = true;

    EXPECT_EQ(c.call(sensor), stsOK);
    const QStringList requests = sent();
    EXPECT_EQ(requests, QStringList({write(kAddress, 0xFA00, {c.word}), read(kAddress, 0xFF00, 10)}));
    EXPECT_TRUE(requests.value(0).startsWith(QLatin1String(c.bytes)));
    EXPECT_EQ(inst.state.session, c.after);
    EXPECT_EQ(sensor.status(), c.after);
    EXPECT_TRUE(env.prompts.shown.empty());
    // In its own operation, with the hourglass meanwhile.
    const QString name = QString::fromLatin1(c.operation);
    EXPECT_EQ(env.log.texts(Colors::LogMagenta), QStringList({QStringLiteral("<<<<< ") + name + QStringLiteral(" <<<<<"),
                                                              QStringLiteral(">>>>> ") + name + QStringLiteral(" >>>>>")}));
    EXPECT_EQ(env.desktop.pointerHistory,
              (std::vector<platform::Pointer>{platform::Pointer::Hourglass, platform::Pointer::Default}));
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, Commands,
    ::testing::Values(CommandCase{"Pause Session", 3, [](CSensor& s) { return s.SessionPause(WritePermitForTests::For(s)); }, 0x8000,
                                  "07 10 FA 00 00 01 02 80 00 ", 2},
                      CommandCase{"Resume Session", 2, [](CSensor& s) { return s.SessionResume(WritePermitForTests::For(s)); }, 0x8001,
                                  "07 10 FA 00 00 01 02 80 01 ", 3},
                      CommandCase{"Terminate Session", 3, [](CSensor& s) { return s.SessionTerminate(WritePermitForTests::For(s), true); }, 0x8002,
                                  "07 10 FA 00 00 01 02 80 02 ", 0}),
    [](const auto& info) { return std::string(info.param.operation).substr(0, std::string(info.param.operation).find(' ')); });

TEST_F(Sessions, TerminateAsksFirst)
{
    sim::LoggingInstrument& inst = logger(5, 1, 3);
    inst.state.session = 3;
    ready();

    env.prompts.answer(platform::Answer::No);
    EXPECT_EQ(sensor.SessionTerminate(WritePermitForTests::For(sensor)), stsUnknownError);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(inst.state.session, 3);

    env.prompts.answer(platform::Answer::Yes);
    EXPECT_EQ(sensor.SessionTerminate(WritePermitForTests::For(sensor)), stsOK);
    EXPECT_EQ(sent(), QStringList({write(kAddress, 0xFA00, {0x8002}), read(kAddress, 0xFF00, 10)}));
    EXPECT_EQ(inst.state.session, 0);

    ASSERT_EQ(env.prompts.shown.size(), 2u);
    for (const auto& shown : env.prompts.shown) {
        EXPECT_EQ(shown.text, QStringLiteral("Do You Want to Terminate this Session?"));
        EXPECT_EQ(shown.title, QStringLiteral("Terminate Session"));
        EXPECT_EQ(shown.buttons, platform::Buttons::YesNo);
        EXPECT_EQ(shown.icon, platform::Icon::Question);
    }
}

// A session command is never sent twice: after a try whose echo did not come, the status block
// decides. Taken (only the reply was lost): done, no box. Not taken (the instrument was busy and
// its refusal lost): sent again. The status unreadable too: not sent again, and the box says the
// instrument may have taken it.
TEST_F(Sessions, ACommandWhoseEchoIsLostIsJudgedByTheStatusBlock)
{
    sim::LoggingInstrument& inst = logger(5, 1, 3);
    inst.state.session = 3;
    ready();
    sim::Fault lost;
    lost.kind = sim::Fault::NoReply;
    env.bus.pushFault(kAddress, lost.onRegisters(0xFA00, 0xFA00));
    EXPECT_EQ(sensor.SessionPause(WritePermitForTests::For(sensor)), stsOK);
    EXPECT_EQ(sent(), QStringList({write(kAddress, 0xFA00, {0x8000}), read(kAddress, 0xFF00, 10), read(kAddress, 0xFF00, 10)}));
    EXPECT_EQ(inst.state.session, 2);
    EXPECT_EQ(sensor.status(), 2);
    EXPECT_TRUE(env.prompts.shown.empty());

    // Busy once, its refusal lost: the status shows it running still, and the second try takes.
    inst.refuseCommands = 6;
    lost.times = 1;
    env.bus.pushFault(kAddress, lost.onRegisters(0xFA00, 0xFA00));
    bool busy = true;
    env.bus.setReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        if (request.mid(2, 2) == QByteArray::fromHex("FF00") && busy) {
            busy = false;
            inst.refuseCommands = 0;
        }
        return reply;
    });
    EXPECT_EQ(sensor.SessionResume(WritePermitForTests::For(sensor)), stsOK);
    env.bus.setReplyFilter({});
    EXPECT_EQ(sent(), QStringList({write(kAddress, 0xFA00, {0x8001}), read(kAddress, 0xFF00, 10),
                                   write(kAddress, 0xFA00, {0x8001}), read(kAddress, 0xFF00, 10)}));
    EXPECT_EQ(inst.state.session, 3);
    EXPECT_TRUE(env.prompts.shown.empty());

    // Neither the echo nor the status comes: sent once, and told as possibly taken.
    failRegisters(kAddress, 0xFA00, 0xFA00);
    failRegisters(kAddress, 0xFF00, 0xFF00);
    EXPECT_EQ(sensor.SessionPause(WritePermitForTests::For(sensor)), stsCommFailure);
    env.bus.clearFaults();
    const QStringList requests = sent();
    EXPECT_EQ(requests.count(write(kAddress, 0xFA00, {0x8000})), 1);
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_TRUE(env.prompts.shown[0].title.endsWith(QLatin1String(" - Pause Session")));
    EXPECT_EQ(env.prompts.shown[0].text,
              QStringLiteral("** Communications Failure **\r\n\r\nThe sensor at address 7 may have taken it: its reply "
                             "did not come, and what the sensor shows could not tell. It was not sent again, so that "
                             "it is not carried out twice; Rescan Sensors (F5) shows what the sensor holds."));
}

// ---- Erase ---------------------------------------------------------------------------------------------

TEST_F(Sessions, EraseConfirmedSendsTheGuardWordAndEmptiesTheList)
{
    sim::LoggingInstrument& inst = logger(5, 3, 10);
    ready();
    ASSERT_EQ(sensor.QuerySessions(), stsOK);
    sent();
    sessionsChanged = 0;
    gLogging.gbLogToWindow = true;

    env.prompts.answer(platform::Answer::Yes);
    EXPECT_EQ(sensor.QuerySessionEraseWrite(WritePermitForTests::For(sensor), true), stsOK);

    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].text,
              QStringLiteral("Do You Want to Erase All Session Data from this Sensor?\nSensor 7"));
    EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Erase Session Data"));
    EXPECT_EQ(env.prompts.shown[0].buttons, platform::Buttons::YesNo);
    const QStringList requests = sent();
    EXPECT_EQ(requests, QStringList({write(kAddress, 0xFA00, {0x800F, 0xE5A9}), read(kAddress, 0xFF00, 10)}));
    EXPECT_TRUE(requests.value(0).startsWith(QLatin1String("07 10 FA 00 00 02 04 80 0F E5 A9 ")));
    EXPECT_TRUE(sensor.Sessions().isEmpty());
    EXPECT_EQ(sensor.SessionCount(), 0);
    EXPECT_EQ(sensor.SessionAddress(1), 0);
    EXPECT_EQ(sessionsChanged, 1);
    // The instrument erased everything; the status read shows its free pointer back at the start.
    EXPECT_TRUE(inst.sessionAddresses().empty());
    EXPECT_EQ(sensor.FreePointer(), qint64(inst.dataStart()));
    // The main window is disabled only meanwhile; the erase is its own operation.
    EXPECT_EQ(env.main.enabledHistory, (std::vector<bool>{false, true}));
    EXPECT_EQ(env.log.texts(Colors::LogMagenta).value(0), QStringLiteral("<<<<< EraseSessions <<<<<"));
    EXPECT_EQ(env.desktop.pointer(), platform::Pointer::Default);
}

TEST_F(Sessions, EraseAnsweredNoOrByItsDefaultSendsNothing)
{
    sim::LoggingInstrument& inst = logger(5, 3, 10);
    ready();
    // No, and the question's default button (Enter as it opens), which is No.
    for (const std::optional<platform::Answer> answer :
         {std::optional(platform::Answer::No), std::optional<platform::Answer>()}) {
        if (answer)
            env.prompts.answer(*answer);
        EXPECT_EQ(sensor.QuerySessionEraseWrite(WritePermitForTests::For(sensor), true), stsUnknownError);
        EXPECT_TRUE(sent().isEmpty());
        EXPECT_TRUE(env.main.enabledHistory.empty());
        EXPECT_EQ(inst.sessionAddresses().size(), 3u);
    }
}

TEST_F(Sessions, EraseWithoutConfirmAsksNothing)
{
    sim::LoggingInstrument& inst = logger(12, 2, 10);
    ready();
    EXPECT_EQ(sensor.QuerySessionEraseWrite(WritePermitForTests::For(sensor)), stsOK);
    EXPECT_TRUE(env.prompts.shown.empty());
    EXPECT_TRUE(inst.sessionAddresses().empty());
}

// The erase's echo comes just after the write's time-out: the erase is not sent again, the session
// map read after it shows every session gone (its own reply behind the late echo), and the erase
// succeeded and says so; the status read that follows is answered by its own reply.
TEST_F(Sessions, AnEraseWhoseEchoComesLateSucceeds)
{
    sim::LoggingInstrument& inst = logger(12, 2, 10);
    ready();
    sim::ReplyDelay late;
    late.nth = 1;
    late.delayMs = 260;  // the write waits 250 ms
    sim::delayOneReply(env.bus, late);
    EXPECT_EQ(sensor.QuerySessionEraseWrite(WritePermitForTests::For(sensor)), stsOK);
    EXPECT_EQ(sent(), QStringList({write(kAddress, 0xFA00, {0x800F, 0xE5A9}), mapRead(inst).value(0), mapRead(inst).value(1),
                                   read(kAddress, 0xFF00, 10)}));
    EXPECT_TRUE(inst.sessionAddresses().empty());
    EXPECT_EQ(sensor.FreePointer(), qint64(inst.dataStart()));
    EXPECT_TRUE(env.prompts.shown.empty());
}

TEST_F(Sessions, FailedEraseReadsTheSessionsAgain)
{
    sim::LoggingInstrument& inst = logger(12, 2, 10);
    inst.refuseCommands = 4;  // busy
    ready();
    EXPECT_NE(sensor.QuerySessionEraseWrite(WritePermitForTests::For(sensor)), stsOK);

    QStringList expected;
    for (int t = 0; t <= gComm.giRetries; ++t)
        expected << write(kAddress, 0xFA00, {0x800F, 0xE5A9});
    expected << mapRead(inst) << nameRead(inst, inst.sessionAddress(1)) << nameRead(inst, inst.sessionAddress(2))
             << read(kAddress, 0xFF00, 10);
    EXPECT_EQ(sent(), expected);
    EXPECT_EQ(sensor.Sessions(), QStringList({QStringLiteral("Session 1"), QStringLiteral("Session 2")}));
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_TRUE(env.prompts.shown[0].title.endsWith(QLatin1String(" - EraseSessions")));
    // The instrument's exception reply is a refusal, told as one.
    EXPECT_TRUE(env.prompts.shown[0].text.startsWith(
        QStringLiteral("** Modbus Error Response **\r\n\r\nThe sensor at address 7 refused the request")))
        << env.prompts.shown[0].text.toStdString();
    EXPECT_EQ(env.main.enabledHistory, (std::vector<bool>{false, true}));
}

// An erase answered with the echo of another start (the reply answers another request): the
// session map read after it tells. Taken (no session left): it succeeded, and is not sent again.
// Not taken (the instrument was busy): sent again, and when that is answered so too, the box says
// the reply answers another request, and what it names, not "Unmatched Address Response".
TEST_F(Sessions, AnEraseEchoedWithAnotherStartIsJudgedByTheSessionMap)
{
    sim::LoggingInstrument& inst = logger(12, 2, 10);
    ready();
    sim::Fault echo{sim::Fault::Raw, 0, 1, Modbus::AppendCRC(QByteArray::fromHex("0710FA020002"))};
    env.bus.pushFault(kAddress, echo.onRegisters(0xFA00, 0xFA01));
    EXPECT_EQ(sensor.QuerySessionEraseWrite(WritePermitForTests::For(sensor)), stsOK);
    EXPECT_EQ(sent(), QStringList({write(kAddress, 0xFA00, {0x800F, 0xE5A9}), mapRead(inst).value(0), mapRead(inst).value(1),
                                   read(kAddress, 0xFF00, 10)}));
    EXPECT_TRUE(inst.sessionAddresses().empty());
    EXPECT_TRUE(env.prompts.shown.empty());

    inst.addSessions(2, 10);
    ASSERT_EQ(sensor.QuerySessions(), stsOK);
    inst.refuseCommands = 6;
    echo.times = gComm.giRetries + 1;
    env.bus.pushFault(kAddress, echo.onRegisters(0xFA00, 0xFA01));
    EXPECT_EQ(sensor.QuerySessionEraseWrite(WritePermitForTests::For(sensor)), stsUnmatchedResponse);
    EXPECT_EQ(inst.sessionAddresses().size(), 2u);
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].text,
              QStringLiteral("** Modbus Unmatched Response **\r\n\r\nThe sensor at address 7 answered, but the reply "
                             "does not tell whether it answers this request: it names 2 registers from register 64002, "
                             "where 2 registers from register 64000 were written. What it did with the write is not "
                             "known: Rescan Sensors (F5) shows what it holds."));
}

// ---- Batch set-up reads ----------------------------------------------------------------------------

TEST_F(Sessions, BatchUploadInfoKeepsOnlyTheLastSessionsName)
{
    sim::LoggingInstrument& inst = logger(12, 3, 9);
    EXPECT_EQ(sensor.QueryBatchSessionUploadInfo(kAddress, 12, QStringLiteral("Well 4")), stsOK);
    const QStringList requests = sent();
    EXPECT_FALSE(requests.join(u'|').contains(idRequest(kAddress)));  // no identification
    EXPECT_EQ(requests.first(), read(kAddress, 0xFF00, 10));
    EXPECT_EQ(requests.mid(requests.size() - 4), mapRead(inst) + nameRead(inst, inst.sessionAddress(3)));
    EXPECT_EQ(sensor.Sessions(), QStringList({QStringLiteral("Session 3")}));
    EXPECT_EQ(sensor.SessionCount(), 3);
    EXPECT_EQ(sensor.SensorCode(), 12);
    EXPECT_EQ(sensor.Description(), QStringLiteral("Well 4"));
    EXPECT_TRUE(sensor.NewInterface());
    // Only one name is known, so the third session counts up to the free pointer.
    EXPECT_EQ(sensor.RecordsInSession(3), 9);
    EXPECT_EQ(statusUpdates, 2);  // the clearing, the status read
}

TEST_F(Sessions, BatchUploadInfoOfModel1ReadsItsOwnStatus)
{
    // A previous instrument leaves its free pointer far beyond model 1's sessions.
    sim::LoggingInstrument& other = sim::addLogger(env.bus, 9, 5, 1, 50);
    other.state.freePointer = 0x70000;
    ASSERT_EQ(sensor.QueryBatchSessionUploadInfo(9, 5, QStringLiteral("Other")), stsOK);

    sim::LoggingInstrument& inst = logger(1, 2, 25);
    sent();
    EXPECT_EQ(sensor.QueryBatchSessionUploadInfo(kAddress, 1, QStringLiteral("Old one")), stsOK);
    EXPECT_EQ(sent(), QStringList({read(kAddress, 0xF078, 2), read(kAddress, 0xFF00, 10)}) + mapRead(inst) +
                          nameRead(inst, inst.sessionAddress(2)));
    EXPECT_FALSE(sensor.NewInterface());
    EXPECT_EQ(sensor.SerialNo(), 10007);
    EXPECT_EQ(sensor.RecordSize(), 4);
    EXPECT_EQ(sensor.TotalConfigSize(), 128);
    EXPECT_EQ(sensor.Sessions(), QStringList({QStringLiteral("Session 2")}));
    EXPECT_EQ(sensor.RecordsInSession(2), 25);
}

TEST_F(Sessions, BatchUploadInfoStopsAtTheFirstFailure)
{
    logger(1, 2, 25);
    failRegisters(kAddress, 0xFF00, 0xFF09);
    EXPECT_EQ(sensor.QueryBatchSessionUploadInfo(kAddress, 1, QStringLiteral("Old one")), stsCommFailure);
    EXPECT_EQ(sent().last(), read(kAddress, 0xFF00, 10));
    EXPECT_TRUE(sensor.Sessions().isEmpty());

    // A name that cannot be read: its status, and no name.
    sim::LoggingInstrument& inst = logger(12, 2, 5);
    inst.makeUnreadable(inst.sessionAddress(2) + 2, 1);
    EXPECT_NE(sensor.QueryBatchSessionUploadInfo(kAddress, 12, QStringLiteral("New one")), stsOK);
    EXPECT_TRUE(sensor.Sessions().isEmpty());
    EXPECT_EQ(sensor.SessionCount(), 2);
}

TEST_F(Sessions, BatchStartInfo)
{
    sim::LoggingInstrument& old = logger(1, 1, 5);
    old.setReg(0xFC00, 250);
    EXPECT_EQ(sensor.QueryBatchSessionStartInfo(kAddress, 1, QStringLiteral("Old one")), stsOK);
    EXPECT_EQ(sent(), mapRead(old) + QStringList{read(kAddress, 0xFC00, 1)});
    EXPECT_EQ(sensor.SessionCount(), 1);
    EXPECT_EQ(sensor.ContinousInterval(), 250);
    EXPECT_TRUE(sensor.Sessions().isEmpty());

    // A failed map read ends it before the interval.
    failRegisters(kAddress, 0xF080, 0xF0F7);
    EXPECT_EQ(sensor.QueryBatchSessionStartInfo(kAddress, 1, QStringLiteral("Old one")), stsCommFailure);
    EXPECT_FALSE(sent().contains(read(kAddress, 0xFC00, 1)));

    sim::LoggingInstrument& inst = logger(12, 4, 5);
    EXPECT_EQ(sensor.QueryBatchSessionStartInfo(kAddress, 12, QStringLiteral("New one")), stsOK);
    EXPECT_EQ(sent(), QStringList({read(kAddress, 0xFF00, 10), read(kAddress, 0x8000, 40)}) + mapRead(inst));
    EXPECT_EQ(sensor.SessionCount(), 4);
    EXPECT_EQ(sensor.SessionAddress(4), qint32(inst.sessionAddress(4)));
    EXPECT_EQ(sensor.RecordSize(), 4);
}

}  // namespace
