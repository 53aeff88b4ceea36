#include "settings/frmSerialNumber.h"

#include "link/Modbus.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "settings/IdentitySettings.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmSerialNumber::frmSerialNumber(QWidget* parent)
    : frmSettingsDialog(QStringLiteral("frmSerialNumber"), QLatin1String(SerialNumber::kCaption), parent)
{
    auto* instruction = new QLabel(SerialNumber::Instruction(), this);
    instruction->setObjectName(QStringLiteral("Label1"));
    instruction->setWordWrap(true);
    body()->addWidget(instruction);
    auto* form = new QFormLayout;
    txtSerialNo = new QLineEdit(QStringLiteral("0000000000"), this);
    txtSerialNo->setObjectName(QStringLiteral("txtSerialNo"));
    txtSerialNo->setMaxLength(SerialNumber::kMaxLength);
    txtSerialNo->setAlignment(Qt::AlignRight);
    auto* label = new QLabel(QStringLiteral("New Serial Number:"), this);
    label->setObjectName(QStringLiteral("Label2"));
    form->addRow(label, txtSerialNo);
    body()->addLayout(form);

    cmdOK = addButton(QStringLiteral("cmdOK"), QStringLiteral("OK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &frmSerialNumber::cmdOK_Click);
    SelectAllOnFocus(txtSerialNo);
    AddCheck(txtSerialNo, [this] { return txtSerialNo_Validate(); });
    txtSerialNo->installEventFilter(this);
}

void frmSerialNumber::Display(CSensor& sensor)
{
    frmSerialNumber dialog;
    if (dialog.Load(sensor))
        dialog.ShowModal();
}

bool frmSerialNumber::Load(CSensor& sensor)
{
    if (!Start(sensor, cmdOK, Guard::BannerWithOverride, {SensorImage::Part::SerialNumber}))
        return false;
    Modbus::WaitModbusIdle();
    txtSerialNo->setText(SerialNumber::Format(sensor.SerialNo()));
    txtSerialNo->selectAll();
    return true;
}

bool frmSerialNumber::eventFilter(QObject* watched, QEvent* event)
{
    // Only digits and control keys reach the box; anything else typed beeps.
    if (watched == txtSerialNo && event->type() == QEvent::KeyPress) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        for (const QChar c : typed) {
            if (!SerialNumber::KeyAccepted(c)) {
                platform::desktop().beep();
                return true;
            }
        }
    }
    return frmSettingsDialog::eventFilter(watched, event);
}

bool frmSerialNumber::txtSerialNo_Validate()
{
    QString refusal;
    const std::optional<qint32> value = SerialNumber::Parse(txtSerialNo->text(), &refusal);
    if (!value) {
        platform::prompts().message(refusal, platform::Icon::Warning, platform::Buttons::OK, platform::appTitle(),
                                    platform::Answer::OK);
        return false;
    }
    txtSerialNo->setText(SerialNumber::Format(*value));
    return true;
}

void frmSerialNumber::cmdOK_Click()
{
    if (!Sensor())
        return;
    // Enter runs OK with the focus still in the box: the box was not left, so it is not checked,
    // and a whole number is brought into range instead. Any other way to OK took the focus from
    // the box (a click on OK), and the box's check comes first. Either way a text that holds no
    // whole number writes nothing.
    if (!txtSerialNo->hasFocus() && !CheckAll())
        return;
    QString refusal;
    const std::optional<qint32> value = SerialNumber::Clamp(txtSerialNo->text(), &refusal);
    if (!value) {
        platform::prompts().message(refusal, platform::Icon::Warning, platform::Buttons::OK, platform::appTitle(),
                                    platform::Answer::OK);
        txtSerialNo->setFocus();
        txtSerialNo->selectAll();
        return;
    }
    txtSerialNo->setText(SerialNumber::Format(*value));
    if (!platform::prompts().askYesNo(SerialNumber::ConfirmText(txtSerialNo->text()),
                                      QLatin1String(SerialNumber::kConfirmTitle)))
        return;
    // A failed write keeps the dialog open with the number, for OK to send it again.
    if (!LineForWriting())
        return;
    const WriteOutcome::Watch watch;
    StatusCode rc = stsOK;
    // A try that went out (its reply lost, or one that does not tell) may have left the number in
    // the instrument: found holding it at the next try or OK, the instrument is still this one. A
    // number it merely holds before anything went out is not enough (another instrument of the
    // model may).
    Gate().MayHoldSerialOnceSent(static_cast<quint32>(*value));
    {
        const Writing writing(SerialNumber::Change(txtSerialNo->text()));
        rc = Sensor()->QuerySerialNumberWrite(Permit(), *value);
    }
    if (!Written(QLatin1String(SerialNumber::kOperation), rc, watch, SerialNumber::MayBeHeldText(txtSerialNo->text())))
        return;
    accept();
}
