// Pause, resume, terminate and erase from the main window's menus, as bytes on the simulated
// line (who answers asked first), with the menus following the status read afterwards.

#include "ShellServices.h"

#include "Crc.h"
#include "Flash.h"
#include "link/Globals.h"
#include "link/LineContinuity.h"
#include "link/Modbus.h"
#include "link/UtilsGuard.h"

#include <gtest/gtest.h>

using shelltest::CommandEnv;

namespace {

constexpr int kAddress = 7;

// A function-16 frame writing words from start, with its CRC.
QString write(int start, std::initializer_list<int> words)
{
    QByteArray body;
    for (const int b : {kAddress, 16, start >> 8, start, int(words.size()) >> 8, int(words.size()), 2 * int(words.size())})
        body.append(char(b & 0xFF));
    for (const int w : words) {
        body.append(char((w >> 8) & 0xFF));
        body.append(char(w & 0xFF));
    }
    return testsupport::hex(sim::withCrc(body));
}

// Who answers, asked before a command's write: function 17, then the serial number.
QStringList whoAnswers()
{
    QStringList asked;
    for (const auto& body : {QByteArray::fromHex("0711"), QByteArray::fromHex("070380040002")})
        asked << testsupport::hex(sim::withCrc(body));
    return asked;
}

QString statusRead()
{
    QByteArray body;
    for (const int b : {kAddress, 3, 0xFF, 0x00, 0x00, 10})
        body.append(char(b));
    return testsupport::hex(sim::withCrc(body));
}

// A data logger with three sessions, the newest one selected in the Sensor window; the Sensor
// window's part of rebuilding the menus when the status was read again is played by the test.
class SessionCommands : public ::testing::Test {
protected:
    CommandEnv env;
    std::unique_ptr<Main> main = env.startMain();
    sim::LoggingInstrument& inst = sim::addLogger(env.bus, kAddress, 5, 3, 20);
    CSensor sensor;

    void SetUp() override
    {
        inst.state.session = 3;
        ASSERT_EQ(sensor.QueryInitialize(kAddress), stsOK);
        ASSERT_EQ(sensor.Sessions().size(), 3);
        env.sensorWin.loaded = true;
        env.sensorWin.sensor = &sensor;
        env.sensorWin.sessionIndex = 3;
        QObject::connect(&sensor, &CSensor::StatusUpdated, [this] { main->ConfigureMenus(&sensor, false); });
        main->ConfigureMenus(&sensor, false);
        sent();
        // The user chooses a command a while after the read (longer than a lead takes to move):
        // the line no longer shows who answers, and the command asks first.
        Modbus::ForgetStretches();
    }

    // The frames sent since the last call, without wake-up broadcasts.
    QStringList sent() { return env.takeQueries(); }

    // Which of Pause, Resume and Terminate the Session menu offers.
    QString offered()
    {
        QString out;
        for (const char* item : {"mnuSessionPause", "mnuSessionResume", "mnuSessionTerminate"})
            out += main->item(QLatin1String(item))->isVisible() ? QLatin1Char('x') : QLatin1Char('.');
        return out;
    }
};

}  // namespace

TEST_F(SessionCommands, PauseAndResumeWriteOneWordAndTheMenusFollow)
{
    EXPECT_EQ(offered(), QStringLiteral("x.x"));
    main->RunCommand(QStringLiteral("mnuSessionPause"));
    EXPECT_EQ(sent(), whoAnswers() + QStringList({write(0xFA00, {0x8000}), statusRead()}));
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(inst.state.session, 2);
    EXPECT_EQ(offered(), QStringLiteral(".xx"));
    EXPECT_TRUE(main->item(QStringLiteral("mnuSPopSessionResume"))->isVisible());

    // Resume at once after the pause: every request answered since, nothing asked.
    main->RunCommand(QStringLiteral("mnuSPopSessionResume"));
    EXPECT_EQ(sent(), QStringList({write(0xFA00, {0x8001}), statusRead()}));
    EXPECT_EQ(inst.state.session, 3);
    EXPECT_EQ(offered(), QStringLiteral("x.x"));
    EXPECT_TRUE(env.prompts.shown.empty());
    EXPECT_FALSE(gBusy.gbCommandBusy);
}

TEST_F(SessionCommands, TerminateAsksAndWritesOnlyOnYes)
{
    env.prompts.answer(platform::Answer::No);
    main->RunCommand(QStringLiteral("mnuSessionTerminate"));
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(inst.state.session, 3);

    QString guard;
    env.prompts.onShow = [&guard](const auto&) { guard = gBusy.gsBusyCommand; };
    env.prompts.answer(platform::Answer::Yes);
    main->RunCommand(QStringLiteral("mnuSPopSessionTerminate"));
    EXPECT_EQ(guard, QStringLiteral("mnuSessionTerminate_Click"));
    EXPECT_EQ(sent(), whoAnswers() + QStringList({write(0xFA00, {0x8002}), statusRead()}));
    EXPECT_EQ(inst.state.session, 0);
    EXPECT_EQ(offered(), QStringLiteral("..."));
    ASSERT_EQ(env.prompts.shown.size(), 2u);
    EXPECT_EQ(env.prompts.shown[1].text, QStringLiteral("Do You Want to Terminate this Session?"));
    EXPECT_EQ(env.prompts.shown[1].title, QStringLiteral("Terminate Session"));
}

TEST_F(SessionCommands, EraseFromTheMenusAndCtrlECarryOneLabel)
{
    QStringList guards;
    env.prompts.onShow = [&guards](const auto&) { guards << (gBusy.gbCommandBusy ? gBusy.gsBusyCommand : QString()); };
    for (const char* item : {"mnuSessionsErase", "mnuConfigErase"}) {
        env.prompts.answer(platform::Answer::No);
        main->RunCommand(QLatin1String(item));
    }
    EXPECT_EQ(guards, (QStringList{"mnuSessionsErase_Click", "mnuSessionsErase_Click"}));
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(env.prompts.shown[0].text,
              QStringLiteral("Do You Want to Erase All Session Data from this Sensor?\n") + sensor.Description());
    EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Erase Session Data"));

    env.prompts.answer(platform::Answer::Yes);
    main->RunCommand(QStringLiteral("mnuConfigErase"));
    EXPECT_EQ(sent(), whoAnswers() + QStringList({write(0xFA00, {0x800F, 0xE5A9}), statusRead()}));
    EXPECT_TRUE(inst.sessionAddresses().empty());
    EXPECT_TRUE(sensor.Sessions().isEmpty());
}

TEST_F(SessionCommands, PopupEraseRunsWhileAnotherCommandHoldsTheGuard)
{
    ASSERT_FALSE(Utils::BeginCommand(QStringLiteral("mnuConfigFieldCal_Click")));
    main->RunCommand(QStringLiteral("mnuSessionsErase"));
    EXPECT_EQ(env.desktop.beeps, 1);
    EXPECT_TRUE(env.prompts.shown.empty());
    EXPECT_TRUE(sent().isEmpty());

    env.prompts.answer(platform::Answer::Yes);
    main->RunCommand(QStringLiteral("mnuSPopErase"));
    EXPECT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(sent(), whoAnswers() + QStringList({write(0xFA00, {0x800F, 0xE5A9}), statusRead()}));
    EXPECT_TRUE(inst.sessionAddresses().empty());
    EXPECT_EQ(gBusy.gsBusyCommand, QStringLiteral("mnuConfigFieldCal_Click"));
    Utils::EndCommand();
}

TEST_F(SessionCommands, EraseIsRefusedWhileAnotherOperationRunsAfterTheIdleWait)
{
    // The pop-up's erase started from within a running operation (its events let the click in).
    Modbus::BeginModbusOp(QStringLiteral("GetReading"));
    const qint64 before = env.clock.ms();
    main->RunCommand(QStringLiteral("mnuSPopErase"));
    EXPECT_GE(env.clock.ms() - before, 5000);  // the idle wait let it run for its seconds
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Erase Session Data"));
    EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Warning);
    EXPECT_NE(env.prompts.shown[0].text.indexOf(QLatin1String("still in progress")), -1);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(inst.sessionAddresses().size(), 3u);
    Modbus::EndModbusOp();

    // Once the operation has ended the erase goes ahead.
    env.prompts.answer(platform::Answer::Yes);
    main->RunCommand(QStringLiteral("mnuSPopErase"));
    EXPECT_TRUE(inst.sessionAddresses().empty());
}

TEST_F(SessionCommands, OlderSessionSelectedOffersNoneOfTheThree)
{
    env.sensorWin.sessionIndex = 2;
    main->ConfigureMenus(&sensor, false);
    EXPECT_EQ(offered(), QStringLiteral("..."));
    EXPECT_TRUE(main->item(QStringLiteral("mnuSessionUpload"))->isVisible());
    EXPECT_TRUE(main->button(QStringLiteral("Upload"))->isEnabled());
}
