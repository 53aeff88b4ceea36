// The sensor baud-rate change over a real pseudo-terminal: the program's port really switches
// speed, and the simulator answers only at the speed it was told to use.

#include "SettingsFixture.h"

#include "platform/AppSettings.h"
#include "platform/QtSerialLine.h"
#include "settings/LineSettings.h"
#include "settings/frmSensorBaud.h"

#include "PtyServer.h"

using namespace settingstest;

namespace {

TEST_F(SettingsTest, BaudChangeOverAPseudoTerminal)
{
    constexpr int kAddress = 3;
    sim::Bus bus;
    bus.add(sim::makeInstrument(kAddress, 12));
    bus.checkSpeed = true;
    sim::PtyServer server(bus);
    QString error;
    ASSERT_TRUE(server.open(&error)) << error.toStdString();
    server.startThread();

    platform::QtSerialLine line;
    platform::SystemClock clock;
    platform::setSerial(&line);
    platform::setClock(&clock);
    gComm.giTimeout = 500;
    ASSERT_TRUE(line.open(server.path(), platform::SerialSettings{}, platform::Handshake::None));
    ASSERT_EQ(sensor.QueryInitialize(kAddress), stsOK);

    frmSensorBaud d;
    ASSERT_TRUE(d.Load(sensor));
    d.cboBaud->setCurrentIndex(2);
    d.cboBaud_Click();
    env.prompts.answer(platform::Answer::OK);
    d.cmdOK_Click();
    EXPECT_EQ(env.prompts.texts().last(), SensorBaud::SuccessText(2));
    EXPECT_EQ(bus.find(kAddress)->baud, 9600);
    EXPECT_EQ(AppSettings::GetText(QStringLiteral("COM"), QStringLiteral("PortSettings")), QStringLiteral("9600,n,8,1"));
    // The port now talks at 9600: the instrument answers; at 38400 it would not.
    EXPECT_EQ(sensor.QuerySensorStatus(), stsOK);
    line.close();
    ASSERT_TRUE(line.open(server.path(), platform::SerialSettings{}, platform::Handshake::None));
    gComm.giRetries = 0;
    EXPECT_NE(sensor.QuerySensorStatus(), stsOK);

    line.close();
    server.stopThread();
    platform::setSerial(&env.line);
    platform::setClock(&env.clock);
}

}  // namespace
