// The lead moved while the port stays open: another instrument answers at the same address, on
// a real serial line (QSerialPort on a pseudo-terminal), put there through the simulator's bus in
// process and through the quorvex-sim program's commands on its standard input. Who answers is
// asked as the program asks it before a write: function 17 and the serial number.

#include "TestPaths.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "platform/Platform.h"
#include "platform/QtSerialLine.h"
#include "platform/SerialLine.h"
#include "sensor/CSensor.h"
#include "sensor/InstrumentGate.h"
#include "sensor/InstrumentIdentity.h"

#include "LeadMoveTime.h"
#include "ModelCodes.h"
#include "Profiles.h"
#include "PtyServer.h"
#include "SimulatorProgram.h"
#include "TablesEnv.h"
#include "TestEnv.h"

#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The port as the program opens it, keeping every frame it writes.
struct WatchedLine : platform::QtSerialLine {
    QList<QByteArray> sent;
    bool write(const QByteArray& bytes) override
    {
        sent << bytes;
        return platform::QtSerialLine::write(bytes);
    }
};

// The real line and clock, opened on Path.
struct RealLine {
    WatchedLine line;
    testsupport::SteppedClock clock;
    explicit RealLine(const QString& path)
    {
        LinkState::Reset();
        Modbus::BuildCRCTables();
        platform::setSerial(&line);
        platform::setClock(&clock);
        opened = line.open(path, platform::SerialSettings{}, platform::Handshake::None);
        gComm.giTimeout = 500;
    }
    ~RealLine()
    {
        line.close();
        platform::setSerial(nullptr);
        platform::setClock(nullptr);
        LinkState::Reset();
    }
    bool opened = false;
};

// "KC40 0000010003": what answers at Address, as the program is told it; "none" for no reply.
std::string answers(int address)
{
    const InstrumentIdentity::Found found = InstrumentIdentity::At(address);
    if (!found.answered)
        return "none";
    return (InstrumentIdentity::ModelText(found.model) + QLatin1Char(' ') +
            (found.serial ? InstrumentIdentity::SerialText(*found.serial) : QStringLiteral("?")))
        .toStdString();
}

}  // namespace

// In process: a KC40 at 3, the lead moved to a KP44 and back, the port open all along; the KC40
// comes back as it was left (a register written before the move).
TEST(LeadMoved, AnotherInstrumentAnswersWhileThePortStaysOpen)
{
    sim::Bus bus;
    bus.add(sim::makeInstrument(3, ModelCode::KC40)).setReg(0x0100, 0x1234);
    sim::PtyServer server(bus);
    ASSERT_TRUE(server.open());
    server.startThread();
    RealLine real(server.path());
    ASSERT_TRUE(real.opened);
    const quint64 opening = platform::LineGeneration();

    EXPECT_EQ(answers(3), "KC40 0000010003");
    bus.moveLead(sim::makeInstrument(3, ModelCode::KP44, {.serial = 20003}));
    EXPECT_EQ(answers(3), "KP40 0000020003");
    ASSERT_TRUE(bus.moveLeadBack(3));
    EXPECT_EQ(answers(3), "KC40 0000010003");
    EXPECT_EQ(bus.find(3)->reg(0x0100), 0x1234);
    // Back again: the KP44 kept aside answers once more; nothing kept aside elsewhere.
    ASSERT_TRUE(bus.moveLeadBack(3));
    EXPECT_EQ(answers(3), "KP40 0000020003");
    EXPECT_FALSE(bus.moveLeadBack(5));

    EXPECT_TRUE(real.line.isOpen());
    EXPECT_EQ(platform::LineGeneration(), opening);
    server.stopThread();
}

// The program: "move" and "back" on its standard input, each answered by a line; a command it
// cannot take is refused with the forms it takes, and the bus stays as it was.
TEST(LeadMoved, TheSimulatorProgramMovesTheLeadOnItsCommands)
{
    QProcess simulator;
    simulator.start(testpaths::Simulator(), {QStringLiteral("--instrument"), QStringLiteral("3:%1").arg(ModelCode::KC40)});
    ASSERT_TRUE(simulator.waitForStarted(5000));
    ASSERT_TRUE(simulator.waitForReadyRead(5000));
    const QString path = QString::fromLocal8Bit(simulator.readLine()).trimmed();
    RealLine real(path);
    ASSERT_TRUE(real.opened);
    const auto command = [&simulator](const char* line) {
        simulator.write(line);
        simulator.write("\n");
        while (!simulator.canReadLine())
            if (!simulator.waitForReadyRead(5000))
                return std::string("no answer");
        return QString::fromLocal8Bit(simulator.readLine()).trimmed().toStdString();
    };

    EXPECT_EQ(answers(3), "KC40 0000010003");
    EXPECT_EQ(command("move 3 12"), "lead at 3: KP44, serial number 0000020003");
    EXPECT_EQ(answers(3), "KP40 0000020003");
    EXPECT_EQ(command("move 3 6 30003"), "lead at 3: KC40, serial number 0000030003");
    EXPECT_EQ(answers(3), "KC40 0000030003");
    EXPECT_EQ(command("back 3"), "lead at 3: KP44, serial number 0000020003");
    EXPECT_EQ(answers(3), "KP40 0000020003");
    EXPECT_EQ(command("move 3"),
              "quorvex-sim: bad command 'move 3' (move ADDRESS MODEL [SERIAL], back ADDRESS, off ADDRESS)");
    EXPECT_EQ(command("back 7"), "quorvex-sim: the lead was never moved at address 7");
    EXPECT_EQ(answers(3), "KP40 0000020003");
    // Taken off on its way: nothing answers until it is put on one again.
    EXPECT_EQ(command("off 3"), "lead at 3: nothing answers");
    EXPECT_EQ(answers(3), "none");
    EXPECT_EQ(command("off 3"), "quorvex-sim: nothing answers at address 3");
    EXPECT_EQ(command("back 3"), "lead at 3: KP44, serial number 0000020003");
    EXPECT_EQ(answers(3), "KP40 0000020003");
    EXPECT_TRUE(real.line.isOpen());

    simulator.terminate();
    EXPECT_TRUE(simulator.waitForFinished(5000));
}

namespace {

using testsupport::SimulatorProgram;

// The function codes of the frames written since From, with the register of each write
// ("17", "3 8004", "16 8010").
QStringList framesFrom(const QList<QByteArray>& sent, qsizetype from)
{
    QStringList out;
    for (qsizetype i = from; i < sent.size(); ++i) {
        const QByteArray& f = sent[i];
        if (f.size() < 2 || f[0] == 0)
            continue;  // the wake-up broadcast
        const int function = quint8(f[1]);
        out << (f.size() >= 4 && function != 17
                    ? QStringLiteral("%1 %2").arg(function).arg((quint8(f[2]) << 8) | quint8(f[3]), 4, 16, QLatin1Char('0'))
                    : QString::number(function));
    }
    return out;
}

// The writes among Frames, but a flash page chosen for a read (0xF800: it selects what the
// window registers show and changes nothing the instrument keeps).
QStringList writesIn(const QStringList& frames)
{
    QStringList out;
    for (const QString& f : frames)
        if (f.startsWith(QLatin1String("16 ")) && f != QLatin1String("16 f800"))
            out << f;
    return out;
}

}  // namespace

// The gate on the real line to the quorvex-sim program, the lead moved by its commands while the
// port stays open (each move taking the time a lead takes to move): a KP44 read at 3, then, for
// each write, the lead moved to a KC40 and to another KP44: nothing written (no frame of a write
// leaves the port), and the gate names what answers; the lead back: who answers is asked
// (function 17, the serial number: two requests) and the write goes out.
TEST(LeadMoved, TheGateWritesOnlyIntoTheInstrumentReadOnTheSimulatorProgramsLine)
{
    testsupport::TablesEnv env;
    SimulatorProgram simulator({QStringLiteral("3:%1").arg(ModelCode::KP44)});
    ASSERT_FALSE(simulator.path.isEmpty());
    RealLine real(simulator.path);
    ASSERT_TRUE(real.opened);
    CSensor sensor;
    ASSERT_EQ(sensor.QuerySensorID(3), stsOK);
    ASSERT_EQ(sensor.QuerySensorMap(), stsOK);
    ASSERT_EQ(sensor.SerialNo(), 10003);

    struct Action {
        const char* name;
        std::function<StatusCode(CSensor&, const Modbus::WritePermit&)> run;
    };
    const Action actions[] = {
        {"name", [](CSensor& s, const Modbus::WritePermit& p) { return s.QueryDescriptionWrite(p, QStringLiteral("Well 9")); }},
        {"channel description",
         [](CSensor& s, const Modbus::WritePermit& p) { return s.QueryChannelDescriptionWrite(p, 0, QStringLiteral("Stage")); }},
        {"session pause", [](CSensor& s, const Modbus::WritePermit& p) { return s.SessionPause(p); }},
        {"erase all sessions", [](CSensor& s, const Modbus::WritePermit& p) { return s.QuerySessionEraseWrite(p); }},
    };
    struct Lead {
        const char* move;
        const char* answers;
        const char* named;
    };
    const Lead leads[] = {{"move 3 6 20003", "lead at 3: KC40, serial number 0000020003", "a KC40 with serial number 0000020003"},
                          {"move 3 12 30003", "lead at 3: KP44, serial number 0000030003", "a KP40 with serial number 0000030003"}};
    for (const Action& a : actions) {
        SCOPED_TRACE(a.name);
        for (const Lead& lead : leads) {
            SCOPED_TRACE(lead.move);
            ASSERT_EQ(simulator.command(lead.move), lead.answers);
            real.clock.leadMoveTakesTime();
            const qsizetype from = real.line.sent.size();
            InstrumentGate gate(sensor);
            EXPECT_EQ(a.run(sensor, gate.Permit()), stsNotConfirmed);
            const QStringList frames = framesFrom(real.line.sent, from);
            EXPECT_EQ(frames.mid(0, 2), (QStringList{QStringLiteral("17"), QStringLiteral("3 8004")}));
            EXPECT_EQ(writesIn(frames), QStringList{});
            EXPECT_EQ(gate.LastVerdict(), InstrumentIdentity::Verdict::Another);
            EXPECT_TRUE(gate.RefusalText().contains(QLatin1String(lead.named))) << gate.RefusalText().toStdString();
            ASSERT_EQ(simulator.command("back 3"), "lead at 3: KP44, serial number 0000010003");
            real.clock.leadMoveTakesTime();
        }
        const qsizetype from = real.line.sent.size();
        InstrumentGate gate(sensor);
        EXPECT_NE(a.run(sensor, gate.Permit()), stsNotConfirmed);
        const QStringList frames = framesFrom(real.line.sent, from);
        ASSERT_GE(frames.size(), 3);
        EXPECT_EQ(frames.mid(0, 2), (QStringList{QStringLiteral("17"), QStringLiteral("3 8004")}));
        EXPECT_TRUE(frames[2].startsWith(QLatin1String("16 "))) << frames.join(QLatin1Char(',')).toStdString();
        // Two requests, no more: the later writes of the action go out on that confirmation.
        EXPECT_EQ(frames.count(QStringLiteral("17")) + frames.count(QStringLiteral("3 8004")), 2)
            << frames.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(gate.LastVerdict(), InstrumentIdentity::Verdict::Same);
    }
    EXPECT_TRUE(real.line.isOpen());
}

// A write's retry on the real line to the quorvex-sim program, the lead moved between its two
// tries: the lead is off on its way while the first try goes out (no reply), and on another
// instrument, or back on the same one, by the retry. The KP44 at 3 was read just before, so the
// first try goes out on that confirmation; the retry asks who answers first (function 17, the
// serial number). Another instrument (a KC40 with the KP44's own serial number, a KP44 with
// another): the retry is not sent, nothing is written into it, and the refusal says that the try
// that got no reply may have been taken by either or by neither. The same KP44: two requests
// more, and the retry writes the name.
TEST(LeadMoved, AWritesRetryGoesOnlyIntoTheInstrumentItWasMeantFor)
{
    testsupport::TablesEnv env;
    SimulatorProgram simulator({QStringLiteral("3:%1").arg(ModelCode::KP44)});
    ASSERT_FALSE(simulator.path.isEmpty());
    RealLine real(simulator.path);
    ASSERT_TRUE(real.opened);
    gComm.giRetries = 1;
    struct Case {
        const char* move;      // the lead's way from off to an instrument, while the first try waits
        const char* answers;   // what the simulator answers it
        const char* named;     // how the refusal names what answers ("" for the same instrument)
    };
    const Case cases[] = {
        {"move 3 6 10003", "lead at 3: KC40, serial number 0000010003", "the KC40 with serial number 0000010003"},
        {"move 3 12 30003", "lead at 3: KP44, serial number 0000030003", "the KP40 with serial number 0000030003"},
        {"back 3", "lead at 3: KP44, serial number 0000010003", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        CSensor sensor;
        ASSERT_EQ(sensor.QuerySensorID(3), stsOK);
        ASSERT_EQ(sensor.QuerySensorMap(), stsOK);
        ASSERT_EQ(sensor.SerialNo(), 10003);
        ASSERT_EQ(simulator.command("off 3"), "lead at 3: nothing answers");
        // Put on the instrument while the first try waits for its reply (events run meanwhile).
        std::string moved;
        QTimer::singleShot(150, [&] { moved = simulator.command(c.move); });
        const qsizetype from = real.line.sent.size();
        InstrumentGate gate(sensor);
        const StatusCode rc = sensor.QueryDescriptionWrite(gate.Permit(), QStringLiteral("Well 9"));
        ASSERT_EQ(moved, c.answers) << "the lead was not moved between the tries";
        const QStringList frames = framesFrom(real.line.sent, from);
        // The first try went out at once, on the read's confirmation, and got no reply; then the
        // question.
        ASSERT_GE(frames.size(), 3) << frames.join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(frames[0].startsWith(QLatin1String("16 "))) << frames.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(frames.mid(1, 2), (QStringList{QStringLiteral("17"), QStringLiteral("3 8004")}));
        if (*c.named) {
            EXPECT_EQ(rc, stsNotConfirmed);
            EXPECT_EQ(writesIn(frames).size(), 1) << frames.join(QLatin1Char(',')).toStdString();
            EXPECT_EQ(gate.LastVerdict(), InstrumentIdentity::Verdict::Another);
            const QString told = Modbus::FailureText(stsNotConfirmed);
            EXPECT_TRUE(told.contains(QStringLiteral("The last write sent there got no reply: it may have been taken "
                                                     "by the KP40 with serial number 0000010003, by %1 that answers "
                                                     "there now, or by neither. Nothing was sent after it.")
                                          .arg(QLatin1String(c.named))))
                << told.toStdString();
            ASSERT_EQ(simulator.command("back 3"), "lead at 3: KP44, serial number 0000010003");
        } else {
            EXPECT_EQ(rc, stsOK);
            ASSERT_EQ(frames.size(), 4) << frames.join(QLatin1Char(',')).toStdString();
            EXPECT_EQ(frames[3], frames[0]);
            ASSERT_EQ(sensor.QueryDescription(), stsOK);
            EXPECT_EQ(sensor.Description(), QStringLiteral("Well 9"));
        }
    }
    EXPECT_TRUE(real.line.isOpen());
}
