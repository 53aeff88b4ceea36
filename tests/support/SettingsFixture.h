#pragma once

// A CSensor read in full from a simulated instrument, the settings service installed, and a way
// to act on a dialog while it is shown modally.

#include "SensorFixture.h"

#include "link/Globals.h"
#include "link/LineContinuity.h"
#include "sensor/Units.h"
#include "settings/ui/SettingsService.h"

#include "Flash.h"
#include "ModalDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace settingstest {

// What OK says when the port was closed before it (no Sensor window here to open it again).
inline const QString kNothingWrittenPortClosed =
    QStringLiteral("Nothing was written to the sensor.\r\n\r\nThe communications port has been closed, so nothing "
                   "more can be written now: Cancel closes this dialog without its values, and Rescan Sensors (F5) "
                   "opens the port again.");

using sensortest::identityAsked;
using sensortest::read;
using sensortest::write;
using sensortest::writeWords;

class SettingsTest : public sensortest::SensorTest {
protected:
    SettingsTest()
    {
        env.useShippedTables();
        Units::ReadUnits();  // the parameter names the dialogs match and show
        SettingsService::Install();
    }
    ~SettingsTest() override { SettingsService::Remove(); }

    // The instrument at Address read as the Sensor window reads a selected one, a while before
    // the user gives the command (longer than a lead takes to move): the line no longer shows who
    // answers there, and the first write asks. (The clock is left where it is, for the tests of
    // the times the dialogs show and write.)
    void open(int address)
    {
        ASSERT_EQ(sensor.QueryInitialize(address), stsOK);
        sent();
        env.prompts.shown.clear();
        Modbus::ForgetStretches();
    }
    // Who answers, as OK asks it before its first write into the instrument at Address once the
    // line no longer shows it (the serial number where its model's layout keeps it).
    QStringList asked(int address)
    {
        const sim::Instrument* inst = env.bus.find(address);
        return identityAsked(address, inst && Models::IsNewLayout(inst->model()));
    }
    sim::LoggingInstrument& logger(int address, int model, const sim::ProfileOptions& options = {})
    {
        return static_cast<sim::LoggingInstrument&>(add(address, model, options));
    }

    // Runs Display while Act works on the dialog of type D it shows (see testsupport::whileShown).
    template <typename D>
    static bool whileShown(const std::function<void()>& display, const std::function<void(D&)>& act)
    {
        return testsupport::whileShown<D>(display, act);
    }

    // A fault on every try of the next request touching the registers.
    void failNext(int address, int first, int last, sim::Fault::Kind kind = sim::Fault::NoReply)
    {
        sim::Fault fault;
        fault.kind = kind;
        fault.times = gComm.giRetries + 1;
        env.bus.pushFault(address, fault.onRegisters(first, last));
    }

    // Channel table entry of a new-layout instrument: range code, slope and offset.
    static int channelEntry(const sim::Instrument& inst, int channel)
    {
        return 0x8000 + inst.reg(0x8000 + 16) + 4 * channel;
    }
    static void setChannel(sim::Instrument& inst, int channel, int code, int range, int slope, int offset)
    {
        inst.setRegs(channelEntry(inst, channel),
                     {std::uint16_t(code), std::uint16_t(range), std::uint16_t(slope), std::uint16_t(offset)});
    }
    static void setMask(sim::Instrument& inst, std::uint32_t mask)
    {
        inst.setRegs(0x800A, {std::uint16_t(mask & 0xFFFF), std::uint16_t(mask >> 16)});
    }

    template <typename T>
    static T* child(QWidget& w, const QString& name)
    {
        return w.findChild<T*>(name);
    }
};

}  // namespace settingstest
