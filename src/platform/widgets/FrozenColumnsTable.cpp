#include "platform/widgets/FrozenColumnsTable.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace widgets {

// The fixed columns' view: its own layout (a new column, a row hidden) makes it follow the grid
// again once its header knows the change.
class FrozenColumnsTable::FrozenView : public QTableView {
public:
    FrozenView(FrozenColumnsTable* owner) : QTableView(owner), owner_(owner) {}

protected:
    void updateGeometries() override
    {
        QTableView::updateGeometries();
        owner_->follow();
    }

private:
    FrozenColumnsTable* owner_;
};

FrozenColumnsTable::FrozenColumnsTable(QWidget* parent) : QTableWidget(parent)
{
    view_ = new FrozenView(this);
    view_->setObjectName(QStringLiteral("frozenColumns"));
    view_->setModel(model());
    view_->setSelectionModel(selectionModel());
    view_->setFocusPolicy(Qt::NoFocus);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->viewport()->installEventFilter(this);
    view_->viewport()->setAcceptDrops(true);
    view_->hide();
    viewport()->stackUnder(view_);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(view_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(), &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, view_->verticalScrollBar(), &QAbstractSlider::setValue);
    connect(view_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        emit cellClicked(index.row(), index.column());
    });
}

FrozenColumnsTable::~FrozenColumnsTable()
{
    // The fixed view goes first, while the grid it follows is whole.
    delete std::exchange(view_, nullptr);
}

QTableView* FrozenColumnsTable::frozenView() const { return view_; }

void FrozenColumnsTable::setFrozenColumns(int count)
{
    frozen_ = std::max(0, count);
    follow();
}

int FrozenColumnsTable::frozenWidth() const
{
    int width = 0;
    for (int c = 0; c < std::min(frozen_, columnCount()); ++c)
        if (!isColumnHidden(c))
            width += columnWidth(c);
    return width;
}

int FrozenColumnsTable::firstScrolledColumn() const
{
    return frozen_ > 0 ? columnAt(frozenWidth()) : columnAt(0);
}

void FrozenColumnsTable::follow()
{
    if (following_ || !view_ || view_->model() != model())
        return;
    following_ = true;
    const bool shown = frozen_ > 0 && columnCount() > 0;
    if (view_->font() != font())
        view_->setFont(font());
    view_->setShowGrid(showGrid());
    view_->setGridStyle(gridStyle());
    view_->setWordWrap(wordWrap());
    view_->setSelectionBehavior(selectionBehavior());
    view_->setSelectionMode(selectionMode());
    view_->horizontalHeader()->setVisible(horizontalHeader()->isVisible());
    view_->verticalHeader()->setVisible(verticalHeader()->isVisible());
    view_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    for (int c = 0; c < view_->model()->columnCount(); ++c) {
        const bool hidden = c >= frozen_ || isColumnHidden(c);
        if (view_->isColumnHidden(c) != hidden)
            view_->setColumnHidden(c, hidden);
        if (!hidden && view_->columnWidth(c) != columnWidth(c))
            view_->setColumnWidth(c, columnWidth(c));
    }
    for (int r = 0; r < view_->model()->rowCount(); ++r) {
        if (view_->isRowHidden(r) != isRowHidden(r))
            view_->setRowHidden(r, isRowHidden(r));
        if (!isRowHidden(r) && view_->rowHeight(r) != rowHeight(r))
            view_->setRowHeight(r, rowHeight(r));
    }
    // Over the grid's cells, left of its vertical header's edge; as high as the cells are shown.
    const QRect cells = viewport()->geometry();
    const int header = horizontalHeader()->isVisible() ? horizontalHeader()->height() : 0;
    view_->setGeometry(cells.left() - (verticalHeader()->isVisible() ? verticalHeader()->width() : 0),
                       cells.top() - header,
                       frozenWidth() + (verticalHeader()->isVisible() ? verticalHeader()->width() : 0),
                       cells.height() + header);
    view_->verticalScrollBar()->setValue(verticalScrollBar()->value());
    view_->setVisible(shown);
    following_ = false;
}

void FrozenColumnsTable::updateGeometries()
{
    QTableWidget::updateGeometries();
    follow();
}

void FrozenColumnsTable::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    follow();
}

void FrozenColumnsTable::changeEvent(QEvent* event)
{
    QTableWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        follow();
}

bool FrozenColumnsTable::eventFilter(QObject* watched, QEvent* event)
{
    if (view_ && watched == view_->viewport()) {
        switch (event->type()) {
        // Both viewports start at the same corner: an event over the fixed columns is the grid's
        // at the same place.
        case QEvent::Wheel:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            return QApplication::sendEvent(viewport(), event);
        case QEvent::MouseButtonPress:
            // A click puts the keys in the grid, as a click on its own cells does.
            if (focusPolicy() != Qt::NoFocus)
                setFocus(Qt::MouseFocusReason);
            break;
        default:
            break;
        }
    }
    return QTableWidget::eventFilter(watched, event);
}

QModelIndex FrozenColumnsTable::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = QTableWidget::moveCursor(action, modifiers);
    // A cell left of the view's edge beyond the fixed columns is brought out from under them.
    if (current.isValid() && current.column() >= frozen_) {
        const int left = visualRect(current).left();
        if (left < frozenWidth())
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + left - frozenWidth());
    }
    return current;
}

void FrozenColumnsTable::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // A fixed cell is always in view across; only its row may need scrolling to.
    if (index.isValid() && index.column() < frozen_) {
        const int scrolled = horizontalScrollBar()->value();
        QTableWidget::scrollTo(index, hint);
        horizontalScrollBar()->setValue(scrolled);
        return;
    }
    QTableWidget::scrollTo(index, hint);
    if (index.isValid()) {
        const int left = visualRect(index).left();
        if (left < frozenWidth())
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + left - frozenWidth());
    }
}

}  // namespace widgets
