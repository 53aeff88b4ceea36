// The transaction on real serial lines (pseudo-terminals through QSerialPort): against the
// quorvex-sim program, and against an independent Modbus implementation (libmodbus's RTU server)
// so that nothing of ours is on the other side.

#include "WritePermitForTests.h"
#include "TestPaths.h"
#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/ModbusReply.h"
#include "link/STS.h"
#include "platform/Platform.h"
#include "platform/QtSerialLine.h"

#include "LineFaults.h"
#include "PtyPair.h"
#include "PtyServer.h"
#include "RepeatingRelay.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <atomic>
#include <functional>
#include <optional>
#include <chrono>
#include <thread>

#include <unistd.h>

using testsupport::hex;
using testsupport::unhex;

namespace {

// The real line and the real clock installed for one test.
struct RealLine {
    platform::QtSerialLine line;
    platform::SystemClock clock;
    testsupport::RecordingLogWindow log;
    RealLine()
    {
        LinkState::Reset();
        Modbus::BuildCRCTables();
        platform::setSerial(&line);
        platform::setClock(&clock);
        hooks::setLogWindow(&log);
    }
    ~RealLine()
    {
        line.close();
        platform::setSerial(nullptr);
        platform::setClock(nullptr);
        hooks::setLogWindow(nullptr);
        LinkState::Reset();
    }
};

TEST(TransactionOnRealLines, QuorvexSimProgramOnAPseudoTerminal)
{
    QProcess simulator;
    simulator.start(testpaths::Simulator(), {QStringLiteral("--instrument"), QStringLiteral("4:10")});
    ASSERT_TRUE(simulator.waitForStarted(5000));
    ASSERT_TRUE(simulator.waitForReadyRead(5000));
    const QString path = QString::fromLocal8Bit(simulator.readLine()).trimmed();
    ASSERT_TRUE(path.startsWith(QLatin1String("/dev/"))) << path.toStdString();

    RealLine real;
    ASSERT_TRUE(real.line.open(path, platform::SerialSettings{}, platform::Handshake::None))
        << real.line.errorString().toStdString();

    QByteArray reply;
    ASSERT_EQ(Modbus::ModbusTransaction(4, 17, {}, reply, 7, 1000), stsOK);
    EXPECT_EQ(hex(reply), QStringLiteral("06 51 56 0A 17 00 0A"));
    ASSERT_EQ(Modbus::ModbusTransaction(WritePermitForTests::At(4), 16, unhex("0020 0002 04 1234 5678"), reply, 4, 1000), stsOK);
    ASSERT_EQ(Modbus::ModbusTransaction(4, 3, unhex("0020 0002"), reply, 5, 1000), stsOK);
    EXPECT_EQ(hex(reply), QStringLiteral("04 12 34 56 78"));
    // Nobody at address 9: a time-out after the full wait.
    EXPECT_EQ(Modbus::ModbusTransaction(9, 17, {}, reply, 7, 100), stsCommFailure);
    EXPECT_GE(gQuery.glLastReplyMs, 100);

    real.line.close();
    simulator.terminate();
    EXPECT_TRUE(simulator.waitForFinished(5000));
}

// A user setting up a radio network or a fault finds in --help every model code with what it
// is, and what each option does; a bad argument points there.
TEST(TransactionOnRealLines, QuorvexSimHelpListsTheModelsAndTheOptions)
{
    QProcess simulator;
    simulator.start(testpaths::Simulator(), {QStringLiteral("--help")});
    ASSERT_TRUE(simulator.waitForFinished(5000));
    EXPECT_EQ(simulator.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(simulator.readAllStandardOutput());
    for (const char* line : {"   1  KP40     level sensor", "   5  KXR      data logger", "   8  Halcyne  radio host",
                             "   9  Orvalle  radio remote", "  12  KP44     level sensor"})
        EXPECT_TRUE(help.contains(QLatin1String(line))) << line << "\n" << help.toStdString();
    for (const char* option : {"--instrument", "--remote", "--modem", "--error-rate", "--idle-noise", "--batch-line",
                               "--delay-reply", "--turnaround", "next-lost", "no-carrier", "silent", "lost replies",
                               "line noise", "a late reply", "--repeat-replies", ":mixed", ":old", ":glued", "a repeated reply"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;

    for (const QStringList& bad : {QStringList{QStringLiteral("--instrument"), QStringLiteral("x")},
                                   QStringList{QStringLiteral("--delay-reply"), QStringLiteral("0x10")},
                                   QStringList{QStringLiteral("--delay-reply"), QStringLiteral("@0:100")},
                                   QStringList{QStringLiteral("--delay-reply"), QStringLiteral("@2:100:later")},
                                   QStringList{QStringLiteral("--repeat-replies"), QStringLiteral("5-1")},
                                   QStringList{QStringLiteral("--repeat-replies"), QStringLiteral("0.2-1.5:often")},
                                   QStringList{QStringLiteral("--repeat-replies"), QStringLiteral("0.1:glued:glued")},
                                   QStringList{QStringLiteral("--repeat-replies"), QStringLiteral("glued")},
                                   QStringList{QStringLiteral("--turnaround"), QStringLiteral("-5")}}) {
        simulator.start(testpaths::Simulator(), bad);
        ASSERT_TRUE(simulator.waitForFinished(5000));
        EXPECT_EQ(simulator.exitCode(), 2) << bad.join(' ').toStdString();
        EXPECT_TRUE(QString::fromLocal8Bit(simulator.readAllStandardError()).contains(QLatin1String("quorvex-sim --help")));
    }
}

// The simulator program holds one reply back (--delay-reply) and the reply to the retry that
// comes meanwhile follows it, as on a radio link; on the real port the late reply answers the
// retry (the same request), and the retry's own reply, which comes after it, is not taken for
// the answer to any of the reads that follow, although they have the same address, function and
// length.
TEST(TransactionOnRealLines, ALateReplyFromTheSimulatorProgramIsNotTakenForALaterOne)
{
    QProcess simulator;
    simulator.start(testpaths::Simulator(), {QStringLiteral("--instrument"), QStringLiteral("4:10"),
                                             QStringLiteral("--delay-reply"), QStringLiteral("0x20:150:1:queued")});
    ASSERT_TRUE(simulator.waitForStarted(5000));
    ASSERT_TRUE(simulator.waitForReadyRead(5000));
    const QString path = QString::fromLocal8Bit(simulator.readLine()).trimmed();
    RealLine real;
    ASSERT_TRUE(real.line.open(path, platform::SerialSettings{}, platform::Handshake::None))
        << real.line.errorString().toStdString();
    gQuery.gbQueriedYet = true;
    QByteArray reply;
    ASSERT_EQ(Modbus::ModbusTransaction(WritePermitForTests::At(4), 16, unhex("0020 0002 04 1111 2222"), reply, 4, 1000), stsOK);
    ASSERT_EQ(Modbus::ModbusTransaction(WritePermitForTests::At(4), 16, unhex("0030 0002 04 3333 4444"), reply, 4, 1000), stsOK);

    // The first read of 0x20 is answered 150 ms late, in its retry's window.
    ASSERT_EQ(Modbus::QueryR(4, 3, unhex("0020 0002"), reply, 5, 100, 1, QStringLiteral("Read"), false), stsOK);
    EXPECT_EQ(hex(reply), QStringLiteral("04 11 11 22 22"));
    QElapsedTimer timer;
    timer.start();
    int reads = 0;
    while (timer.elapsed() < 600) {
        ASSERT_EQ(Modbus::QueryR(4, 3, unhex("0030 0002"), reply, 5, 100, 1, QStringLiteral("Read"), false), stsOK)
            << "read " << reads;
        ASSERT_EQ(hex(reply), QStringLiteral("04 33 33 44 44")) << "read " << reads << " at " << timer.elapsed() << " ms";
        ++reads;
    }
    real.line.close();
    simulator.terminate();
    EXPECT_TRUE(simulator.waitForFinished(5000));
}

// A late reply that lands between two requests of an operation, while the window's events run
// (a scan's progress), is read and learned as it comes: the port no longer drops it unread, so
// the instrument that answered late is named even when the operation's last request succeeded.
TEST(TransactionOnRealLines, ALateReplyThatComesBetweenRequestsIsLearned)
{
    sim::Bus bus;
    bus.add(3, 3);
    bus.add(4, 3);
    bus.setTurnaroundUs(0);
    bus.addReplyFilter([](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        if (request.startsWith('\x03'))
            for (sim::ReplyPart& part : reply)
                part.delayUs += 150 * 1000;
        return reply;
    });
    sim::PtyServer server(bus);
    ASSERT_TRUE(server.open());
    server.startThread();
    RealLine real;
    ASSERT_TRUE(real.line.open(server.path(), platform::SerialSettings{}, platform::Handshake::None));
    gQuery.gbQueriedYet = true;
    gQuery.glLastQueryTime = real.clock.ms();
    gComm.giTimeout = 60;
    Modbus::BeginModbusOp(QStringLiteral("FindSensors"));
    Modbus::SlaveId id;
    EXPECT_EQ(Modbus::ReportSlaveId(3, id, 0, QStringLiteral("QuerySensorID"), false), stsCommFailure);
    QElapsedTimer events;
    events.start();
    while (events.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(Modbus::ReportSlaveId(4, id, 0, QStringLiteral("QuerySensorID"), false), stsOK);
    Modbus::EndModbusOp();
    EXPECT_EQ(Modbus::LateReplyAddresses(), std::vector<int>{3});
    EXPECT_TRUE(Modbus::LateReplyAdvice(3).startsWith(QStringLiteral("The sensor at address 3 answered, but ")));
    real.line.close();
    server.stopThread();
}

// The other end of the line goes away while a reply is awaited, as when a USB adapter is pulled
// out: the port's failure with its own text, not a time-out.
TEST(TransactionOnRealLines, APortThatFailsWhileWaitingIsAnException)
{
    testsupport::RawPty pty;
    ASSERT_TRUE(pty.open());
    RealLine real;
    ASSERT_TRUE(real.line.open(pty.path, platform::SerialSettings{}, platform::Handshake::None))
        << real.line.errorString().toStdString();
    pty.closeSlave();
    std::thread hangUp([master = pty.takeMaster()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::close(master);
    });
    QElapsedTimer timer;
    timer.start();
    QByteArray reply;
    const StatusCode status = Modbus::ModbusTransaction(7, 3, unhex("0000 0002"), reply, 5, 3000);
    const qint64 elapsed = timer.elapsed();
    hangUp.join();
    EXPECT_EQ(status, stsException);
    EXPECT_LT(elapsed, 2000);
    EXPECT_EQ(gAddress.gtModbusStats[7].Errors, 1);
    EXPECT_EQ(gAddress.gtModbusStats[7].Timeouts, 0);
    ASSERT_EQ(real.log.texts(Colors::LogRed).size(), 1);
    EXPECT_FALSE(real.log.texts(Colors::LogRed)[0].contains(QStringLiteral("timeout")));
}

// What a read of Words registers from Start gives on the instrument at 4, whose register r
// holds r except for an erased stretch (0x100 to 0x1FF, all 0).
QByteArray heldAt(int start, int words)
{
    QByteArray data(1, char(2 * words));
    for (int r = start; r < start + words; ++r) {
        const int v = r >= 0x100 && r < 0x200 ? 0 : r;
        data.append(char(v >> 8)).append(char(v & 0xFF));
    }
    return data;
}

// Through a pseudo-terminal and QSerialPort, with a repeater of the tests' own between the program
// and the simulator that passes every reply on again 0.2-1.5 ms after it, 5-50 ms after it, both,
// or one of them for each reply: every read takes its own registers (two erased blocks read as
// what they hold), every write goes out once and is taken.
TEST(TransactionOnRealLines, ARepeatersCopiesAreNeverTakenForAnotherRequestsAnswer)
{
    for (const testsupport::RepeatingRelay::Kind& c : testsupport::RepeatingRelay::Kinds()) {
        SCOPED_TRACE(c.name);
        sim::Bus bus;
        sim::Instrument& instrument = bus.add(4, 3);
        for (int r = 0; r < 0x400; ++r)
            instrument.setReg(r, static_cast<std::uint16_t>(r >= 0x100 && r < 0x200 ? 0 : r));
        sim::PtyServer server(bus);
        ASSERT_TRUE(server.open());
        server.startThread();
        testsupport::RepeatingRelay relay(server.path(), c.gaps, c.mixed);
        ASSERT_TRUE(relay.ok());
        RealLine real;
        ASSERT_TRUE(real.line.open(relay.path(), platform::SerialSettings{}, platform::Handshake::None));
        gQuery.gbQueriedYet = true;
        gQuery.glLastQueryTime = real.clock.ms();
        int wrong = 0, failed = 0, writes = 0;
        for (int b = 0; b < 60; ++b) {
            // Blocks of 8 registers: erased ones (0x100...) and ones that hold their numbers.
            const int start = (b % 3 == 0 ? 0x100 : 0x200) + 8 * b;
            QByteArray reply;
            const QByteArray request = unhex(QStringLiteral("%1 %2 00 08")
                                                 .arg(start >> 8, 2, 16, QLatin1Char('0'))
                                                 .arg(start & 0xFF, 2, 16, QLatin1Char('0')));
            const StatusCode rc = Modbus::QueryR(4, 3, request, reply, 17, 100, 1, QStringLiteral("Read"), false);
            failed += rc != stsOK;
            wrong += rc == stsOK && reply != heldAt(start, 8);
            if (b % 15 == 14) {
                ++writes;
                const QByteArray data = unhex(QStringLiteral("0020 0001 02 %1").arg(0x1000 + b, 4, 16, QLatin1Char('0')));
                EXPECT_EQ(Modbus::QueryR(WritePermitForTests::At(4), 16, data, reply, 4, 100, 1, QStringLiteral("Write"), false), stsOK);
                EXPECT_EQ(instrument.reg(0x20), 0x1000 + b);
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(bus.requestCount(16), writes);
        // The relay did repeat the replies (the last copies come up to 50 ms after their reply).
        const int copies = relay.replies() * int(c.mixed ? 1 : c.gaps.size()) - 2;
        QElapsedTimer settle;
        settle.start();
        while (relay.copies() < copies && settle.elapsed() < 200)
            QThread::msleep(5);
        EXPECT_GE(relay.copies(), copies);
        EXPECT_GE(relay.replies(), 60);
        real.line.close();
        server.stopThread();
    }
}

// Through a pseudo-terminal and QSerialPort to the simulator, whose repeater (as quorvex-sim
// --repeat-replies serves it) slips a copy of an older reply in front of each answer, 0.05-0.3 ms
// after the request (read with the answer or apart), or passes a copy of the reply before last
// behind each reply, or repeated one reply only, a while before; the user pauses for more than a
// second early on, so that some copies are of replies taken long before: every read takes its own
// registers and no request fails; the writes (one register written again and again with a new
// value, as the flash page is: every echo the same) each go out once, counted on the wire.
TEST(TransactionOnRealLines, CopiesInFrontOrOfOlderRepliesNeverFailNorDoubleARequest)
{
    struct Kind {
        const char* name;
        const char* repeat;
        bool oneCopy;  // only the first reply is repeated
    } kinds[] = {
        {"the last reply in front of each answer", "0.05-0.3:glued", false},
        {"the reply before last in front of each answer", "0.05-0.3:glued:old", false},
        {"the reply before last behind each reply", "0.2-1.5,5-50:mixed:old", false},
        {"one copy, a while before", "0.2-1.5", true},
    };
    for (const Kind& c : kinds) {
        SCOPED_TRACE(c.name);
        sim::Bus bus;
        sim::Instrument& instrument = bus.add(4, 3);
        for (int r = 0; r < 0x400; ++r)
            instrument.setReg(r, static_cast<std::uint16_t>(r >= 0x100 && r < 0x200 ? 0 : r));
        const std::optional<sim::ReplyRepeat> repeat = sim::ParseReplyRepeat(QString::fromLatin1(c.repeat));
        ASSERT_TRUE(repeat);
        sim::repeatReplies(bus, *repeat);
        sim::PtyServer server(bus);
        ASSERT_TRUE(server.open());
        server.startThread();
        RealLine real;
        ASSERT_TRUE(real.line.open(server.path(), platform::SerialSettings{}, platform::Handshake::None));
        gQuery.gbQueriedYet = true;
        gQuery.glLastQueryTime = real.clock.ms();
        const auto read = [&](int start, int words, QByteArray& reply) {
            const QByteArray request = unhex(QStringLiteral("%1 %2 00 %3")
                                                 .arg(start >> 8, 2, 16, QLatin1Char('0'))
                                                 .arg(start & 0xFF, 2, 16, QLatin1Char('0'))
                                                 .arg(words, 2, 16, QLatin1Char('0')));
            return Modbus::QueryR(4, 3, request, reply, 2 * words + 1, 100, 1, QStringLiteral("Read"), false);
        };
        const auto idleFor = [&](int ms, const std::function<bool()>& until) {
            QElapsedTimer idle;
            idle.start();
            while (!until() && idle.elapsed() < ms)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        };
        int wrong = 0, failed = 0, writes = 0;
        for (int b = 0; b < 30; ++b) {
            if (b == 2 && !c.oneCopy) {
                // The user takes a while before the next job: the replies before it are old.
                idleFor(1050, [] { return false; });
            }
            if (b == 1 && c.oneCopy) {
                bus.setReplyFilter({});
                // The copy comes while the line is idle: the line is known to repeat its replies.
                idleFor(500, [&] { return Modbus::RecentLineReplies().repeats(real.clock.us()); });
                ASSERT_TRUE(Modbus::RecentLineReplies().repeats(real.clock.us()));
            }
            if (b % 8 == 0) {
                // Who answers, its serial number, its status: as before an action's first write.
                Modbus::SlaveId id;
                failed += Modbus::ReportSlaveId(4, id, 1, QStringLiteral("Id"), false) != stsOK;
                QByteArray two;
                failed += read(0x204, 2, two) != stsOK;
                failed += read(0x300, 10, two) != stsOK;
            }
            // Reads of two lengths in turn (a copy in front is of another length, or of the same),
            // erased blocks (0x100...) among them.
            const int words = b % 2 == 0 ? 8 : 3;
            const int start = (b % 3 == 0 ? 0x100 : 0x200) + 8 * b;
            QByteArray reply;
            const StatusCode rc = read(start, words, reply);
            failed += rc != stsOK;
            wrong += rc == stsOK && reply != heldAt(start, words);
            if (b % 4 == 3) {
                ++writes;
                const QByteArray data = unhex(QStringLiteral("0020 0001 02 %1").arg(0x10 + b, 4, 16, QLatin1Char('0')));
                EXPECT_EQ(Modbus::QueryR(WritePermitForTests::At(4), 16, data, reply, 4, 200, 1, QStringLiteral("Write"), false), stsOK);
                EXPECT_EQ(instrument.reg(0x20), 0x10 + b);
            }
        }
        // The copies came, and were known for copies.
        EXPECT_TRUE(Modbus::RecentLineReplies().repeats(real.clock.us()));
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(bus.requestCount(16), writes);
        EXPECT_TRUE(real.log.texts(Colors::LogRed).filter(QStringLiteral("too many bytes")).isEmpty());
        real.line.close();
        server.stopThread();
    }
}

// A reading whose reply comes 165 ms after its request, past the 125 ms time-out, while the program
// is busy after the failure (no event loop runs, so the port's readyRead does not either) and then
// shows its box: the box names the reply's own lateness, not the moment the box came, and the
// instrument's time-outs are lengthened from it.
TEST(TransactionOnRealLines, ALateReplysLatenessIsWhenItCameNotWhenItWasRead)
{
    sim::Bus bus;
    bus.add(4, 3);
    bus.setTurnaroundUs(165 * 1000);
    sim::PtyServer server(bus);
    ASSERT_TRUE(server.open());
    server.startThread();
    RealLine real;
    testsupport::ScriptedPrompts prompts;
    platform::setPrompts(&prompts);
    ASSERT_TRUE(real.line.open(server.path(), platform::SerialSettings{}, platform::Handshake::None));
    gQuery.gbQueriedYet = true;
    gQuery.glLastQueryTime = real.clock.ms();
    gComm.giRetries = 0;
    RegisterWords words(2, 0);
    Modbus::BeginModbusOp(QStringLiteral("Get Reading"));
    const StatusCode rc = Modbus::ReadRegisters(4, 0x20, 2, words, QStringLiteral("Read"));
    Modbus::EndModbusOp();
    ASSERT_EQ(rc, stsCommFailure);
    QThread::msleep(120);
    STS::ShowStatusError(QStringLiteral("Reading sensor values"), rc);
    platform::setPrompts(nullptr);
    ASSERT_EQ(prompts.shown.size(), 1u);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("The sensor at address 4 answered, but (\\d+) ms after a request whose "
                                          "time-out was 125 ms\\."))
            .match(prompts.shown[0].text);
    ASSERT_TRUE(m.hasMatch()) << prompts.shown[0].text.toStdString();
    // The send time is stamped after the write returns, so a test thread held off the processor
    // right after its write sees the reply up to a few milliseconds early; the box itself comes
    // 120 ms and more after the reply, so 150 still tells the two apart.
    EXPECT_GE(m.captured(1).toInt(), 150);
    EXPECT_LE(m.captured(1).toInt(), 185);
    const double factor = Modbus::LineAccount().factor(4, real.clock.ms());
    EXPECT_GE(factor, 1.5);
    EXPECT_LE(factor, 1.85);
    real.line.close();
    server.stopThread();
}

TEST(TransactionOnRealLines, LibmodbusServerAcrossAPtyCable)
{
    testsupport::PtyCable cable;
    ASSERT_TRUE(cable.ok());

    modbus_t* server = modbus_new_rtu(cable.pathB().toLocal8Bit().constData(), 38400, 'N', 8, 1);
    ASSERT_NE(server, nullptr);
    modbus_set_slave(server, 9);
    ASSERT_EQ(modbus_connect(server), 0);
    modbus_mapping_t* map = modbus_mapping_new(0, 0, 100, 0);
    for (int i = 0; i < 100; ++i)
        map->tab_registers[i] = static_cast<uint16_t>(0x0101 * i + 7);
    std::atomic<bool> stop{false};
    std::thread serving([&] {
        uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        modbus_set_indication_timeout(server, 0, 50000);
        while (!stop) {
            const int rc = modbus_receive(server, query);
            if (rc > 0)
                modbus_reply(server, query, rc, map);
        }
    });

    {
        RealLine real;
        ASSERT_TRUE(real.line.open(cable.pathA(), platform::SerialSettings{}, platform::Handshake::None));
        QByteArray reply;
        ASSERT_EQ(Modbus::ModbusTransaction(9, 3, unhex("0000 000A"), reply, 21, 1000), stsOK);
        ASSERT_EQ(reply.size(), 21);
        EXPECT_EQ(static_cast<uint8_t>(reply.at(0)), 20);
        for (int i = 0; i < 10; ++i) {
            const int word = static_cast<uint8_t>(reply.at(1 + 2 * i)) * 256 + static_cast<uint8_t>(reply.at(2 + 2 * i));
            EXPECT_EQ(word, 0x0101 * i + 7) << "register " << i;
        }
        ASSERT_EQ(Modbus::ModbusTransaction(WritePermitForTests::At(9), 16, unhex("0014 0003 06 BEEF 0001 FFFF"), reply, 4, 1000), stsOK);
        EXPECT_EQ(hex(reply), QStringLiteral("00 14 00 03"));
        // libmodbus answers a read beyond its table with exception 2 ("illegal data address").
        ASSERT_EQ(Modbus::ModbusTransaction(9, 3, unhex("0063 0002"), reply, 1, 1000), stsErrorResponse);
    }

    stop = true;
    serving.join();
    EXPECT_EQ(map->tab_registers[20], 0xBEEF);
    EXPECT_EQ(map->tab_registers[21], 0x0001);
    EXPECT_EQ(map->tab_registers[22], 0xFFFF);
    modbus_mapping_free(map);
    modbus_close(server);
    modbus_free(server);
}

}  // namespace
