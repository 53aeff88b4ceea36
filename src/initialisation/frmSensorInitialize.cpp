/*
 * Builds a modal dialog that collects the entries for initialising an instrument and hands them to
 * SensorInit, which does the planning, the writing and the erasing. Display checks the model and
 * then the connection, and creates the dialog only when neither is refused. The constructor fills
 * the widgets from SetupDialog, and the OK and Clear handlers repeat the connection check before
 * they start anything. Both pass on the same gate, made when the dialog opens, and a callback that
 * closes the dialog. An event filter on the two text boxes selects their text on entry and checks
 * the serial number on leaving.
 */
#include "initialisation/frmSensorInitialize.h"

#include "initialisation/InitialisationPlan.h"
#include "initialisation/InitialisationRun.h"
#include "link/Globals.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/Platform.h"
#include "platform/Prompts.h"
#include "platform/widgets/WindowTitle.h"
#include "sensor/CSensor.h"
#include "sensor/InstrumentGate.h"
#include "sensor/RegisterMap.h"
#include "shell/Services.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Set as the last step of the constructor and cleared by the destructor, so Instance never returns
// a dialog whose widgets are not yet built.
frmSensorInitialize* gDialog = nullptr;

class InitialisationService : public services::Initialisation {
public:
    void Display(CSensor& sensor) override { frmSensorInitialize::Display(sensor); }
    void DisplayListed(CSensor& sensor, const InstrumentIdentity::Expected& instrument) override
    {
        frmSensorInitialize::Display(sensor, instrument);
    }
};
InitialisationService gService;

// A dial-out connection is open: the chooser names a connection of the table, not a port.
bool dialOutConnected()
{
    return gAccess.gbConnected && services::mainWindow().ChosenConnection() > 0;
}

// Asked when the dialog opens and again at OK and at Clear: a scan in between may have found
// the instrument behind the radio host, or the connection may have changed.
QString connectionRefusal(const CSensor& sensor)
{
    const int address = sensor.ModbusAddress();
    // The range check keeps the index inside the table: an address of 300, say, is passed on with
    // a reach of 0 instead of reading entry 300.
    const int reach = address >= 0 && address <= 255 ? gAddress.glRadioReach[static_cast<std::size_t>(address)] : 0;
    return SensorInit::ConnectionRefusal(gComm.gbRepeater, dialOutConnected(), gComm.gbRFWakeEnable, gComm.gbCellNet,
                                         SensorInit::RadioHostReach(address, reach));
}

void refuse(const QString& text)
{
    platform::prompts().message(text, platform::Icon::Critical, platform::Buttons::OK, platform::appTitle(),
                                platform::Answer::OK);
}

}  // namespace

// The service is registered by pointer, so it has to be an object of static lifetime like
// gService.
void frmSensorInitialize::Install() { services::setInitialisation(&gService); }

frmSensorInitialize* frmSensorInitialize::Instance() { return gDialog; }

void frmSensorInitialize::Display(CSensor& sensor, const std::optional<InstrumentIdentity::Expected>& listed)
{
    // An instrument whose layout cannot be initialised is told so before the form is filled in.
    if (const QString refusal = SensorInit::ModelRefusal(sensor.SensorCode()); !refusal.isEmpty()) {
        refuse(refusal);
        return;
    }
    const QString refusal = connectionRefusal(sensor);
    if (!refusal.isEmpty()) {
        refuse(refusal);
        return;
    }
    // The dialog lives on the stack and exec() blocks, so sensor, held by reference, must stay
    // alive until the dialog is closed.
    frmSensorInitialize dialog(sensor, nullptr, listed);
    dialog.exec();
}

// The gate is built from the listed identity when there is one, otherwise from what the sensor
// object holds. It is fixed here for the life of the dialog, so OK and Clear are held to the
// instrument chosen at opening.
frmSensorInitialize::frmSensorInitialize(CSensor& sensor, QWidget* parent,
                                         const std::optional<InstrumentIdentity::Expected>& listed)
    : QDialog(parent), sensor_(sensor),
      gate_(listed ? std::make_unique<InstrumentGate>(*listed) : std::make_unique<InstrumentGate>(sensor))
{
    // The serial number the instrument holds: as read with it, or as the list read it.
    qint32 serial = sensor.SerialNo();
    // The listed number is a fallback for a sensor that holds none (zero or below). It is taken
    // only if it names one particular serial and fits a signed 32-bit value: 0x7FFFFFFF still
    // passes, while 0x80000000 would turn negative in the cast and is left out.
    if (serial <= 0 && listed && !listed->anySerial && listed->serial <= 0x7FFFFFFFu)
        serial = static_cast<qint32>(listed->serial);
    setObjectName(QStringLiteral("frmSensorInitialize"));
    setWindowFlags(widgets::WithoutMinMaxButtons(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                 Qt::MSWindowsFixedSizeDialogHint));
    setModal(true);

    const int channels = sensor.ChannelCount();
    // The code at index 7 is asked for only when there are at least eight channels, and 0 stands
    // in otherwise. The mask keeps the low byte, so 0x0123 is passed as 0x23.
    const SensorInit::DialogSetup setup =
        SensorInit::SetupDialog(sensor.SensorCode(), sensor.SensorTypeText(), channels,
                                channels >= 8 ? (sensor.ChannelCode(7) & 0xFF) : 0, serial,
                                sensor.Initialized(), gMode.gbFactoryMode);
    setWindowTitle(setup.caption);

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto* nameLabel = new QLabel(QStringLiteral("Name:"), this);
    nameLabel->setObjectName(QStringLiteral("lblName"));
    txtSensorName = new QLineEdit(setup.name, this);
    txtSensorName->setObjectName(QStringLiteral("txtSensorName"));
    // The limit also applies to the text already in the box: a longer proposed name is cut to 24
    // characters here.
    txtSensorName->setMaxLength(24);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(txtSensorName, 0, 1);
    auto* serialLabel = new QLabel(QStringLiteral("New Serial Number:"), this);
    serialLabel->setObjectName(QStringLiteral("lblSerialNo"));
    txtSerialNo = new QLineEdit(setup.serialText, this);
    txtSerialNo->setObjectName(QStringLiteral("txtSerialNo"));
    txtSerialNo->setMaxLength(10);
    grid->addWidget(serialLabel, 1, 0);
    grid->addWidget(txtSerialNo, 1, 1);
    layout->addLayout(grid);

    auto* prompt = new QLabel(
        QStringLiteral("Enter a serial number between 0000000000 and 1999999999, and then click OK."), this);
    prompt->setObjectName(QStringLiteral("lblPrompt"));
    prompt->setWordWrap(true);
    layout->addWidget(prompt);

    chkInitCal = new QCheckBox(QStringLiteral("Initialize Cal fields"), this);
    chkInitCal->setObjectName(QStringLiteral("chkInitCal"));
    chkInitCal->setChecked(setup.initCalChecked);
    chkInitCal->setVisible(setup.initCalVisible);
    layout->addWidget(chkInitCal);

    lblBanner = new QLabel(QStringLiteral("Do not Initialize the sensor using Radio or Modem!"), this);
    lblBanner->setObjectName(QStringLiteral("lblBanner"));
    lblBanner->setAlignment(Qt::AlignCenter);
    lblBanner->setStyleSheet(QStringLiteral("QLabel { background: red; color: white; font-weight: bold; padding: 4px; }"));
    layout->addWidget(lblBanner);

    // The digital type sits on the row of the buttons, its label a little lower than the list.
    auto* buttons = new QHBoxLayout;
    lblKXRDigital = new QLabel(QStringLiteral("Digital:"), this);
    lblKXRDigital->setObjectName(QStringLiteral("lblKXRDigital"));
    lblKXRDigital->setContentsMargins(0, 3, 0, 0);
    cboKXRDigital = new QComboBox(this);
    cboKXRDigital->setObjectName(QStringLiteral("cboKXRDigital"));
    // Entries are added in the order of the type values from 0, so an entry's index is its type.
    // cmdOK_Click passes the index on as the type and relies on this; sorting or leaving out an
    // entry would send the wrong one.
    for (int t = 0; t < SensorInit::DigitalType::Count; ++t)
        cboKXRDigital->addItem(SensorInit::DigitalTypeText(t));
    cboKXRDigital->setCurrentIndex(setup.digitalIndex);
    lblKXRDigital->setVisible(setup.digitalVisible);
    cboKXRDigital->setVisible(setup.digitalVisible);
    buttons->addWidget(lblKXRDigital, 0, Qt::AlignTop);
    buttons->addWidget(cboKXRDigital, 0, Qt::AlignTop);
    buttons->addStretch();
    cmdClear = new QPushButton(QStringLiteral("Clear"), this);
    cmdClear->setObjectName(QStringLiteral("cmdClear"));
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    buttons->addWidget(cmdClear);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdOK, &QPushButton::clicked, this, &frmSensorInitialize::cmdOK_Click);
    connect(cmdClear, &QPushButton::clicked, this, &frmSensorInitialize::cmdClear_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // clicked, unlike toggled, is not emitted by setChecked, so the warning answers the user's own
    // click and not a change made by code.
    connect(chkInitCal, &QCheckBox::clicked, this, &frmSensorInitialize::chkInitCal_Click);
    txtSensorName->installEventFilter(this);
    txtSerialNo->installEventFilter(this);

    gDialog = this;
}

frmSensorInitialize::~frmSensorInitialize()
{
    // A dialog created later has put its own pointer here, and the end of an older one must not
    // clear it.
    if (gDialog == this)
        gDialog = nullptr;
}

bool frmSensorInitialize::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && (watched == txtSensorName || watched == txtSerialNo)) {
        auto* box = static_cast<QLineEdit*>(watched);
        // Selecting is put off until the current event is done, because the mouse press that
        // brought the focus would otherwise place the cursor and drop the selection. With box as
        // the context, the call lapses if the box is destroyed first.
        QTimer::singleShot(0, box, [box] { box->selectAll(); });
    } else if (event->type() == QEvent::FocusOut && watched == txtSerialNo && !validating_) {
        // Leaving the box for anything but Cancel checks it; a refusal brings the focus back.
        // OK checks the box itself, so a click on it shows a refusal once.
        QWidget* next = QApplication::focusWidget();
        // No next widget means the focus left for another window, which is no reason to check. The
        // check stands last because it can open a message box, so the cheaper conditions must rule
        // it out first.
        if (next != cmdCancel && next != cmdOK && next != nullptr && isVisible() && !txtSerialNo_Validate())
            QTimer::singleShot(0, txtSerialNo, [this] {
                txtSerialNo->setFocus();
                txtSerialNo->selectAll();
            });
    }
    return QDialog::eventFilter(watched, event);
}

// On success the box is rewritten in the normal form, so 42 becomes 0000000042, and a later
// CheckSerial of the box reads accepted text.
bool frmSensorInitialize::txtSerialNo_Validate()
{
    const SensorInit::SerialCheck check = SensorInit::CheckSerial(txtSerialNo->text());
    if (!check.ok) {
        // The message box takes the focus from the serial box; without this flag that FocusOut
        // could start a second check and a second warning.
        validating_ = true;
        platform::prompts().message(check.message, platform::Icon::Warning, platform::Buttons::OK,
                                    platform::appTitle(), platform::Answer::OK);
        validating_ = false;
        return false;
    }
    txtSerialNo->setText(check.text);
    return true;
}

// This only warns: the box stays unchecked and OK then passes initCal as false.
void frmSensorInitialize::chkInitCal_Click()
{
    if (!chkInitCal->isChecked())
        platform::prompts().message(
            QStringLiteral("Warning - turning off this box s/b done only if you know exactly what you're doing!"),
            platform::Icon::Information, platform::Buttons::OK, platform::appTitle(), platform::Answer::OK);
}

void frmSensorInitialize::cmdOK_Click()
{
    if (!txtSerialNo_Validate()) {
        txtSerialNo->setFocus();
        txtSerialNo->selectAll();
        return;
    }
    const QString refusal = connectionRefusal(sensor_);
    if (!refusal.isEmpty()) {
        refuse(refusal);
        return;
    }
    SensorInit::Input input;
    input.name = txtSensorName->text();
    input.serial = SensorInit::CheckSerial(txtSerialNo->text()).value;
    input.initCal = chkInitCal->checkState() != Qt::Unchecked;
    // isVisibleTo asks whether the list is hidden within the dialog, whether or not the dialog
    // itself is on screen. A hidden list yields None, whatever index it was set to.
    input.digitalType = cboKXRDigital->isVisibleTo(this) ? cboKXRDigital->currentIndex() : SensorInit::DigitalType::None;
    gate_->SetPurpose(InstrumentGate::Purpose::Dialog(QStringLiteral("OK"), QStringLiteral("Cancel")));
    // accept() runs inside this call, but it only hides the dialog and ends its event loop, so
    // sensor_ and gate_ stay valid until Initialise returns. When the callback is not called, the
    // dialog stays open with its entries for another try.
    SensorInit::Initialise(sensor_, *gate_, input, [this] { accept(); });
}

// The serial number is not checked here, since none of the entries is used for an erase. The
// connection is checked before SensorInit::Clear asks its question, so a refused connection never
// gets that far.
void frmSensorInitialize::cmdClear_Click()
{
    const QString refusal = connectionRefusal(sensor_);
    if (!refusal.isEmpty()) {
        refuse(refusal);
        return;
    }
    gate_->SetPurpose(InstrumentGate::Purpose::Dialog(QStringLiteral("Clear"), QStringLiteral("Cancel")));
    SensorInit::Clear(*gate_, [this] { accept(); });
}
