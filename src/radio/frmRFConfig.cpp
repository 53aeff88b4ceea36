/*
 * Runs a modal dialog that edits a radio module's role and hop time. Display reads the module's
 * configuration first and opens the dialog only if that read succeeded; the arrow buttons then
 * change HopTime, and Accept sends role and hop time together in one write. Load has to run before
 * Accept, because it sets the address and the gate that the write takes its permit from. The
 * dialog closes itself only after a successful write, so after a failed one the same settings can
 * be sent again.
 */
#include "radio/frmRFConfig.h"

#include "link/Modbus.h"
#include "link/STS.h"
#include "platform/Platform.h"
#include "radio/RadioSettings.h"
#include "sensor/CSensor.h"
#include "sensor/WriteOutcome.h"
#include "shell/DialogWrites.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
const QString kNoteTitle = QStringLiteral("Radio Configuration Note");
}  // namespace

// No module is read here: until Load fills the dialog, both role buttons are unchecked and the hop
// time label is blank.
frmRFConfig::frmRFConfig(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmRFConfig"));
    setWindowTitle(QStringLiteral("RF Module Configuration"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* top = new QVBoxLayout(this);
    frRadioData = new QGroupBox(this);
    frRadioData->setObjectName(QStringLiteral("frRadioData"));
    auto* data = new QHBoxLayout(frRadioData);
    frFunc = new QGroupBox(QStringLiteral("Function"), frRadioData);
    frFunc->setObjectName(QStringLiteral("frFunc"));
    auto* func = new QVBoxLayout(frFunc);
    optHost = new QRadioButton(QStringLiteral("Host Radio"), frFunc);
    optHost->setObjectName(QStringLiteral("optHost"));
    optRemote = new QRadioButton(QStringLiteral("Remote Radio"), frFunc);
    optRemote->setObjectName(QStringLiteral("optRemote"));
    func->addWidget(optHost);
    func->addWidget(optRemote);
    frHopTime = new QGroupBox(QStringLiteral("Hop Time"), frRadioData);
    frHopTime->setObjectName(QStringLiteral("frHopTime"));
    auto* hop = new QHBoxLayout(frHopTime);
    lblHopTime = new QLabel(frHopTime);
    lblHopTime->setObjectName(QStringLiteral("lblHopTime"));
    lblHopTime->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lblHopTime->setAlignment(Qt::AlignCenter);
    lblHopTime->setMinimumWidth(80);
    // A plain widget holds the two arrows; with no margins and no spacing they sit together like
    // one spin control.
    UDHopTime = new QWidget(frHopTime);
    UDHopTime->setObjectName(QStringLiteral("UDHopTime"));
    auto* arrows = new QVBoxLayout(UDHopTime);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    UDHopTimeUp = new QToolButton(UDHopTime);
    UDHopTimeUp->setObjectName(QStringLiteral("UDHopTimeUp"));
    UDHopTimeUp->setArrowType(Qt::UpArrow);
    UDHopTimeDown = new QToolButton(UDHopTime);
    UDHopTimeDown->setObjectName(QStringLiteral("UDHopTimeDown"));
    UDHopTimeDown->setArrowType(Qt::DownArrow);
    arrows->addWidget(UDHopTimeUp);
    arrows->addWidget(UDHopTimeDown);
    hop->addWidget(lblHopTime);
    hop->addWidget(UDHopTime);
    data->addWidget(frFunc);
    data->addWidget(frHopTime);
    top->addWidget(frRadioData);

    auto* buttons = new QHBoxLayout;
    btAccept = new QPushButton(QStringLiteral("Accept"), this);
    btAccept->setObjectName(QStringLiteral("btAccept"));
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addStretch();
    buttons->addWidget(btAccept);
    buttons->addWidget(btCancel);
    top->addLayout(buttons);

    // These handlers drop CheckRole's result, so a click warns about a role but does not undo the
    // choice. They listen to clicked, which setChecked does not emit, so Load can set the role
    // without raising the warning.
    connect(optHost, &QRadioButton::clicked, this, [this] { CheckRole(); });
    connect(optRemote, &QRadioButton::clicked, this, [this] { CheckRole(); });
    connect(UDHopTimeUp, &QToolButton::clicked, this, &frmRFConfig::UDHopTime_UpClick);
    connect(UDHopTimeDown, &QToolButton::clicked, this, &frmRFConfig::UDHopTime_DownClick);
    connect(btAccept, &QPushButton::clicked, this, &frmRFConfig::btAccept_Click);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmRFConfig::Display(CSensor& sensor)
{
    frmRFConfig dialog;
    if (!dialog.Load(sensor))
        return;
    // Load sets the role without a click, so the warning for the role found in the module has to
    // be asked for here.
    dialog.CheckRole();
    dialog.exec();
}

bool frmRFConfig::Load(CSensor& sensor)
{
    address_ = sensor.ModbusAddress();
    // btAccept_Click uses this gate without testing it, so it is set before the read and outlives
    // Load.
    gate_ = DialogWrites::OpenedFor(sensor);
    RfModule::Config config;
    const StatusCode rc = RfModule::ReadConfig(address_, config);
    if (rc != stsOK) {
        STS::ShowStatusError(QStringLiteral("Read Radio Configuration"), rc);
        return false;
    }
    // Reached only after a good read, so a failed one leaves HopTime and the role buttons as they
    // were. Any role other than HostRole is shown as Remote Radio.
    HopTime = config.hopTime;
    showHopTime();
    (config.role == RfModule::HostRole ? optHost : optRemote)->setChecked(true);
    frRadioData->setTitle(QStringLiteral("Radio Address %1").arg(address_));
    return true;
}

void frmRFConfig::showHopTime() { lblHopTime->setText(RfModule::HopTimeText(HopTime)); }

// True when RoleWarning has no text for the chosen role at this address; otherwise the text is
// shown first and false returned, which btAccept_Click uses to ask for confirmation.
bool frmRFConfig::CheckRole()
{
    const QString warning = RfModule::RoleWarning(optHost->isChecked(), address_);
    if (warning.isEmpty())
        return true;
    platform::prompts().message(warning, platform::Icon::Warning, platform::Buttons::OK, kNoteTitle,
                                platform::Answer::OK);
    return false;
}

void frmRFConfig::UDHopTime_DownClick()
{
    HopTime = RfModule::StepDown(HopTime);
    showHopTime();
}

void frmRFConfig::UDHopTime_UpClick()
{
    HopTime = RfModule::StepUp(HopTime);
    showHopTime();
}

void frmRFConfig::btAccept_Click()
{
    // A doubtful role gives two boxes, CheckRole's warning and then this question. The default is
    // No, and any answer but Yes leaves before anything is sent.
    if (!CheckRole() &&
        platform::prompts().message(QStringLiteral("Current settings could prevent proper network operation.\r\n"
                                                   "Do you wish to continue?"),
                                    platform::Icon::Warning, platform::Buttons::YesNo,
                                    QStringLiteral("Update Radio Configuration"), platform::Answer::No) != platform::Answer::Yes)
        return;
    // HopTime is a double while the configuration takes a whole number. In the default rounding
    // mode nearbyint sends halves to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
    const RfModule::Config config{optHost->isChecked() ? RfModule::HostRole : RfModule::RemoteRole,
                                  static_cast<qint32>(std::nearbyint(HopTime))};
    // A port lost while the dialog was open is opened again by Accept once it is back (F5 is out
    // of reach behind the dialog). A write whose reply was lost may be in the module: said so
    // (unless the port died under it, which the loss's box told, naming Accept as the next step);
    // a refusal, or a reply that does not match, is told as it is. The dialog stays open for
    // Accept to send it again, into the module it was opened for only.
    if (!DialogWrites::LineForWriting(*gate_, btAccept->text()))
        return;
    // Created before the write so that it can tell afterwards whether the reply to it was lost.
    const WriteOutcome::Watch watch;
    StatusCode rc = stsOK;
    {
        // The inner block ends underWay as soon as the write returns, before any of the boxes
        // below opens.
        const QString change = QStringLiteral("the new radio configuration");
        const Modbus::ChangeUnderWay underWay(change, DialogWrites::ChangeNote(change, btAccept->text()));
        rc = RfModule::WriteConfig(gate_->Permit(), config);
    }
    const QString operation = QStringLiteral("Write Radio Configuration");
    // Tested before the general failure, since a lost reply is also a status other than stsOK and
    // would otherwise be reported as a plain refusal.
    if (rc != stsOK && watch.noReply(rc)) {
        STS::ShowOutcomeUnknown(operation, RfModule::MayBeHeldText());
        return;
    }
    if (rc != stsOK) {
        STS::ShowStatusError(operation, rc);
        return;
    }
    platform::prompts().message(QStringLiteral("** Radio power must be cycled for these changes to take effect **"),
                                platform::Icon::Warning, platform::Buttons::OK, kNoteTitle, platform::Answer::OK);
    accept();
}
