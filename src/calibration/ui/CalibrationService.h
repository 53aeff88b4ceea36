#pragma once

// The calibration dialogs as the shell reaches them (services::calibration).

#include "shell/Services.h"

class CalibrationService : public services::Calibration {
public:
    // Installs the one service object; Remove puts the stand-in back.
    static void Install();
    static void Remove();

    void FieldCal(CSensor& sensor) override;
    void FactoryCal(CSensor& sensor) override;
};
