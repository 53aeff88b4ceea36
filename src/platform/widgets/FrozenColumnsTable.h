#pragma once

// A grid whose first columns stay in view while it scrolls sideways, as the fixed columns of a
// spreadsheet do (a record's number and time beside its values, however far right the user has
// scrolled). A second view of the same cells lies over the grid's left edge and shows only those
// columns; it shares the grid's cells, current cell and selection, and follows the grid's column
// widths, row heights, hidden rows, font and vertical position. The grid scrolls by pixels, so no
// column slides under the fixed ones unseen. The keys stay with the grid itself: the cursor moves
// into a fixed column and out again as in any grid, and a cell reached beyond them is scrolled
// into view right of them. Clicks on a fixed cell, the wheel and drops over the fixed columns
// reach the grid as over its own cells.

#include <QTableWidget>

class QTableView;

namespace widgets {

class FrozenColumnsTable : public QTableWidget {
public:
    explicit FrozenColumnsTable(QWidget* parent = nullptr);
    ~FrozenColumnsTable() override;

    // Columns 0 to Count - 1 stay in view (0: none).
    void setFrozenColumns(int count);
    int frozenColumns() const { return frozen_; }
    // The first column shown right of the fixed ones (the first that scrolls); -1 when none is.
    int firstScrolledColumn() const;
    // The view that shows the fixed columns.
    QTableView* frozenView() const;

protected:
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

private:
    class FrozenView;
    // The fixed view's columns, widths, rows, font and place, from the grid's.
    void follow();
    int frozenWidth() const;

    FrozenView* view_ = nullptr;
    int frozen_ = 0;
    bool following_ = false;
};

}  // namespace widgets
