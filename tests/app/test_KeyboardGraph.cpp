// The graph by keys alone (KeyboardUser): F7 plots a file; the graph takes the keys, + and - zoom
// about its middle and the arrow keys scroll the zoomed window; View > Zoom offers the toolbar's
// ZOOM, ZOOMOUT and its choice of limits as menu items, with Ctrl++ and Ctrl+-; Display Setup's
// Min and Max cells edit from the keyboard (F2, Enter or typing opens the editor, Enter takes the
// value without pressing OK, Esc drops it), and its Tab walks the cells on to OK.

#include "KeyboardUser.h"

#include "graph/frmGraph.h"
#include "graph/frmGraphScales.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace apptest;

namespace {

// The graph of a session of the instrument at 1, opened with F7 (its open dialog answered).
frmGraph* plotByKeys(KeyboardProgram& p)
{
    p.program.env.prompts.answerFiles({p.sessionFile()});
    p.keys.press(Qt::Key_F7);
    frmGraph* graph = frmGraph::Instance();
    if (!graph || !graph->isVisible() || graph->state().recordCount < 2)
        return nullptr;
    return graph;
}

QString zoomFactors(const frmGraph* graph) { return graph->findChild<QWidget*>(QStringLiteral("picGraph"))->toolTip(); }

// Display Setup opened by the graph's Edit > Scales...; Steps run on it and its grid while it is
// open. Whether it opened.
bool displaySetupByKeys(KeyboardProgram& p, const std::function<void(QWidget*, QTableWidget*)>& steps)
{
    bool seen = false;
    p.keys.whenOpen(QStringLiteral("frmGraphScales"), [&](QWidget* dialog) {
        seen = true;
        auto* grid = dialog->findChild<QTableWidget*>(QStringLiteral("grid"));
        ASSERT_NE(grid, nullptr);
        steps(dialog, grid);
    });
    p.keys.press({Qt::ALT | Qt::Key_E, Qt::Key_S});
    return seen;
}

}  // namespace

TEST(KeyboardGraph, TheKeysZoomAndScrollTheGraph)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    frmGraph* graph = plotByKeys(p);
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(QApplication::activeWindow(), graph);
    EXPECT_EQ(keys.focusName(), QStringLiteral("picGraph"));
    ASSERT_TRUE(graph->ZoomedOut());
    const double start = graph->state().lower(0);
    const double end = graph->state().upper(0);

    // + zooms in about the middle: half the time and half of each value axis.
    keys.press(Qt::Key_Plus);
    EXPECT_FALSE(graph->ZoomedOut());
    EXPECT_EQ(zoomFactors(graph), QStringLiteral("Zoom: 2.0 x 2.0"));
    EXPECT_NEAR(graph->state().lower(0) - start, (end - start) / 4, (end - start) / 50);
    auto* hsb = graph->findChild<QScrollBar*>(QStringLiteral("hsb"));
    ASSERT_NE(hsb, nullptr);
    EXPECT_TRUE(hsb->isVisible());
    // The arrows move the window as the scroll bars do, Home to the file's start.
    const int at = hsb->value();
    keys.press(Qt::Key_Right);
    EXPECT_EQ(hsb->value(), at + hsb->singleStep());
    keys.press(Qt::Key_Home);
    EXPECT_EQ(hsb->value(), 0);
    EXPECT_NEAR(graph->state().lower(0), start, 1.0 / 86400);
    keys.press(Qt::Key_Plus);
    EXPECT_EQ(zoomFactors(graph), QStringLiteral("Zoom: 4.0 x 4.0"));
    // - twice: the whole range again, the full view without scroll bars.
    keys.press(Qt::Key_Minus);
    keys.press(Qt::Key_Minus);
    EXPECT_TRUE(graph->ZoomedOut());
    EXPECT_FALSE(hsb->isVisible());
    keys.press(Qt::Key_Minus);
    EXPECT_TRUE(graph->ZoomedOut());

    // The View menu: Zoom > Zoom In, then Zoom All Out > Full Scale; Ctrl++ and Ctrl+-.
    keys.press({Qt::ALT | Qt::Key_V, Qt::Key_Z, Qt::Key_I});
    EXPECT_EQ(zoomFactors(graph), QStringLiteral("Zoom: 2.0 x 2.0"));
    keys.press({Qt::ALT | Qt::Key_V, Qt::Key_Z, Qt::Key_A, Qt::Key_Down, Qt::Key_Return});
    EXPECT_TRUE(graph->ZoomedOut());
    keys.press(Qt::CTRL | Qt::Key_Plus);
    EXPECT_EQ(zoomFactors(graph), QStringLiteral("Zoom: 2.0 x 2.0"));
    keys.press(Qt::CTRL | Qt::Key_Minus);
    EXPECT_TRUE(graph->ZoomedOut());
    // Zoom Selection is the toolbar's ZOOM, for the mouse's rectangle.
    keys.press({Qt::ALT | Qt::Key_V, Qt::Key_Z, Qt::Key_S});
    auto* zoomButton = graph->findChild<QAction*>(QStringLiteral("ZOOM"));
    ASSERT_NE(zoomButton, nullptr);
    EXPECT_TRUE(zoomButton->isChecked());
    QAction* zoomItem = graph->findChild<QAction*>(QStringLiteral("mnuZoom"));
    ASSERT_NE(zoomItem, nullptr);
    EXPECT_TRUE(zoomItem->isChecked());
}

TEST(KeyboardGraph, DisplaySetupEditsMinAndMaxFromTheKeyboard)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    frmGraph* graph = plotByKeys(p);
    ASSERT_NE(graph, nullptr);
    const bool seen = displaySetupByKeys(p, [&](QWidget* dialog, QTableWidget* grid) {
        auto* editor = dialog->findChild<QLineEdit*>(QStringLiteral("txtEdit"));
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(keys.focusName(), QStringLiteral("grid"));
        // The first channel's row, its Min cell.
        keys.press({Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right});
        ASSERT_EQ(grid->currentRow(), 1);
        ASSERT_EQ(grid->currentColumn(), 4);
        // F2 opens the editor on it, its text selected; what is typed replaces it; Enter takes it
        // and the dialog stays open.
        keys.press(Qt::Key_F2);
        ASSERT_TRUE(editor->isVisible());
        EXPECT_EQ(keys.focusName(), QStringLiteral("txtEdit"));
        EXPECT_EQ(editor->selectedText(), grid->item(1, 4)->text());
        keys.type(QStringLiteral("10"));
        keys.press(Qt::Key_Return);
        EXPECT_FALSE(editor->isVisible());
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(keys.focusName(), QStringLiteral("grid"));
        EXPECT_EQ(grid->item(1, 4)->text().toDouble(), 10.0);
        EXPECT_EQ(grid->item(1, 3)->text(), QStringLiteral("User"));
        // On Max, typing starts the edit with what is typed.
        keys.press(Qt::Key_Right);
        keys.type(QStringLiteral("20"));
        ASSERT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->text(), QStringLiteral("20"));
        keys.press(Qt::Key_Return);
        EXPECT_EQ(grid->item(1, 5)->text().toDouble(), 20.0);
        // Enter on Max opens the editor again; Esc drops the edit and keeps the cell.
        keys.press(Qt::Key_Return);
        ASSERT_TRUE(editor->isVisible());
        keys.type(QStringLiteral("99"));
        keys.press(Qt::Key_Escape);
        EXPECT_FALSE(editor->isVisible());
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(grid->item(1, 5)->text().toDouble(), 20.0);
        // A digit on a cell that takes none changes nothing and jumps to no row.
        keys.press(Qt::Key_Left);
        keys.press(Qt::Key_Left);
        keys.type(QStringLiteral("5"));
        EXPECT_EQ(grid->currentRow(), 1);
        EXPECT_EQ(grid->currentColumn(), 3);
        EXPECT_FALSE(editor->isVisible());
        // Enter there is OK: applied, closed.
        keys.press(Qt::Key_Return);
    });
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_DOUBLE_EQ(graph->state().lower(1), 10.0);
    EXPECT_DOUBLE_EQ(graph->state().upper(1), 20.0);
}

TEST(KeyboardGraph, DisplaySetupTabWalksEveryCellOnToOk)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    ASSERT_NE(plotByKeys(p), nullptr);
    const bool seen = displaySetupByKeys(p, [&](QWidget*, QTableWidget* grid) {
        ASSERT_GT(grid->rowCount(), 2);  // the time row and several channels
        ASSERT_EQ(keys.focusName(), QStringLiteral("grid"));
        ASSERT_EQ(grid->currentRow(), 0);
        ASSERT_EQ(grid->currentColumn(), 1);
        // Columns 1 to 8 of every row, one Tab each: each next row is entered at column 1, and
        // the Tab on the last row's column 8 goes to OK.
        QList<int> entered;
        int presses = 0;
        while (keys.focusName() == QStringLiteral("grid") && presses <= 8 * grid->rowCount()) {
            const int row = grid->currentRow();
            keys.press(Qt::Key_Tab);
            ++presses;
            if (keys.focusName() == QStringLiteral("grid") && grid->currentRow() != row)
                entered << grid->currentColumn();
        }
        EXPECT_EQ(keys.focusName(), QStringLiteral("cmdOK"));
        EXPECT_EQ(presses, 8 * grid->rowCount());
        EXPECT_EQ(entered, QList<int>(grid->rowCount() - 1, 1));
        EXPECT_EQ(grid->currentRow(), grid->rowCount() - 1);
        EXPECT_EQ(grid->currentColumn(), 8);
        keys.press(Qt::Key_Tab);
        EXPECT_EQ(keys.focusName(), QStringLiteral("cmdCancel"));
        keys.press(Qt::Key_Tab);
        EXPECT_EQ(keys.focusName(), QStringLiteral("cmdApply"));
        keys.press(Qt::Key_Escape);
    });
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
