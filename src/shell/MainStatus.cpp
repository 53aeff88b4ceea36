// The main window's status bar, its activity lights, the 100 ms tick and the indicators.

#include "shell/Main.h"

#include "platform/Platform.h"
#include "platform/widgets/WaitGate.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/AppSettings.h"
#include "shell/ui/Look.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The light picture: three circles, light i centred at x = 8 + 15 i, y = 9, radius 6.
constexpr int kLedWidth = 46;
constexpr int kLedHeight = 18;
}  // namespace

void Main::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("sbMain"));
    bar->setSizeGripEnabled(true);
    struct PanelRow {
        const char* key;
        const char* text;
        const char* toolTip;
        int minimumWidth;
        int stretch;  // > 0: shares the free width; 0: kept at the right
    };
    const PanelRow rows[] = {
        {"STATUS", "Status", "", 120, 3},
        {"ExtStatus", "", "", 80, 2},
        {"DEBUG", "", "", 40, 0},
        {"LOCK", "", "", 40, 0},
        {"BAUD", "38400,n,8,1", "Baud Rate", 80, 0},
        {"LED", "", "Displays Modbus activity", kLedWidth + 6, 0},
    };
    for (const PanelRow& row : rows) {
        auto* panel = new QLabel(QString::fromLatin1(row.text), bar);
        panel->setObjectName(QString::fromLatin1(row.key));
        // The panels name files, instruments and sessions: shown as they stand.
        panel->setTextFormat(Qt::PlainText);
        panel->setToolTip(QString::fromLatin1(row.toolTip));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setMinimumWidth(row.minimumWidth);
        if (row.stretch > 0)
            bar->addWidget(panel, row.stretch);
        else
            bar->addPermanentWidget(panel);
        panels_.insert(panel->objectName(), panel);
    }
    // A press on a panel reaches the bar too (the panels do not take it), in the bar's
    // coordinates.
    bar->installEventFilter(this);

    picLED_ = QPixmap(kLedWidth, kLedHeight);
    picLED_.fill(Utils::ToQColor(Colors::ButtonFace, palette()));
    for (int i = 0; i < 3; ++i) {
        ledColors_[size_t(i)] = Utils::ToQColor(Colors::ButtonFace, palette());
        miLedTicks[size_t(i)] = -1;
    }
    QLabel* lights = panels_.value(QStringLiteral("LED"));
    lights->setAlignment(Qt::AlignCenter);
    // The lights change with every request: a panel of fixed size takes them without laying the
    // status bar out again.
    lights->setPixmap(picLED_);
    lights->setFixedSize(kLedWidth + 6, lights->sizeHint().height());

    TimerRadio_ = new QTimer(this);
    TimerRadio_->setObjectName(QStringLiteral("TimerRadio"));
    TimerRadio_->setInterval(100);
    connect(TimerRadio_, &QTimer::timeout, this, &Main::TimerRadio_Timer);
}

void Main::buildBottomBand()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mdiArea_ = new QMdiArea(central);
    mdiArea_->setObjectName(QStringLiteral("mdiArea"));
    layout->addWidget(mdiArea_, 1);

    picDialout_ = new QFrame(central);
    picDialout_->setObjectName(QStringLiteral("picDialout"));
    picDialout_->setAutoFillBackground(true);
    QPalette band = picDialout_->palette();
    band.setColor(QPalette::Window, Qt::red);
    band.setColor(QPalette::WindowText, Qt::white);
    picDialout_->setPalette(band);
    auto* bandLayout = new QVBoxLayout(picDialout_);
    bandLayout->setContentsMargins(2, 2, 2, 2);
    auto* lblDialout = new QLabel(QStringLiteral("Connected via dialout.  May be incurring phone charges."), picDialout_);
    lblDialout->setObjectName(QStringLiteral("lblDialout"));
    lblDialout->setAlignment(Qt::AlignCenter);
    QFont bold = lblDialout->font();
    bold.setBold(true);
    lblDialout->setFont(bold);
    lblDialout->setPalette(band);
    // The label always takes the band's whole inner width.
    bandLayout->addWidget(lblDialout);
    layout->addWidget(picDialout_);
    picDialout_->hide();

    pbProgress_ = new QProgressBar(central);
    pbProgress_->setObjectName(QStringLiteral("pbProgress"));
    layout->addWidget(pbProgress_);
    pbProgress_->hide();

    setCentralWidget(central);
}

void Main::StatusBar(const QString& text, const QString& extText)
{
    // Shown at once, as the callers often keep events from running; a panel whose text stays is
    // not painted again.
    const auto show = [](QLabel* panel, const QString& shown) {
        if (panel->text() == shown)
            return;
        panel->setText(shown);
        panel->repaint();
    };
    if (text != QLatin1String("-"))
        show(panels_.value(QStringLiteral("STATUS")), text);
    show(panels_.value(QStringLiteral("ExtStatus")), extText);
}

void Main::TellPutOffClose(QWidget* window, bool done)
{
    QLabel* panel = panels_.value(QStringLiteral("STATUS"));
    if (!panel || !window)
        return;
    const QString text = widgets::PutOffCloseText(window == this ? platform::appTitle() : window->windowTitle());
    if (!done) {
        panel->setText(text);
        panel->repaint();
    } else if (panel->text() == text) {
        panel->clear();
    }
}

void Main::ShowLockPanel(const QString& text, bool visible)
{
    QLabel* lock = panels_.value(QStringLiteral("LOCK"));
    lock->setText(text);
    lock->setVisible(visible);
    statusBar()->repaint();
}

void Main::showLights()
{
    QPainter p(&picLED_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Utils::ToQColor(Colors::WindowText, palette()), 1));
    for (int i = 0; i < 3; ++i) {
        p.setBrush(ledColors_[size_t(i)]);
        p.drawEllipse(QPointF(8 + 15 * i, 9), 6, 6);
    }
    p.end();
    QLabel* panel = panels_.value(QStringLiteral("LED"));
    panel->setPixmap(picLED_);
    // Shown at once: the link waits for replies without letting events run.
    panel->repaint();
    ledsStale_ = false;
}

void Main::LED(int index, int count, std::uint32_t color)
{
    if (index < 0 || index > 2)
        return;
    ledColors_[size_t(index)] = Utils::ToQColor(color, palette());
    miLedTicks[size_t(index)] = count;
    ledsStale_ = true;
    if (ledPace_.due())
        showLights();
}

QColor Main::ledColor(int index) const
{
    if (index < 0 || index > 2)
        return {};
    return ledColors_[size_t(index)];
}

void Main::TimerRadio_Timer()
{
    ++gTicks.glTicks;
    // The settings file is looked at once a second, so that a change another program makes to it
    // is seen near the time it happens (AppSettings::Look).
    if (gTicks.glTicks % 10 == 0)
        AppSettings::Look();
    if (gTicks.glRadioAwakeCountdown > 0)
        --gTicks.glRadioAwakeCountdown;
    for (int i = 0; i < 3; ++i) {
        if (miLedTicks[size_t(i)] == 0)
            LED(i, 0, Colors::ButtonFace);
        if (miLedTicks[size_t(i)] >= 0)
            --miLedTicks[size_t(i)];
    }
    if (ledsStale_ && ledPace_.due(true))
        showLights();
    if (mbDebugPanel && gMode.gbTestMode)
        updateDebugPanel();
}

void Main::updateDebugPanel()
{
    QString text;
    QMdiSubWindow* sub = mdiArea_->currentSubWindow();
    QWidget* child = sub ? sub->widget() : nullptr;
    if (child) {
        text = child->objectName();
        // The child's own focused control (kept while the program is not the active one).
        QWidget* control = child->focusWidget();
        if (control && child->isAncestorOf(control)) {
            text += QLatin1Char('.') + control->objectName();
            const int index = look::IndexOf(control);
            if (index >= 0)
                text += QLatin1Char('(') + QString::number(index) + QLatin1Char(')');
            QString value;
            bool hasText = true;
            if (auto* edit = qobject_cast<QLineEdit*>(control))
                value = edit->text();
            else if (auto* combo = qobject_cast<QComboBox*>(control))
                value = combo->currentText();
            else if (auto* button = qobject_cast<QAbstractButton*>(control))
                value = button->text();
            else if (auto* label = qobject_cast<QLabel*>(control))
                value = label->text();
            else if (auto* rich = qobject_cast<QTextEdit*>(control))
                value = rich->toPlainText();
            else
                hasText = false;
            if (hasText)
                text += QStringLiteral(" = ") + value;
        }
    }
    panels_.value(QStringLiteral("DEBUG"))->setText(text);
}

void Main::sbMain_MouseDown(int shift, int x)
{
    const int ledLeft = panels_.value(QStringLiteral("LED"))->geometry().left();
    if (x > ledLeft && shift == 2) {
        StatusBar(QStringLiteral("5 second wakeup"), QString());
    } else if (x <= ledLeft && shift == 6) {
        mbDebugPanel = !mbDebugPanel && gMode.gbTestMode;
        panels_.value(QStringLiteral("DEBUG"))->clear();
    }
}

bool Main::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && watched == statusBar()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::KeyboardModifiers mods = mouse->modifiers();
        const int shift = (mods.testFlag(Qt::ShiftModifier) ? 1 : 0) + (mods.testFlag(Qt::ControlModifier) ? 2 : 0) +
                          (mods.testFlag(Qt::AltModifier) ? 4 : 0);
        sbMain_MouseDown(shift, mouse->position().toPoint().x());
    }
    return QMainWindow::eventFilter(watched, event);
}

void Main::ShowPowerOn(bool visible)
{
    picPoweronAction_->setVisible(visible);
    // Shown at once: the callers block the event loop while the indicator is up.
    tbMain_->layout()->activate();
    tbMain_->repaint();
}

void Main::ShowRadioWake(bool visible, const QString& caption)
{
    lblRadioWakeup_->setText(caption);
    picRadioWakeAction_->setVisible(visible);
    tbMain_->layout()->activate();
    tbMain_->repaint();
}

void Main::SetLogToWindowChecked(bool checked) { item(QStringLiteral("mnuDiagnosticLogWindow"))->setChecked(checked); }

void Main::ShowDialout(bool visible)
{
    const QSize before = mdiArea_->viewport()->size();
    picDialout_->setVisible(visible);
    if (!visible || !isVisible())
        return;
    // The banner takes its room from the child windows' area for as long as the call lasts.
    centralWidget()->layout()->activate();
    keepChildrenInArea(before, mdiArea_->viewport()->size());
}

void Main::keepChildrenInArea(const QSize& before, const QSize& now)
{
    // The area shrinks when the dial-out banner shows below it: a child window that stood wholly
    // in the area moves up, or left, and if need be shrinks, so that its bottom (a grid's
    // sideways scroll bar) and its right edge stay in view. A window that reached beyond the area
    // already is the user's to place. (The progress bar of a scan, there for seconds, is left to
    // cover what it covers.)
    if (!before.isValid() || (now.height() >= before.height() && now.width() >= before.width()))
        return;
    const QRect was(QPoint(0, 0), before);
    const QRect room(QPoint(0, 0), now);
    for (QMdiSubWindow* sub : mdiArea_->subWindowList()) {
        if (sub->isHidden() || sub->isMinimized() || sub->isMaximized())
            continue;
        QRect g = sub->geometry();
        if (!was.contains(g) || room.contains(g))
            continue;
        if (g.bottom() > room.bottom()) {
            g.moveBottom(room.bottom());
            g.setTop(std::max(g.top(), 0));
        }
        if (g.right() > room.right()) {
            g.moveRight(room.right());
            g.setLeft(std::max(g.left(), 0));
        }
        sub->setGeometry(g);
    }
}

QRect Main::BottomBandOnScreen() const
{
    if (!isVisible() || isMinimized())
        return {};
    // From the child windows' area's bottom (less the room of a hidden banner and bar) to the
    // bottom of the window's frame.
    int room = 0;
    for (const QWidget* part : {static_cast<const QWidget*>(picDialout_), static_cast<const QWidget*>(pbProgress_)})
        if (part->isHidden())
            room += part->sizeHint().height();
    const QRect area(mdiArea_->mapToGlobal(QPoint(0, 0)), mdiArea_->size());
    const QRect frame = frameGeometry();
    return QRect(QPoint(frame.left(), area.bottom() + 1 - room), frame.bottomRight());
}

void Main::ShowLineSettings(const QString& settings) { panels_.value(QStringLiteral("BAUD"))->setText(settings); }

void Main::ShowProgress(bool visible) { pbProgress_->setVisible(visible); }

void Main::SetProgressMaximum(int maximum) { pbProgress_->setMaximum(maximum); }

int Main::ProgressMaximum() const { return pbProgress_->maximum(); }

void Main::SetProgressValue(int value) { pbProgress_->setValue(value); }

void Main::SetProgressToolTip(const QString& text) { pbProgress_->setToolTip(text); }
