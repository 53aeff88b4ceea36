#include "settings/frmWarmUp.h"

#include "link/Modbus.h"
#include "link/STS.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensor/WriteOutcome.h"
#include "settings/LineSettings.h"
#include "link/TypedNumber.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

frmWarmUp::frmWarmUp(QWidget* parent)
    : frmSettingsDialog(QStringLiteral("frmWarmUp"), QLatin1String(WarmUp::kCaption), parent)
{
    auto* row = new QHBoxLayout;
    txtWarmUp = new QLineEdit(this);
    txtWarmUp->setObjectName(QStringLiteral("txtWarmUp"));
    txtWarmUp->setAlignment(Qt::AlignRight);
    auto* label = new QLabel(QStringLiteral("&Warm-Up time:"), this);
    label->setBuddy(txtWarmUp);
    UpDown1 = new QScrollBar(Qt::Vertical, this);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    // The scroll bar's top arrow steps up: its values run from the highest down.
    UpDown1->setInvertedAppearance(true);
    UpDown1->setInvertedControls(true);
    UpDown1->setRange(WarmUp::kMin, WarmUp::kMax);
    UpDown1->setSingleStep(WarmUp::kStep);
    UpDown1->setPageStep(WarmUp::kStep);
    UpDown1->setFixedHeight(txtWarmUp->sizeHint().height());
    row->addWidget(label);
    row->addWidget(txtWarmUp);
    row->addWidget(UpDown1);
    row->addWidget(new QLabel(QStringLiteral("mS"), this));
    body()->addLayout(row);

    cmdOK = addButton(QStringLiteral("cmdOK"), QStringLiteral("OK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &frmWarmUp::cmdOK_Click);
    AddCheck(txtWarmUp, [this] { return txtWarmUp_Validate(); });
    // A step writes the number into the box and selects it; it does not check the box.
    connect(UpDown1, &QScrollBar::valueChanged, this, [this](int value) {
        txtWarmUp->setText(WarmUp::Text(value));
        txtWarmUp->setFocus();
        txtWarmUp->selectAll();
    });
    connect(txtWarmUp, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (const std::optional<qint64> v = TypedNumber::Whole(text, WarmUp::kMin, WarmUp::kMax)) {
            const QSignalBlocker block(UpDown1);
            UpDown1->setValue(int(*v));
        }
    });
}

void frmWarmUp::Display(CSensor& sensor)
{
    frmWarmUp dialog;
    if (dialog.Load(sensor))
        dialog.ShowModal();
}

bool frmWarmUp::Load(CSensor& sensor)
{
    if (!Start(sensor, cmdOK, Guard::Banner))
        return false;
    Modbus::WaitModbusIdle();
    RegisterWords words(1, 0);
    // Without the instrument's delay the box would offer a made-up one for writing.
    if (Failed(QLatin1String(WarmUp::kReadOperation), sensor.QueryWarmUptime(words)))
        return false;
    const QSignalBlocker block(UpDown1);
    UpDown1->setValue(words[0]);
    txtWarmUp->setText(WarmUp::Text(words[0]));
    return true;
}

bool frmWarmUp::txtWarmUp_Validate()
{
    const WarmUp::Verdict v = WarmUp::Check(txtWarmUp->text());
    txtWarmUp->setText(v.text);
    if (!v.message.isEmpty())
        platform::prompts().message(v.message, v.warning ? platform::Icon::Warning : platform::Icon::Critical,
                                    platform::Buttons::OK, platform::appTitle(), platform::Answer::OK);
    return v.accepted;
}

void frmWarmUp::cmdOK_Click()
{
    CSensor* sensor = Sensor();
    if (!sensor || !CheckAll())
        return;
    const qint64 delay = *TypedNumber::Whole(txtWarmUp->text(), WarmUp::kMin, WarmUp::kMax);
    // A write whose reply was lost went out: the instrument may use the new delay or the old one,
    // and says so (unless the port died under it, which the link has told in the same words).
    // Either way the dialog stays open, and OK sends it again.
    if (!LineForWriting())
        return;
    const WriteOutcome::Watch watch;
    StatusCode rc = stsOK;
    {
        const Writing writing(QStringLiteral("the new warm-up time"));
        rc = sensor->QueryWarmUptimeWrite(Permit(), qint32(delay));
    }
    if (rc != stsOK && watch.noReply(rc)) {
        STS::ShowOutcomeUnknown(QLatin1String(WarmUp::kFailedTitle), WarmUp::MayBeHeldText(delay));
        return;
    }
    // Any other failure in the dialog's own words, with what the reply showed (a refusal, a reply
    // that does not match).
    if (rc != stsOK) {
        TellFailure(QLatin1String(WarmUp::kFailed), QLatin1String(WarmUp::kFailedTitle), rc);
        return;
    }
    accept();
}
