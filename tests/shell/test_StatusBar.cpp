// The status bar: its texts, the three activity lights and their expiry on the tick, the radio
// countdown, the mouse gestures and the test-mode debug panel.

#include "ShellEnv.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "platform/ProgressPace.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using shelltest::ShellEnv;

namespace {

QLabel* panel(Main& w, const char* key) { return w.statusBar()->findChild<QLabel*>(QString::fromLatin1(key)); }

QColor buttonFace(Main& w) { return w.palette().color(QPalette::Button); }

// The colour at the centre of light i as the LED panel shows it.
QColor shown(Main& w, int i) { return panel(w, "LED")->pixmap().toImage().pixelColor(8 + 15 * i, 9); }

std::unique_ptr<Main> started(ShellEnv& env, const QString& args = QStringLiteral("-TEST"))
{
    auto w = env.start(args);
    w->findChild<QTimer*>(QStringLiteral("TimerRadio"))->stop();  // the test drives the tick
    return w;
}

}  // namespace

TEST(StatusBar, LightsExpireOnTheTick)
{
    ShellEnv env;
    auto w = started(env);
    // Start-up painted all three off.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w->ledColor(i), buttonFace(*w));
        EXPECT_EQ(shown(*w, i), buttonFace(*w));
        EXPECT_LE(w->ledTicks(i), 0);
    }

    const QColor green(0, 255, 0);
    const QColor orange(255, 192, 128);
    // Each change comes a while after the lights were last painted: it shows at once.
    env.clock.advanceMs(platform::StatusIntervalMs);
    w->LED(1, 2, Colors::RGB(0, 255, 0));
    env.clock.advanceMs(platform::StatusIntervalMs);
    w->LED(0, 0, Colors::RGB(255, 192, 128));
    EXPECT_EQ(shown(*w, 1), green);
    EXPECT_EQ(shown(*w, 0), orange);

    const qint32 ticks = gTicks.glTicks;
    w->TimerRadio_Timer();  // tick 1: light 0 (count 0) goes off
    EXPECT_EQ(w->ledColor(0), buttonFace(*w));
    EXPECT_EQ(shown(*w, 0), buttonFace(*w));
    EXPECT_EQ(w->ledColor(1), green);
    w->TimerRadio_Timer();  // tick 2
    EXPECT_EQ(w->ledColor(1), green);
    EXPECT_EQ(shown(*w, 1), green);
    w->TimerRadio_Timer();  // tick 3: off from here on
    EXPECT_EQ(w->ledColor(1), buttonFace(*w));
    EXPECT_EQ(shown(*w, 1), buttonFace(*w));
    EXPECT_EQ(w->ledTicks(1), -1);
    w->TimerRadio_Timer();
    EXPECT_EQ(w->ledTicks(1), -1);
    EXPECT_EQ(gTicks.glTicks, ticks + 4);

    // The link's calls reach the lights and the texts through the hook.
    env.clock.advanceMs(platform::StatusIntervalMs);
    hooks::mainWindow().LED(2, 2, Colors::RGB(255, 0, 0));
    EXPECT_EQ(shown(*w, 2), QColor(255, 0, 0));
    hooks::mainWindow().StatusBar(QStringLiteral("Scanning"), QStringLiteral("address 4"));
    EXPECT_EQ(panel(*w, "STATUS")->text(), QStringLiteral("Scanning"));
}

TEST(StatusBar, ABurstOfTrafficPaintsTheLightsOnceAndTheTickShowsWhereTheyStand)
{
    ShellEnv env;
    auto w = started(env);
    QLabel* lights = panel(*w, "LED");
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            paints += e->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    lights->installEventFilter(&counter);
    env.clock.advanceMs(platform::StatusIntervalMs);
    // The requests of a block read, as the link lights them: the first change is painted at once.
    const QColor orange(255, 192, 128);
    for (int i = 0; i < 40; ++i) {
        w->LED(0, 1, Colors::RGB(255, 192, 128));
        w->LED(0, 1, Colors::ButtonFace);
        w->LED(1, 2, Colors::RGB(0, 255, 0));
        env.clock.advanceMs(2);
    }
    w->LED(2, 3, Colors::RGB(255, 0, 0));
    EXPECT_EQ(counter.paints, 1);
    EXPECT_EQ(shown(*w, 0), orange);
    EXPECT_EQ(shown(*w, 2), buttonFace(*w));
    EXPECT_EQ(w->ledColor(2), QColor(255, 0, 0));
    // The tick shows the lights as they stand.
    w->TimerRadio_Timer();
    EXPECT_EQ(counter.paints, 2);
    EXPECT_EQ(shown(*w, 0), buttonFace(*w));
    EXPECT_EQ(shown(*w, 1), QColor(0, 255, 0));
    EXPECT_EQ(shown(*w, 2), QColor(255, 0, 0));
    lights->removeEventFilter(&counter);
}

TEST(StatusBar, TextsAndTheLockPanel)
{
    ShellEnv env;
    auto w = started(env);
    w->StatusBar(QStringLiteral("Reading"), QStringLiteral("one"));
    w->StatusBar(QStringLiteral("-"), QStringLiteral("two"));
    EXPECT_EQ(panel(*w, "STATUS")->text(), QStringLiteral("Reading"));
    EXPECT_EQ(panel(*w, "ExtStatus")->text(), QStringLiteral("two"));

    hooks::mainWindow().ShowLockPanel(QStringLiteral("mnuViewScanSensors_Click"), true);
    EXPECT_EQ(panel(*w, "LOCK")->text(), QStringLiteral("mnuViewScanSensors_Click"));
    EXPECT_TRUE(panel(*w, "LOCK")->isVisible());
    hooks::mainWindow().ShowLockPanel(QString(), false);
    EXPECT_FALSE(panel(*w, "LOCK")->isVisible());
}

TEST(StatusBar, RadioCountdownRunsDownToZero)
{
    ShellEnv env;
    auto w = started(env);
    gTicks.glRadioAwakeCountdown = 2;
    w->TimerRadio_Timer();
    EXPECT_EQ(gTicks.glRadioAwakeCountdown, 1);
    w->TimerRadio_Timer();
    w->TimerRadio_Timer();
    EXPECT_EQ(gTicks.glRadioAwakeCountdown, 0);
}

TEST(StatusBar, MouseGestures)
{
    for (bool test : {false, true}) {
        SCOPED_TRACE(test ? "test mode" : "normal");
        ShellEnv env;
        auto w = started(env, test ? QStringLiteral("-TEST") : QStringLiteral("/x.txt"));
        w->resize(900, 500);
        QLabel* status = panel(*w, "STATUS");
        QLabel* led = panel(*w, "LED");
        QLabel* debug = panel(*w, "DEBUG");

        // Ctrl+Shift on the LED panel: nothing; Ctrl alone: the wake-up text.
        w->StatusBar(QStringLiteral("Idle"), QString());
        QTest::mouseClick(led, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, QPoint(5, 5));
        EXPECT_EQ(status->text(), QStringLiteral("Idle"));
        QTest::mouseClick(led, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
        EXPECT_EQ(status->text(), QStringLiteral("5 second wakeup"));

        // A child window with a focused text box, and Ctrl+Alt on the STATUS panel.
        auto* child = new QWidget;
        child->setObjectName(QStringLiteral("frmProbe"));
        auto* edit = new QLineEdit(QStringLiteral("42"), child);
        edit->setObjectName(QStringLiteral("txtValue"));
        edit->setProperty("index", 3);
        w->mdiArea()->addSubWindow(child)->show();
        w->mdiArea()->setActiveSubWindow(w->mdiArea()->subWindowList().first());
        edit->setFocus();
        debug->setText(QStringLiteral("stale"));
        QTest::mouseClick(status, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, QPoint(5, 5));
        EXPECT_EQ(debug->text(), QString());
        w->TimerRadio_Timer();
        if (test)
            EXPECT_EQ(debug->text(), QStringLiteral("frmProbe.txtValue(3) = 42"));
        else
            EXPECT_EQ(debug->text(), QString());

        // A second Ctrl+Alt press stops it and clears the panel.
        QTest::mouseClick(status, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, QPoint(5, 5));
        EXPECT_EQ(debug->text(), QString());
        edit->setText(QStringLiteral("43"));
        w->TimerRadio_Timer();
        EXPECT_EQ(debug->text(), QString());
    }
}

TEST(StatusBar, IndicatorsStartHidden)
{
    ShellEnv env;
    auto w = started(env);
    for (const char* name : {"picPoweron", "picRadioWake", "picDialout", "pbProgress"}) {
        auto* widget = w->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_FALSE(widget->isVisible()) << name;
    }
    w->ShowRadioWake(true, QStringLiteral("RF Wakeup "));
    EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("picRadioWake"))->isVisible());
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("lblRadioWakeup"))->text(), QStringLiteral("RF Wakeup "));
    w->ShowDialout(true);
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("lblDialout"))->text(),
              QStringLiteral("Connected via dialout.  May be incurring phone charges."));
}
