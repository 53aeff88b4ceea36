#include "settings/frmDescription.h"

#include "link/STS.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensor/WriteOutcome.h"
#include "settings/IdentitySettings.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmDescription::frmDescription(QWidget* parent)
    : frmSettingsDialog(QStringLiteral("frmDescription"), QLatin1String(SensorName::kCaption), parent)
{
    auto* form = new QFormLayout;
    txtSensorName = new QLineEdit(this);
    txtSensorName->setObjectName(QStringLiteral("txtSensorName"));
    txtSensorName->setMaxLength(SensorName::kMaxLength);
    form->addRow(QStringLiteral("New Name:"), txtSensorName);
    body()->addLayout(form);

    cmdOK = addButton(QStringLiteral("cmdOK"), QStringLiteral("OK"));
    connect(cmdOK, &QPushButton::clicked, this, &frmDescription::cmdOK_Click);
    SelectAllOnFocus(txtSensorName);
    AddCheck(txtSensorName, [this] {
        const QString problem = SensorName::Problem(txtSensorName->text());
        if (problem.isEmpty())
            return true;
        platform::prompts().message(problem, platform::Icon::Warning, platform::Buttons::OK, platform::appTitle(),
                                    platform::Answer::OK);
        return false;
    });
}

void frmDescription::Display(CSensor& sensor)
{
    frmDescription dialog;
    if (dialog.Load(sensor))
        dialog.ShowModal();
}

bool frmDescription::Load(CSensor& sensor)
{
    // A name that was not read is never offered (nor written back blank).
    if (!Start(sensor, cmdOK, Guard::BannerWithOverride, {SensorImage::Part::Name}))
        return false;
    txtSensorName->setText(sensor.Description());
    txtSensorName->selectAll();
    return true;
}

void frmDescription::cmdOK_Click()
{
    if (!Sensor() || !CheckAll())
        return;
    // The text goes as typed, blanks included; the writer fills the name area.
    if (!LineForWriting())
        return;
    const WriteOutcome::Watch watch;
    StatusCode rc = stsOK;
    {
        const Writing writing(QStringLiteral("the new name"));
        rc = Sensor()->QueryDescriptionWrite(Permit(), txtSensorName->text());
    }
    // The Sensor window reads the instrument back once the dialog has closed.
    Sensor()->NoteWriteBeforeReadBack(QStringLiteral("the new name"), watch, rc);
    // A name that went out and whose reply was lost may be in the instrument, which the program
    // already shows under it: said so, unless the port died under it, which the link has told
    // with the same words. A refusal, or a reply to another request, is told as it is. The
    // dialog stays for another try.
    if (!Written(QLatin1String(SensorName::kOperation), rc, watch, SensorName::MayBeHeldText(txtSensorName->text())))
        return;
    accept();
}
