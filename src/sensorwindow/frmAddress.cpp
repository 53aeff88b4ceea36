#include "sensorwindow/frmAddress.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/STS.h"
#include "link/UtilsHelpers.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/Platform.h"
#include "platform/widgets/WindowTitle.h"
#include "sensor/CSensor.h"
#include "sensor/ui/StandardDialog.h"
#include "sensorwindow/AddressChange.h"
#include "sensorwindow/frmSensor.h"
#include "shell/DialogWrites.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace {
void enableTree(bool enabled)
{
    if (frmSensor* w = frmSensor::Instance())
        w->SetTreeEnabled(enabled);
}
}  // namespace

void frmAddress::Display(CSensor& Sensor)
{
    frmAddress dialog(Sensor, services::mainWindow().Widget());
    if (dialog.Ready())
        dialog.exec();
}

frmAddress::frmAddress(CSensor& Sensor, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      sensor_(&Sensor), gate_(DialogWrites::OpenedFor(Sensor))
{
    setObjectName(QStringLiteral("frmAddress"));
    setWindowTitle(QStringLiteral("Sensor Address"));
    widgets::FitTitle(this);  // the frame shows the whole title
    setFont(look::SansFont(8.25));
    lblSensor = new QLabel(this);
    lblSensor->setObjectName(QStringLiteral("lblSensor"));
    cboAddress = new QComboBox(this);
    cboAddress->setObjectName(QStringLiteral("cboAddress"));
    cboAddress->setToolTip(QStringLiteral("Select New Sensor Address"));
    auto* label = new QLabel(QStringLiteral("New Sensor Address:"), this);
    label->setBuddy(cboAddress);
    // Neither button is the default: Enter in the list presses nothing (a new address is written
    // only when OK itself is pressed, by a click, Space or Enter on it). Esc closes without
    // writing, as Cancel does.
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    lblNoSessions = new QLabel(QStringLiteral("Can only be changed when there are no sessions on the sensor!"), this);
    lblNoSessions->setObjectName(QStringLiteral("lblNoSessions"));
    lblNoSessions->setStyleSheet(QStringLiteral("QLabel { color: white; background: red; font-weight: bold; }"));
    lblNoSessions->installEventFilter(this);
    lblNoSessions->hide();
    // Ctrl+Alt+Space: the banner's override from the keyboard, as Ctrl+Alt and a click on it.
    Utils::OnOverrideKey(this, [this] {
        if (lblNoSessions->isVisibleTo(this) && !cmdOK->isVisibleTo(this))
            Utils::RevealButton(cmdOK);
        else
            platform::desktop().beep();
    });

    auto* grid = new QGridLayout(this);
    grid->addWidget(lblSensor, 0, 0, 1, 2);
    grid->addWidget(label, 1, 0);
    grid->addWidget(cboAddress, 1, 1);
    auto* strip = new QHBoxLayout;
    strip->addWidget(lblNoSessions, 1);
    strip->addWidget(cmdOK);
    strip->addWidget(cmdCancel);
    grid->addLayout(strip, 2, 0, 1, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(cboAddress, &QComboBox::currentIndexChanged, this, &frmAddress::cboAddress_Click);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // 1. The title, the banner and OK by the instrument's state (its sessions read first when
    //    they were not).
    ready_ = ReadForDialog(Sensor, {SensorImage::Part::Sessions}, windowTitle()) &&
             StandardDialogStart(Sensor, lblSensor, cmdOK, lblNoSessions);
    if (!ready_)
        return;
    // 2-4. The free addresses and the instrument's own.
    Modbus::WaitModbusIdle();
    const int own = Sensor.ModbusAddress();
    {
        const QSignalBlocker block(cboAddress);
        for (int a = 1; a <= 255; ++a) {
            if (gAddress.glSensorCodes[static_cast<std::size_t>(a)] != 0 && a != own)
                continue;
            cboAddress->addItem(QLatin1Char(' ') + QString::number(a));
            if (a == own)
                cboAddress->setCurrentIndex(cboAddress->count() - 1);
        }
    }
    cmdOK->setEnabled(false);
}

frmAddress::~frmAddress()
{
    // Closing in any way lets go of the instrument and gives the main window back.
    sensor_ = nullptr;
    services::mainWindow().SetEnabled(true);
}

int frmAddress::selectedAddress() const
{
    return cboAddress->currentIndex() < 0 ? 0 : Utils::LeadingNumber(cboAddress->currentText());
}

void frmAddress::cboAddress_Click()
{
    cmdOK->setEnabled(false);
    if (sensor_ && cboAddress->currentIndex() >= 0 && selectedAddress() != sensor_->ModbusAddress())
        cmdOK->setEnabled(true);
}

void frmAddress::lblNoSessions_Click() { Utils::RevealOnCtrlAlt(cmdOK); }

bool frmAddress::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblNoSessions && event->type() == QEvent::MouseButtonRelease)
        lblNoSessions_Click();
    return QDialog::eventFilter(watched, event);
}

void frmAddress::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

bool frmAddress::cmdOK_Click()
{
    if (!sensor_)
        return false;
    CSensor& sensor = *sensor_;
    // The instrument the dialog was opened for, on a port opened again if it was lost, and no
    // other that answers at its address now: otherwise one box says why nothing was written.
    if (!DialogWrites::LineForWriting(*gate_))
        return false;
    enableTree(false);
    const int newAddress = selectedAddress();
    const int oldAddress = sensor.ModbusAddress();
    // One message whatever happens: the write itself tells nothing.
    const AddressChange::Result result = AddressChange::Write(sensor, gate_->Permit(), newAddress);
    if (result.outcome == AddressChange::Outcome::Stayed) {
        // The instrument keeps its address: another try, or Cancel.
        STS::ShowStatusError(QLatin1String(AddressChange::kOperation), result.status);
        enableTree(true);
        return false;
    }
    if (result.outcome == AddressChange::Outcome::Unknown) {
        // Where it answers now is for a scan to find; a port that died has said so already.
        STS::ShowOutcomeUnknown(QLatin1String(AddressChange::kOperation),
                                AddressChange::UnknownText(oldAddress, newAddress, result.otherSerial, result.unmatched));
        enableTree(true);
        reject();
        return false;
    }
    platform::prompts().message(QStringLiteral("Address Programmed Successfully. The Sensor will now respond at address ") +
                                    QString::number(newAddress) + QLatin1Char('.'),
                                platform::Icon::None, platform::Buttons::OK, QStringLiteral("Set Sensor Address"),
                                platform::Answer::OK);
    frmSensor* window = frmSensor::Instance();
    // The node as it stood, for the instrument that does not answer the scan at its new address.
    const qint32 model = sensor.SensorCode();
    SensorTreeNode before;
    if (window) {
        if (const SensorTreeNode* node = window->tree().find(SensorTree::SensorKey(oldAddress)))
            before = *node;
        window->tree().remove(SensorTree::SensorKey(oldAddress));
    }
    if (oldAddress >= 0 && oldAddress <= 255)
        gAddress.glSensorCodes[static_cast<std::size_t>(oldAddress)] = 0;

    hide();
    if (window && frmSensor::Loaded())
        window->SensorScan(static_cast<qint16>(newAddress), static_cast<qint16>(newAddress));
    enableTree(true);
    const qint32 code = gAddress.glSensorCodes[static_cast<std::size_t>(newAddress)];
    if (window && frmSensor::Loaded() && code != 0) {
        sensor.QueryInitialize(newAddress, code);
        window->tree().select(SensorTree::SensorKey(newAddress));
        window->RefreshSelectedSensor();
    } else if (window && frmSensor::Loaded() && !before.key.isEmpty()) {
        // It took the address but did not answer there yet: it stays in the tree, at the new
        // address, marked so, and selected; the panels say it could not be read.
        window->tree().select(AddressChange::KeepNodeNotFound(window->tree(), before, newAddress, model));
        window->ShowPanels(true);
    }
    accept();
    return true;
}
