// The Session window belongs to one instrument: it names it, and its Start goes only into it.
// Another node clicked in the Sensor window, or a rescan that found another instrument at the
// address, makes the window follow the Sensor window visibly before a Start writes anything; the
// lead moved without a rescan is caught by the question of who answers.

#include "LeadMoveTime.h"
#include "MenuProgram.h"

#include "Flash.h"
#include "ModelCodes.h"

#include "sessions/frmSession.h"
#include "sensorwindow/frmSensor.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

// The writes among the requests since the last call, by address: "5: FA00" (the first register).
QStringList writesByAddress(shelltest::ShellEnv& env)
{
    QStringList out;
    for (const auto& r : env.bus.requests()) {
        const QByteArray& f = r.frame;
        if (r.function() == 16 && f.size() > 3)
            out << QStringLiteral("%1: %2").arg(r.address()).arg((std::uint8_t(f[2]) << 8 | std::uint8_t(f[3])), 4, 16,
                                                                  QLatin1Char('0')).toUpper();
    }
    env.bus.clearRequests();
    return out;
}

QString label(frmSession& w) { return w.findChild<QLabel*>(QStringLiteral("lblSensor"))->text(); }

struct Program {
    shelltest::ShellEnv env;
    std::unique_ptr<Main> main;
    Program()
    {
        env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
        env.ports.openable << QStringLiteral("/dev/simport3");
        sim::addLogger(env.bus, 3, ModelCode::KC40);
        sim::addLogger(env.bus, 5, ModelCode::KP44);
        main = startProgram(env);
        // The clock question is answered as a user who keeps the sensor's clock.
        env.prompts.onShow = [this](const testsupport::ScriptedPrompts::Shown& shown) {
            if (shown.buttons == platform::Buttons::YesNoCancel)
                env.prompts.answer(platform::Answer::No);
        };
    }
    ~Program() { closeProgram(main); }

    // Session > New for the instrument selected, a name typed.
    frmSession& sessionWindow(const char* node)
    {
        selectNode(QLatin1String(node));
        main->RunCommand(QStringLiteral("mnuSessionNew"));
        frmSession* w = frmSession::Instance();
        EXPECT_NE(w, nullptr);
        w->findChild<QLineEdit*>(QStringLiteral("txtSessionID"))->setText(QStringLiteral("Pier"));
        return *w;
    }
};

}  // namespace

// Session > New for the KC40 at 3, then node 5 clicked in the Sensor window: Start (by its key,
// the window never activated in between) writes nothing, follows the Sensor window and says so;
// the window names the KP40 now, and Start then asks the KP44 at 5 who it is and starts there.
// Nothing ever goes to 3.
TEST(SessionWindowOfOneInstrument, StartAfterAnotherNodeFollowsTheSelectionVisiblyBeforeItWrites)
{
    Program p;
    frmSession& w = p.sessionWindow("P003");
    EXPECT_EQ(label(w), QStringLiteral("KC40: Sensor 3"));
    selectNode(QStringLiteral("P005"));
    p.env.bus.clearRequests();
    p.env.prompts.shown.clear();

    w.cmdStart_Click();
    EXPECT_EQ(writesByAddress(p.env), QStringList{});
    EXPECT_EQ(p.env.prompts.texts(),
              QStringList{QStringLiteral("Nothing was sent. This window was set up for KC40: Sensor 3, and the Sensor "
                                         "window now shows KP40: Sensor 5.\r\n\r\nThe window now works on KP40: Sensor 5: "
                                         "check the session for it, then press Start again.")});
    ASSERT_EQ(frmSession::Instance(), &w);
    EXPECT_EQ(label(w), QStringLiteral("KP40: Sensor 5"));

    p.env.prompts.shown.clear();
    w.cmdStart_Click();
    const QStringList written = writesByAddress(p.env);
    ASSERT_FALSE(written.isEmpty()) << p.env.prompts.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(written.filter(QStringLiteral("3: ")), QStringList{});
    EXPECT_EQ(written.last(), QStringLiteral("5: FA00"));  // the start command
}

// The lead moved to another instrument at 3 and F5 read it (the Sensor window's one object now
// holds the KP44 at 3): Start follows and says so; without F5 the question before the first
// write finds the other instrument, and nothing is written.
TEST(SessionWindowOfOneInstrument, StartAfterARescanFoundAnotherInstrumentFollowsIt)
{
    Program p;
    frmSession& w = p.sessionWindow("P003");
    p.env.bus.moveLead(sim::makeInstrument(3, ModelCode::KP44, {.description = QStringLiteral("Moved in"), .serial = 20003}));
    testsupport::leadMoveTakesTime(p.env.clock);

    // No rescan: the window still names the KC40, and Start asks who answers.
    p.env.bus.clearRequests();
    p.env.prompts.shown.clear();
    w.cmdStart_Click();
    EXPECT_EQ(writesByAddress(p.env), QStringList{});
    ASSERT_EQ(p.env.prompts.texts().size(), 1);
    EXPECT_TRUE(p.env.prompts.texts()[0].startsWith(
        QStringLiteral("Nothing was written to the sensor.\r\n\r\nThis window was set up for the KC40 with serial number "
                       "0000010003 at address 3, and another sensor answers there now: a KP40 with serial number "
                       "0000020003.")))
        << p.env.prompts.texts()[0].toStdString();

    // F5, and the node read: the window follows as Start is pressed.
    p.main->RunCommand(QStringLiteral("mnuViewScanSensors"));
    frmSensor::Instance()->Timer1_Timer();
    selectNode(QStringLiteral("P003"));
    p.env.bus.clearRequests();
    p.env.prompts.shown.clear();
    w.cmdStart_Click();
    EXPECT_EQ(writesByAddress(p.env), QStringList{});
    EXPECT_EQ(label(w), QStringLiteral("KP40: Moved in"));
    ASSERT_EQ(p.env.prompts.texts().size(), 1);
    EXPECT_TRUE(p.env.prompts.texts()[0].contains(QStringLiteral("the Sensor window now shows KP40: Moved in")));
}
