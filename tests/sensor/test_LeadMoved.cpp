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
#include "sensor/InstrumentIdentity.h"

#include "ModelCodes.h"
#include "Profiles.h"
#include "PtyServer.h"
#include "TestEnv.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

// The real line and clock, opened on Path.
struct RealLine {
    platform::QtSerialLine line;
    platform::SystemClock clock;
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
    EXPECT_EQ(command("move 3"), "quorvex-sim: bad command 'move 3' (move ADDRESS MODEL [SERIAL], back ADDRESS)");
    EXPECT_EQ(command("back 7"), "quorvex-sim: the lead was never moved at address 7");
    EXPECT_EQ(answers(3), "KP40 0000020003");
    EXPECT_TRUE(real.line.isOpen());

    simulator.terminate();
    EXPECT_TRUE(simulator.waitForFinished(5000));
}
