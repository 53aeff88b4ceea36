/*
 * Registers one file-wide object as the calibration service and forwards its calls to the two
 * dialogs.
 */
#include "calibration/ui/CalibrationService.h"

#include "calibration/frmFactoryCal.h"
#include "calibration/frmFieldCal.h"

namespace {
// Static, so the registered pointer outlives Install.
CalibrationService gService;
}  // namespace

void CalibrationService::Install() { services::setCalibration(&gService); }
void CalibrationService::Remove() { services::setCalibration(nullptr); }
void CalibrationService::FieldCal(CSensor& sensor) { frmFieldCal::Display(sensor); }
void CalibrationService::FactoryCal(CSensor& sensor) { frmFactoryCal::Display(sensor); }
