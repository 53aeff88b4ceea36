// The Session window belongs to one instrument: it names it, and its Start goes only into it.
// Another node chosen in the Sensor window, or a rescan that found another instrument at the
// address, never makes the window take that one: its activation (a click on it, on its Start
// included) leaves it with its own, a line in the window says what the Sensor window shows now,
// and Start writes nothing, with a word, until the window's own instrument is chosen again.

#include "LeadMoveTime.h"
#include "MenuProgram.h"

#include "Flash.h"
#include "ModelCodes.h"

#include "sensor/CSensor.h"
#include "sessions/frmSession.h"
#include "sensorwindow/frmSensor.h"
#include "shell/Main.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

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

// The line below the table; empty while it is hidden.
QString otherLine(frmSession& w)
{
    auto* line = w.findChild<QLabel*>(QStringLiteral("lblOtherSensor"));
    return line && line->isVisibleTo(&w) ? line->text() : QString();
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

struct Program {
    shelltest::ShellEnv env;
    std::unique_ptr<Main> main;
    sim::LoggingInstrument* kp44 = nullptr;
    Program()
    {
        env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
        env.ports.openable << QStringLiteral("/dev/simport3");
        sim::addLogger(env.bus, 3, ModelCode::KC40);
        kp44 = &sim::addLogger(env.bus, 5, ModelCode::KP44, 1, 10);
        kp44->state.session = 3;  // its session runs
        main = startProgram(env);
        main->showNormal();
        main->resize(1024, 768);
        settle();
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

    // A click of the mouse on the instrument's node of the Sensor window's tree, then its read.
    void clickNode(const QString& key)
    {
        frmSensor* sensors = frmSensor::Instance();
        auto* tree = sensors->findChild<QTreeWidget*>(QStringLiteral("Tree"));
        ASSERT_NE(tree, nullptr);
        QTreeWidgetItem* item = nullptr;
        for (int i = 0; i < tree->topLevelItemCount() && !item; ++i)
            if (tree->topLevelItem(i)->data(0, Qt::UserRole).toString() == key)
                item = tree->topLevelItem(i);
        ASSERT_NE(item, nullptr) << key.toStdString();
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        settle();
        sensors->Timer1_Timer();
        settle();
        ASSERT_EQ(sensors->tree().selectedKey(), key);
    }

    // The child window in front of the main window's area.
    QWidget* activeChild() const
    {
        QMdiSubWindow* active = main->mdiArea()->activeSubWindow();
        return active ? active->widget() : nullptr;
    }
};

}  // namespace

// Session > New for the KC40 at 3; the KP44 at 5, whose session runs, chosen with the mouse in the
// Sensor window: the Session window says so in a line of its own and still names the KC40. Its
// Start clicked with the mouse (which activates the window, as for a user): nothing goes to
// either instrument, the KP44's session runs on, and one box says why and what to do. The KC40
// chosen again: the line goes, and Start starts the session on it alone.
TEST(SessionWindowOfOneInstrument, StartClickedAfterAnotherNodeWritesIntoNeitherAndSaysSo)
{
    Program p;
    frmSession& w = p.sessionWindow("P003");
    EXPECT_EQ(label(w), QStringLiteral("KC40: Sensor 3"));
    EXPECT_EQ(otherLine(w), QString());

    p.clickNode(QStringLiteral("P005"));
    ASSERT_EQ(p.activeChild(), frmSensor::Instance()) << "the click on the node activates the Sensor window";
    ASSERT_EQ(frmSensor::Instance()->CurrentSensor()->SensorCode(), ModelCode::KP44);
    const QString line = QStringLiteral("The Sensor window now shows KP40: Sensor 5. This window stays with KC40: Sensor 3 "
                                        "at address 3: Start starts the session only on it, once it is chosen in the "
                                        "Sensor window again.");
    EXPECT_EQ(otherLine(w), line);
    p.env.bus.clearRequests();
    p.env.prompts.shown.clear();

    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("cmdStart")), Qt::LeftButton);
    settle();
    ASSERT_EQ(p.activeChild(), &w) << "the click on Start activates the Session window";
    EXPECT_EQ(writesByAddress(p.env), QStringList{});
    EXPECT_EQ(p.kp44->state.session, 3);
    EXPECT_EQ(p.env.prompts.texts(),
              QStringList{QStringLiteral(
                  "Nothing was sent. This window was set up for KC40: Sensor 3 at address 3, and the Sensor window now "
                  "shows KP40: Sensor 5.\r\n\r\nChoose KC40: Sensor 3 in the Sensor window, then press Start again to "
                  "start the session on it. For the other sensor, close this window and choose Session > New for it.")});
    ASSERT_EQ(frmSession::Instance(), &w);
    EXPECT_EQ(label(w), QStringLiteral("KC40: Sensor 3"));
    EXPECT_EQ(otherLine(w), line);

    p.clickNode(QStringLiteral("P003"));
    EXPECT_EQ(otherLine(w), QString());
    p.env.bus.clearRequests();
    p.env.prompts.shown.clear();
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("cmdStart")), Qt::LeftButton);
    settle();
    const QStringList written = writesByAddress(p.env);
    ASSERT_FALSE(written.isEmpty()) << p.env.prompts.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(written.filter(QStringLiteral("5: ")), QStringList{});
    EXPECT_EQ(written.last(), QStringLiteral("3: FA00"));  // the start command
    EXPECT_EQ(p.kp44->state.session, 3);
}

// The lead moved to another instrument at 3 and F5 read it (the Sensor window's one object now
// holds the KP44 at 3): the window still names the KC40, says what the Sensor window shows, and
// Start writes nothing; without F5 the question before the first write finds the other
// instrument, and nothing is written either.
TEST(SessionWindowOfOneInstrument, StartAfterARescanFoundAnotherInstrumentStaysWithItsOwn)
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

    // F5, and the node read: the window stays with the KC40 and says what the Sensor window shows.
    p.main->RunCommand(QStringLiteral("mnuViewScanSensors"));
    frmSensor::Instance()->Timer1_Timer();
    selectNode(QStringLiteral("P003"));
    ASSERT_EQ(frmSensor::Instance()->CurrentSensor()->SerialNo(), 20003);
    p.env.bus.clearRequests();
    p.env.prompts.shown.clear();
    w.Form_Activate();
    w.cmdStart_Click();
    EXPECT_EQ(writesByAddress(p.env), QStringList{});
    EXPECT_EQ(label(w), QStringLiteral("KC40: Sensor 3"));
    EXPECT_TRUE(otherLine(w).startsWith(QStringLiteral("The Sensor window now shows KP40: Moved in.")))
        << otherLine(w).toStdString();
    ASSERT_EQ(p.env.prompts.texts().size(), 1);
    EXPECT_TRUE(p.env.prompts.texts()[0].contains(QStringLiteral("the Sensor window now shows KP40: Moved in")));
}
