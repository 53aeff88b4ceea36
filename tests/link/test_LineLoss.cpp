// A port that fails under a request: the line is closed, the connection marked lost, the Sensor
// window told to stop its readings, and the user told once that the port, named, went away. A
// write whose reply was lost may or may not have been taken, and the message says so.

#include "WritePermitForTests.h"
#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/STS.h"
#include "radio/RadioSettings.h"
#include "sensor/CSensor.h"

#include "Flash.h"
#include "ModelCodes.h"
#include "Profiles.h"

#include "TestEnv.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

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
        env.main.comPort = 3;
        env.bus.add(7, 3);
        gAccess.gbConnected = true;
        gQuery.gbQueriedYet = true;  // no wake-up broadcast before the try
        gQuery.glLastQueryTime = env.clock.ms();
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
        EXPECT_FALSE(gAccess.gbConnected);
        EXPECT_EQ(env.sensor.lineLosses, 1);
        // One try: a lost line takes no retries.
        EXPECT_EQ(gAddress.gtModbusStats[7].Packets, 1);
        EXPECT_EQ(gAddress.gtModbusStats[7].Retries, 0);
        ASSERT_EQ(env.prompts.shown.size(), 1u);
        // Real line breaks between the parts, not the characters "\r\n". The system's reason,
        // which names a device node, is the error log's.
        EXPECT_EQ(env.prompts.shown[0].text,
                  QStringLiteral("The communications port COM 3 went away or stopped answering, and the program "
                                 "closed it.\r\n\r\nRescan Sensors (F5) opens the port again."));
        EXPECT_TRUE(env.log.texts(Colors::LogRed).contains(QStringLiteral("Input/output error")));
        EXPECT_FALSE(env.prompts.shown[0].text.contains(QLatin1Char('\\')));
        EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Warning);

        // The requests that follow find a closed port and tell nobody again.
        EXPECT_EQ(Modbus::ModbusTransaction(7, 3, kRead2, reply, 5, 125), stsException);
        EXPECT_EQ(env.log.texts(Colors::LogRed).last(), QStringLiteral("The serial port is not open"));
        EXPECT_EQ(env.prompts.shown.size(), 1u);
        EXPECT_EQ(env.sensor.lineLosses, 1);
    }
}

// The request that lost the line fails with a port error; the operation around it then says
// nothing more of it until the program next waits for input. An operation that holds the loss
// tells it in its own message.
TEST(LineLoss, WhatFollowsALossJustToldSaysNothingMoreUntilTheProgramWaits)
{
    testsupport::SimEnv env;
    env.bus.add(7, 3);
    gAccess.gbConnected = true;
    gQuery.gbQueriedYet = true;
    gQuery.glLastQueryTime = env.clock.ms();
    env.line.failReads(QStringLiteral("Input/output error"));
    CSensor sensor;
    EXPECT_EQ(sensor.QueryInitialize(7), stsException);
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_TRUE(env.prompts.shown[0].text.startsWith(QStringLiteral("The communications port sim went away")));

    // The operation's own status box for the same failure: not shown; another code still is.
    STS::ShowStatusError(QStringLiteral("Accessing Sensor"), stsException);
    EXPECT_EQ(env.prompts.shown.size(), 1u);
    STS::ShowStatusError(QStringLiteral("Reading"), stsCommFailure);
    EXPECT_EQ(env.prompts.shown.size(), 2u);

    // Once the program has waited for input, a request on the closed port is a failure of its own.
    QEventLoop idle;
    QTimer::singleShot(20, &idle, &QEventLoop::quit);
    idle.exec();
    EXPECT_EQ(sensor.Refresh(), stsException);
    ASSERT_EQ(env.prompts.shown.size(), 3u);
    EXPECT_EQ(env.prompts.shown[2].text, QStringLiteral("** Serial Port or Run-time Error **"));
    EXPECT_EQ(env.prompts.shown[2].title, platform::appTitle() + QStringLiteral(" - Accessing Sensor"));

    // A held loss shows no box of its own; the holder has the reason.
    env.prompts.shown.clear();
    env.line.open(QStringLiteral("sim"), platform::SerialSettings{}, platform::Handshake::None);
    gAccess.gbConnected = true;
    {
        Modbus::LineLossHold hold;
        EXPECT_FALSE(hold.lost());
        EXPECT_EQ(sensor.QueryInitialize(7), stsException);
        EXPECT_TRUE(hold.lost());
        EXPECT_EQ(Modbus::LastLineLossReason(), QStringLiteral("Input/output error"));
    }
    EXPECT_TRUE(env.prompts.shown.empty());
    EXPECT_FALSE(Modbus::LineLossJustTold());
}

TEST(LineLoss, AccessingSensorOnALineThatDiesShowsOneBox)
{
    testsupport::SimEnv env;
    env.bus.add(7, 3);
    gAccess.gbConnected = true;
    gQuery.gbQueriedYet = true;
    gQuery.glLastQueryTime = env.clock.ms();
    CSensor sensor;
    ASSERT_EQ(sensor.QueryInitialize(7), stsOK);
    env.line.failReads(QStringLiteral("Input/output error"));
    EXPECT_EQ(sensor.Refresh(), stsException);
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral("The communications port sim went away or stopped answering, and the program "
                                         "closed it.\r\n\r\nRescan Sensors (F5) opens the port again.")});
}

// The port goes away under a write: the reply that was lost may have come after the instrument
// took it. One box says so, names the change, and what shows the truth.
TEST(LineLoss, AWriteWhoseReplyWasLostMayOrMayNotHaveBeenTaken)
{
    struct Case {
        const char* change;
        int model;
        std::function<StatusCode(CSensor&)> write;
    };
    const Case cases[] = {
        {"the new name", ModelCode::KP44, [](CSensor& s) { return s.QueryDescriptionWrite(WritePermitForTests::For(s), QStringLiteral("Well 9")); }},
        {"the new address 12", ModelCode::KP44, [](CSensor& s) { return s.QueryAddressWrite(WritePermitForTests::For(s), 12); }},
        {"the erase of its sessions", ModelCode::KP44, [](CSensor& s) { return s.QuerySessionEraseWrite(WritePermitForTests::For(s), false); }},
        {"the new time-outs", ModelCode::KORO,
         [](CSensor& s) { return KoroTimeouts::Write(WritePermitForTests::At(s.ModbusAddress()), KoroTimeouts::Values{60, 30, 30}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        testsupport::SimEnv env;
        env.main.comPort = 4;
        if (c.model == ModelCode::KORO)
            env.bus.add(sim::makeInstrument(7, c.model));
        else
            sim::addLogger(env.bus, 7, c.model, 2, 10);
        gAccess.gbConnected = true;
        CSensor sensor;
        ASSERT_EQ(sensor.QueryInitialize(7), stsOK);
        // The adapter is pulled out while the first write's reply is awaited.
        env.bus.setReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
            if (request.size() > 1 && request[1] == 16)
                env.line.failReads(QStringLiteral("File exists"));
            return reply;
        });
        EXPECT_NE(c.write(sensor), stsOK);
        env.bus.setReplyFilter({});
        EXPECT_EQ(env.prompts.texts(),
                  QStringList{QStringLiteral("The communications port COM 4 went away or stopped answering, and the "
                                             "program closed it.\r\n\r\nThe sensor may or may not have taken %1. "
                                             "Rescan Sensors (F5) opens the port again and shows what the sensor holds.")
                                  .arg(QLatin1String(c.change))});
        // Said of that write only.
        EXPECT_EQ(Modbus::LineLostText(), QStringLiteral("The communications port COM 4 went away or stopped "
                                                           "answering, and the program closed it.\r\n\r\nRescan "
                                                           "Sensors (F5) opens the port again."));
    }
}

TEST(LineLoss, ATimeOutIsNoLoss)
{
    testsupport::SimEnv env;
    gAccess.gbConnected = true;
    gQuery.gbQueriedYet = true;
    gQuery.glLastQueryTime = env.clock.ms();
    QByteArray reply;
    EXPECT_EQ(Modbus::QueryR(9, 3, kRead2, reply, 5, 100, 1, QStringLiteral("Read"), false), stsCommFailure);
    EXPECT_TRUE(env.line.isOpen());
    EXPECT_TRUE(gAccess.gbConnected);
    EXPECT_EQ(env.sensor.lineLosses, 0);
    EXPECT_TRUE(env.prompts.shown.empty());
    EXPECT_EQ(gAddress.gtModbusStats[9].Packets, 2);
}

}  // namespace
