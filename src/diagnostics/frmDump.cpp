// The configuration dump window: the menus, the grid that shows a DumpTable, the sizing to the
// content and the copy.

#include "diagnostics/frmDump.h"

#include "diagnostics/frmDebugMath.h"
#include "sensor/CSensor.h"
#include "sensor/DomainCodes.h"
#include "sensor/RegisterMap.h"
#include "shell/Main.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>

namespace {

frmDump* gDump = nullptr;

class DiagnosticsService : public services::Diagnostics {
public:
    bool DebugMathLoaded() override { return frmDebugMath::Loaded(); }
    void DebugMath(CSensor* sensor) override { frmDebugMath::Display(sensor); }
    CSensor* DebugMathSensor() override { return frmDebugMath::CurrentSensor(); }
    void Dump(CSensor& sensor, const QString& view) override { frmDump::Display(sensor, view); }
};
DiagnosticsService gService;

// Separator rows are 30 twips high.
constexpr int kSeparatorTwips = 30;

}  // namespace

void frmDump::Install() { services::setDiagnostics(&gService); }

frmDump* frmDump::Instance() { return gDump; }

frmDump* frmDump::Ensure()
{
    if (!gDump)
        gDump = new frmDump;
    return gDump;
}

frmDump::frmDump() : QWidget(Main::instance(), Qt::Tool)
{
    setObjectName(QStringLiteral("frmDump"));
    setAttribute(Qt::WA_DeleteOnClose);
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setPointSizeF(9.75);
    setFont(fixed);

    menuBar_ = new QMenuBar(this);
    QMenu* edit = menuBar_->addMenu(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    mnuEditCopy_ = edit->addAction(QStringLiteral("Copy"));
    mnuEditCopy_->setObjectName(QStringLiteral("mnuEditCopy"));
    mnuEditCopy_->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    mnuEditCopy_->setShortcutContext(Qt::WindowShortcut);
    addAction(mnuEditCopy_);
    connect(mnuEditCopy_, &QAction::triggered, this, [this] { mnuEditCopy_Click(); });
    QMenu* view = menuBar_->addMenu(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("mnuView"));
    const char* captions[] = {"Hex", "Decimal", "Function"};
    for (int i = 0; i < 3; ++i) {
        QAction* a = view->addAction(QLatin1String(captions[i]));
        a->setObjectName(QStringLiteral("mnuViewMode"));
        a->setProperty("index", i);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, i] { mnuViewMode_Click(i); });
        mnuViewMode_[std::size_t(i)] = a;
    }

    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setMinimumSectionSize(1);
    grid_->setWordWrap(false);
    grid_->setFont(fixed);
}

frmDump::~frmDump()
{
    if (gDump == this)
        gDump = nullptr;
}

void frmDump::closeEvent(QCloseEvent* event)
{
    sensor_ = nullptr;
    QWidget::closeEvent(event);
}

void frmDump::Display(CSensor& Sensor, const QString& View)
{
    (void)View;
    frmDump* w = Ensure();
    w->sensor_ = &Sensor;
    w->setWindowTitle(QStringLiteral("Dump - ") + Sensor.SensorTypeText() + QLatin1Char(':') + Sensor.Description() +
                      QStringLiteral(" (") + QString::number(Sensor.ModbusAddress()) + QLatin1Char(')'));
    w->show();
    w->raise();
    w->text_ = Sensor.HeaderString();
    w->words_.assign(static_cast<std::size_t>(w->text_.size() / 2), 0);
    Modbus::BytesToWords(w->text_, w->words_);
    w->mnuViewMode_Click(2);
}

void frmDump::mnuViewMode_Click(int Index)
{
    if (Index < 0 || Index > 2)
        return;
    view_ = Index;
    for (int i = 0; i < 3; ++i)
        mnuViewMode_[std::size_t(i)]->setChecked(i == Index);
    const QString caption = mnuViewMode_[std::size_t(Index)]->text().toUpper();
    if (caption == QLatin1String("HEX")) {
        Show(diagnostics::HexView(words_));
    } else if (caption == QLatin1String("DECIMAL")) {
        Show(diagnostics::DecimalView(words_));
    } else if (sensor_ && sensor_->SensorCode() == SensorModel::KP40) {
        Show(diagnostics::LegacyFunctionView(words_, text_));
    } else {
        const int channels = sensor_ ? sensor_->ChannelCount() : 0;
        if (sensor_ && sensor_->Filename().isEmpty()) {
            // A live instrument: its status block, read afresh.
            using namespace RegisterMap;
            diagnostics::StatusWords status;
            status.words.assign(Status::Words, 0);
            status.ok = Modbus::ReadRegisters(sensor_->ModbusAddress(), Status::Start, Status::Words, status.words,
                                              QLatin1String(Status::OpRead)) == stsOK;
            Show(diagnostics::FunctionView(words_, text_, channels, &status));
        } else {
            Show(diagnostics::FunctionView(words_, text_, channels, nullptr));
        }
    }
    SizeToContent();
}

void frmDump::Show(const diagnostics::DumpTable& table)
{
    table_ = table;
    grid_->setUpdatesEnabled(false);
    grid_->clearSpans();
    grid_->clear();
    const int columns = table.columnCount();
    grid_->setColumnCount(columns);
    grid_->setRowCount(static_cast<int>(table.rows.size()));
    grid_->setHorizontalHeaderLabels(table.headings);
    const QFontMetrics metrics(grid_->font());
    const int rowHeight = metrics.height() + 4;
    for (int c = 0; c < columns; ++c) {
        const bool right = (c < table.alignments.size() && table.alignments.at(c) == QLatin1Char('>'));
        if (QTableWidgetItem* h = grid_->horizontalHeaderItem(c))
            h->setTextAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        grid_->setColumnWidth(c, metrics.horizontalAdvance(table.widthSamples.value(c)) + 8);
    }
    for (int r = 0; r < static_cast<int>(table.rows.size()); ++r) {
        const diagnostics::DumpRow& row = table.rows[std::size_t(r)];
        grid_->setRowHeight(r, row.separator ? std::max(1, look::Px(kSeparatorTwips)) : rowHeight);
        for (int c = 0; c < columns && c < row.cells.size(); ++c) {
            auto* item = new QTableWidgetItem(row.cells.at(c));
            const bool right = (c < table.alignments.size() && table.alignments.at(c) == QLatin1Char('>'));
            item->setTextAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            if (c < table.fixedColumns)
                item->setBackground(palette().button());
            grid_->setItem(r, c, item);
        }
    }
    if (table.mergeLabels) {
        // Neighbouring cells of equal text in the address and label columns become one.
        for (int c = 0; c < std::min(2, columns); ++c) {
            int start = 0;
            for (int r = 1; r <= static_cast<int>(table.rows.size()); ++r) {
                const bool same = r < static_cast<int>(table.rows.size()) &&
                                  !table.rows[std::size_t(r)].separator && !table.rows[std::size_t(start)].separator &&
                                  table.rows[std::size_t(r)].cells.value(c) == table.rows[std::size_t(start)].cells.value(c) &&
                                  !table.rows[std::size_t(r)].cells.value(c).isEmpty();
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

void frmDump::SizeToContent()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    int columns = 0;
    for (int c = 0; c < grid_->columnCount(); ++c)
        columns += grid_->columnWidth(c);
    int rows = grid_->horizontalHeader()->height();
    for (int r = 0; r < grid_->rowCount(); ++r)
        rows += grid_->rowHeight(r);
    const int frameW = frameGeometry().width() - width();
    const int frameH = frameGeometry().height() - height();
    int w = frameW + look::Px(200) + columns + grid_->verticalScrollBar()->sizeHint().width();
    int h = frameH + look::Px(100) + rows + menuBar_->sizeHint().height();
    w = std::min(w, area.width());
    if (h > area.height()) {
        h = area.height();
        w += look::Px(200);  // room for the vertical scroll bar
    }
    resize(std::max(1, w - frameW), std::max(1, h - frameH));
    QPoint at = pos();
    if (at.x() > area.right() - w)
        at.setX(std::max(area.left(), area.right() - w));
    if (at.y() > area.bottom() - h)
        at.setY(std::max(area.top(), area.bottom() - h));
    move(at);
}

void frmDump::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int top = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, width(), top);
    grid_->setGeometry(0, top, width(), std::max(0, height() - top));
}

void frmDump::mnuEditCopy_Click()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(diagnostics::CopyText(table_));
    }
}
