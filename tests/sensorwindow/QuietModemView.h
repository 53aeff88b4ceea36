#pragma once

// The dial-out's view for tests that dial on a real line: the window is there, Stop is never
// pressed, and the dialling log is kept as text.

#include "sensorwindow/ModemDialer.h"

#include <QString>

struct QuietModemView : ModemView {
    QString log;
    bool WindowLoaded() override { return true; }
    void AppendModemLog(std::uint32_t, const QString& text) override { log += text; }
    bool StopEnabled() override { return true; }
    void StopForDial() override {}
    void ShowModemLog() override {}
    void Progress(int, int) override {}
    void ProgressVisible(bool, const QString&) override {}
    void ShowDialoutBanner() override {}
    void StopReadingsTimer() override {}
    void StopForReadings() override {}
};
