// The keys that close a window, pressed in the windows outside the main window's child windows,
// by keys alone (KeyboardUser): in a tool window of the main window (whose shortcuts reach it
// too) Close's keys (Ctrl+F4, Ctrl+W, Ctrl+X) close the tool window in front, not the child window
// behind it; the graph, the communications log, the statistics, the radio mapper and the switch
// scheduler windows close with Ctrl+F4 and Ctrl+W. The focus goes back where it was in the main window.

#include "KeyboardUser.h"

#include "datafiles/frmData.h"
#include "graph/frmGraph.h"
#include "sensorwindow/frmSensor.h"

#include <QApplication>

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
