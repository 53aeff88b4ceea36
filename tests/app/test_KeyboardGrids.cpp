// Tab in the windows whose grids only show values, by keys alone (KeyboardUser): the grid is one
// stop of the Tab order, so Tab and Shift+Tab leave it for the window's other controls and a walk
// comes back round to where it started; the arrow keys still move within it. (A table's own Tab
// moves from cell to cell and wraps round from the last cell to the first: it never left.) The
// File Display's grid keeps its Rec# and Date/Time columns in view however far right its cursor
// goes, and its cursor moves between the column titles and the records. The communication test's
// results grid is shown by the arrow keys on its tab bar, and its pop-up menu opens by the Menu key
// or Shift+F10.

#include "KeyboardUser.h"

#include "datafiles/frmData.h"
#include "platform/ProgressPace.h"
#include "sensorwindow/frmTestComm.h"
#include "platform/widgets/FrozenColumnsTable.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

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

TEST(KeyboardGrids, TheFileDisplayKeepsRecAndDateInViewAndItsCursorGoesFromTheTitlesToTheRecords)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    p.program.env.prompts.answerFiles({p.sessionFile()});
    keys.press(Qt::Key_F6);
    frmData* window = frmData::Instance();
    ASSERT_NE(window, nullptr);
    // Narrower than its columns, so that the values scroll sideways.
    window->parentWidget()->resize(600, window->parentWidget()->height());
    MenuProgram::settle();
    auto* grid = window->findChild<widgets::FrozenColumnsTable*>(QStringLiteral("gridData"));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(tabTo(keys, QStringLiteral("gridData")));

    // The cursor starts on the first record; Up at the file's start goes to the column titles,
    // Down from there back into the records, and on from the records it pages.
    const int firstRecordRow = 10;
    EXPECT_EQ(grid->currentRow(), firstRecordRow);
    EXPECT_EQ(grid->item(grid->currentRow(), 0)->text(), QStringLiteral("1"));
    keys.press(Qt::Key_Up);
    EXPECT_EQ(grid->currentRow(), firstRecordRow - 1);
    EXPECT_EQ(grid->item(grid->currentRow(), 0)->text(), QStringLiteral("Rec#"));
    EXPECT_EQ(window->TopRecord(), 1);
    keys.press(Qt::Key_Down);
    EXPECT_EQ(grid->currentRow(), firstRecordRow);
    EXPECT_EQ(window->TopRecord(), 1);
    keys.press(Qt::Key_Down);
    EXPECT_EQ(grid->currentRow(), firstRecordRow);
    EXPECT_EQ(window->TopRecord(), 2);
    EXPECT_EQ(grid->item(grid->currentRow(), 0)->text(), QStringLiteral("2"));

    // Right to the last value: the values scroll, Rec# and Date/Time stay at the left edge, and
    // the cursor's cell is shown right of them; Left back to the first value brings it out from
    // under them again.
    const int last = grid->columnCount() - 1;
    ASSERT_GT(last, 2);
    for (int i = 0; i < last; ++i)
        keys.press(Qt::Key_Right);
    ASSERT_EQ(grid->currentColumn(), last);
    EXPECT_GT(grid->horizontalScrollBar()->value(), 0);
    EXPECT_GT(grid->firstScrolledColumn(), 2);
    QTableView* fixed = grid->frozenView();
    ASSERT_TRUE(fixed->isVisible());
    const int fixedWidth = grid->columnWidth(0) + grid->columnWidth(1);
    EXPECT_EQ(fixed->viewport()->width(), fixedWidth);
    for (int c = 0; c <= last; ++c)
        EXPECT_EQ(fixed->isColumnHidden(c), c > 1) << c;
    EXPECT_EQ(fixed->visualRect(fixed->model()->index(grid->currentRow(), 0)).left(), 0);
    EXPECT_GE(grid->visualRect(grid->currentIndex()).left(), fixedWidth);
    EXPECT_LE(grid->visualRect(grid->currentIndex()).right(), grid->viewport()->width());

    for (int i = 2; i < last; ++i)
        keys.press(Qt::Key_Left);
    ASSERT_EQ(grid->currentColumn(), 2);
    EXPECT_GE(grid->visualRect(grid->currentIndex()).left(), fixedWidth);
    // And into the fixed columns themselves, which never scroll.
    const int scrolled = grid->horizontalScrollBar()->value();
    keys.press(Qt::Key_Left);
    EXPECT_EQ(grid->currentColumn(), 1);
    EXPECT_EQ(grid->horizontalScrollBar()->value(), scrolled);
}

// Utilities > Test Communications by keys: Right on the tab bar shows the Results page (the grid)
// in place of the Errors page, Left the Errors page again; in the grid the Menu key opens its
// pop-up menu at the current cell, whose Clear (its letter L) empties the grid of the run
// just made; Shift+F10 opens it too, and Esc closes it with the keys back in the grid.
TEST(KeyboardGrids, TheCommunicationTestsResultsPageAndItsPopUpMenuByKeys)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    bool seen = false;
    keys.whenOpen(QStringLiteral("frmTestComm"), [&](QWidget* dialog) {
        seen = true;
        auto* w = static_cast<frmTestComm*>(dialog);
        auto* grid = w->findChild<QTableWidget*>(QStringLiteral("grid"));
        QWidget* errors = w->findChild<QWidget*>(QStringLiteral("txtErrors"));
        auto* popup = w->findChild<QMenu*>(QStringLiteral("mnuPopup"));
        ASSERT_TRUE(grid && errors && popup);
        ASSERT_TRUE(tabTo(keys, QStringLiteral("TabStrip1")));
        keys.press(Qt::Key_Right);
        EXPECT_TRUE(grid->isVisible());
        EXPECT_FALSE(errors->isVisible());
        keys.press(Qt::Key_Left);
        EXPECT_FALSE(grid->isVisible());
        EXPECT_TRUE(errors->isVisible());
        keys.press(Qt::Key_Right);

        // A run of three tests (F5, the window's timer ticked by the test, F5).
        keys.press(Qt::Key_F5);
        ASSERT_TRUE(w->tester().running());
        w->findChild<QTimer*>(QStringLiteral("Timer1"))->stop();
        for (int i = 0; i < 3; ++i) {
            p.program.env.clock.advanceMs(platform::ProgressIntervalMs);
            w->Timer1_Timer();
        }
        keys.press(Qt::Key_F5);
        ASSERT_FALSE(w->tester().running());
        const auto tests = [grid] {
            const QTableWidgetItem* cell = grid->item(grid->rowCount() - 1, 4);
            return cell ? cell->text().trimmed() : QString();
        };
        ASSERT_EQ(tests(), QStringLiteral("3"));

        ASSERT_TRUE(tabTo(keys, QStringLiteral("grid")));
        keys.press(Qt::Key_Menu);
        ASSERT_EQ(QApplication::activePopupWidget(), popup);
        keys.press(Qt::Key_L);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(tests(), QString());
        EXPECT_EQ(keys.focusName(), QStringLiteral("grid"));
        keys.press(Qt::SHIFT | Qt::Key_F10);
        EXPECT_EQ(QApplication::activePopupWidget(), popup);
        keys.press(Qt::Key_Escape);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(keys.focusName(), QStringLiteral("grid"));
        keys.press(Qt::Key_Escape);
    });
    keys.press({Qt::ALT | Qt::Key_U, Qt::Key_C});
    EXPECT_TRUE(seen);
    EXPECT_EQ(keys.unopened(), QStringList{});
}
