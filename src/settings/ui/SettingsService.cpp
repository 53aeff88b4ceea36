#include "settings/ui/SettingsService.h"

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

namespace {
SettingsService gService;
}  // namespace

void SettingsService::Install() { services::setSettingsDialogs(&gService); }

void SettingsService::Remove() { services::setSettingsDialogs(nullptr); }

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
