// The scan's read of instruments of the quorvex-sim program, through QSerialPort on a
// pseudo-terminal: the program's model profiles as a person trying the program meets them.

#include "TestPaths.h"
#include "link/DateTime.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "platform/Platform.h"
#include "platform/QtSerialLine.h"
#include "sensor/CSensor.h"

#include "TestEnv.h"

#include <QDateTime>
#include <QProcess>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

TEST(SensorOnRealLine, ScansTheSimulatorProgramsProfiles)
{
    QProcess simulator;
    simulator.start(testpaths::Simulator(), {QStringLiteral("--instrument"), QStringLiteral("9:5"),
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
    gComm.giTimeout = 500;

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

TEST(SensorOnRealLine, TheDemoBusLooksAlive)
{
    // The simulator program without arguments: the demo bus of the run script.
    QProcess simulator;
    simulator.start(testpaths::Simulator(), {});
    ASSERT_TRUE(simulator.waitForStarted(5000));
    ASSERT_TRUE(simulator.waitForReadyRead(5000));
    const QString path = QString::fromLocal8Bit(simulator.readLine()).trimmed();

    LinkState::Reset();
    platform::QtSerialLine line;
    platform::SystemClock clock;
    platform::setSerial(&line);
    platform::setClock(&clock);
    ASSERT_TRUE(line.open(path, platform::SerialSettings{}, platform::Handshake::None));
    gComm.giTimeout = 500;

    CSensor sensor;
    ASSERT_EQ(sensor.QueryInitialize(1), stsOK);
    // A few sessions logged before now, so the tree shows session nodes.
    EXPECT_EQ(sensor.Sessions().size(), 3);
    // The instrument's clock reads the computer's time.
    double stamp = 0;
    ASSERT_EQ(sensor.QueryClock(stamp), stsOK);
    const QDateTime instrumentTime = DateTime::ToQDateTime(stamp);
    EXPECT_LT(std::abs(instrumentTime.secsTo(QDateTime::currentDateTime())), 120)
        << instrumentTime.toString().toStdString();
    // Readings move a little from one to the next (the row of shown values).
    QStringList seen;
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(sensor.QueryReadings(), stsOK);
        QStringList row;
        for (int c = 0; c < sensor.ChannelsUsedCount(); ++c)
            row << sensor.ResultsFormatted(c, 5);
        seen << row.join(QLatin1Char(' '));
    }
    seen.removeDuplicates();
    EXPECT_GT(seen.size(), 1) << seen.join(QLatin1Char(' ')).toStdString();

    line.close();
    platform::setSerial(nullptr);
    platform::setClock(nullptr);
    LinkState::Reset();
    simulator.terminate();
    EXPECT_TRUE(simulator.waitForFinished(5000));
}

}  // namespace
