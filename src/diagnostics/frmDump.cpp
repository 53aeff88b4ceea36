// The configuration dump window: the menus, the grid that shows a DumpTable, the sizing to the
// content and the copy.

#include "diagnostics/frmDump.h"

#include "diagnostics/frmDebugMath.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/widgets/LiteralText.h"
#include "sensor/CSensor.h"
#include "sensor/DomainCodes.h"
#include "sensor/RegisterMap.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QAbstractTableModel>
#include <QFontMetricsF>
#include <QStyle>
#include <QTableView>

#include <cmath>

#include <algorithm>

namespace {

// At most one window exists: Ensure sets this pointer and the destructor clears it. As the window
// is deleted on close, test it for null before each use.
frmDump* gDump = nullptr;

// Forwards the calls of the diagnostics service to the static functions of the two windows, so
// that callers depend on the service interface alone.
class DiagnosticsService : public services::Diagnostics {
public:
    bool DebugMathLoaded() override { return frmDebugMath::Loaded(); }
    void DebugMath(CSensor* sensor) override { frmDebugMath::Display(sensor); }
    void DebugMathToFront() override { frmDebugMath::BringToFront(); }
    const SensorData* DebugMathSensor() override { return frmDebugMath::CurrentSensor(); }
    void DebugMathValue(int param, int index, double value, int places) override
    {
        frmDebugMath::DisplayValue(param, index, value, places);
    }
    bool DebugMathText(int param, int index, const QString& text) override
    {
        return frmDebugMath::DisplayText(param, index, text);
    }
    int DebugMathFieldOffset() override { return frmDebugMath::FieldOffset(); }
    void Dump(CSensor& sensor, const QString& view) override { frmDump::Display(sensor, view); }
};
// Has static storage, so the address that Install hands out stays valid until the program ends.
DiagnosticsService gService;

// Separator rows are 30 twips high.
constexpr int kSeparatorTwips = 30;

}  // namespace

// The grid's view of the table shown: cells are made only as they are painted, so a block of
// thousands of words appears at once.
class DumpModel : public QAbstractTableModel {
public:
    explicit DumpModel(QObject* parent) : QAbstractTableModel(parent) {}

    // Only the address of the table is kept: the table must outlive the model or be replaced by
    // another call. The reset makes the view ask again for the counts of rows and columns.
    void setTable(const diagnostics::DumpTable* table, const QBrush& fixed)
    {
        beginResetModel();
        table_ = table;
        fixed_ = fixed;
        endResetModel();
    }
    // A valid parent asks for the children of a cell; a flat table has none, so the answer is 0,
    // as it is before the first table is set.
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !table_ ? 0 : static_cast<int>(table_->rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !table_ ? 0 : table_->columnCount();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!table_ || !index.isValid() || index.row() >= rowCount())
            return {};
        const diagnostics::DumpRow& row = table_->rows[std::size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            // A row may hold fewer cells than the table has columns; value() then gives an empty
            // text instead of reading past the end.
            return row.cells.value(index.column());
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(alignment(index.column()));
        case Qt::BackgroundRole:
            // The leading fixedColumns columns are painted with the brush given to setTable, which
            // sets them off from the values.
            if (index.column() < table_->fixedColumns)
                return fixed_;
            return {};
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (!table_ || orientation != Qt::Horizontal)
            return {};
        if (role == Qt::DisplayRole)
            return table_->headings.value(section);
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(alignment(section));
        return {};
    }

private:
    Qt::Alignment alignment(int column) const
    {
        // The alignments hold one character per column: '>' puts the column to the right. Another
        // character, or a column beyond their end, means left. Headings use the same rule, so they
        // line up with their cells.
        const bool right = column < table_->alignments.size() && table_->alignments.at(column) == QLatin1Char('>');
        return (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    }

    const diagnostics::DumpTable* table_ = nullptr;
    QBrush fixed_;
};

void frmDump::Install() { services::setDiagnostics(&gService); }

frmDump* frmDump::Instance() { return gDump; }

frmDump* frmDump::Ensure()
{
    if (!gDump) {
        // The window is placed only when it is created, so a second Display leaves it where the
        // user has moved it, unless SizeToContent has to shift it.
        gDump = new frmDump;
        // First shown within the main window's work area, below its menus and toolbar.
        Utils::PlaceInOwnerArea(gDump, QPoint());
    }
    return gDump;
}

// The main window is the parent, so it deletes this window with itself; Qt::Tool makes it a
// separate tool window instead of an embedded child.
frmDump::frmDump() : QWidget(services::mainWindow().Widget(), Qt::Tool)
{
    setObjectName(QStringLiteral("frmDump"));
    // Closing destroys the window. The destructor then clears gDump, and the next Ensure builds a
    // new one.
    setAttribute(Qt::WA_DeleteOnClose);
    QFont fixed(QStringLiteral("Courier New"));
    // Where the named font is not installed, the hint asks for a typewriter face, so that the
    // columns of digits still line up.
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setPointSizeF(9.75);
    setFont(fixed);

    menuBar_ = new QMenuBar(this);
    QMenu* edit = menuBar_->addMenu(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    mnuEditCopy_ = edit->addAction(QStringLiteral("Copy"));
    mnuEditCopy_->setObjectName(QStringLiteral("mnuEditCopy"));
    mnuEditCopy_->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    // Together with addAction below, this makes Ctrl+C work wherever the focus is within this
    // window, the grid included.
    mnuEditCopy_->setShortcutContext(Qt::WindowShortcut);
    addAction(mnuEditCopy_);
    connect(mnuEditCopy_, &QAction::triggered, this, [this] { mnuEditCopy_Click(); });
    QMenu* view = menuBar_->addMenu(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("mnuView"));
    // The position in this list is the mode number, but mnuViewMode_Click chooses the view by the
    // upper-cased caption. A changed caption must therefore be changed there too, or that entry
    // falls through to the Function view.
    const char* captions[] = {"Hex", "Decimal", "Function"};
    for (int i = 0; i < 3; ++i) {
        QAction* a = view->addAction(QLatin1String(captions[i]));
        a->setObjectName(QStringLiteral("mnuViewMode"));
        a->setProperty("index", i);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, i] { mnuViewMode_Click(i); });
        mnuViewMode_[std::size_t(i)] = a;
    }

    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("grid"));
    model_ = new DumpModel(grid_);
    grid_->setModel(model_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    // The style's usual minimum row height would otherwise keep the separator rows from becoming
    // as thin as Show makes them.
    grid_->verticalHeader()->setMinimumSectionSize(1);
    grid_->setWordWrap(false);
    // A grid that only shows values is one stop of the Tab order: Tab moves on to the window's
    // other controls instead of from cell to cell (which wraps round and never leaves the grid);
    // the arrow keys move within it.
    grid_->setTabKeyNavigation(false);
    grid_->setFont(fixed);
}

frmDump::~frmDump()
{
    if (gDump == this)
        gDump = nullptr;
}

void frmDump::keyPressEvent(QKeyEvent* event)
{
    // Esc closes the window, as it closes Debug Channel Math and the monitor: the window only
    // shows what it read, so closing it loses nothing.
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmDump::closeEvent(QCloseEvent* event)
{
    // The deletion on close happens later, from the event loop, so the instrument is let go here
    // at once.
    sensor_ = nullptr;
    QWidget::closeEvent(event);
}

void frmDump::Display(CSensor& Sensor, const QString& View)
{
    (void)View;
    frmDump* w = Ensure();
    // The instrument must be set before the view is chosen below, because the Function view
    // depends on its type, its file name and its channel count.
    w->sensor_ = &Sensor;
    w->setWindowTitle(widgets::LiteralTitle(QStringLiteral("Dump - ") + Sensor.SensorTypeText() + QLatin1Char(':') +
                                            Sensor.Description() + QStringLiteral(" (") +
                                            QString::number(Sensor.ModbusAddress()) + QLatin1Char(')')));
    Utils::ShowInFront(w);
    w->text_ = Sensor.HeaderString();
    // Two bytes make one word, so the vector is sized before it is filled. An odd last byte gets
    // no word: 7 bytes give 3 words.
    w->words_.assign(static_cast<std::size_t>(w->text_.size() / 2), 0);
    Modbus::BytesToWords(w->text_, w->words_);
    w->mnuViewMode_Click(2);
}

void frmDump::mnuViewMode_Click(int Index)
{
    // The index goes straight into the three-element array of actions, so other values are turned
    // away.
    if (Index < 0 || Index > 2)
        return;
    view_ = Index;
    // The three actions are in no exclusive group, so this loop keeps just one checked. It also
    // restores the mark that Qt takes off when the checked entry is clicked again.
    for (int i = 0; i < 3; ++i)
        mnuViewMode_[std::size_t(i)]->setChecked(i == Index);
    const QString caption = mnuViewMode_[std::size_t(Index)]->text().toUpper();
    if (caption == QLatin1String("HEX")) {
        Show(diagnostics::HexView(words_));
    } else if (caption == QLatin1String("DECIMAL")) {
        // From here on the Function view is meant; one model has a decoding of its own.
        Show(diagnostics::DecimalView(words_));
    } else if (sensor_ && Models::Is(sensor_->SensorCode(), Model::KP40)) {
        Show(diagnostics::LegacyFunctionView(words_, text_));
    } else {
        // The pointer is null once the instrument is gone; the words read earlier are then still
        // decoded, with no channels.
        const int channels = sensor_ ? sensor_->ChannelCount() : 0;
        // An empty file name marks a live instrument. Each choice of the Function view thus reads
        // the status again, while a data file passes no status at all.
        if (sensor_ && sensor_->Filename().isEmpty()) {
            // A live instrument: its status block, read afresh.
            const diagnostics::StatusWords status = diagnostics::ReadStatusWords(sensor_->ModbusAddress());
            Show(diagnostics::FunctionView(words_, text_, channels, &status));
        } else {
            Show(diagnostics::FunctionView(words_, text_, channels, nullptr));
        }
    }
    // Each view has its own columns and number of rows, so the window is fitted anew after every
    // change.
    SizeToContent();
}

void frmDump::Show(const diagnostics::DumpTable& table)
{
    // The model keeps a pointer, so the caller's table, often a temporary, is copied into the
    // member first.
    table_ = table;
    grid_->setUpdatesEnabled(false);
    // Merged cells belong to the view and not to the model; those of the previous table must go,
    // or they would cover cells of the new one.
    grid_->clearSpans();
    model_->setTable(&table_, palette().button());
    const int columns = table_.columnCount();
    const QFontMetrics metrics(grid_->font());
    const int rowHeight = metrics.height() + 4;
    // This gives every row the same height, so it has to come before the separator rows get
    // theirs.
    grid_->verticalHeader()->setDefaultSectionSize(rowHeight);
    // Each column as wide as its sample text, or as its longest cell (as the text is laid out,
    // to the fraction of a pixel) with the margins the style draws a cell's text with and the
    // grid line, or as its heading.
    const QFontMetricsF exact(grid_->font());
    const auto advance = [](const QFontMetricsF& m, const QString& text) {
        // Rounds up, as a text 50.2 pixels wide does not fit into 50 and would be cut short with
        // an ellipsis.
        return static_cast<int>(std::ceil(m.horizontalAdvance(text)));
    };
    // With a style margin of 2 this gives 2 * (2 + 1) + 1 = 7 pixels: both sides and the grid
    // line.
    const int margins = 2 * (grid_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid_) + 1) + 1;
    const QHeaderView* header = grid_->horizontalHeader();
    const QFontMetricsF headerMetrics(header->font());
    const int headerMargins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int rows = static_cast<int>(table_.rows.size());
    for (int c = 0; c < columns; ++c) {
        int width = metrics.horizontalAdvance(table_.widthSamples.value(c)) + 8;
        for (const diagnostics::DumpRow& row : table_.rows)
            width = std::max(width, advance(exact, row.cells.value(c)) + margins);
        width = std::max(width, advance(headerMetrics, table_.headings.value(c)) + headerMargins);
        grid_->setColumnWidth(c, width);
    }
    // At least one pixel is kept, since a row of height 0 would not be seen.
    for (int r = 0; r < rows; ++r)
        if (table_.rows[std::size_t(r)].separator)
            grid_->setRowHeight(r, std::max(1, look::Px(kSeparatorTwips)));
    if (table_.mergeLabels) {
        // Neighbouring cells of equal text in the address and label columns become one.
        for (int c = 0; c < std::min(2, columns); ++c) {
            int start = 0;
            // Runs one step past the last row so that a run reaching the end is closed as well.
            // For the texts A, A, B the step r = 2 merges rows 0 and 1, and r = 3 closes the
            // single B without a span. Empty cells and separators never join a run.
            for (int r = 1; r <= rows; ++r) {
                const diagnostics::DumpRow& first = table_.rows[std::size_t(start)];
                const bool same = r < rows && !table_.rows[std::size_t(r)].separator && !first.separator &&
                                  !first.cells.value(c).isEmpty() &&
                                  table_.rows[std::size_t(r)].cells.value(c) == first.cells.value(c);
                if (!same) {
                    if (r - start > 1)
                        grid_->setSpan(start, c, r - start, 1);
                    start = r;
                }
            }
        }
    }
    grid_->setUpdatesEnabled(true);
}

QString frmDump::CellText(int row, int column) const
{
    return model_->index(row, column).data().toString();
}

void frmDump::SizeToContent()
{
    // The room below the main window's menus (the whole screen for a window put above them).
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    QRect area = Utils::WindowRoom(this);
    if (screen && (area.isEmpty() || pos().y() < area.top()))
        area = screen->availableGeometry();
    // Last resort when neither the main window nor a screen gives a usable area.
    if (area.isEmpty())
        area = QRect(0, 0, 1024, 768);
    int columns = 0;
    for (int c = 0; c < model_->columnCount(); ++c)
        columns += grid_->columnWidth(c);
    int rows = grid_->horizontalHeader()->sizeHint().height();
    for (int r = 0; r < model_->rowCount(); ++r)
        rows += grid_->rowHeight(r);
    // The title bar counts too, also before the window is first shown.
    const QMargins frame = Utils::FrameMargins(this);
    const int frameW = frame.left() + frame.right();
    const int frameH = frame.top() + frame.bottom();
    // Here w and h are outer sizes, frame included, because they are compared with the area;
    // resize takes the inner size, so the frame comes off again there.
    int w = frameW + look::Px(200) + columns + grid_->verticalScrollBar()->sizeHint().width();
    int h = frameH + look::Px(100) + rows + menuBar_->sizeHint().height();
    w = std::min(w, area.width());
    if (h > area.height()) {
        h = area.height();
        w += look::Px(200);  // room for the vertical scroll bar
    }
    resize(std::max(1, w - frameW), std::max(1, h - frameH));
    QPoint at = pos();
    // Moves the window only as far as it sticks out. With an area from 0 to 1023 and a width of
    // 800, a window at 400 goes to 223. The left and top edges win when the window is larger than
    // the area.
    if (at.x() > area.right() - w)
        at.setX(std::max(area.left(), area.right() - w));
    if (at.y() > area.bottom() - h)
        at.setY(std::max(area.top(), area.bottom() - h));
    move(at);
}

void frmDump::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // There is no layout object: the menu bar takes its preferred height and the grid the rest,
    // never less than 0.
    const int top = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, width(), top);
    grid_->setGeometry(0, top, width(), std::max(0, height() - top));
}

void frmDump::mnuEditCopy_Click()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        // The text is made from the stored table, not from the grid, so neither the selection nor
        // the merged cells matter.
        clipboard->setText(diagnostics::CopyText(table_));
    }
}
