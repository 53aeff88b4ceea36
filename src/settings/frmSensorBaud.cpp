#include "settings/frmSensorBaud.h"

#include "link/Modbus.h"
#include "platform/AppSettings.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "settings/LineSettings.h"
#include "platform/SerialLine.h"
#include "shell/Services.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace SB = SensorBaud;

namespace {
const QString kSection = QStringLiteral("COM");
const QString kKey = QStringLiteral("PortSettings");

QString portSettings() { return AppSettings::GetText(kSection, kKey, QLatin1String(SB::kDefaultSettings)); }

void showResult(const QString& text)
{
    platform::prompts().message(text, platform::Icon::Warning, platform::Buttons::OK, QLatin1String(SB::kCaption),
                                platform::Answer::OK);
}
}  // namespace

frmSensorBaud::frmSensorBaud(QWidget* parent)
    : frmSettingsDialog(QStringLiteral("frmSensorBaud"), QLatin1String(SB::kCaption), parent)
{
    auto* row = new QHBoxLayout;
    cboBaud = new QComboBox(this);
    cboBaud->setObjectName(QStringLiteral("cboBaud"));
    cboBaud->setEditable(false);
    cboBaud->addItems(SB::Entries());
    auto* label = new QLabel(QStringLiteral("&Baud Rate:"), this);
    label->setBuddy(cboBaud);
    row->addWidget(label);
    row->addWidget(cboBaud);
    body()->addLayout(row);

    cmdOK = addButton(QStringLiteral("cmdOK"), QStringLiteral("OK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &frmSensorBaud::cmdOK_Click);
    connect(cboBaud, qOverload<int>(&QComboBox::activated), this, [this](int) { cboBaud_Click(); });
}

void frmSensorBaud::Display(CSensor& sensor)
{
    frmSensorBaud dialog;
    if (dialog.Load(sensor))
        dialog.ShowModal();
}

bool frmSensorBaud::Load(CSensor& sensor)
{
    if (!Start(sensor, cmdOK, Guard::TitleOnly))
        return false;
    Modbus::WaitModbusIdle();
    present_ = SB::PresentEntry(portSettings());
    cboBaud->setCurrentIndex(present_);
    cmdOK->setEnabled(false);
    return true;
}

void frmSensorBaud::cboBaud_Click() { cmdOK->setEnabled(cboBaud->currentIndex() != present_); }

void frmSensorBaud::cmdOK_Click()
{
    CSensor* sensor = Sensor();
    const int entry = cboBaud->currentIndex();
    if (!sensor || entry < 0 || entry == present_)
        return;
    if (platform::prompts().message(QLatin1String(SB::kConfirm), platform::Icon::Warning, platform::Buttons::OKCancel,
                                    platform::appTitle(), platform::Answer::OK) != platform::Answer::OK)
        return;
    if (!LineForWriting())
        return;
    const int address = sensor->ModbusAddress();
    const QString before = portSettings();
    const Modbus::WritePermit& permit = Permit();
    const QString after = SB::WithBaud(before, entry);
    WriteOutcome::Watch watch;
    StatusCode rc = stsOK;
    {
        const Writing writing(SB::Change(entry));
        rc = SB::Write(permit, entry);
    }
    // What the write got back is told after the reads below that look where the instrument is.
    watch.Ended();
    if (rc != stsOK && !watch.mayHaveTaken(rc)) {
        // Refused, or never sent: the instrument speaks as before, and the dialog stays for
        // another try.
        TellFailure(QLatin1String(SB::kFailed), QLatin1String(SB::kCaption), rc);
        return;
    }
    // The port died under the write: the loss's box said that the instrument may or may not
    // speak at the new speed, and OK sends it again once the port is back.
    if (rc != stsOK && !platform::serial().isOpen())
        return;

    // The change counts only when the instrument answers at the new speed; the port then keeps
    // that speed. A write whose reply was lost may have been taken too: an instrument that took
    // it answers at the new speed only, so the answer tells.
    if (SB::Prove(address, before, after)) {
        AppSettings::SaveText(kSection, kKey, after);
        services::mainWindow().ShowLineSettings(after);
        showResult(SB::SuccessText(entry));
        accept();
        return;
    }
    if (rc == stsOK) {
        showResult(SB::UnprovedText(entry, before));
        accept();
        return;
    }
    // Still at the old speed: it did not take the change, and OK sends it again.
    if (SB::Answers(address)) {
        showResult(SB::NotTakenText(entry, before, watch.noReply(rc)));
        return;
    }
    showResult(SB::MayBeAtText(entry, before, watch.noReply(rc)));
    accept();
}
