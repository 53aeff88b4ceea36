#pragma once

// The radio tools as the shell and the Sensor window reach them (services::radioWindows).

#include "shell/Services.h"

class RadioService : public services::RadioWindows {
public:
    // Installs the one service object; Remove puts the stand-in back.
    static void Install();
    static void Remove();

    void KOROTimeouts(CSensor& sensor) override;
    void RFConfig(CSensor& sensor) override;
    void RadioMap() override;
    void PowerSched() override;
    void PowerSaver(CSensor& sensor) override;
    void RadioChannel() override;
};
