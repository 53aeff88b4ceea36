// Starting a session on simulated instruments: what reaches the flash and the command register
// word for word, the lost start reply, the clock question, the capacity and delayed-start checks,
// and the stored profile read back.

#include "sensor/InstrumentGate.h"
#include "sessions/SessionExamine.h"
#include "sessions/SessionStart.h"

#include "SensorFixture.h"

#include "Flash.h"
#include "LineFaults.h"
#include "PtyServer.h"
#include "WriteJournal.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "platform/QtSerialLine.h"
#include "sensor/RegisterMap.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

using namespace sensortest;
using namespace SessionLayout;
namespace RM = RegisterMap;

namespace {

// The Session window's Start: through the gate of the instrument the sensor holds.
bool startSession(CSensor& sensor, SessionStartInput& input)
{
    InstrumentGate gate(sensor);
    return SessionStart::Run(gate, sensor, input);
}

constexpr int kAddress = 9;

std::vector<std::uint16_t> asWords(const RegisterWords& words)
{
    std::vector<std::uint16_t> out;
    for (const qint32 w : words)
        out.push_back(static_cast<std::uint16_t>(w & 0xFFFF));
    return out;
}

// The header of a window's table: rows after the phases keep their one-minute intervals.
Header defaultRows(const QString& name)
{
    Header h;
    h.name = name;
    for (Phase& p : h.phases)
        p = {{256, 0}, 0};
    return h;
}

class Start : public SensorTest {
protected:
    sim::LoggingInstrument* inst = nullptr;
    PhaseTable table;
    SessionStartInput input;

    sim::LoggingInstrument& logger(int model, int sessions = 0, int records = 0, const sim::ProfileOptions& options = {})
    {
        inst = &sim::addLogger(env.bus, kAddress, model, sessions, records, options);
        inst->setClock(env.clock.now());
        EXPECT_EQ(sensor.QueryScan(kAddress), stsOK);
        EXPECT_EQ(sensor.QuerySessions(), stsOK);
        sent();
        table.model = model;
        input.name = QStringLiteral("Lake Erie");
        input.table = &table;
        return *inst;
    }

    // Two phases: 100 records at 1 minute, then 100000 records at 1 day 2 hours 3 minutes 4 seconds.
    void twoPhases()
    {
        table.SelectPhase(1);
        table.rows[1].period = QStringLiteral("01/02:03:04");
        table.rows[1].records = QStringLiteral("100000");
        table.UpdateDurations();
    }

    QStringList texts() const { return env.prompts.texts(); }
};

TEST_F(Start, NewLayoutHeaderMarkAndStartAndTheProfileReadsBack)
{
    sim::LoggingInstrument& i = logger(12, 2, 5);
    twoPhases();
    const std::uint32_t a = i.freePointer();
    ASSERT_TRUE(startSession(sensor, input));
    EXPECT_TRUE(texts().isEmpty());

    // The header the window held at the free pointer + 2, the mark before it, then start 0.
    Header expected = defaultRows(QStringLiteral("Lake Erie"));
    expected.phases[0] = {{256, 0}, 100};
    expected.phases[1] = {{772, 258}, 100000};
    EXPECT_EQ(i.flash(a + 2, 60), asWords(EncodeHeader(expected)));
    EXPECT_EQ(i.flash(a, 2), (std::vector<std::uint16_t>{1, 0}));
    // Rows after the phases keep their intervals and hold no records.
    EXPECT_EQ(i.flash(a + 2 + 18, 4), (std::vector<std::uint16_t>{256, 0, 0, 0}));
    EXPECT_EQ(i.commands.back(), (std::vector<std::uint16_t>{0}));
    EXPECT_EQ(i.sessionAddresses().size(), 3u);
    EXPECT_EQ(sensor.Sessions().last(), QStringLiteral("Lake Erie"));
    EXPECT_EQ(sensor.SessionAddress(3), qint32(a));
    EXPECT_EQ(gComm.giTimeout, 125);
    EXPECT_EQ(gComm.giRetries, 1);

    // Examined afterwards: the profile that was started.
    PhaseTable shown;
    QString name;
    ASSERT_EQ(SessionExamine::Read(sensor, 3, 500, name, shown), stsOK);
    EXPECT_EQ(name, QStringLiteral("Lake Erie"));
    EXPECT_EQ(shown.phaseCount, 2);
    EXPECT_EQ(shown.rows[0].period, QStringLiteral("00/00:01:00"));
    EXPECT_EQ(shown.rows[1].period, QStringLiteral("01/02:03:04"));
    EXPECT_EQ(shown.rows[1].records, QStringLiteral("100000"));
}

TEST_F(Start, AHeaderAcrossAPageEndIsWrittenPageByPage)
{
    sim::LoggingInstrument& i = logger(12);
    i.setFreePointer(3 * 4096 - 30);
    ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
    sent();
    ASSERT_TRUE(startSession(sensor, input));
    Header expected = defaultRows(input.name);
    expected.phases[0] = {{256, 0}, 100};
    EXPECT_EQ(i.flash(3 * 4096 - 28, 60), asWords(EncodeHeader(expected)));
    // Page 2 for the first 28 words, page 3 for the rest.
    const QStringList requests = sent();
    EXPECT_TRUE(requests.contains(write(kAddress, 0xF800, {2})));
    EXPECT_TRUE(requests.contains(write(kAddress, 0xF800, {3})));
}

TEST_F(Start, Model1FromFirmware20HeaderAt1024WithoutMark)
{
    sim::LoggingInstrument& i = logger(1, 0, 0, {.firmware = 20, .description = {}, .serial = 0});
    ASSERT_EQ(sensor.FirmwareVersion(), 20);
    const std::uint32_t a = i.freePointer();
    ASSERT_TRUE(startSession(sensor, input));
    Header expected = defaultRows(input.name);
    expected.phases[0] = {{256, 0}, 100};
    EXPECT_EQ(i.flash(1024, 60), asWords(EncodeHeader(expected)));
    // The instrument copied it to its session; the start command once, with the link's retries.
    EXPECT_EQ(i.sessionAddresses(), (std::vector<std::uint32_t>{a}));
    EXPECT_EQ(i.commands, (std::vector<std::vector<std::uint16_t>>{{0x8002}, {0}}));
    EXPECT_FALSE(sent().contains(write(kAddress, 0xF800, {int(a / 128)})));
}

TEST_F(Start, Model1Below20TheOldStartBlockOnly)
{
    sim::LoggingInstrument& i = logger(1, 0, 0, {.firmware = 19, .description = {}, .serial = 0});
    twoPhases();
    input.delayed = true;
    input.startTime = env.clock.now().addSecs(3600);
    ASSERT_TRUE(startSession(sensor, input));
    Header expected = defaultRows(input.name);
    expected.phases[0] = {{256, 0}, 100};
    expected.phases[1] = {{772, 258}, 100000};
    expected.setDelayedStart(input.startTime);
    RegisterWords block = EncodeLegacyStart(expected);
    ASSERT_EQ(block[0], 1);
    EXPECT_EQ(i.commands.back(), asWords(block));
    EXPECT_EQ(i.state.session, 1);
    // No flash page was selected.
    for (const QString& r : sent())
        EXPECT_FALSE(r.startsWith(QStringLiteral("09 10 F8 00"))) << r.toStdString();
}

TEST_F(Start, ALostStartReplyCountsWhenTheFreePointerMoved)
{
    sim::LoggingInstrument& i = logger(5);
    // The terminate before it passes; the start's reply is lost after the instrument took it.
    sim::Fault pass;
    pass.kind = sim::Fault::Delay;
    sim::Fault lost;
    lost.kind = sim::Fault::NoReply;
    env.bus.pushFault(kAddress, pass.onRegisters(0xFA00, 0xFA00));
    env.bus.pushFault(kAddress, lost.onRegisters(0xFA00, 0xFA00));
    ASSERT_TRUE(startSession(sensor, input));
    // One try of the start (no retries of its own), then the status block.
    EXPECT_EQ(i.sessionAddresses().size(), 1u);
    EXPECT_EQ(std::count(i.commands.begin(), i.commands.end(), std::vector<std::uint16_t>{0}), 1);
    EXPECT_TRUE(texts().isEmpty());
    EXPECT_EQ(gComm.giRetries, 1);

    // A start the instrument refuses every time: the last status in a box; nothing started.
    i.terminateSession();
    sensor.QuerySensorStatus();
    i.refuseStarts = true;
    EXPECT_FALSE(startSession(sensor, input));
    EXPECT_EQ(i.sessionAddresses().size(), 1u);
    ASSERT_FALSE(env.prompts.shown.empty());
    EXPECT_TRUE(env.prompts.shown.back().title.endsWith(QStringLiteral("Start New Session")));

    // Model 1 the same: the start takes effect without a reply, and is not sent again (a second
    // one would find the session running and be refused): the status block shows the free space
    // taken, and the start counts.
    env.bus.remove(kAddress);
    env.prompts.shown.clear();
    sim::LoggingInstrument& one = logger(1, 0, 0, {.firmware = 20, .description = {}, .serial = 0});
    env.bus.pushFault(kAddress, pass.onRegisters(0xFA00, 0xFA00));
    env.bus.pushFault(kAddress, lost.onRegisters(0xFA00, 0xFA00));
    ASSERT_TRUE(startSession(sensor, input));
    EXPECT_EQ(one.sessionAddresses().size(), 1u);
    EXPECT_EQ(std::count(one.commands.begin(), one.commands.end(), std::vector<std::uint16_t>{0}), 1);
    EXPECT_EQ(one.refusedCommands, 0);
    EXPECT_TRUE(texts().isEmpty());

    // The start's reply lost and the status block unreadable after it: the start is not sent
    // again, and the box says that a session may be running.
    env.prompts.shown.clear();
    one.terminateSession();
    sensor.QuerySensorStatus();
    one.commands.clear();
    auto started = std::make_shared<bool>(false);
    env.bus.setReplyFilter([started](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        if (request.startsWith(QByteArray::fromHex("0910FA000001020000")))
            *started = true;
        if (*started && (request.startsWith(QByteArray::fromHex("0910FA00")) || request.startsWith(QByteArray::fromHex("0903FF00"))))
            reply.clear();
        return reply;
    });
    EXPECT_FALSE(startSession(sensor, input));
    env.bus.setReplyFilter({});
    EXPECT_EQ(std::count(one.commands.begin(), one.commands.end(), std::vector<std::uint16_t>{0}), 1);
    ASSERT_EQ(texts().size(), 1);
    EXPECT_TRUE(texts()[0].contains(QStringLiteral("a session may be running"))) << texts()[0].toStdString();
}

TEST_F(Start, TheClockQuestion)
{
    struct Case {
        int offMinutes;
        platform::Answer answer;
        bool asked;
        bool started;
        bool clockSet;
    } cases[] = {
        {4, platform::Answer::Yes, false, true, false},
        {6, platform::Answer::Yes, true, true, true},
        {-6, platform::Answer::No, true, true, false},
        {6, platform::Answer::Cancel, true, false, false},
    };
    for (const Case& c : cases) {
        env.bus.remove(kAddress);
        env.prompts.shown.clear();
        sim::LoggingInstrument& i = logger(12);
        i.setClock(env.clock.now().addSecs(60 * c.offMinutes));
        env.prompts.answer(c.answer);
        EXPECT_EQ(startSession(sensor, input), c.started) << c.offMinutes;
        EXPECT_EQ(!env.prompts.shown.empty() && env.prompts.shown[0].text.startsWith(
                                                    QStringLiteral("Sensor clock is more than 5 minutes off from pc clock!")),
                  c.asked)
            << c.offMinutes;
        EXPECT_EQ(std::llabs(i.clock().secsTo(env.clock.now())) < 60, c.clockSet) << c.offMinutes;
        EXPECT_EQ(i.sessionAddresses().size(), c.started ? 1u : 0u) << c.offMinutes;
        env.prompts.script.clear();
    }
}

TEST_F(Start, CapacityAndMapChecks)
{
    // 59 sessions: the start goes on; 60: refused before anything is sent.
    logger(12, 59, 1);
    EXPECT_TRUE(startSession(sensor, input));
    sent();
    EXPECT_FALSE(startSession(sensor, input));
    EXPECT_EQ(texts(), QStringList({QStringLiteral("This Sensor's Session Map is Full.")}));
    EXPECT_TRUE(sent().isEmpty());

    env.bus.remove(kAddress);
    env.prompts.shown.clear();
    sim::LoggingInstrument& i = logger(12);
    // Exactly the free records: accepted; one more: refused with the numbers.
    ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
    const qint64 free = sensor.FreeRecords();
    ASSERT_GT(free, 1000);
    table.rows[0].records = QString::number(free + 1);
    table.UpdateDurations();
    EXPECT_FALSE(startSession(sensor, input));
    EXPECT_EQ(texts().value(0), QStringLiteral("This session asks for ") + SessionStart::Grouped(free + 1) +
                                    QStringLiteral(" records. There is only room on sensor for about ") +
                                    SessionStart::Grouped(free) +
                                    QStringLiteral("!\n\nChange session to collect fewer records or erase the sessions "
                                                   "currently on sensor."));
    table.rows[0].records = QString::number(free);
    table.UpdateDurations();
    EXPECT_TRUE(startSession(sensor, input));

    // A full flash.
    i.terminateSession();
    i.setFreePointer(static_cast<std::uint32_t>(i.flashWords() - 100));
    env.prompts.shown.clear();
    EXPECT_FALSE(startSession(sensor, input));
    EXPECT_EQ(texts(), QStringList({QStringLiteral(
                           "No free records on sensor!\nMust erase sessions currently on sensor before proceeding.")}));
    EXPECT_EQ(SessionStart::Grouped(1234567), QStringLiteral("1,234,567"));
}

TEST_F(Start, DelayedStartChecksAndAdjustments)
{
    sim::LoggingInstrument& i = logger(3);
    input.delayed = true;
    // Exactly a minute after the instrument's time: refused.
    input.startTime = i.clock().addSecs(60);
    input.startTime = input.startTime.addMSecs(-input.startTime.time().msec());
    EXPECT_FALSE(startSession(sensor, input));
    EXPECT_EQ(texts(), QStringList({QStringLiteral("Delayed Start must be at least 1 minute later than current sensor time")}));

    // At 12:00:00 on a later day: the header holds the time chosen (minute x 256 + second, then
    // day x 256 + hour), for model 3 as for every other, and the picker keeps it.
    const QDateTime noon(env.clock.now().date().addDays(1), QTime(12, 0, 0));
    input.startTime = noon;
    const std::uint32_t a = i.freePointer();
    ASSERT_TRUE(startSession(sensor, input));
    EXPECT_EQ(input.startTime, noon);
    EXPECT_EQ(i.flash(a + 2 + 56, 2),
              (std::vector<std::uint16_t>{static_cast<std::uint16_t>(0 * 256 + 0), static_cast<std::uint16_t>(noon.date().day() * 256 + 12)}));
    EXPECT_EQ(i.commands.back(), (std::vector<std::uint16_t>{1}));
    EXPECT_EQ(i.state.session, 1);
}

// The header keeps only the day of the month and the time of a delayed start, and the instrument
// starts the next time they come round. A start that it would reach in an earlier month is
// refused before anything of the session is written; at the edges of the months' lengths and
// within a minute of the instrument's clock.
TEST_F(Start, ADelayedStartTheHeaderCannotHoldIsRefused)
{
    const auto at = [](int year, int month, int day, int hour, int minute, int second) {
        return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
    };
    struct Case {
        QDateTime clock, start;
        bool started;
    };
    const Case cases[] = {
        {at(2026, 12, 16, 19, 0, 0), at(2027, 1, 16, 19, 14, 27), false},  // 16 Dec 19:14:27 comes first
        {at(2026, 12, 16, 19, 0, 0), at(2027, 1, 16, 19, 0, 0), true},     // the same day and time next month
        {at(2026, 12, 16, 19, 0, 0), at(2027, 1, 16, 19, 0, 5), false},
        {at(2026, 12, 16, 19, 0, 0), at(2026, 12, 16, 19, 1, 0), false},   // a minute ahead
        {at(2026, 12, 16, 19, 0, 0), at(2026, 12, 16, 19, 1, 1), true},
        {at(2027, 1, 31, 10, 0, 0), at(2027, 2, 28, 10, 0, 0), true},      // the end of a shorter month
        {at(2027, 1, 31, 10, 0, 0), at(2027, 3, 3, 9, 0, 0), false},       // 3 Feb comes first
        {at(2027, 1, 31, 10, 0, 0), at(2027, 3, 30, 9, 0, 0), true},       // February has no 30th
        {at(2027, 4, 30, 12, 0, 0), at(2027, 5, 31, 12, 0, 0), true},      // April has no 31st
        {at(2027, 4, 30, 12, 0, 0), at(2027, 5, 30, 12, 5, 0), false},
        {at(2027, 1, 29, 8, 0, 0), at(2027, 3, 29, 7, 0, 0), true},        // no 29 Feb in 2027
        {at(2028, 1, 29, 8, 0, 0), at(2028, 3, 29, 7, 0, 0), false},       // 29 Feb 2028 comes first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start.toString(Qt::ISODate).toStdString() + " on " + c.clock.toString(Qt::ISODate).toStdString());
        env.bus.remove(kAddress);
        env.prompts.shown.clear();
        env.clock.setWallStart(c.clock.addMSecs(-env.clock.ms()));
        sim::LoggingInstrument& i = logger(12);
        input.delayed = true;
        input.startTime = c.start;
        const std::uint32_t a = i.freePointer();
        const std::vector<std::uint16_t> before = i.flash(a, 62);
        const std::size_t commandsBefore = i.commands.size();
        i.setClock(c.clock);
        EXPECT_EQ(startSession(sensor, input), c.started);
        if (c.started) {
            EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
            const QTime t = c.start.time();
            EXPECT_EQ(i.flash(a + 2 + 56, 2), (std::vector<std::uint16_t>{static_cast<std::uint16_t>(t.minute() * 256 + t.second()),
                                                                          static_cast<std::uint16_t>(c.start.date().day() * 256 + t.hour())}));
            EXPECT_EQ(i.commands.back(), (std::vector<std::uint16_t>{1}));
        } else {
            ASSERT_EQ(texts().size(), 1);
            EXPECT_TRUE(texts()[0].startsWith(QStringLiteral("Delayed Start "))) << texts()[0].toStdString();
            EXPECT_EQ(i.flash(a, 62), before);
            EXPECT_TRUE(i.sessionAddresses().empty());
            // A month too far is refused before anything went out: not even the end of a
            // session that may run.
            if (texts()[0].contains(QStringLiteral("more than a month ahead")))
                EXPECT_EQ(i.commands.size(), commandsBefore);
        }
    }
    // What the refusal says: where the instrument would start, and how far ahead a start can be;
    // by the computer's clock before anything is sent.
    env.bus.remove(kAddress);
    env.prompts.shown.clear();
    env.clock.setWallStart(cases[0].clock.addMSecs(-env.clock.ms()));
    logger(12).setClock(cases[0].clock);
    input.startTime = cases[0].start;
    EXPECT_FALSE(startSession(sensor, input));
    EXPECT_EQ(texts(), QStringList{QStringLiteral(
                           "Delayed Start 16-Jan-27 19:14:27 is more than a month ahead of the computer's clock (16-Dec-26 "
                           "19:00:00). The sensor keeps only the day of the month and the time of a delayed start: it would "
                           "start this session on 16-Dec-26 19:14:27, the next time that day and time come round.\n\n"
                           "No session was started. A delayed start can be set up to one month ahead, until 16-Jan-27 "
                           "19:00:00: change it and press Start again.")});
    // A start the computer's clock allows is checked again by the instrument's clock once read
    // (its clock left a month behind).
    env.bus.remove(kAddress);
    env.prompts.shown.clear();
    env.clock.setWallStart(QDateTime(QDate(2027, 1, 16), QTime(19, 0, 0)).addMSecs(-env.clock.ms()));
    logger(12).setClock(cases[0].clock);
    env.prompts.answer(platform::Answer::No);  // the clock is not set to the computer's
    EXPECT_FALSE(startSession(sensor, input));
    ASSERT_EQ(texts().size(), 2);
    EXPECT_EQ(texts().mid(1), QStringList{QStringLiteral(
                           "Delayed Start 16-Jan-27 19:14:27 is more than a month ahead of the sensor's clock (16-Dec-26 "
                           "19:00:00). The sensor keeps only the day of the month and the time of a delayed start: it would "
                           "start this session on 16-Dec-26 19:14:27, the next time that day and time come round.\n\n"
                           "No session was started. A delayed start can be set up to one month ahead, until 16-Jan-27 "
                           "19:00:00: change it and press Start again.")});
}

TEST_F(Start, Model4ContinuousPhasesAreTwoSeconds)
{
    sim::LoggingInstrument& i = logger(4);
    table.rows[0].period = QStringLiteral("Continuous (2/s)");
    const std::uint32_t a = i.freePointer();
    ASSERT_TRUE(startSession(sensor, input));
    EXPECT_EQ(i.flash(a + 2 + 10, 2), (std::vector<std::uint16_t>{2, 0}));
}

}  // namespace

// A session list that a read lost is read again before anything of a start goes out: lost once
// more, the start says which part could not be read and writes nothing; read, it counts the
// sessions the instrument holds (before: an empty list, as if the instrument held none).
TEST_F(Start, ASessionListThatWasNotReadIsReadFirstOrNothingStarts)
{
    sim::LoggingInstrument& i = logger(12, 2, 5);
    const int map = 0x8000 + i.reg(0x8000 + 12);
    const int tries = gComm.giRetries + 1;
    for (const bool lostAgain : {true, false}) {
        SCOPED_TRACE(lostAgain ? "lost again" : "read");
        env.bus.pushFault(kAddress, sim::Fault{sim::Fault::NoReply, 0, lostAgain ? 2 * tries : tries, {}}.onRegisters(map, map));
        ASSERT_EQ(sensor.QuerySessions(), stsCommFailure);
        ASSERT_TRUE(sensor.Sessions().isEmpty());
        env.bus.clearRequests();
        env.prompts.shown.clear();
        EXPECT_EQ(startSession(sensor, input), !lostAgain);
        if (lostAgain) {
            EXPECT_EQ(texts(), QStringList{QStringLiteral("The sensor's session list could not be read, so the session "
                                                          "was not started: nothing was written to the sensor.\r\n\r\n"
                                                          "** Communications Failure **")});
            EXPECT_TRUE(sim::writeJournal(env.bus).empty());
        } else {
            EXPECT_TRUE(texts().isEmpty()) << texts().join('\n').toStdString();
            EXPECT_EQ(sensor.Sessions().size(), 3);
            EXPECT_EQ(i.sessionAddresses().size(), 3u);
        }
    }
}

// On a real pseudo-terminal to the simulator, whose repeater (as quorvex-sim --repeat-replies
// serves it) passes a copy of the reply before last behind each reply, or slips a copy of an
// older reply in front of each answer: every start (after the end of the session running, whose
// echo is the start's byte for byte) goes out once, and so does the end, and each session runs.
TEST_F(Start, OnARepeatingLineEachCommandGoesOutOnce)
{
    sim::LoggingInstrument& i = logger(5);
    sim::PtyServer server(env.bus);
    ASSERT_TRUE(server.open());
    server.startThread();
    const std::vector<std::uint16_t> start{RM::Command::StartNow};
    const std::vector<std::uint16_t> end{RM::Command::Terminate};
    for (const char* kind : {"0.2-1.5,5-50:mixed:old", "0.05-0.3:glued:old", "0.05-0.3:glued"}) {
        SCOPED_TRACE(kind);
        env.bus.setReplyFilter({});
        const std::optional<sim::ReplyRepeat> repeat = sim::ParseReplyRepeat(QString::fromLatin1(kind));
        ASSERT_TRUE(repeat);
        sim::repeatReplies(env.bus, *repeat);
        platform::QtSerialLine line;
        platform::SystemClock clock;
        ASSERT_TRUE(line.open(server.path(), platform::SerialSettings{}, platform::Handshake::None));
        platform::setSerial(&line);
        platform::setClock(&clock);
        Modbus::ForgetOwedReplies();
        gQuery.gbQueriedYet = true;
        gQuery.glLastQueryTime = clock.ms();
        env.prompts.shown.clear();
        i.commands.clear();
        const std::size_t before = i.sessionAddresses().size();
        for (int n = 0; n < 2; ++n)
            EXPECT_TRUE(startSession(sensor, input)) << env.prompts.texts().join('\n').toStdString();
        EXPECT_EQ(i.sessionAddresses().size(), before + 2);
        EXPECT_EQ(std::count(i.commands.begin(), i.commands.end(), start), 2);
        EXPECT_EQ(std::count(i.commands.begin(), i.commands.end(), end), 2);
        EXPECT_EQ(i.refusedCommands, 0);
        line.close();
        platform::setSerial(&env.line);
        platform::setClock(&env.clock);
    }
    server.stopThread();
}
