#include "settings/ui/SettingsService.h"

#include "link/Globals.h"
#include "platform/ProgressPace.h"
#include "settings/frmAccumulatorSettings.h"
#include "settings/frmContinuous.h"
#include "settings/frmDescription.h"
#include "settings/frmDirectUnits.h"
#include "settings/frmFilteringLevel.h"
#include "settings/frmKXRSDIDesc.h"
#include "settings/frmRange.h"
#include "settings/frmSensorBaud.h"
#include "settings/frmSensorClock.h"
#include "settings/frmSerialNumber.h"
#include "settings/frmWarmUp.h"
#include "settings/frm1WQuery.h"
#include "settings/frmMonitorSettings.h"
#include "settings/FirmwareDownload.h"
#include "shell/Services.h"

#include <cmath>

namespace {

// The firmware download's progress in the main window's progress bar, and the Sensor window's
// live-reading timer stopped for it.
class DownloadView : public Special::DownloadView {
public:
    void ShowProgress(bool visible, double value) override
    {
        // A page at a time is faster than a person reads: the bar moves at a readable pace, and
        // shows at once when it appears or goes.
        const bool shownChange = visible != shown_;
        shown_ = visible;
        if (!pace_.due(shownChange))
            return;
        services::MainWindow& main = services::mainWindow();
        main.SetProgressMaximum(100);
        main.SetProgressValue(static_cast<int>(std::floor(value)));
        main.ShowProgress(visible);
    }
    void StopLiveReadings() override { services::sensorWindow().StopLiveReadings(); }
    bool DirectLine() const override
    {
        // A dial-out connection is chosen (the chooser's entry names a connection, not a port), or
        // the instruments are reached through a radio network.
        const bool dialOut = gAccess.gbConnected && services::mainWindow().ChosenConnection() > 0;
        return !dialOut && !gComm.gbRFWakeEnable && !gComm.gbCellNet && !gComm.gbRepeater;
    }

private:
    platform::ProgressPace pace_;
    bool shown_ = false;
};

SettingsService gService;
DownloadView gDownloadView;

}  // namespace

void SettingsService::Install()
{
    services::setSettingsDialogs(&gService);
    Special::setDownloadView(&gDownloadView);
}

void SettingsService::Remove()
{
    services::setSettingsDialogs(nullptr);
    Special::setDownloadView(nullptr);
}

void SettingsService::SensorClock(CSensor& sensor) { frmSensorClock::Display(sensor); }
void SettingsService::Description(CSensor& sensor) { frmDescription::Display(sensor); }
void SettingsService::SerialNumber(CSensor& sensor) { frmSerialNumber::Display(sensor); }
void SettingsService::Range(CSensor& sensor) { frmRange::Display(sensor); }
void SettingsService::Continuous(CSensor& sensor) { frmContinuous::Display(sensor); }
void SettingsService::WarmUp(CSensor& sensor) { frmWarmUp::Display(sensor); }
void SettingsService::FilteringLevel(CSensor& sensor) { frmFilteringLevel::Display(sensor); }
void SettingsService::SensorBaud(CSensor& sensor) { frmSensorBaud::Display(sensor); }
void SettingsService::DirectUnits(CSensor& sensor) { frmDirectUnits::Display(sensor); }
void SettingsService::SDIDescriptors(CSensor& sensor) { frmKXRSDIDesc::Display(sensor); }
void SettingsService::AccumulatorSettings(CSensor& sensor) { frmAccumulatorSettings::Display(sensor); }
void SettingsService::ResetAccumulator(CSensor& sensor) { frmResetAccumulator::Display(sensor); }
void SettingsService::MonitorSettings(CSensor& sensor) { frmMonitorSettings::Display(sensor); }
void SettingsService::OneWireTable()
{
    frm1WQuery::Display(services::sensorWindow().CurrentSensor(), services::mainWindow().OneWireQuery());
}
void SettingsService::DownloadFirmware(CSensor& sensor) { Special::DownloadFirmware(sensor); }

bool SettingsService::DownloadWaitsAt(int address) { return Special::WaitingAt(address) != nullptr; }
