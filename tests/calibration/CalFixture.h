#pragma once

// A CSensor read in full from a simulated instrument, the Sensor window's reading hook wired to
// it, and a way to act on a modal dialog while it is shown.

#include "../sensor/SensorFixture.h"

#include "calibration/ui/CalibrationService.h"
#include "link/Globals.h"
#include "sensor/Units.h"

#include "ChannelProfiles.h"
#include "Flash.h"
#include "ModalDialogs.h"
#include "ReadingScript.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace caltest {

using sensortest::read;
using sensortest::write;

class CalTest : public sensortest::SensorTest {
protected:
    CalTest()
    {
        env.useShippedTables();
        Units::ReadUnits();
        CalibrationService::Install();
        // The Sensor window takes a live reading of the same instrument when asked.
        env.sensor.onTakeReadings = [this] { sensor.QueryReadings(); };
    }
    ~CalTest() override { CalibrationService::Remove(); }

    sim::LoggingInstrument& instrument(int address, int model, const sim::ProfileOptions& options = {})
    {
        return static_cast<sim::LoggingInstrument&>(add(address, model, options));
    }

    void open(int address)
    {
        ASSERT_EQ(sensor.QueryInitialize(address), stsOK);
        env.bus.clearRequests();
        env.prompts.shown.clear();
    }

    // The shipped help texts beside the program.
    void placeHelpFiles()
    {
        const QDir data(QStringLiteral(QUORVEX_DATA_DIR));
        for (const QString& name : data.entryList({QStringLiteral("FieldCal_*.html")})) {
            QFile file(data.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
            env.write(name, file.readAll());
        }
    }

    // Runs Display while Act works on the dialog of type D it shows (see testsupport::whileShown).
    template <typename D>
    static bool whileShown(const std::function<void()>& display, const std::function<void(D&)>& act)
    {
        return testsupport::whileShown<D>(display, act);
    }

    // The function-16 requests since the last clear, as their first registers.
    std::vector<int> writeStarts(int address) const
    {
        std::vector<int> out;
        for (const auto& w : sim::registerWrites(env.bus, address))
            out.push_back(w.start);
        return out;
    }

    // A fault on every try of the next request touching the registers.
    void failNext(int address, int first, int last, sim::Fault::Kind kind = sim::Fault::NoReply)
    {
        sim::Fault fault;
        fault.kind = kind;
        fault.param = 4;
        fault.times = giRetries + 1;
        env.bus.pushFault(address, fault.onRegisters(first, last));
    }
};

}  // namespace caltest
