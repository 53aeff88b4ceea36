#include "radio/frmKOROTimeouts.h"

#include "link/STS.h"
#include "link/TypedNumber.h"
#include "platform/Platform.h"
#include "platform/widgets/WindowTitle.h"
#include "radio/RadioSettings.h"
#include "sensor/CSensor.h"
#include "sensor/WriteOutcome.h"
#include "sensor/ui/StandardDialog.h"
#include "shell/ui/Look.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmKOROTimeouts::frmKOROTimeouts(QWidget* parent)
    : frmSettingsDialog(QStringLiteral("frmKOROTimeouts"), QStringLiteral("KoroData\u00AE Timeouts"), parent)
{
    setWindowFlags(widgets::WithoutMinMaxButtons(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint));
    auto* grid = new QGridLayout;
    const auto box = [this](const char* name, int index) {
        auto* b = new QLineEdit(this);
        b->setObjectName(QLatin1String(name));
        if (index >= 0)
            look::SetIndex(b, index);
        b->setAlignment(Qt::AlignRight);
        return b;
    };
    const auto label = [this](const char* name, int index, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        look::SetIndex(l, index);
        return l;
    };

    chkRadio = new QCheckBox(QStringLiteral("Turn off &Radio after timeout"), this);
    chkRadio->setObjectName(QStringLiteral("chkRadio"));
    chkRadio->setChecked(true);
    txtRadio = box("txtRadio", -1);
    lblRadio[0] = label("lblRadio", 0, QStringLiteral("Radio Timeout:"));
    lblRadio[1] = label("lblRadio", 1, QStringLiteral("seconds"));
    grid->addWidget(chkRadio, 0, 0, 1, 3);
    grid->addWidget(lblRadio[0], 1, 0);
    grid->addWidget(txtRadio, 1, 1);
    grid->addWidget(lblRadio[1], 1, 2);
    for (QWidget* w : {static_cast<QWidget*>(chkRadio), static_cast<QWidget*>(txtRadio),
                       static_cast<QWidget*>(lblRadio[0]), static_cast<QWidget*>(lblRadio[1])})
        w->setVisible(false);

    for (int i = 1; i <= 2; ++i) {
        auto* c = new QCheckBox(QStringLiteral("Turn off Switch &%1 after timeout").arg(i), this);
        c->setObjectName(QStringLiteral("chkRelay"));
        look::SetIndex(c, i);
        chkRelay[std::size_t(i)] = c;
        txtRelay[std::size_t(i)] = box("txtRelay", i);
        lblRelay[std::size_t(i)] = label("lblRelay", i, QStringLiteral("Switch %1 Timeout:").arg(i));
        lblRelaySecs[std::size_t(i)] = label("lblRelaySecs", i, QStringLiteral("seconds"));
        const int row = 2 * i;
        grid->addWidget(c, row, 0, 1, 3);
        grid->addWidget(lblRelay[std::size_t(i)], row + 1, 0);
        grid->addWidget(txtRelay[std::size_t(i)], row + 1, 1);
        grid->addWidget(lblRelaySecs[std::size_t(i)], row + 1, 2);
        connect(c, &QCheckBox::clicked, this, [this, i] { chkRelay_Click(i); });
        chkRelay_Click(i);
    }
    body()->addLayout(grid);
    connect(chkRadio, &QCheckBox::clicked, this, &frmKOROTimeouts::chkRadio_Click);

    cmdOK = addButton(QStringLiteral("cmdOK"), QStringLiteral("OK"));
    cmdOK->setDefault(true);
    cmdOK->setToolTip(QStringLiteral("Click to Save New Timeouts to Sensor"));
    connect(cmdOK, &QPushButton::clicked, this, &frmKOROTimeouts::cmdOK_Click);
    for (QLineEdit* b : {txtRadio, txtRelay[1], txtRelay[2]}) {
        SelectAllOnFocus(b);
        AddCheck(b, [this, b] { return ValidateSeconds(b); });
    }
}

void frmKOROTimeouts::Display(CSensor& sensor)
{
    frmKOROTimeouts dialog;
    if (dialog.Load(sensor))
        dialog.ShowModal();
}

bool frmKOROTimeouts::Load(CSensor& sensor)
{
    if (!StandardDialogStart(sensor, lblSensor, cmdOK))
        return false;
    Keep(sensor);
    platform::desktop().setPointer(platform::Pointer::Hourglass);
    KoroTimeouts::Values read;
    const StatusCode rc = KoroTimeouts::Read(sensor.ModbusAddress(), read);
    platform::desktop().setPointer(platform::Pointer::Default);
    // Without all three values the dialog would offer made-up ones for writing back.
    if (rc != stsOK) {
        STS::ShowStatusError(QLatin1String(KoroTimeouts::kReadOperation), rc);
        return false;
    }
    SetBoxValue(txtRadio, KoroTimeouts::SecondsText(read.radio), read.radio);
    chkRadio->setChecked(read.radio != 0);
    chkRadio_Click();
    const qint32 relays[] = {0, read.switch1, read.switch2};
    for (int i = 1; i <= 2; ++i) {
        SetBoxValue(txtRelay[std::size_t(i)], KoroTimeouts::SecondsText(relays[i]), relays[i]);
        chkRelay[std::size_t(i)]->setChecked(relays[i] != 0);
        chkRelay_Click(i);
    }
    return true;
}

void frmKOROTimeouts::chkRelay_Click(int i)
{
    const bool on = chkRelay[std::size_t(i)]->isChecked();
    txtRelay[std::size_t(i)]->setEnabled(on);
    lblRelay[std::size_t(i)]->setEnabled(on);
    lblRelaySecs[std::size_t(i)]->setEnabled(on);
}

void frmKOROTimeouts::chkRadio_Click()
{
    const bool on = chkRadio->isChecked();
    txtRadio->setEnabled(on);
    lblRadio[0]->setEnabled(on);
    lblRadio[1]->setEnabled(on);
}

bool frmKOROTimeouts::ValidateSeconds(QLineEdit* box)
{
    // The box is named by its label, without the colon.
    const QLabel* label = box == txtRadio ? lblRadio[0] : box == txtRelay[1] ? lblRelay[1] : lblRelay[2];
    const QString message = KoroTimeouts::ValidateSeconds(label->text().chopped(1), box->text());
    if (message.isEmpty())
        return true;
    platform::prompts().message(message, platform::Icon::Critical, platform::Buttons::OK, platform::appTitle(),
                                platform::Answer::OK);
    return false;
}

void frmKOROTimeouts::cmdOK_Click()
{
    CSensor* sensor = Sensor();
    if (!sensor)
        return;
    // A switched-off time-out is written as 0 whatever its box holds.
    if (!chkRadio->isChecked())
        txtRadio->setText(QStringLiteral("0"));
    for (int i = 1; i <= 2; ++i)
        if (!chkRelay[std::size_t(i)]->isChecked())
            txtRelay[std::size_t(i)]->setText(QStringLiteral("0"));
    if (!CheckAll() || !LineForWriting())
        return;
    platform::desktop().setPointer(platform::Pointer::Hourglass);
    // What each box holds, as checked: the word it was read as while nobody edited it.
    const auto seconds = [this](QLineEdit* box) {
        if (const std::optional<double> kept = KeptValue(box))
            return static_cast<qint32>(*kept);
        return static_cast<qint32>(TypedNumber::Whole(box->text(), 0, 65535).value_or(0));
    };
    const KoroTimeouts::Values written{seconds(txtRadio), seconds(txtRelay[1]), seconds(txtRelay[2])};
    const WriteOutcome::Watch watch;
    int answered = 0;
    StatusCode rc = stsOK;
    {
        const Writing writing(QStringLiteral("the new time-outs"));
        rc = KoroTimeouts::Write(Permit(), written, &answered);
    }
    platform::desktop().setPointer(platform::Pointer::Default);
    if (rc != stsOK) {
        // The radio time-out goes first: once its write was answered, or went out and its reply
        // was lost, the radio may switch off after the new time, so the program's awake time
        // follows it (it only ever gets shorter, which is the safe side).
        const bool mayHaveTaken = watch.mayHaveTaken(rc);
        if (answered > 0 || mayHaveTaken)
            KoroTimeouts::ApplyRadioAwake(written.radio);
        // A write that went out and whose reply was lost may be in the unit: said so, unless the
        // port died under it, which the link has told. A refusal, or a reply to another request,
        // is told as it is. The dialog stays open, and OK sends all three again.
        if (!watch.noReply(rc))
            STS::ShowStatusError(QLatin1String(KoroTimeouts::kWriteOperation), rc);
        else
            STS::ShowOutcomeUnknown(QLatin1String(KoroTimeouts::kWriteOperation), KoroTimeouts::MayBeHeldText());
        return;
    }
    // The program keeps its radio awake no longer than the radio now stays on.
    KoroTimeouts::ApplyRadioAwake(written.radio);
    sensor->NoteWriteBeforeReadBack(QStringLiteral("the new time-outs"), watch, rc);
    sensor->Refresh();
    accept();
}
