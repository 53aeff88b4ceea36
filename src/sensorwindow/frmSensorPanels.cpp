// The Sensor window: the status panels (as the panel model computes them) and the radio box's
// power switches.

#include "sensorwindow/frmSensor.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/UtilsLog.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/Platform.h"
#include "platform/widgets/LiteralText.h"
#include "sensor/CSensor.h"
#include "sensor/InstrumentGate.h"
#include "sensor/RegisterMap.h"
#include "shell/MenuRules.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

void setBackground(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
}

void setForeground(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    w->setPalette(p);
}

constexpr int kListLimitPx = 160;

// Closes the details drop-down as a drop-down closes: Escape in its window, or a press of the
// mouse anywhere else, in its window or outside it (the main window's menus, toolbar and area of
// child windows, another window of the program); the press goes on to what it hit. It watches
// the application's events while the drop-down is open.
class DropDownCloser : public QObject {
public:
    DropDownCloser(QWidget* window, QWidget* panel, QAbstractButton* button, std::function<void(bool byKey)> close)
        : QObject(window), window_(window), panel_(panel), button_(button), close_(std::move(close))
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
        const bool key = type == QEvent::KeyPress || type == QEvent::ShortcutOverride;
        if ((!press && !key) || !watched->isWidgetType() || !button_->isChecked())
            return false;
        if (press) {
            // The widget pressed: a press that a widget leaves unused goes on to its parents,
            // the window itself at last, which then find the widget under the mouse again.
            auto* widget = static_cast<QWidget*>(watched);
            const QPoint at = widget->mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            const QWidget* pressed = widget->childAt(at) ? widget->childAt(at) : widget;
            if (pressed != button_ && pressed != panel_ && !panel_->isAncestorOf(pressed))
                close_(false);
            return false;
        }
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape || !panel_->isVisible() ||
            !inWindow(static_cast<QWidget*>(watched)))
            return false;
        // Escape is the drop-down's while it is open: no shortcut takes it.
        event->accept();
        if (type == QEvent::KeyPress)
            close_(true);
        return true;
    }

private:
    // The window, its frame in the main window included.
    bool inWindow(const QWidget* widget) const
    {
        const QWidget* frame =
            qobject_cast<QMdiSubWindow*>(window_->parentWidget()) ? window_->parentWidget() : window_;
        return widget == frame || frame->isAncestorOf(widget);
    }

    QWidget* window_;
    QWidget* panel_;
    QAbstractButton* button_;
    std::function<void(bool)> close_;
};

}  // namespace

// ---- Filling the panels --------------------------------------------------------------------------

qint16 frmSensor::DisplayStatus()
{
    // The instrument as last read is not shown over a closed line, nor where something else
    // answers now.
    if (lineClosed_ || shownNotAsRead()) {
        ShowPanels(true);
        return 0;
    }
    platform::Desktop& desktop = platform::desktop();
    desktop.setPointer(platform::Pointer::Hourglass);
    const StatusPanels::Input in = mSensor ? StatusPanels::FromSensor(*mSensor) : StatusPanels::Input{};
    const StatusPanels::Status status = StatusPanels::Compute(in);
    if (status.none) {
        picPanelSensor->hide();
        picPanelKoro->hide();
        update();
        desktop.setPointer(platform::Pointer::Default);
        return 0;
    }
    Utils::LogToWindow(Colors::LogBlue, QStringLiteral("[DisplayStatus]"));

    // The extra panel: identity rows and the channel list, hidden until "..." is pressed.
    chkDrop->setChecked(false);
    lblSensorData[0]->setText(status.description);
    lblSensorData[0]->setToolTip(widgets::LiteralTip(status.description));
    lblSensorData[1]->setText(status.type);
    lblSensorData[2]->setText(status.address);
    lblSensorData[3]->setText(status.serial);
    lblSensorData[4]->setText(status.firmware);
    lnRangesBar->setVisible(status.rangesBar);
    sizeExtraPanel(status.ranges);
    picPanelExtra->hide();

    if (status.showRadioPanel)
        picPanelKoro->show();
    if (status.showSensorPanel)
        picPanelSensor->show();
    update();
    configureMenus(ReadingsRunning());

    const QColor background = palette().color(QPalette::Window);
    setBackground(lblStatusData2[0], background);
    setBackground(lblStatusData2[1], background);
    applyStatus(status);
    if (status.sensor && in.sessions > 0)
        SessionNodes::MarkLast(tree_, in.address, in.status, mSensor->RecordsInSession(in.sessions));

    SessionSelected();
    Form_Resize();  // the panel column as wide as the new texts need
    update();
    desktop.setPointer(platform::Pointer::Default);
    return 0;
}

void frmSensor::applyStatus(const StatusPanels::Status& status)
{
    const QColor background = palette().color(QPalette::Window);
    lblSensorRange1->setText(status.title);
    if (status.radio) {
        const StatusPanels::RadioPanel& p = *status.radio;
        for (std::size_t i = 0; i < 2; ++i) {
            lblStatusData2[i]->setText(p.switchText[i]);
            if (p.switchYellow[i])
                setBackground(lblStatusData2[i], QColor(255, 255, 0));
            if (p.releaseOn[i])
                optPowerOn[i]->setChecked(false);
        }
        lblKoroPwrSource->setText(p.powerSource);
        lblStatusData2[4]->setText(p.batteryText);
        if (p.barColored)
            setBackground(shpBatteryKoro, Utils::ToQColor(p.barColor, palette()));
        shpBatteryKoro->resize(p.barWidth, shpBatteryKoro->height());
        lblBatteryLabel2->setEnabled(p.batteryLabelEnabled);
        lblAuxPowerKoro->setText(p.aux);
        setForeground(lblAuxPowerKoro, Utils::ToQColor(p.auxColor, palette()));
        for (std::size_t i = 0; i < 3; ++i)
            lblStatusData2[6 + i]->setText(p.timeouts[i]);
        lblTempComp->hide();
        lblTempCompLabel->setText(QString());
        return;
    }
    if (!status.sensor)
        return;
    const StatusPanels::SensorPanel& p = *status.sensor;
    lblStatus->setText(p.status);
    lblSessions->setText(p.sessions);
    lblPwrSource->setText(p.powerSource);
    lblFreeRecords->setText(p.freeRecords);
    lblPwrLevel->setText(p.level);
    if (p.barVanishes) {
        setBackground(shpBattery, picBattery->palette().color(QPalette::Window));
    } else {
        setBackground(shpBattery, Utils::ToQColor(p.barColor, palette()));
        shpBattery->resize(p.barWidth, shpBattery->height());
    }
    lblTempCompLabel->setText(p.tempLabel);
    lblTempComp->setText(p.tempValue);
    setBackground(lblTempComp, background);
    lblTempComp->setVisible(p.tempVisible);
}

void frmSensor::sizeExtraPanel(const QString& ranges)
{
    extraRanges_ = ranges;
    placeExtraPanel();
}

void frmSensor::placeExtraPanel()
{
    const QString& ranges = extraRanges_;
    const QFontMetrics metrics(picPanelExtra->font());
    const int rowHeight = metrics.height() + 4;
    const QList<QLabel*> captions = picPanelExtra->findChildren<QLabel*>(QStringLiteral("lblExtraCaption"));
    // The captions' column as wide as its widest caption, the values' as wide as the widest
    // value, in the font the window shows now.
    int captionWidth = 0;
    for (QLabel* c : captions)
        captionWidth = std::max(captionWidth, c->sizeHint().width());
    int valueWidth = 0;
    for (QLabel* v : lblSensorData)
        valueWidth = std::max(valueWidth, v->sizeHint().width());
    // The ranges' lines below them as the label draws them: as wide as the widest, and each line
    // placed on whole pixels, so that several lines can need a few pixels more than their count
    // times the font's line spacing.
    const QString shown = QString(ranges).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    int rangesWidth = 0;
    for (const QString& line : shown.split(QLatin1Char('\n')))
        rangesWidth = std::max(rangesWidth, metrics.horizontalAdvance(line));
    const QRect drawn = metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::AlignTop, shown);
    rangesWidth = std::max(rangesWidth, drawn.width());
    const int textHeight = shown.isEmpty() ? 0 : drawn.height();

    // The panel drops down below the title row at the status column's left edge, over the
    // window, and stays within it: wider than the room right of that edge it moves left, wider
    // or taller than the window it is cut to it and its list of ranges scrolls.
    const QRect room = rect().adjusted(2, 0, -2, -2);
    const QPoint frame = InfoFrame->pos();
    int width = std::max({extraLeft_ >= 0 ? extraColumn_ : 0, captionWidth + valueWidth + 12, rangesWidth + 8 + 4});
    width = std::max(std::min(width, room.width()), 1);
    const int left = std::clamp(room.right() + 1 - width, room.left(), std::max(frame.x() + extraLeft_, room.left()));
    const int top = std::max(frame.y() + extraTop_, room.top());
    const int barTop = 4 + 5 * rowHeight + 2;
    const int listTop = barTop + 6;
    const int listRoom = std::max(room.bottom() + 1 - top - listTop - 5, metrics.lineSpacing());
    picPanelExtra->move(left, top);

    for (int i = 0; i < 5; ++i) {
        const int y = 4 + i * rowHeight;
        for (QLabel* c : captions)
            if (look::IndexOf(c) == i)
                c->setGeometry(4, y, captionWidth, rowHeight);
        lblSensorData[static_cast<std::size_t>(i)]->setGeometry(captionWidth + 8, y, width - captionWidth - 12, rowHeight);
    }
    lnRangesBar->setGeometry(4, barTop, width - 8, 2);

    // The list in the panel's font, one line per line of text; a long list scrolls in a box of
    // 160 pixels, and so does a list the room left cannot show whole.
    const bool fits = textHeight <= std::min(kListLimitPx, listRoom) && rangesWidth + 4 <= width - 8;
    if (!fits) {
        const int height = std::min(kListLimitPx, listRoom);
        txtRanges1->setPlainText(shown);
        txtRanges1->setGeometry(4, listTop, width - 8, height);
        txtRanges1->show();
        txtRanges0->hide();
        picPanelExtra->resize(width, listTop + height + 5);
    } else {
        txtRanges0->setText(shown);
        txtRanges0->setGeometry(4, listTop, width - 8, textHeight);
        txtRanges0->show();
        txtRanges1->hide();
        picPanelExtra->resize(width, listTop + textHeight + 5);
    }
}

void frmSensor::ShowPanels(bool CantRead)
{
    const qint32 code = mSensor ? mSensor->SensorCode() : Models::Code(Model::None);
    const int address = mSensor ? mSensor->ModbusAddress() : 0;
    const StatusPanels::Visibility v =
        StatusPanels::Show(code, address, CantRead, gRadioState.gbHasSwitches, lineClosed_);
    if (v.noSensor) {
        lblNoSensor->setText(v.noSensorText);
        lblNoSensor->show();
        setCaption(QStringLiteral("Sensors"));
        gridData->hide();
        // Nothing readable is shown: no reading is offered into the hidden grid either. Where
        // another instrument answered at the address, Refresh is the way to read it.
        cmdStart->setEnabled(false);
        cmdSingle->setEnabled(false);
        cmdRefresh->setEnabled(!lineClosed_ && shownNotAsRead());
        lblSensorRange1->hide();
        chkDrop->hide();
        picPanelSensor->hide();
    } else {
        lblNoSensor->hide();
        lblSensorRange1->show();
        chkDrop->show();
        gridData->show();
        cmdRefresh->setEnabled(true);
        picPanelSensor->setVisible(v.sensorPanel);
    }
    picPanelKoro->setVisible(v.radioPanel);
    gRadioState.gbSwitchControllerSelected = v.switchController;
    if (v.switchRows) {
        const bool on = *v.switchRows;
        for (const int i : {21, 22, 26, 27})
            lblStatusLabel.value(i)->setVisible(on);
        for (const int i : {0, 1, 7, 8})
            lblStatusData2[static_cast<std::size_t>(i)]->setVisible(on);
        for (std::size_t s = 0; s < 2; ++s) {
            framPower[s]->setVisible(on);
            optPowerOn[s]->setVisible(on);
            cmdPowerOff[s]->setVisible(on);
        }
    }
    if (v.radioTimeoutRow) {
        lblStatusLabel.value(25)->setVisible(*v.radioTimeoutRow);
        lblStatusData2[6]->setVisible(*v.radioTimeoutRow);
    }
    services::mainWindow().ApplyMenuState(MenuRules::RadioPanelMenus(v.configureRadioEnabled));
    picPanelExtra->hide();
    // The bar moves down when the panel now shown needs more rows than it leaves.
    splitTop_ = std::max(splitTop_, measures().panelSplit);
    Form_Resize();
    update();
}

void frmSensor::mSensor_StatusUpdated()
{
    if (!busy_)
        DisplayStatus();
}

void frmSensor::mSensor_SessionsChanged()
{
    SessionsChanged();
    // A full read raises its status before the sessions are read: the panels and the menus
    // (Download Firmware is closed while sessions are held) would otherwise keep the half-read
    // state of a refresh another window asked for.
    if (!busy_)
        DisplayStatus();
}

void frmSensor::mSensor_DescriptionChanged()
{
    const QString text = mSensor->SensorTypeText() + QStringLiteral(": ") + mSensor->DescriptionShown();
    tree_.update(SensorTree::SensorKey(mSensor->ModbusAddress()), [&](SensorTreeNode& node) { node.text = text; });
    // The caption names the instrument shown by its node's text: it takes the new name too.
    if (windowTitle().startsWith(QLatin1String("Sensors - ")))
        setCaption(QStringLiteral("Sensors - ") + text);
}

// ---- Clicks on the panels ---------------------------------------------------------------------------

void frmSensor::chkDrop_Click()
{
    if (!dropCloser_) {
        dropCloser_ = new DropDownCloser(this, picPanelExtra, chkDrop, [this](bool byKey) {
            // Released by Escape the tree gets the focus, as when the button is released; a
            // click elsewhere leaves it to what was clicked.
            dropTakesFocus_ = byKey;
            chkDrop->setChecked(false);
            dropTakesFocus_ = true;
        });
    }
    if (chkDrop->isChecked()) {
        picPanelExtra->show();
        picPanelExtra->raise();
        qApp->installEventFilter(dropCloser_);
    } else {
        qApp->removeEventFilter(dropCloser_);
        picPanelExtra->hide();
        if (dropTakesFocus_)
            Tree->setFocus();
    }
}

void frmSensor::lblSensorData_Click(int index)
{
    if (!mSensor || RefuseOnClosedLine())
        return;
    if (index == 0) {
        Modbus::WaitModbusIdle();
        services::settingsDialogs().Description(*mSensor);
    } else if (index == 2) {
        services::connectionDialogs().Address(*mSensor);
    }
}

void frmSensor::lblStatusData2_Click(int index)
{
    if (index >= 6 && index <= 8 && mSensor && !RefuseOnClosedLine()) {
        Modbus::WaitModbusIdle();
        services::radioWindows().KOROTimeouts(*mSensor);
    }
}

void frmSensor::lblStatusLabel_Click(int index)
{
    if (index >= 25 && index <= 27)
        lblStatusData2_Click(index - 19);
}

// ---- The switches -------------------------------------------------------------------------------------

bool frmSensor::writeSwitch(int value)
{
    if (RefuseOnClosedLine())
        return false;
    if (!mSensor)
        return false;
    // Into the instrument the window shows, and no other that answers at its address now (one
    // box says so, and nothing is written). The outcome is not looked at otherwise: the next
    // status read shows the instrument's own state.
    InstrumentGate gate(*mSensor, InstrumentGate::Purpose::Command(QStringLiteral("The switch")));
    if (!gate.ConfirmOrTell())
        return false;
    Modbus::WriteRegistersOp(gate.Permit(), RegisterMap::Switch::Register,
                             QString::fromLatin1(RegisterMap::Switch::OpSwitch), {double(value)});
    return true;
}

void frmSensor::optPowerOn_MouseDown(int index)
{
    if (index < 0 || index > 1)
        return;
    if (!writeSwitch(index == 0 ? RegisterMap::Switch::Switch1On : RegisterMap::Switch::Switch2On))
        return;
    QLabel* state = lblStatusData2[static_cast<std::size_t>(index)];
    state->setText(QStringLiteral("ON"));
    setBackground(state, QColor(255, 255, 0));
}

void frmSensor::cmdPowerOff_Click(int index)
{
    if (index < 0 || index > 1)
        return;
    if (!writeSwitch(index == 0 ? RegisterMap::Switch::Switch1Off : RegisterMap::Switch::Switch2Off))
        return;
    optPowerOn[static_cast<std::size_t>(index)]->setChecked(false);
    QLabel* state = lblStatusData2[static_cast<std::size_t>(index)];
    state->setText(QStringLiteral("OFF"));
    setBackground(state, palette().color(QPalette::Window));
    Tree->setFocus();
}

void frmSensor::SetManualSwitching(bool enabled)
{
    for (std::size_t s = 0; s < 2; ++s) {
        optPowerOn[s]->setEnabled(enabled);
        cmdPowerOff[s]->setEnabled(enabled);
    }
}
