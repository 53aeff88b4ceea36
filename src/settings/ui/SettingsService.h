#pragma once

// The settings dialogs as the shell and the Sensor window reach them (services::settingsDialogs).
// Dialogs not built here keep the stand-in's behaviour of the base class.

#include "shell/Services.h"

class SettingsService : public services::SettingsDialogs {
public:
    // Installs the one service object; Remove puts the stand-in back.
    static void Install();
    static void Remove();

    void SensorClock(CSensor& sensor) override;
    void Description(CSensor& sensor) override;
    void SerialNumber(CSensor& sensor) override;
    void Range(CSensor& sensor) override;
    void Continuous(CSensor& sensor) override;
    void WarmUp(CSensor& sensor) override;
    void FilteringLevel(CSensor& sensor) override;
    void SensorBaud(CSensor& sensor) override;
    void DirectUnits(CSensor& sensor) override;
    void SDIDescriptors(CSensor& sensor) override;
    void AccumulatorSettings(CSensor& sensor) override;
    void ResetAccumulator(CSensor& sensor) override;
    void MonitorSettings(CSensor& sensor) override;
    void OneWireTable() override;
    void DownloadFirmware(CSensor& sensor) override;
    bool DownloadWaitsAt(int address) override;
};
