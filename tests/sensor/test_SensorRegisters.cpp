// The register client on its own: over an image of its own (no CSensor behind it) it selects each
// flash page it reads, and its requests show no box and raise no event of their own.

#include "WritePermitForTests.h"
#include "SensorFixture.h"

#include "Flash.h"

#include "link/Globals.h"
#include "sensor/SensorRegisters.h"

using namespace sensortest;

namespace {

constexpr int kAddress = kLoggerAddress;

using Registers = LoggerTest;

struct PageEndCase {
    int model;        // 12: pages of 4096 words, 1: pages of 128 words
    qint64 address;   // two words before a page end
    int firstPage;
    int window;       // where the first two words lie in their page's window
};

TEST_F(Registers, AReadAcrossAPageEndSelectsBothPagesOfTheImagesLayout)
{
    const PageEndCase cases[] = {{12, 4096 * 3 - 2, 2, 4094}, {1, 128 * 5 - 2, 4, 126}};
    for (const PageEndCase& c : cases) {
        sim::LoggingInstrument& inst = logger(c.model);
        inst.setFlash(c.address, {0x1234, 0x5678, 0x9ABC, 0xDEF0});

        // A copy of what was read: the client needs nothing but the image.
        SensorImage image = sensor.Image();
        SensorRegisters registers(image);
        RegisterWords data;
        EXPECT_EQ(registers.ReadFlash(c.address, 4, data, QStringLiteral("ReadUploadData")), stsOK) << c.model;
        EXPECT_EQ(data, (RegisterWords{0x1234, 0x5678, 0x9ABC, 0xDEF0})) << c.model;
        EXPECT_EQ(sent(), QStringList({page(c.firstPage), read(kAddress, c.window, 2), page(c.firstPage + 1),
                                       read(kAddress, 0, 2)}))
            << c.model;
    }
}

TEST_F(Registers, FailedRequestsShowNoBoxAndRaiseNoEvent)
{
    logger(12);
    SensorRegisters registers = sensor.Registers();

    // A session command whose echo is lost: the status block read after each try shows it not
    // taken (no session to pause), so it goes out again, up to the link's retries.
    failRegisters(kAddress, 0xFA00, 0xFA00);
    EXPECT_EQ(registers.SessionCommandWrite(WritePermitForTests::For(sensor), 0x8000, QStringLiteral("Pause Session")), stsCommFailure);
    QStringList expected;
    for (int t = 0; t <= gComm.giRetries; ++t)
        expected << write(kAddress, 0xFA00, {0x8000}) << read(kAddress, 0xFF00, 10);
    EXPECT_EQ(sent(), expected);

    // The name: the object takes it, the instrument does not; no DescriptionChanged.
    const int nameRegister = sensor.Image().descriptionAddr;
    failRegisters(kAddress, nameRegister, nameRegister + sensor.Image().descriptionSize - 1);
    EXPECT_EQ(registers.QueryDescriptionWrite(WritePermitForTests::For(sensor), QStringLiteral("Pump")), stsCommFailure);
    EXPECT_EQ(sensor.Description(), QStringLiteral("Pump"));

    // A silent flash write whose page cannot be selected.
    failRegisters(kAddress, 0xF800, 0xF800);
    bool pageFailed = false;
    EXPECT_EQ(registers.WriteFlashWords(WritePermitForTests::For(sensor), 100, 2, {1, 2}, QStringLiteral("SessionMark "), true, &pageFailed), stsCommFailure);
    EXPECT_TRUE(pageFailed);

    EXPECT_TRUE(env.prompts.shown.empty());
    EXPECT_EQ(descriptionChanges, 0);
    EXPECT_EQ(statusUpdates, 0);
}

TEST_F(Registers, ASerialNumberWriteChangesTheImageWithoutStatusUpdated)
{
    add(kAddress, 5);
    identify(kAddress);
    EXPECT_EQ(sensor.Registers().QuerySerialNumberWrite(WritePermitForTests::For(sensor), 70000), stsOK);
    // 70000 = 0x0001'1170: low word first on the new layout.
    EXPECT_EQ(sent(), QStringList({write(kAddress, 0x8004, {0x1170, 1})}));
    EXPECT_EQ(sensor.SerialNo(), 70000);
    EXPECT_EQ(statusUpdates, 0);
}

}  // namespace
