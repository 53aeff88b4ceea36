// The demo as a user meets it: quorvex-sim started as ./run.sh starts it, the sample image the
// build places beside the program, and the firmware download into a demo instrument that takes
// it through its boot loader, over the real serial port of a pseudo-terminal.

#include "TestPaths.h"
#include "FirmwareFixture.h"

#include "link/Globals.h"
#include "platform/QtSerialLine.h"
#include "sensor/SensorUtils.h"
#include "settings/FirmwareImage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

using namespace firmwaretest;

namespace {

QString sampleImagePath()
{
    return QFileInfo(testpaths::Program()).dir().filePath(QStringLiteral("SampleFirmware.hex"));
}

TEST(FirmwareDemo, TheSampleImageIsAWholeHexFile)
{
    QFile file(sampleImagePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << sampleImagePath().toStdString();
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.endsWith(":00000001FF\r\n"));
    const FirmwareImage::Result read = FirmwareImage::Read(text, 8192);
    ASSERT_TRUE(read.ok) << read.error.toStdString() << " line " << read.line;
    EXPECT_EQ(read.dataBytes, 8192);
    EXPECT_TRUE(read.image.startsWith("Quorvex sample firmware image"));
}

class FirmwareDemoOnPty : public FirmwareTest {
protected:
    QProcess simulator;
    platform::QtSerialLine line;
    platform::SystemClock clock;

    void TearDown() override
    {
        line.close();
        platform::setSerial(&env.line);
        platform::setClock(&env.clock);
        simulator.terminate();
        simulator.waitForFinished(5000);
    }
};

TEST_F(FirmwareDemoOnPty, TheDemosBootLoaderTakesTheSampleImage)
{
    simulator.start(testpaths::Simulator(), {});
    ASSERT_TRUE(simulator.waitForStarted(5000));
    QString path;
    QElapsedTimer waited;
    waited.start();
    while (path.isEmpty() && waited.elapsed() < 10000) {
        if (!simulator.canReadLine())
            simulator.waitForReadyRead(100);
        if (simulator.canReadLine())
            path = QString::fromLocal8Bit(simulator.readLine()).trimmed();
    }
    ASSERT_FALSE(path.isEmpty());
    platform::setSerial(&line);
    platform::setClock(&clock);
    gComm.giTimeout = 500;  // holds under a loaded machine; nothing here waits for a time-out
    ASSERT_TRUE(line.open(path, platform::SerialSettings{}, platform::Handshake::None));
    gAccess.gbConnected = true;

    // Instrument 3 of the demo takes its firmware through the boot loader (a KC40 below 2.0).
    ASSERT_EQ(sensor.QueryInitialize(3), stsOK);
    ASSERT_FALSE(Utils::CanLoadFirmwareByModbus(sensor.SensorCode(), sensor.FirmwareVersion()));
    env.prompts.shown.clear();
    env.prompts.answerOpen(sampleImagePath());
    env.prompts.answer(platform::Answer::OK);  // the confirmation; a direct line asks nothing else
    Special::DownloadFirmware(sensor);
    const QStringList texts = env.prompts.texts();
    ASSERT_EQ(texts.size(), 2) << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(texts[0].contains(QStringLiteral("SampleFirmware.hex"))) << texts[0].toStdString();
    EXPECT_EQ(texts[1], QStringLiteral("Firmware Download Complete"));
    EXPECT_DOUBLE_EQ(view.progress.back(), 99.21875);
    // Its program runs again: it answers Modbus as before.
    EXPECT_EQ(sensor.QueryInitialize(3), stsOK);
}

}  // namespace
