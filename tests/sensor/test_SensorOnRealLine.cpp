// The scan's read of instruments of the quorvex-sim program, through QSerialPort on a
// pseudo-terminal: the program's model profiles as a person trying the program meets them.

#include "link/Globals.h"
#include "link/Modbus.h"
#include "platform/Platform.h"
#include "platform/QtSerialLine.h"
#include "sensor/CSensor.h"

#include "TestEnv.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(SensorOnRealLine, ScansTheSimulatorProgramsProfiles)
{
    QProcess simulator;
    simulator.start(QStringLiteral(QUORVEX_SIM_PATH), {QStringLiteral("--instrument"), QStringLiteral("9:5"),
                                                       QStringLiteral("--instrument"), QStringLiteral("2:1"),
                                                       QStringLiteral("--instrument"), QStringLiteral("1:8")});
    ASSERT_TRUE(simulator.waitForStarted(5000));
    ASSERT_TRUE(simulator.waitForReadyRead(5000));
    const QString path = QString::fromLocal8Bit(simulator.readLine()).trimmed();

    LinkState::Reset();
    platform::QtSerialLine line;
    platform::SystemClock clock;
    platform::setSerial(&line);
    platform::setClock(&clock);
    ASSERT_TRUE(line.open(path, platform::SerialSettings{}, platform::Handshake::None));
    giTimeout = 500;

    CSensor sensor;
    EXPECT_EQ(sensor.QueryScan(9), stsOK);
    EXPECT_EQ(sensor.SensorTypeText(), QStringLiteral("KXR"));
    EXPECT_TRUE(sensor.Initialized());
    EXPECT_EQ(sensor.Description(), QStringLiteral("Sensor 9"));
    EXPECT_EQ(sensor.RecordSize(), 5);

    EXPECT_EQ(sensor.QueryScan(2), stsOK);
    EXPECT_EQ(sensor.SensorTypeText(), QStringLiteral("KP40"));
    EXPECT_EQ(sensor.SerialNo(), 10002);
    EXPECT_EQ(sensor.FreeSpace(), 500000);

    EXPECT_EQ(sensor.QueryScan(1), stsOK);
    EXPECT_EQ(sensor.SensorTypeText(), QStringLiteral("Halcyne"));
    EXPECT_EQ(sensor.Delay(0), 60);

    line.close();
    platform::setSerial(nullptr);
    platform::setClock(nullptr);
    LinkState::Reset();
    simulator.terminate();
    EXPECT_TRUE(simulator.waitForFinished(5000));
}

}  // namespace
