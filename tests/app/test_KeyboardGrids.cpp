// Tab in the windows whose grids only show values, by keys alone (KeyboardUser): the grid is one
// stop of the Tab order, so Tab and Shift+Tab leave it for the window's other controls and a walk
// comes back round to where it started; the arrow keys still move within it. (A table's own Tab
// moves from cell to cell and wraps round from the last cell to the first: it never left.)

#include "KeyboardUser.h"

#include <QAction>
#include <QApplication>
#include <QTableView>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

// The controls Tab (or Shift+Tab) reaches from Grid, which has the focus, until it comes back
// to the grid (at most 40 presses; a grid that keeps the keys gives the grid alone).
QStringList walkFromGrid(KeyboardUser& keys, QKeyCombination key)
{
    const QString grid = keys.focusName();
    QStringList walk;
    for (int i = 0; i < 40; ++i) {
        keys.press(key);
        walk << keys.focusName();
        if (walk.last() == grid)
            break;
    }
    return walk;
}

// Puts the focus on the grid Name of Window by Tab alone, then walks both ways: each walk must
// reach another control and come back to the grid.
void tabLeavesGrid(KeyboardUser& keys, QWidget* window, const QString& name)
{
    SCOPED_TRACE((nameOf(window) + QLatin1Char(' ') + name).toStdString());
    auto* grid = window->findChild<QTableView*>(name);
    ASSERT_NE(grid, nullptr);
    for (int i = 0; i < 40 && keys.focusName() != name; ++i)
        keys.press(Qt::Key_Tab);
    ASSERT_EQ(keys.focusName(), name) << "Tab never reached the grid";
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Tab), QKeyCombination(Qt::SHIFT | Qt::Key_Backtab)}) {
        const QStringList walk = walkFromGrid(keys, key);
        EXPECT_GE(walk.size(), 2) << walk.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(walk.last(), name) << walk.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(keys.focusName(), name);
    }
}

}  // namespace

TEST(KeyboardGrids, TabLeavesTheFileDisplayAndDebugChannelMathGrids)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    // The File Display window (F6 and a file).
    p.program.env.prompts.answerFiles({p.sessionFile()});
    keys.press(Qt::Key_F6);
    tabLeavesGrid(keys, p.program.main.get(), QStringLiteral("gridData"));
    // Its Debug Channel Math (F9): the grid and the window's check boxes and boxes.
    keys.press(Qt::Key_F9);
    QWidget* math = shownWindow(QStringLiteral("frmDebugMath"));
    ASSERT_NE(math, nullptr);
    ASSERT_EQ(keys.focusName(), QStringLiteral("grid"));
    tabLeavesGrid(keys, math, QStringLiteral("grid"));
    keys.press(Qt::Key_Escape);
}

TEST(KeyboardGrids, TabLeavesTheFindSensorsAndOneWireTableGrids)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    bool findSeen = false;
    keys.whenOpen(QStringLiteral("frmFindSensors"), [&](QWidget* dialog) {
        findSeen = true;
        tabLeavesGrid(keys, dialog, QStringLiteral("grid"));
        keys.press(Qt::Key_Escape);
    });
    p.program.main->item(QStringLiteral("mnuDebugFind"))->trigger();
    MenuProgram::settle();
    EXPECT_TRUE(findSeen);

    // The 1-Wire table of the instrument at 9: its channels' grid and the list of known probes.
    p.program.select(QStringLiteral("P009"));
    bool tableSeen = false;
    keys.whenOpen(QStringLiteral("frm1WQuery"), [&](QWidget* dialog) {
        tableSeen = true;
        tabLeavesGrid(keys, dialog, QStringLiteral("fgSensorID"));
        tabLeavesGrid(keys, dialog, QStringLiteral("fgSelect"));
        keys.press(Qt::Key_Escape);
    });
    p.program.main->item(QStringLiteral("mnuConfigureOneWireTable"))->trigger();
    MenuProgram::settle();
    EXPECT_TRUE(tableSeen);
    EXPECT_EQ(keys.unopened(), QStringList{});
}
