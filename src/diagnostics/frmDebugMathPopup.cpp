// The stage picker: its grid, filling, placing and the choice it hands back to the Debug
// Channel Math window.

#include "diagnostics/frmDebugMathPopup.h"

#include "diagnostics/frmDebugMath.h"
#include "sensor/CSensor.h"
#include "shell/ui/Look.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableWidget>

#include <algorithm>

namespace {

// The one open picker, or nullptr. Display creates it on demand and closeEvent clears it at once,
// while WA_DeleteOnClose destroys the window later, so a Display in between builds a new picker.
frmDebugMathPopup* gPopup = nullptr;

const char* const kHeadings[] = {"Field", "Value", "Units", "Formula", "Reverse"};
// Spaces added to each heading when its starting width is measured, so "Value" is measured with 5
// blanks after it.
const int kHeadingBlanks[] = {19, 5, 5, 2, 2};
// Grid row r shows entry r - 1, the same 0 to 5 stage index that Display passes to the sensor.
const char* const kStages[] = {"Counts", "Base Units", "Adv Cal", "Adv Units", "Field", "Units"};

}  // namespace

frmDebugMathPopup* frmDebugMathPopup::Instance() { return gPopup; }
bool frmDebugMathPopup::Loaded() { return gPopup != nullptr; }

// As a child of the Debug Channel Math window, the picker is destroyed along with it.
frmDebugMathPopup::frmDebugMathPopup()
    : QWidget(frmDebugMath::Instance(), Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmDebugMathPopup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(look::SansFont(9.75));
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
    setPalette(p);
    setAutoFillBackground(true);

    gridFields_ = new QTableWidget(7, 5, this);
    gridFields_->setObjectName(QStringLiteral("gridFields"));
    gridFields_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridFields_->horizontalHeader()->hide();
    gridFields_->verticalHeader()->hide();
    gridFields_->setFont(font());
    gridFields_->installEventFilter(this);
    for (int c = 0; c < 5; ++c) {
        auto* item = new QTableWidgetItem(QLatin1String(kHeadings[c]));
        item->setTextAlignment((c == 1 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        item->setBackground(palette().button());
        gridFields_->setItem(0, c, item);
    }
    for (int r = 1; r <= 6; ++r) {
        auto* item = new QTableWidgetItem(QLatin1String(kStages[r - 1]));
        item->setBackground(palette().button());
        gridFields_->setItem(r, 0, item);
        for (int c = 1; c < 5; ++c) {
            auto* cell = new QTableWidgetItem;
            cell->setTextAlignment((c == 1 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            gridFields_->setItem(r, c, cell);
        }
    }
    connect(gridFields_, &QTableWidget::cellClicked, this, [this](int row, int) { gridFields_Click(row); });
    ResetColumns();
}

frmDebugMathPopup::~frmDebugMathPopup()
{
    // A closed picker may be destroyed after its successor was created, so only its own pointer is
    // cleared.
    if (gPopup == this)
        gPopup = nullptr;
}

void frmDebugMathPopup::ResetColumns()
{
    const QFontMetrics m(gridFields_->font());
    for (int c = 0; c < 5; ++c)
        gridFields_->setColumnWidth(c, m.horizontalAdvance(QLatin1String(kHeadings[c]) +
                                                           QString(kHeadingBlanks[c], QLatin1Char(' '))));
}

void frmDebugMathPopup::Display(CSensor& Sensor, int Channel, const QStringList& Data, int X, int Y)
{
    if (!gPopup)
        gPopup = new frmDebugMathPopup;
    frmDebugMathPopup* w = gPopup;
    QTableWidget* g = w->gridFields_;
    // The top left heading gives way to the channel's type name.
    g->item(0, 0)->setText(Sensor.ChannelTypeName(Channel));
    const QFontMetrics m(g->font());
    for (int r = 1; r <= 6; ++r) {
        const int stage = r - 1;
        // value() yields an empty text for a stage beyond the end of Data, so a short list leaves
        // cells blank.
        const QString texts[] = {Data.value(stage), Sensor.ResultsUnits(Channel, stage),
                                 Sensor.ResultsFormula(Channel, stage), Sensor.ResultsInverseFormula(Channel, stage)};
        for (int c = 1; c <= 4; ++c) {
            g->item(r, c)->setText(texts[c - 1]);
            // Columns only ever widen to their texts.
            const int wanted = m.horizontalAdvance(texts[c - 1]) + look::Px(c == 4 ? 400 : 120);
            if (wanted > g->columnWidth(c))
                g->setColumnWidth(c, wanted);
        }
    }
    int right = 0;
    for (int c = 0; c < 5; ++c)
        right += g->columnWidth(c);
    int rows = 0;
    for (int r = 0; r < 7; ++r)
        rows += g->rowHeight(r);
    // The width never shrinks while the picker lives, whereas the height is set afresh from the
    // seven rows.
    const int width = std::max(w->width(), right + look::Px(120));
    w->resize(width, rows + 4);
    QPoint at(X, Y);
    const QScreen* screen = QGuiApplication::screenAt(at) ? QGuiApplication::screenAt(at) : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // right() is the last pixel inside the area, hence the + 1. With right() at 1919, a picker
        // 500 wide asked for at 1600 would end at 2100, so it moves to 1420. Y stays as given.
        if (at.x() + w->frameGeometry().width() > area.right() + 1)
            at.setX(area.right() + 1 - w->frameGeometry().width());
    }
    w->move(at);
    w->show();
    w->raise();
    // The grid must hold the focus, because losing it is what eventFilter reacts to.
    g->setFocus();
}

void frmDebugMathPopup::Close()
{
    if (gPopup)
        gPopup->close();
}

void frmDebugMathPopup::MoveTo(const QPoint& where)
{
    if (gPopup)
        gPopup->move(where);
}

void frmDebugMathPopup::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    gridFields_->setGeometry(0, 0, width(), height());
}

void frmDebugMathPopup::gridFields_Click(int Row)
{
    // A click on heading row 0 chooses nothing and just closes the picker. The choice is handed
    // over first, since closing unchecks the stage button.
    if (Row > 0 && Row <= 6) {
        if (frmDebugMath* w = frmDebugMath::Instance())
            w->ChooseStage(Row, gridFields_->item(Row, 0)->text(), gridFields_->item(Row, 1)->text());
    }
    close();
}

bool frmDebugMathPopup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == gridFields_ && event->type() == QEvent::FocusOut) {
        frmDebugMath* w = frmDebugMath::Instance();
        const QWidget* focus = QApplication::focusWidget();
        // When the focus went to a stage button, that button's own click decides; unchecking it
        // here first could make the click check it again.
        if (w && !(focus && focus->objectName() == QLatin1String("chkFieldDrop")))
            w->UncheckStageButton(frmDebugMath::Channel());
    }
    return QWidget::eventFilter(watched, event);
}

void frmDebugMathPopup::closeEvent(QCloseEvent* event)
{
    // Cleared before UncheckStageButton, which closes the picker too: a Close() called from there
    // then finds nullptr and does not re-enter.
    if (gPopup == this)
        gPopup = nullptr;
    if (frmDebugMath* w = frmDebugMath::Instance())
        w->UncheckStageButton(frmDebugMath::Channel());
    QWidget::closeEvent(event);
}
