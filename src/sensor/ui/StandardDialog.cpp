/*
 * Prepares a dialog that works on an instrument. StandardDialogStart puts the state CSensor works
 * out on the label, OK button and banner, and its result tells the caller whether to go on.
 * ReadForDialog fetches the parts the dialog needs and reports a failure itself, so a caller that
 * gets false has nothing more to tell the user.
 */
#include "sensor/ui/StandardDialog.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/STS.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"

#include <QAbstractButton>
#include <QFont>
#include <QLabel>

#include <optional>

bool StandardDialogStart(const CSensor& Sensor, QLabel* DialogLabel, QAbstractButton* OKButton,
                         QLabel* NoSessionsLabel)
{
    const CSensor::DialogStart start = Sensor.StandardDialogState();
    if (DialogLabel) {
        QFont font = DialogLabel->font();
        font.setBold(true);
        font.setPointSize(12);
        DialogLabel->setFont(font);
        DialogLabel->setTextFormat(Qt::PlainText);  // the instrument's description as it stands
        DialogLabel->setText(start.title);
    }
    if (start.refuse)
        platform::desktop().beep();
    if (OKButton) {
        OKButton->setVisible(start.okVisible);
        OKButton->setEnabled(start.okVisible);
    }
    if (NoSessionsLabel) {
        if (start.bannerVisible) {
            QFont font = NoSessionsLabel->font();
            font.setBold(true);
            NoSessionsLabel->setFont(font);
        }
        NoSessionsLabel->setVisible(start.bannerVisible);
    }
    return !start.refuse;
}

bool ReadForDialog(CSensor& Sensor, const std::vector<SensorImage::Part>& Parts, const QString& Dialog)
{
    using Part = SensorImage::Part;
    // Comes before the configuration test, so that neither a data file nor an uninitialised
    // instrument can end in the warning box.
    if (!Sensor.Filename().isEmpty() || Sensor.FoundUninitialized())
        return true;
    if (!Sensor.WasRead(Part::Configuration)) {
        platform::prompts().message(CSensor::NotOpenedText(Part::Configuration, Dialog, false), platform::Icon::Warning,
                                    platform::Buttons::OK, platform::appTitle() + QStringLiteral(" - ") + Dialog,
                                    platform::Answer::OK);
        return false;
    }
    Part failed = Part::Configuration;
    StatusCode rc = stsOK;
    {
        // The inner block ends an operation begun here and puts the earlier pointer back before
        // the failure box opens.
        platform::Desktop& desktop = platform::desktop();
        const platform::Pointer pointer = desktop.pointer();
        // When an operation is already active the read runs inside it, and op stays empty so that
        // leaving the block does not end the caller's.
        std::optional<Modbus::ModbusOp> op;
        if (!gBusy.gbModbusOpActive)
            op.emplace(Dialog);
        desktop.setPointer(platform::Pointer::Hourglass);
        rc = Sensor.ReadParts(Parts, &failed);
        desktop.setPointer(pointer);
    }
    if (rc == stsOK)
        return true;
    STS::ShowStatusError(Dialog, rc, CSensor::NotOpenedText(failed, Dialog, true));
    return false;
}
