#include "graph/frmGraphScales.h"

#include "link/TypedNumber.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

using graph::DisplaySetup;

std::function<std::optional<QColor>(const QColor&, QWidget*)> frmGraphScales::chooseColour =
    [](const QColor& initial, QWidget* parent) -> std::optional<QColor> {
    const QColor chosen = QColorDialog::getColor(initial, parent);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
};

namespace {

QColor colourOf(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
std::uint32_t numberOf(const QColor& c)
{
    return static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8 |
           static_cast<std::uint32_t>(c.blue()) << 16;
}

}  // namespace

frmGraphScales::frmGraphScales(graph::ScalesTarget& target, QWidget* parent) : QDialog(parent), target_(target)
{
    setObjectName(QStringLiteral("frmGraphScales"));
    setWindowTitle(QStringLiteral("Display Setup"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setColumnCount(DisplaySetup::kColumns);
    grid_->setHorizontalHeaderLabels(DisplaySetup::Headings());
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setTabKeyNavigation(false);
    grid_->installEventFilter(this);
    connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int column) { CellClicked(row + 1, column); });

    txtEdit_ = new QLineEdit(grid_->viewport());
    txtEdit_->setObjectName(QStringLiteral("txtEdit"));
    txtEdit_->setAlignment(Qt::AlignCenter);
    txtEdit_->hide();
    txtEdit_->installEventFilter(this);

    txtScale_ = new QLineEdit(QStringLiteral("Scale"), grid_);
    txtScale_->setObjectName(QStringLiteral("txtScale"));
    txtScale_->setReadOnly(true);
    txtScale_->setAlignment(Qt::AlignCenter);

    cmdOK_ = new QPushButton(QStringLiteral("OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton(QStringLiteral("Close"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdApply_ = new QPushButton(QStringLiteral("Apply"), this);
    cmdApply_->setObjectName(QStringLiteral("cmdApply"));
    connect(cmdOK_, &QPushButton::clicked, this, [this] {
        if (CommitEdit() && Apply())
            accept();
    });
    connect(cmdApply_, &QPushButton::clicked, this, [this] {
        if (CommitEdit())
            Apply();
    });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] {
        // Close discards an open edit without checking it.
        txtEdit_->hide();
        reject();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdCancel_);
    buttons->addSpacing(21);
    buttons->addWidget(cmdOK_);
    buttons->addSpacing(21);
    buttons->addWidget(cmdApply_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addLayout(buttons);
    // Tab walks the grid's cells (tabRight) and leaves it after the last one for OK, the
    // default button, then Close, Apply and the "Scale" box; the editor, reached only from Min or
    // Max, has its own Tab between them.
    setTabOrder(grid_, txtEdit_);
    setTabOrder(txtEdit_, cmdOK_);
    setTabOrder(cmdOK_, cmdCancel_);
    setTabOrder(cmdCancel_, cmdApply_);
    setTabOrder(cmdApply_, txtScale_);
    // The smallest height: 2000 twips.
    setMinimumHeight(static_cast<int>(2000 * Utils::DotsPerInchY(this) / 1440));
}

void frmGraphScales::Display(const SensorData& Sensor, const std::array<int, graph::kMaxAxes>& ParamCodes,
                             const std::array<int, graph::kMaxAxes>& LimitSelections, const graph::LimitsTable& Limits,
                             const std::array<int, graph::kMaxAxes>& Digits, graph::ScalesTarget& target,
                             QWidget* parent)
{
    frmGraphScales dialog(target, parent);
    dialog.Load(Sensor, ParamCodes, LimitSelections, Limits, Digits);
    dialog.exec();
}

void frmGraphScales::Load(const SensorData& Sensor, const std::array<int, graph::kMaxAxes>& ParamCodes,
                          const std::array<int, graph::kMaxAxes>& LimitSelections, const graph::LimitsTable& Limits,
                          const std::array<int, graph::kMaxAxes>& Digits)
{
    setup_.Load(Sensor, ParamCodes, LimitSelections, Limits, Digits, target_);
    grid_->setRowCount(setup_.rowCount() - 1);
    const int rowHeight = static_cast<int>(360 * Utils::DotsPerInchY(this) / 1440);
    grid_->horizontalHeader()->setMinimumHeight(2 * rowHeight);
    for (int r = 0; r < grid_->rowCount(); ++r)
        grid_->setRowHeight(r, r == 0 ? 2 * rowHeight : rowHeight);
    refresh();
    grid_->resizeColumnsToContents();
    grid_->setCurrentCell(0, 1);
    // As tall as the header, the rows, the buttons and the margins between them need, at most
    // the screen's height less 800 twips (the grid scrolls then).
    const QMargins margins = layout()->contentsMargins();
    int height = std::max(grid_->horizontalHeader()->height(), grid_->horizontalHeader()->sizeHint().height()) +
                 2 * grid_->frameWidth();
    for (int r = 0; r < grid_->rowCount(); ++r)
        height += grid_->rowHeight(r);
    height += margins.top() + layout()->spacing() + cmdApply_->sizeHint().height() + margins.bottom();
    if (const QScreen* screen = this->screen()) {
        const int limit = screen->availableGeometry().height() - static_cast<int>(800 * Utils::DotsPerInchY(this) / 1440);
        height = std::min(height, limit);
    }
    resize(std::max(width(), grid_->horizontalHeader()->length() + 40), height);
}

void frmGraphScales::refresh()
{
    for (int row = 1; row < setup_.rowCount(); ++row)
        refreshRow(row);
}

void frmGraphScales::refreshRow(int row)
{
    const QColor grey = colourOf(graph::kGreyCell);
    for (int column = 0; column < DisplaySetup::kColumns; ++column) {
        QTableWidgetItem* item = grid_->item(row - 1, column);
        if (!item) {
            item = new QTableWidgetItem;
            item->setTextAlignment(column == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
            grid_->setItem(row - 1, column, item);
        }
        item->setText(setup_.text(row, column));
        if (setup_.greyed(row, column)) {
            // A channel that is not plotted hides its settings grey on grey; the time row's grey
            // cells show the time window's start and end, so their text stays readable.
            item->setBackground(grey);
            item->setForeground(row == DisplaySetup::kTimeRow ? palette().text() : QBrush(grey));
        } else if (const auto swatch = setup_.swatch(row, column)) {
            item->setBackground(colourOf(*swatch));
            item->setForeground(colourOf(*swatch));
        } else {
            item->setBackground(palette().base());
            item->setForeground(palette().text());
        }
    }
}

void frmGraphScales::CellClicked(int row, int column)
{
    if (!CommitEdit())
        return;
    if (setup_.CanEdit(row, column)) {
        BeginEdit(row, column);
        return;
    }
    switch (setup_.Toggle(row, column)) {
    case DisplaySetup::Click::Nothing: return;
    case DisplaySetup::Click::Changed: break;
    case DisplaySetup::Click::ChoosePlotColour:
    case DisplaySetup::Click::ChooseGridColour: {
        const std::optional<QColor> chosen = chooseColour(colourOf(setup_.colourToEdit(row, column)), this);
        if (!chosen)
            return;
        if (column == DisplaySetup::PlotColour)
            setup_.SetPlotColour(row, numberOf(*chosen), target_);
        else
            setup_.SetGridColour(row, numberOf(*chosen));
        break;
    }
    }
    refreshRow(row);
    grid_->setCurrentCell(row - 1, column);
}

void frmGraphScales::BeginEdit(int row, int column)
{
    editRow_ = row;
    editCol_ = column;
    setup_.BeginEdit(row);
    refreshRow(row);
    grid_->setCurrentCell(row - 1, column);
    const QRect cell = grid_->visualRect(grid_->model()->index(row - 1, column));
    txtEdit_->setGeometry(cell.adjusted(-1, -1, 0, 0));
    txtEdit_->setText(setup_.text(row, column));
    txtEdit_->raise();
    txtEdit_->show();
    txtEdit_->setFocus();
    txtEdit_->selectAll();
}

bool frmGraphScales::CommitEdit()
{
    if (!txtEdit_->isVisible() || committing_)
        return true;
    committing_ = true;
    const DisplaySetup::Edit result = setup_.CommitEdit(editRow_, editCol_, txtEdit_->text());
    bool ok = true;
    if (result != DisplaySetup::Edit::Stored) {
        txtEdit_->selectAll();
        // A number with two readings is refused under the column's heading ("Max: ...").
        const QString box = DisplaySetup::Headings().value(editCol_).trimmed();
        platform::prompts().message(result == DisplaySetup::Edit::NotNumeric
                                        ? TypedNumber::RefusalText(box, txtEdit_->text(), graph::kNotNumericMessage)
                                        : graph::kMinNotBelowMaxMessage,
                                    platform::Icon::Critical, platform::Buttons::OK, platform::appTitle(),
                                    platform::Answer::OK);
        txtEdit_->setFocus();
        ok = false;
    } else {
        txtEdit_->hide();
        refreshRow(editRow_);
    }
    committing_ = false;
    return ok;
}

bool frmGraphScales::Apply()
{
    if (const auto row = setup_.InvalidRow()) {
        platform::prompts().message(graph::kMinNotBelowMaxMessage + QStringLiteral("\r\n") + setup_.text(*row, 0),
                                    platform::Icon::Critical, platform::Buttons::OK, platform::appTitle(),
                                    platform::Answer::OK);
        return false;
    }
    return setup_.Apply(target_);
}

namespace {

// The way a key moves the focus as Qt's own focus chain reads it: 1 for Tab, -1 for Shift+Tab
// (Backtab, or Tab with Shift as some keyboards send it), 0 for anything else, Ctrl+Tab included.
int tabDirection(const QKeyEvent* key)
{
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return 0;
    if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier)))
        return -1;
    return key->key() == Qt::Key_Tab ? 1 : 0;
}

}  // namespace

void frmGraphScales::tabRight()
{
    // Tab walks the cells left to right, from the Grid column to the Plot column of the next row,
    // and from the last cell of the last row to OK; Shift+Tab leaves the grid at once. Without a
    // current cell the walk starts at the first row's Plot column.
    int row = grid_->currentRow();
    int column = grid_->currentColumn() + 1;
    if (row < 0) {
        row = 0;
        column = DisplaySetup::PlotCol;
    } else if (column >= DisplaySetup::kColumns) {
        if (row + 1 >= grid_->rowCount()) {
            cmdOK_->setFocus(Qt::TabFocusReason);
            return;
        }
        ++row;
        column = DisplaySetup::PlotCol;
    }
    grid_->setCurrentCell(row, column);
}

bool frmGraphScales::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && grid_->currentColumn() > 0) {
            CellClicked(grid_->currentRow() + 1, grid_->currentColumn());
            return true;
        }
        if (tabDirection(key) > 0) {
            tabRight();
            return true;
        }
        if (gridKeyEdits(key))
            return true;
    }
    if (watched == txtEdit_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool back = tabDirection(key) < 0;
        if (tabDirection(key) != 0) {
            const int row = editRow_;
            const int column = editCol_;
            if (!CommitEdit())
                return true;
            if (!back && column == DisplaySetup::Min)
                BeginEdit(row, DisplaySetup::Max);
            else if (back && column == DisplaySetup::Max)
                BeginEdit(row, DisplaySetup::Min);
            else {
                grid_->setCurrentCell(row - 1, back ? DisplaySetup::Limits : DisplaySetup::GridLinesCol);
                grid_->setFocus();
            }
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (CommitEdit())
                grid_->setFocus();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            // The edit is dropped; the cell keeps what it showed.
            txtEdit_->hide();
            grid_->setFocus();
            return true;
        }
    }
    if (watched == txtEdit_ && event->type() == QEvent::FocusOut && txtEdit_->isVisible()) {
        // Close takes the focus without checking the edit.
        if (QApplication::focusWidget() != cmdCancel_)
            CommitEdit();
    }
    return QDialog::eventFilter(watched, event);
}

bool frmGraphScales::gridKeyEdits(QKeyEvent* key)
{
    // Min and Max are edited from the keyboard as in a spreadsheet: F2 or Enter opens the editor
    // on the cell, and typing starts an edit with what is typed. Elsewhere a typed character
    // neither edits nor jumps to a row that begins with it; Enter there is the dialog's OK.
    const int row = grid_->currentRow() + 1;
    const int column = grid_->currentColumn();
    const bool editable = grid_->currentRow() >= 0 && setup_.CanEdit(row, column);
    const bool plain = (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::NoModifier;
    if (key->key() == Qt::Key_F2 || ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && plain)) {
        if (!editable)
            return key->key() == Qt::Key_F2;
        CellClicked(row, column);
        return true;
    }
    const QString text = key->text();
    if (!plain || text.isEmpty() || !text.at(0).isPrint() || text.at(0).isSpace())
        return false;
    if (editable) {
        CellClicked(row, column);
        if (txtEdit_->isVisible()) {
            // The typed character replaces the cell's text, which the editor holds selected.
            QKeyEvent typed(QEvent::KeyPress, key->key(), key->modifiers(), text);
            QApplication::sendEvent(txtEdit_, &typed);
        }
    }
    return true;
}

void frmGraphScales::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // "Scale" spans the first heading line of columns 3 to 5.
    QHeaderView* header = grid_->horizontalHeader();
    const int left = header->sectionViewportPosition(DisplaySetup::Limits) + grid_->frameWidth();
    const int width = header->sectionSize(DisplaySetup::Limits) + header->sectionSize(DisplaySetup::Min) +
                      header->sectionSize(DisplaySetup::Max);
    txtScale_->setGeometry(left, grid_->frameWidth(), width, header->height() / 2);
}
