// The keys that close a window, pressed in the windows outside the main window's child windows,
// by keys alone (KeyboardUser): in a tool window of the main window (whose shortcuts reach it
// too) Close's keys (Ctrl+F4, Ctrl+W, Ctrl+X) close the tool window in front, not the child window
// behind it; the graph, the communications log, the statistics, the radio mapper and the switch
// scheduler windows close with Ctrl+F4 and Ctrl+W. The focus goes back where it was in the main window.

#include "KeyboardUser.h"

#include "datafiles/frmData.h"
#include "graph/frmGraph.h"
#include "link/Globals.h"
#include "sensorwindow/frmSensor.h"
#include "shell/ChildWindow.h"
#include "shell/Main.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

using namespace apptest;

TEST(CloseKeysOutsideChildWindows, DebugChannelMathClosesAndTheWindowBehindStays)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    ASSERT_EQ(keys.focusName(), QStringLiteral("Tree"));
    // Debug Channel Math of the selected instrument (F9), in front of the Sensor window.
    for (const QKeyCombination key : {QKeyCombination(Qt::CTRL | Qt::Key_F4), QKeyCombination(Qt::CTRL | Qt::Key_W),
                                      QKeyCombination(Qt::CTRL | Qt::Key_X)}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        keys.press(Qt::Key_F9);
        ASSERT_NE(shownWindow(QStringLiteral("frmDebugMath")), nullptr);
        ASSERT_EQ(QApplication::activeWindow(), shownWindow(QStringLiteral("frmDebugMath")));
        keys.press(key);
        EXPECT_EQ(shownWindow(QStringLiteral("frmDebugMath")), nullptr);
        EXPECT_TRUE(frmSensor::Loaded());
        EXPECT_EQ(keys.focusName(), QStringLiteral("Tree"));
    }
    // The File Display window's (F6 and a file, then F9): the File Display window stays.
    p.program.env.prompts.answerFiles({p.sessionFile()});
    keys.press(Qt::Key_F6);
    ASSERT_TRUE(frmData::Loaded());
    const QString dataFocus = keys.focusName();
    keys.press(Qt::Key_F9);
    ASSERT_NE(shownWindow(QStringLiteral("frmDebugMath")), nullptr);
    keys.press(Qt::CTRL | Qt::Key_F4);
    EXPECT_EQ(shownWindow(QStringLiteral("frmDebugMath")), nullptr);
    EXPECT_TRUE(frmData::Loaded());
    EXPECT_EQ(keys.focusName(), dataFocus);
    // In the main window the keys close its active child window, as before.
    keys.press(Qt::CTRL | Qt::Key_F4);
    EXPECT_FALSE(frmData::Loaded());
    EXPECT_TRUE(frmSensor::Loaded());
    EXPECT_EQ(keys.focusName(), QStringLiteral("Tree"));
}

TEST(CloseKeysOutsideChildWindows, TheGraphLogStatisticsMapperAndSchedulerWindowsCloseWithCtrlF4AndCtrlW)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    // The switch scheduler is offered on the KP44.
    p.program.select(QStringLiteral("P005"));
    for (const QKeyCombination key : {QKeyCombination(Qt::CTRL | Qt::Key_F4), QKeyCombination(Qt::CTRL | Qt::Key_W)}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        // The graph of a file (F7).
        p.program.env.prompts.answerFiles({p.sessionFile()});
        keys.press(Qt::Key_F7);
        frmGraph* graph = frmGraph::Instance();
        ASSERT_TRUE(graph && graph->isVisible());
        ASSERT_EQ(QApplication::activeWindow(), graph);
        keys.press(key);
        EXPECT_FALSE(graph->isVisible());
        // Diagnostic > Log Communications to Window, and Diagnostic > Modbus Statistics.
        for (const auto& [letter, name] : {std::pair{Qt::Key_L, "frmLog"}, std::pair{Qt::Key_S, "frmStatistics"}}) {
            SCOPED_TRACE(name);
            keys.target();
            ASSERT_EQ(QApplication::activeWindow(), p.program.main.get());
            keys.press({Qt::ALT | Qt::Key_D, letter});
            QWidget* window = shownWindow(QLatin1String(name));
            ASSERT_NE(window, nullptr);
            ASSERT_EQ(QApplication::activeWindow(), window);
            keys.press(key);
            EXPECT_EQ(shownWindow(QLatin1String(name)), nullptr);
        }
        // Utilities > Advanced Utilities > Radio Sensor Mapper... and Switch Scheduling....
        for (const auto& [item, name] : {std::pair{"mnuUtilMapper", "frmRadioMap"}, std::pair{"mnuPowerSched", "frmPowerSched"}}) {
            SCOPED_TRACE(name);
            keys.target();
            p.program.main->item(QLatin1String(item))->trigger();
            MenuProgram::settle();
            QWidget* window = shownWindow(QLatin1String(name));
            ASSERT_NE(window, nullptr);
            ASSERT_EQ(QApplication::activeWindow(), window);
            keys.press(key);
            EXPECT_EQ(shownWindow(QLatin1String(name)), nullptr);
        }
        // The Sensor window behind them stays, and has the keys again.
        EXPECT_TRUE(frmSensor::Loaded());
        EXPECT_EQ(keys.focusName(), QStringLiteral("Tree"));
    }
}

namespace {

// Ctrl+F4 as the window system gives it to where the keys go now, at Ms of its clock: a press
// (its shortcut's override first), or a release; Repeat: marked as the system's repeat of a key
// held down.
void ctrlF4(QEvent::Type type, ulong ms, bool repeat)
{
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_NE(to, nullptr);
    if (type == QEvent::KeyPress && qt_sendShortcutOverrideEvent(to, ms, Qt::Key_F4, Qt::ControlModifier, {}, repeat))
        return;
    QKeyEvent key(type, Qt::Key_F4, Qt::ControlModifier, QString(), repeat);
    key.setTimestamp(ms);
    QSpontaneKeyEvent::setSpontaneous(&key);
    QApplication::sendEvent(to, &key);
}

}  // namespace

// Ctrl+F4 held down on the graph: the system repeats it once the graph has closed, now in the
// main window, each time marked as a repeat or not (its release and press come together, as a
// held key's do). The graph closes and nothing else: the File Display and Sensor windows stay,
// no command holds the program, and F5 and F6 work; a new press after a release closes the
// window in front, one.
TEST(CloseKeysOutsideChildWindows, CtrlF4HeldDownOnTheGraphClosesTheGraphAlone)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    p.program.env.prompts.answerFiles({p.sessionFile()});
    keys.press(Qt::Key_F6);
    ASSERT_TRUE(frmData::Loaded());
    keys.press(Qt::Key_F7);
    frmGraph* graph = frmGraph::Instance();
    ASSERT_TRUE(graph && graph->isVisible());
    ASSERT_EQ(QApplication::activeWindow(), graph);

    ctrlF4(QEvent::KeyPress, 1000, false);
    MenuProgram::settle();
    ASSERT_FALSE(graph->isVisible());
    // The keys go back to the main window.
    ASSERT_EQ(QApplication::activeWindow(), p.program.main.get());
    // The repeats: the first after the system's delay, then every 40 ms; half of them unmarked.
    for (ulong ms = 1660; ms <= 1900; ms += 40) {
        const bool marked = (ms / 40) % 2 == 0;
        ctrlF4(QEvent::KeyRelease, ms, marked);
        ctrlF4(QEvent::KeyPress, ms, marked);
        MenuProgram::settle();
    }
    ctrlF4(QEvent::KeyRelease, 1930, false);
    EXPECT_TRUE(frmData::Loaded());
    EXPECT_TRUE(frmSensor::Loaded());
    EXPECT_FALSE(gBusy.gbCommandBusy);

    // F6 and F5 do what they do.
    keys.press(Qt::Key_F6);
    EXPECT_EQ(p.main().ActiveChild(), static_cast<ChildWindow*>(frmData::Instance()));
    keys.press(Qt::Key_F5);
    p.nodeReadTick();
    EXPECT_TRUE(frmSensor::Loaded());
    EXPECT_FALSE(gBusy.gbCommandBusy);

    // Pressed again, after its release: the window in front closes, one.
    keys.target();
    const bool dataInFront = p.main().ActiveChild() == static_cast<ChildWindow*>(frmData::Instance());
    ctrlF4(QEvent::KeyPress, 2400, false);
    ctrlF4(QEvent::KeyRelease, 2480, false);
    EXPECT_EQ(frmData::Loaded(), !dataInFront);
    EXPECT_EQ(frmSensor::Loaded(), dataInFront);
}
