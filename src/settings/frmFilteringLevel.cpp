#include "settings/frmFilteringLevel.h"

#include "link/Modbus.h"
#include "link/STS.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensor/RegisterMap.h"
#include "sensor/WriteOutcome.h"
#include "settings/LineSettings.h"

#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace FL = FilteringLevel;

frmFilteringLevel::frmFilteringLevel(QWidget* parent)
    : frmSettingsDialog(QStringLiteral("frmFilteringLevel"), QLatin1String(FL::kCaption), parent)
{
    for (const char* text : {"Select Filtering Level:", "1 for no filtering,", "8 for maximum filtering"}) {
        auto* label = new QLabel(QLatin1String(text), this);
        QFont font = label->font();
        font.setBold(true);
        font.setPointSize(12);
        label->setFont(font);
        body()->addWidget(label);
    }
    auto* row = new QHBoxLayout;
    cboLevel = new QComboBox(this);
    cboLevel->setObjectName(QStringLiteral("cboLevel"));
    cboLevel->setEditable(false);
    row->addWidget(new QLabel(QStringLiteral("Filtering Level:"), this));
    row->addWidget(cboLevel);
    body()->addLayout(row);

    cmdOK = addButton(QStringLiteral("cmdOK"), QStringLiteral("OK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &frmFilteringLevel::cmdOK_Click);
    connect(cboLevel, qOverload<int>(&QComboBox::activated), this, [this](int) { cboLevel_Click(); });
}

void frmFilteringLevel::Display(CSensor& sensor)
{
    frmFilteringLevel dialog;
    if (dialog.Load(sensor))
        dialog.ShowModal();
}

bool frmFilteringLevel::Load(CSensor& sensor)
{
    if (!Start(sensor, cmdOK, Guard::TitleOnly))
        return false;
    Modbus::WaitModbusIdle();
    cboLevel->clear();
    cboLevel->addItems(FL::Entries());
    int level = 0;
    if (FL::Read(sensor.ModbusAddress(), level) != stsOK) {
        platform::prompts().message(QLatin1String(FL::kReadFailed), platform::Icon::Warning, platform::Buttons::OK,
                                    QLatin1String(FL::kReadFailedTitle), platform::Answer::OK);
        return false;
    }
    read_ = FL::EntryOf(level);
    cboLevel->setCurrentIndex(read_);
    // A level outside 1 to 8 has no entry; the list still shows what the instrument holds.
    cboLevel->setPlaceholderText(QString::number(level));
    cmdOK->setEnabled(false);
    return true;
}

void frmFilteringLevel::cboLevel_Click() { cmdOK->setEnabled(cboLevel->currentIndex() >= 0 && cboLevel->currentIndex() != read_); }

void frmFilteringLevel::cmdOK_Click()
{
    CSensor* sensor = Sensor();
    const int entry = cboLevel->currentIndex();
    if (!sensor || entry < 0)
        return;
    // A write whose reply was lost went out: the instrument may filter at the new level or at the
    // old one, and says so (unless the port died under it, which the link has told in the same
    // words). A refusal, or a reply that does not match, is told as it is. Either way the dialog
    // stays open, and OK sends it again.
    if (!LineForWriting())
        return;
    const WriteOutcome::Watch watch;
    StatusCode rc = stsOK;
    {
        const Writing writing(QStringLiteral("the new filtering level"));
        rc = FL::Write(Permit(), entry + 1);
    }
    if (!Written(QLatin1String(RegisterMap::FilterLevel::OpName), rc, watch, FL::MayBeHeldText(entry + 1)))
        return;
    accept();
}
