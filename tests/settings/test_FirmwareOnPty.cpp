// Both ways of the firmware download over a real pseudo-terminal: the program's serial port, the
// simulator serving the instrument and its boot loader in real time.

#include "FirmwareFixture.h"

#include "ModelCodes.h"
#include "platform/QtSerialLine.h"

#include "PtyServer.h"

using namespace firmwaretest;

namespace {

class FirmwareOnPty : public FirmwareTest {
protected:
    sim::Bus bus;
    sim::PtyServer server{bus};
    platform::QtSerialLine line;
    platform::SystemClock clock;

    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(server.open(&error)) << error.toStdString();
        server.startThread();
        platform::setSerial(&line);
        platform::setClock(&clock);
        // Replies come within milliseconds; the time-out holds under ten times a loaded machine's
        // delays. The failure path lowers it where a wait must run out.
        gComm.giTimeout = 500;
        ASSERT_TRUE(line.open(server.path(), platform::SerialSettings{}, platform::Handshake::None));
    }
    void TearDown() override
    {
        line.close();
        server.stopThread();
        bus.setRawDevice(nullptr);
        platform::setSerial(&env.line);
        platform::setClock(&env.clock);
    }
};

TEST_F(FirmwareOnPty, ModbusWayLoadsAThirtyTwoKilobyteImage)
{
    sim::FirmwareInstrument& inst = instrument(bus, ModelCode::KXR, 0x0200, 32768);
    ASSERT_EQ(sensor.QueryInitialize(kAddress), stsOK);
    const QByteArray image = pattern(32768);
    env.prompts.answerOpen(placeFile(QStringLiteral("big.hex"), hexFile(image)));
    env.prompts.answer(platform::Answer::OK);
    Special::DownloadFirmware(sensor);
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Firmware Download Complete"));
    ASSERT_EQ(inst.loadedImages.size(), 1u);
    EXPECT_EQ(inst.loadedImages[0], image);

    // The reload that goes unanswered is a failure, after the image was written in full.
    gComm.giTimeout = 250;
    inst.loadedImages.clear();
    env.prompts.shown.clear();
    sim::Fault fault;
    fault.kind = sim::Fault::NoReply;
    fault.times = gComm.giRetries + 1;
    bus.pushFault(kAddress, fault.onRegisters(0xFB00, 0xFB00));
    env.prompts.answerOpen(placeFile(QStringLiteral("big.hex"), hexFile(image)));
    env.prompts.answer(platform::Answer::OK);
    Special::DownloadFirmware(sensor);
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Failed Firmware Reload"));
    EXPECT_EQ(inst.flashImage(), image);
}

TEST_F(FirmwareOnPty, BootLoaderWayAndItsTimeout)
{
    sim::FirmwareInstrument& inst = instrument(bus, ModelCode::KXR, 0x0012, 8192);
    inst.bootOnReload = true;
    ASSERT_EQ(sensor.QueryInitialize(kAddress), stsOK);
    const QByteArray image = pattern(8192);
    env.prompts.answer(platform::Answer::OK);
    env.prompts.answerOpen(placeFile(QStringLiteral("old.hex"), hexFile(image)));
    Special::DownloadFirmware(sensor);
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Firmware Download Complete"));
    EXPECT_EQ(inst.boot.image(), image);
    EXPECT_EQ(inst.boot.strayBytes(), 0);

    // A boot loader that stops answering in the middle: a timeout, never a success. The wait that
    // must run out is 200 ticks of a quarter time-out: 5 seconds at 100 ms, while every answer
    // that does come takes a few milliseconds.
    env.prompts.shown.clear();
    inst.boot.pageAnswers = {"r", "r", ""};
    gComm.giTimeout = 100;
    env.prompts.answer(platform::Answer::OK);
    env.prompts.answerOpen(placeFile(QStringLiteral("old.hex"), hexFile(image)));
    Special::DownloadFirmware(sensor);
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Sensor Timeout\n\n") + QLatin1String(Special::kNotFinished));
    EXPECT_EQ(inst.boot.pages(), 128 + 3);
}

}  // namespace
