// A port that fails under a request: the line is closed, the connection marked lost, the Sensor
// window told to stop its readings, and the user told once with the port's own reason.

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Modbus.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

using testsupport::unhex;

namespace {

const QByteArray kRead2 = unhex("0010 0002");

TEST(LineLoss, AFailedPortIsClosedAndToldOnce)
{
    struct Case {
        const char* name;
        bool failWrite;  // else the wait for the reply fails
    } cases[] = {{"write error", true}, {"device gone while waiting", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::SimEnv env;
        env.bus.add(7, 3);
        gbConnected = true;
        gbQueriedYet = true;  // no wake-up broadcast before the try
        glLastQueryTime = env.clock.ms();
        if (c.failWrite)
            env.line.failWrites(QStringLiteral("Input/output error"));
        else
            env.line.failReads(QStringLiteral("Input/output error"));
        sim::Fault noReply;
        noReply.kind = sim::Fault::NoReply;
        env.bus.pushFault(7, noReply);

        QByteArray reply;
        EXPECT_EQ(Modbus::QueryR(7, 3, kRead2, reply, 5, 100, 3, QStringLiteral("Read"), false), stsException);
        EXPECT_FALSE(env.line.isOpen());
        EXPECT_FALSE(gbConnected);
        EXPECT_EQ(env.sensor.lineLosses, 1);
        // One try: a lost line takes no retries.
        EXPECT_EQ(gtModbusStats[7].Packets, 1);
        EXPECT_EQ(gtModbusStats[7].Retries, 0);
        ASSERT_EQ(env.prompts.shown.size(), 1u);
        // Real line breaks between the parts, not the characters "\r\n".
        EXPECT_EQ(env.prompts.shown[0].text,
                  QStringLiteral("The communications port failed and has been closed:\r\nInput/output error\r\n\r\n"
                                 "Rescan Sensors (F5) opens it again."));
        EXPECT_FALSE(env.prompts.shown[0].text.contains(QLatin1Char('\\')));
        EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Warning);

        // The requests that follow find a closed port and tell nobody again.
        EXPECT_EQ(Modbus::ModbusTransaction(7, 3, kRead2, reply, 5, 125), stsException);
        EXPECT_EQ(env.log.texts(Colors::LogRed).last(), QStringLiteral("The serial port is not open"));
        EXPECT_EQ(env.prompts.shown.size(), 1u);
        EXPECT_EQ(env.sensor.lineLosses, 1);
    }
}

TEST(LineLoss, ATimeOutIsNoLoss)
{
    testsupport::SimEnv env;
    gbConnected = true;
    gbQueriedYet = true;
    glLastQueryTime = env.clock.ms();
    QByteArray reply;
    EXPECT_EQ(Modbus::QueryR(9, 3, kRead2, reply, 5, 100, 1, QStringLiteral("Read"), false), stsCommFailure);
    EXPECT_TRUE(env.line.isOpen());
    EXPECT_TRUE(gbConnected);
    EXPECT_EQ(env.sensor.lineLosses, 0);
    EXPECT_TRUE(env.prompts.shown.empty());
    EXPECT_EQ(gtModbusStats[9].Packets, 2);
}

}  // namespace
