#pragma once

// The Sensor window inside a started main window, on a simulated bus: port "COM 3" of the
// chooser is the simulator's line.

#include "ShellEnv.h"

#include "sensor/CSensor.h"
#include "sensorwindow/frmSensor.h"

#include "Crc.h"
#include "Flash.h"
#include "Profiles.h"
#include "RadioHost.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace wintest {

inline QString frame(std::initializer_list<int> bytes)
{
    QByteArray body;
    for (const int b : bytes)
        body.append(static_cast<char>(b & 0xFF));
    return testsupport::hex(sim::withCrc(body));
}

inline QString readFrame(int address, int start, int count)
{
    return frame({address, 3, start >> 8, start, count >> 8, count});
}

// Who answers, asked before an action's first write: function 17, then the serial number (two
// words at 0x8004; on the old layout at 0xF078).
inline QStringList whoAnswers(int address, bool newLayout = true)
{
    return {frame({address, 0x11}), readFrame(address, newLayout ? 0x8004 : 0xF078, 2)};
}

inline QString writeFrame(int address, int start, int value)
{
    return frame({address, 16, start >> 8, start, 0, 1, 2, value >> 8, value});
}

class WindowTest : public ::testing::Test {
protected:
    shelltest::ShellEnv env;
    std::unique_ptr<Main> main;

    WindowTest()
    {
        env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
        env.ports.openable << QStringLiteral("/dev/simport3");
        main = env.start();
        // The window opens the port itself, on the simulator's line.
        env.line.close();
        platform::setSerial(&env.line);
        frmSensor::Install();
    }
    ~WindowTest() override
    {
        if (frmSensor* w = frmSensor::Instance()) {
            w->Timer1_Timer();
            w->CloseWindow();
        }
        settle();
        main.reset();
        settle();
    }

    // Runs deferred deletions (a closed window goes away on the next turn of the event loop).
    static void settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    frmSensor& window()
    {
        frmSensor* w = frmSensor::Instance();
        EXPECT_NE(w, nullptr);
        return *w;
    }
    template <typename T>
    T* control(const QString& name, int index = -1)
    {
        frmSensor& w = window();
        for (T* c : w.findChildren<T*>(name))
            if (index < 0 || c->property("index").toInt() == index)
                return c;
        return nullptr;
    }
    QString text(const QString& name, int index = -1) { return control<QLabel>(name, index)->text(); }

    // The requests of the bus since the last call, without the wake-up broadcasts.
    QStringList requests()
    {
        QStringList out;
        for (const auto& r : env.bus.requests())
            if (r.address() != 0)
                out << testsupport::hex(r.frame);
        env.bus.clearRequests();
        return out;
    }

    sim::ModelInstrument& add(int address, int model)
    {
        return static_cast<sim::ModelInstrument&>(env.bus.add(sim::makeInstrument(address, model)));
    }
};

}  // namespace wintest
