/*
 * Gates the calibration overrides: Allowed needs the keys and then relies on Granted, which needs
 * the advanced password or factory mode and logs the use.
 */
#include "calibration/ui/CalOverride.h"

#include "link/Globals.h"
#include "link/UtilsLog.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "shell/frmPassword.h"

namespace CalOverride {

bool CtrlAltHeld()
{
    platform::Desktop& desktop = platform::desktop();
    return desktop.ctrlDown() && desktop.altDown();
}

// The keys are tested first, so without them no password window opens and nothing is logged.
bool Allowed(const QString& what, const CSensor* sensor) { return CtrlAltHeld() && Granted(what, sensor); }

bool Granted(const QString& what, const CSensor* sensor)
{
    if (!gAccess.gbAdvancedUnlocked && !gMode.gbFactoryMode) {
        frmPassword::VerifyPassword(QString());
        // The global flag is read again here; it alone tells whether the password was accepted.
        if (!gAccess.gbAdvancedUnlocked)
            return false;
    }
    QString line = QStringLiteral("Service override in %1").arg(what);
    if (sensor)
        line += QStringLiteral(" on %1: %2 at address %3")
                    .arg(sensor->SensorTypeText(), sensor->Description())
                    .arg(sensor->ModbusAddress());
    Utils::LogErrorLine(line);
    Utils::CloseErrorLog();
    return true;
}

}  // namespace CalOverride
