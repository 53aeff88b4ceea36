// The firmware download against the simulated instrument on the virtual clock: the whole command
// with its messages, and the failure paths of both ways into the instrument.

#include "FirmwareFixture.h"

#include "ModelCodes.h"
#include "Firmware.h"
#include "link/Colors.h"
#include "settings/FirmwareImage.h"
#include "shell/CommandTexts.h"
#include "TimeBound.h"

#include <QRegularExpression>

#include <functional>
#include <optional>

using namespace firmwaretest;

namespace {

constexpr int kModbusFirmware = 0x0105;  // model 5 loads over Modbus from 1.0 on, 8 KB
constexpr int kBootFirmware = 0x0012;    // and below 1.0 through the boot loader

QString reloadFrame(int address) { return sensortest::frame({address, 0x10, 0xFB, 0x00, 0x00, 0x00, 0x00}); }

// ---- Modbus way -------------------------------------------------------------------------------------------

TEST_F(FirmwareTest, ModbusWayWritesTheWholeImageThenReloads)
{
    sim::FirmwareInstrument& inst = instrument(env.bus, ModelCode::KXR, kModbusFirmware, 8192);
    open(kAddress);
    const QByteArray image = pattern(8192);
    env.prompts.answerOpen(placeFile(QStringLiteral("new.hex"), hexFile(image)));
    env.prompts.answer(platform::Answer::OK);  // the confirmation

    Special::DownloadFirmware(sensor);

    ASSERT_EQ(env.prompts.openDialogs.size(), 1u);
    EXPECT_EQ(env.prompts.openDialogs[0].title, QStringLiteral("Load Firmware"));
    EXPECT_EQ(env.prompts.openDialogs[0].directory, platform::places().programDir());
    const QStringList texts = env.prompts.texts();
    ASSERT_EQ(texts.size(), 2) << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(texts[0].contains(QStringLiteral("new.hex")) && texts[0].contains(QStringLiteral("KXR")) &&
                texts[0].contains(QStringLiteral("8192 bytes")))
        << texts[0].toStdString();
    EXPECT_EQ(texts[1], QStringLiteral("Firmware Download Complete"));
    EXPECT_EQ(env.prompts.shown[1].title, QStringLiteral("Download Firmware"));

    ASSERT_EQ(inst.loadedImages.size(), 1u);
    EXPECT_EQ(inst.loadedImages[0], image);
    // The reload is the last request, after every page selection and window write.
    const QStringList frames = sent();
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(frames.last(), reloadFrame(kAddress));
    EXPECT_EQ(frames.count(reloadFrame(kAddress)), 1);
    EXPECT_EQ(frames.mid(0, 3), sensortest::identityAsked(kAddress) + QStringList{sensortest::write(kAddress, 0xF800, {1})});

    EXPECT_EQ(env.main.enabledHistory, (std::vector<bool>{false, true}));
    EXPECT_EQ(view.stops, 1);
    EXPECT_EQ(env.main.statusHistory.front().first, QStringLiteral("Reading Firmware File"));
    EXPECT_EQ(env.main.statusHistory.back(), (std::pair<QString, QString>{}));
    EXPECT_FALSE(gBusy.gbModbusOpActive);
}

TEST_F(FirmwareTest, ModbusWayFailuresNeverReload)
{
    struct Case {
        const char* what;
        int first, last;  // registers of the failing request
        sim::Fault::Kind kind;
        QStringList messages;
        bool reloadSent;
    };
    const std::vector<Case> cases = {
        {"a window write fails", 0x0000, 0x0FFF, sim::Fault::Exception,
         {QStringLiteral("Writing the new firmware into the sensor stopped after 0 of its 8192 bytes")}, false},
        {"a page selection fails", 0xF800, 0xF800, sim::Fault::NoReply,
         {QStringLiteral("Writing the new firmware into the sensor stopped after 0 of its 8192 bytes")}, false},
        {"the reload goes unanswered", 0xFB00, 0xFB00, sim::Fault::NoReply, {QStringLiteral("Failed Firmware Reload")}, true},
    };
    for (const Case& c : cases) {
        env.bus.remove(kAddress);
        sim::FirmwareInstrument& inst = instrument(env.bus, ModelCode::KXR, kModbusFirmware, 8192);
        open(kAddress);
        env.prompts.answerOpen(placeFile(QStringLiteral("new.hex"), hexFile(pattern(8192))));
        env.prompts.answer(platform::Answer::OK);
        failNext(kAddress, c.first, c.last, c.kind);
        Special::DownloadFirmware(sensor);
        env.bus.clearFaults();
        const auto& shown = env.prompts.shown;
        ASSERT_FALSE(shown.empty()) << c.what;
        EXPECT_TRUE(shown.back().text.startsWith(c.messages.last())) << c.what << shown.back().text.toStdString();
        EXPECT_EQ(shown.back().title, QStringLiteral("Firmware Download Failed")) << c.what;
        for (const auto& s : shown)
            EXPECT_NE(s.text, QStringLiteral("Firmware Download Complete")) << c.what;
        EXPECT_EQ(inst.reloads > 0, c.reloadSent) << c.what;
        EXPECT_EQ(env.main.enabledHistory.back(), true) << c.what;
        EXPECT_FALSE(gBusy.gbModbusOpActive) << c.what;
        env.prompts.shown.clear();
    }
}

// A write of the image refused part-way: one box says how much of the image went into the flash
// before (the frames answered), why it stopped, that nothing was loaded and what to do.
TEST_F(FirmwareTest, AFailedImageWriteIsToldInOneBoxWithHowFarItWent)
{
    sim::FirmwareInstrument& inst = instrument(env.bus, ModelCode::KXR, kModbusFirmware, 8192);
    open(kAddress);
    env.prompts.answerOpen(placeFile(QStringLiteral("new.hex"), hexFile(pattern(8192))));
    env.prompts.answer(platform::Answer::OK);
    failNext(kAddress, 0x0100, 0x0100, sim::Fault::Exception);
    Special::DownloadFirmware(sensor);
    const auto& shown = env.prompts.shown;
    ASSERT_EQ(shown.size(), 2u);  // the confirmation, then the one box
    // Frames of 96 registers: the third (registers 0x00C0 to 0x011F) was refused.
    const int frameBytes = 2 * ((gComm.giMaxPacket - 9) / 2);
    EXPECT_EQ(shown[1].title, QStringLiteral("Firmware Download Failed"));
    EXPECT_TRUE(shown[1].text.startsWith(
        QStringLiteral("Writing the new firmware into the sensor stopped after %1 of its 8192 bytes had gone into the "
                       "sensor's flash (** ")
            .arg(2 * frameBytes)))
        << shown[1].text.toStdString();
    EXPECT_TRUE(shown[1].text.endsWith(QStringLiteral("it writes the whole image from the start.")));
    EXPECT_EQ(inst.reloads, 0);
}

// ---- Before anything is sent ----------------------------------------------------------------------------

TEST_F(FirmwareTest, NothingIsSentUnlessTheFileIsGoodAndConfirmed)
{
    sim::FirmwareInstrument& inst = instrument(env.bus, ModelCode::KXR, kModbusFirmware, 8192);
    open(kAddress);
    struct Case {
        const char* what;
        QByteArray file;  // empty: the dialog is cancelled
        bool confirm;
        QString message, title;
    };
    QByteArray wrongSum = hexFile(pattern(8192));
    const QByteArray whole = hexFile(pattern(8192));
    const QByteArray cut = whole.left(whole.indexOf("\r\n", 1024) + 2);  // whole records, about 1 KB of them
    wrongSum[wrongSum.indexOf('\r', 40) - 1] ^= 1;
    const std::vector<Case> cases = {
        {"dialog cancelled", {}, false, QStringLiteral("Cancel was selected."), QStringLiteral("Firmware Download Failed")},
        {"empty first line", "\r\n" + hexFile(pattern(8192)), true, QLatin1String(FirmwareImage::kBadData),
         QStringLiteral("Firmware Download")},
        {"a wrong checksum", wrongSum, true, QLatin1String(FirmwareImage::kBadData), QStringLiteral("Firmware Download")},
        {"beyond the image", hexFile(pattern(8192 + 16)), true, QLatin1String(FirmwareImage::kOutOfRange),
         QStringLiteral("Firmware Download")},
        // A file cut short after whole records would leave the rest of the image made up.
        {"cut before its end record", cut, true, QLatin1String(FirmwareImage::kNoEndRecord),
         QStringLiteral("Firmware Download")},
        {"confirmation declined", hexFile(pattern(8192)), false, {}, QStringLiteral("Download Firmware")},
    };
    for (const Case& c : cases) {
        env.prompts.shown.clear();
        env.prompts.answerOpen(c.file.isEmpty() ? QString() : placeFile(QStringLiteral("f.hex"), c.file));
        env.prompts.answer(c.confirm ? platform::Answer::OK : platform::Answer::Cancel);
        Special::DownloadFirmware(sensor);
        env.prompts.script.clear();
        ASSERT_FALSE(env.prompts.shown.empty()) << c.what;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(env.prompts.shown.back().text, c.message) << c.what;
        }
        EXPECT_EQ(env.prompts.shown.back().title, c.title) << c.what;
        EXPECT_TRUE(sent().isEmpty()) << c.what;
        EXPECT_EQ(view.stops, 0) << c.what;
        // A cancel leaves its word in the status bar; a bad file's box is the word.
        const bool cancelled = c.file.isEmpty() || (!c.confirm && c.message.isEmpty());
        EXPECT_EQ(env.main.statusHistory.back(),
                  (std::pair<QString, QString>{cancelled ? QLatin1String(CommandTexts::FirmwareCancelled) : QString(), {}}))
            << c.what;
    }
    EXPECT_EQ(inst.reloads, 0);
}

TEST_F(FirmwareTest, APipeOrADeviceChosenAsTheFileIsRefusedAtOnce)
{
    // Opening a pipe with no writer waits for ever and /dev/zero never ends: neither is a HEX file.
    sim::FirmwareInstrument& inst = instrument(env.bus, ModelCode::KXR, kModbusFirmware, 8192);
    open(kAddress);
    const QString path = env.dir.filePath(QStringLiteral("odd.hex"));
    struct Case {
        const char* what;
        std::function<bool()> make;
        QString message, title;
    } cases[] = {
        {"pipe without a writer", [&] { return testsupport::MakeFifo(path); },
         QStringLiteral("It is not a regular file."), QStringLiteral("Firmware Download Failed")},
        {"/dev/zero", [&] { return testsupport::LinkToDevZero(path); }, QStringLiteral("It is not a regular file."),
         QStringLiteral("Firmware Download Failed")},
        {"8 MiB and a byte", [&] { return !placeFile(QStringLiteral("odd.hex"), QByteArray(8 * 1024 * 1024 + 1, ':')).isEmpty(); },
         QLatin1String(FirmwareImage::kBadData), QStringLiteral("Firmware Download")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        ASSERT_TRUE(c.make());
        env.prompts.shown.clear();
        env.prompts.answerOpen(path);
        testsupport::TimeBound bound(std::chrono::seconds(60), std::string("Reading ") + c.what);
        Special::DownloadFirmware(sensor);
        env.prompts.script.clear();
        ASSERT_EQ(env.prompts.shown.size(), 1u);
        EXPECT_EQ(env.prompts.shown[0].text, c.message);
        EXPECT_EQ(env.prompts.shown[0].title, c.title);
        EXPECT_TRUE(sent().isEmpty());
    }
    EXPECT_EQ(inst.reloads, 0);
}

// ---- Boot-loader way ----------------------------------------------------------------------------------------

TEST_F(FirmwareTest, BootLoaderWaySendsEveryPageUnderTheHandshake)
{
    sim::FirmwareInstrument& inst = instrument(env.bus, ModelCode::KXR, kBootFirmware, 8192);
    inst.bootOnReload = true;
    open(kAddress);
    const QByteArray image = pattern(8192);
    env.prompts.answer(platform::Answer::OK);  // the confirmation: no warning on a direct line
    env.prompts.answerOpen(placeFile(QStringLiteral("old.hex"), hexFile(image)));

    Special::DownloadFirmware(sensor);

    const QStringList texts = env.prompts.texts();
    ASSERT_EQ(texts.size(), 2) << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(texts[0].contains(QStringLiteral("old.hex"))) << texts[0].toStdString();
    EXPECT_EQ(texts[1], QStringLiteral("Firmware Download Complete"));
    EXPECT_EQ(inst.boot.pages(), 128);
    EXPECT_EQ(inst.boot.image(), image);
    EXPECT_TRUE(inst.boot.finished());
    ASSERT_EQ(view.progress.size(), 129u);  // 0 at the start, then before every page
    EXPECT_EQ(view.progress[0], 0);
    EXPECT_EQ(view.progress[1], 0);
    EXPECT_DOUBLE_EQ(view.progress.back(), 99.21875);
    EXPECT_EQ(view.visible.back(), false);
    // The request that starts the boot loader, then raw bytes: P, a page, P, a page ...
    const QByteArray wire = env.line.written();
    const QByteArray start = testsupport::unhex(reloadFrame(kAddress));
    const qsizetype at = wire.indexOf(start);
    ASSERT_GE(at, 0);
    EXPECT_EQ(wire.mid(at + start.size(), 1), QByteArray("P"));
    EXPECT_EQ(wire.mid(at + start.size() + 1, 64), image.left(64));
    EXPECT_EQ(wire.mid(at + start.size() + 65, 1), QByteArray("P"));
    EXPECT_EQ(wire.size() - at - start.size(), 128 * 65);
}

// While "Firmware Download Complete" is on the screen the status bar says so too, on both ways;
// it is emptied once the box is answered.
TEST_F(FirmwareTest, TheStatusBarTellsTheEndWhileTheCompletionBoxShows)
{
    for (const int firmware : {kModbusFirmware, kBootFirmware}) {
        SCOPED_TRACE(firmware == kModbusFirmware ? "Modbus way" : "boot-loader way");
        env.bus.remove(kAddress);
        env.bus.setRawDevice(nullptr);
        Special::ForgetWaiting();
        sim::FirmwareInstrument& inst = instrument(env.bus, ModelCode::KXR, firmware, 8192);
        inst.bootOnReload = true;
        open(kAddress);
        env.prompts.answer(platform::Answer::OK);  // the confirmation
        env.prompts.answerOpen(placeFile(QStringLiteral("new.hex"), hexFile(pattern(8192))));
        std::optional<std::pair<QString, QString>> statusAtEnd;
        env.prompts.onShow = [&](const testsupport::ScriptedPrompts::Shown& box) {
            if (box.text == QLatin1String(Special::kComplete))
                statusAtEnd.emplace(env.main.statusText, env.main.statusExt);
        };
        Special::DownloadFirmware(sensor);
        env.prompts.onShow = nullptr;
        ASSERT_TRUE(statusAtEnd.has_value()) << env.prompts.texts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(*statusAtEnd, (std::pair<QString, QString>{QStringLiteral("Firmware Download Complete"), QString()}));
        EXPECT_EQ(env.main.statusHistory.back(), (std::pair<QString, QString>{}));
        env.prompts.shown.clear();
    }
    env.bus.setRawDevice(nullptr);
}

TEST_F(FirmwareTest, RadioOrModemLinesAskFirst)
{
    // Through a modem or a radio network the boot loader cannot be reached: the warning comes
    // first and its Cancel ends the command; the Modbus way asks nothing.
    sim::FirmwareInstrument& inst = instrument(env.bus, ModelCode::KXR, kBootFirmware, 8192);
    inst.bootOnReload = true;
    open(kAddress);
    view.direct = false;
    env.prompts.answer(platform::Answer::Cancel);
    Special::DownloadFirmware(sensor);
    ASSERT_EQ(env.prompts.texts(), (QStringList{QStringLiteral("Firmware downloads cannot be done via radio or modem.\n\n"
                                                               "Unit must be directly connected to the computer.")}));
    EXPECT_TRUE(env.prompts.openDialogs.empty());
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(env.main.statusText, QLatin1String(CommandTexts::FirmwareCancelled));

    env.bus.remove(kAddress);
    instrument(env.bus, ModelCode::KXR, kModbusFirmware, 8192);
    open(kAddress);
    env.prompts.answerOpen(placeFile(QStringLiteral("new.hex"), hexFile(pattern(8192))));
    env.prompts.answer(platform::Answer::OK);
    Special::DownloadFirmware(sensor);
    EXPECT_EQ(env.prompts.texts().size(), 2);
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Firmware Download Complete"));
}

TEST_F(FirmwareTest, BootLoaderFailuresAreNeverReportedAsComplete)
{
    struct Case {
        const char* what;
        bool boots;  // the instrument enters its boot loader
        std::deque<QByteArray> prompts, pages;
        QString failure;
        int pages_;
    };
    std::deque<QByteArray> silentAtEnd(127, "r");
    silentAtEnd.push_back("");
    const std::vector<Case> cases = {
        {"never enters the boot loader", false, {}, {}, QStringLiteral("Sensor Timeout"), 0},
        {"no p to the first P", true, {""}, {}, QStringLiteral("Sensor Timeout"), 0},
        {"a wrong letter to P, then nothing", true, {"x"}, {}, QStringLiteral("Sensor Timeout"), 0},
        {"x to a page and then nothing", true, {}, {"r", "x"}, QStringLiteral("Sensor Timeout"), 2},
        {"no answer to a page", true, {}, {"r", "r", ""}, QStringLiteral("Sensor Timeout"), 3},
        {"asks for more after the last page", true, {}, std::deque<QByteArray>(128, "r"),
         QStringLiteral("Sensor did not end the transfer after the last page of the image"), 128},
        // A boot loader that ends early took the pages somewhere else than the image says.
        {"f after page 3", true, {}, {"r", "r", "f"},
         QStringLiteral("The sensor ended the transfer after page 3 of 128: the firmware was not loaded in full."), 3},
        {"silent after the last page", true, {}, silentAtEnd, QStringLiteral("Sensor Timeout"), 128},
    };
    for (const Case& c : cases) {
        env.bus.remove(kAddress);
        env.bus.setRawDevice(nullptr);
        sim::FirmwareInstrument& inst = instrument(env.bus, ModelCode::KXR, kBootFirmware, 8192);
        inst.bootOnReload = c.boots;
        inst.boot.promptAnswers = c.prompts;
        inst.boot.pageAnswers = c.pages;
        Special::ForgetWaiting();
        open(kAddress);
        env.prompts.answer(platform::Answer::OK);
        env.prompts.answerOpen(placeFile(QStringLiteral("old.hex"), hexFile(pattern(8192))));
        Special::DownloadFirmware(sensor);
        env.prompts.script.clear();
        ASSERT_EQ(env.prompts.shown.size(), 2u) << c.what;  // the confirmation, then one box
        EXPECT_EQ(env.prompts.shown.back().text, c.failure + QStringLiteral("\n\n") + QLatin1String(Special::kNotFinished))
            << c.what;
        EXPECT_EQ(env.prompts.shown.back().title, QStringLiteral("Firmware Download Failed")) << c.what;
        EXPECT_EQ(inst.boot.pages(), c.pages_) << c.what;
        EXPECT_EQ(view.visible.back(), false) << c.what;
        EXPECT_EQ(env.main.enabledHistory.back(), true) << c.what;
        env.prompts.shown.clear();
    }
    env.bus.setRawDevice(nullptr);
}

TEST_F(FirmwareTest, UpperCaseFGetsTheNextPage)
{
    sim::FirmwareInstrument& inst = instrument(env.bus, ModelCode::KXR, kBootFirmware, 8192);
    inst.bootOnReload = true;
    inst.boot.pageAnswers = {"F", "rf"};
    open(kAddress);
    env.prompts.answer(platform::Answer::OK);
    env.prompts.answerOpen(placeFile(QStringLiteral("old.hex"), hexFile(pattern(8192))));
    Special::DownloadFirmware(sensor);
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Firmware Download Complete"));
    EXPECT_EQ(inst.boot.pages(), 128);
}

TEST_F(FirmwareTest, AnUnfinishedDownloadIsRetriedWithTheKeptIdentity)
{
    // The boot loader stops answering after page 3. The instrument then answers no Modbus
    // request (a re-read leaves the sensor object without its model); switched off and on, its
    // boot loader waits from the first page again, and the retry sends it the whole image.
    sim::FirmwareInstrument& inst = instrument(env.bus, ModelCode::KXR, kBootFirmware, 8192);
    inst.bootOnReload = true;
    inst.boot.pageAnswers = {"r", "r", ""};
    open(kAddress);
    const QByteArray image = pattern(8192);
    const QString file = placeFile(QStringLiteral("old.hex"), hexFile(image));
    env.prompts.answer(platform::Answer::OK);
    env.prompts.answerOpen(file);
    Special::DownloadFirmware(sensor);
    ASSERT_EQ(env.prompts.shown.size(), 2u);
    EXPECT_EQ(env.prompts.shown[1].text,
              QStringLiteral("Sensor Timeout\n\n") + QLatin1String(Special::kNotFinished));
    EXPECT_TRUE(inst.boot.active());
    EXPECT_NE(sensor.QueryInitialize(kAddress), stsOK);
    EXPECT_EQ(sensor.SensorCode(), 0);

    inst.boot.powerCycle();
    env.prompts.shown.clear();
    sent();
    const qsizetype before = env.line.written().size();
    env.prompts.answer(platform::Answer::OK);
    env.prompts.answerOpen(file);
    Special::DownloadFirmware(sensor);
    const QStringList texts = env.prompts.texts();
    ASSERT_EQ(texts.size(), 2) << texts.join(QStringLiteral(" | ")).toStdString();
    // The confirmation names the model and size kept from before the failure.
    EXPECT_TRUE(texts[0].contains(QStringLiteral("KXR")) && texts[0].contains(QStringLiteral("8192 bytes")) &&
                texts[0].contains(QLatin1String(Special::kResume)))
        << texts[0].toStdString();
    // The first page comes again only after a power-cycle, and the text says so.
    EXPECT_TRUE(texts[0].contains(QStringLiteral("first page only after the sensor was switched off and on again")))
        << texts[0].toStdString();
    EXPECT_EQ(texts[1], QStringLiteral("Firmware Download Complete"));
    EXPECT_EQ(inst.boot.image(), image);
    EXPECT_EQ(inst.reloads, 1);  // the retry went straight to the boot loader
    const QByteArray retry = env.line.written().mid(before);
    EXPECT_EQ(retry.left(1), QByteArray("P"));
    EXPECT_EQ(retry.size(), 128 * 65);
    EXPECT_EQ(Special::WaitingAt(kAddress), nullptr);
}

TEST_F(FirmwareTest, ARetryWithoutPowerCycleEndsEarlyAndFails)
{
    // Not switched off and on, the boot loader takes the retry's pages after the three it has:
    // it runs out of room three pages early, and that is no success.
    sim::FirmwareInstrument& inst = instrument(env.bus, ModelCode::KXR, kBootFirmware, 8192);
    inst.bootOnReload = true;
    inst.boot.pageAnswers = {"r", "r", ""};
    open(kAddress);
    const QString file = placeFile(QStringLiteral("old.hex"), hexFile(pattern(8192)));
    env.prompts.answer(platform::Answer::OK);
    env.prompts.answerOpen(file);
    Special::DownloadFirmware(sensor);
    env.prompts.shown.clear();
    env.prompts.answer(platform::Answer::OK);
    env.prompts.answerOpen(file);
    Special::DownloadFirmware(sensor);
    ASSERT_FALSE(env.prompts.shown.empty());
    EXPECT_TRUE(env.prompts.shown.back().text.startsWith(
        QStringLiteral("The sensor ended the transfer after page 125 of 128")))
        << env.prompts.shown.back().text.toStdString();
    EXPECT_NE(Special::WaitingAt(kAddress), nullptr);
}

TEST_F(FirmwareTest, ARetryFindsAnInstrumentThatNeverLeftItsProgram)
{
    // The first attempt's reload went unheard: no boot loader answered. The retry's "P" finds
    // the program still running, so it asks once more for the boot loader, and the image goes in.
    sim::FirmwareInstrument& inst = instrument(env.bus, ModelCode::KXR, kBootFirmware, 8192);
    open(kAddress);
    const QByteArray image = pattern(8192);
    const QString file = placeFile(QStringLiteral("old.hex"), hexFile(image));
    env.prompts.answer(platform::Answer::OK);
    env.prompts.answerOpen(file);
    Special::DownloadFirmware(sensor);
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Sensor Timeout\n\n") + QLatin1String(Special::kNotFinished));
    inst.bootOnReload = true;
    env.prompts.shown.clear();
    env.prompts.answer(platform::Answer::OK);
    env.prompts.answerOpen(file);
    Special::DownloadFirmware(sensor);
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Firmware Download Complete"));
    EXPECT_EQ(inst.reloads, 2);
    EXPECT_EQ(inst.boot.image(), image);
}

// A retry whose "P" finds no boot loader asks the instrument at the address for its boot loader
// only after asking who it is: with the lead moved to another instrument (another model; the same
// model with another serial number), that one gets nothing (no reload, no page), one box names
// it, and the instrument left waiting is still thought to wait.
TEST_F(FirmwareTest, ARetryAfterTheLeadMovedWritesNothingIntoAnotherInstrument)
{
    for (const bool otherModel : {true, false}) {
        SCOPED_TRACE(otherModel ? "another model" : "the same model, another serial number");
        env.bus.remove(kAddress);
        instrument(env.bus, ModelCode::KXR, kBootFirmware, 8192);
        open(kAddress);
        const QString file = placeFile(QStringLiteral("old.hex"), hexFile(pattern(8192)));
        env.prompts.answer(platform::Answer::OK);
        env.prompts.answerOpen(file);
        Special::DownloadFirmware(sensor);  // the reload goes unheard: no boot loader answers
        ASSERT_NE(Special::WaitingAt(kAddress), nullptr);

        sim::ProfileOptions options;
        options.serial = otherModel ? 20007 : 30007;
        options.firmware = kBootFirmware;
        auto moved = sim::makeServedInstrument(env.bus, kAddress, otherModel ? ModelCode::KP44 : ModelCode::KXR, options);
        auto& other = static_cast<sim::FirmwareInstrument&>(env.bus.moveLead(std::move(moved)));
        other.bootOnReload = true;
        env.prompts.shown.clear();
        sent();
        env.prompts.answer(platform::Answer::OK);
        env.prompts.answerOpen(file);
        Special::DownloadFirmware(sensor);
        EXPECT_EQ(other.reloads, 0);
        EXPECT_FALSE(other.boot.active());
        EXPECT_EQ(sent().filter(QRegularExpression(QStringLiteral("^07 10 "))), QStringList{});
        const QStringList texts = env.prompts.texts();
        ASSERT_EQ(texts.size(), 2) << texts.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Nothing was written to the sensor.")));
        EXPECT_TRUE(texts[1].contains(QStringLiteral("another sensor answers there now: a %1 with serial number %2")
                                          .arg(otherModel ? QStringLiteral("KP40") : QStringLiteral("KXR"),
                                               otherModel ? QStringLiteral("0000020007") : QStringLiteral("0000030007"))))
            << texts[1].toStdString();
        EXPECT_NE(Special::WaitingAt(kAddress), nullptr);
        Special::ForgetWaiting();
    }
}

TEST_F(FirmwareTest, TheReloadRequestIsSentOnce)
{
    // Unanswered, a repeated reload frame would reach the boot loader as the bytes of a page.
    sim::FirmwareInstrument& inst = instrument(env.bus, ModelCode::KXR, kBootFirmware, 8192);
    inst.bootOnReload = true;
    open(kAddress);
    gComm.giRetries = 3;
    sim::Fault fault;
    fault.kind = sim::Fault::NoReply;
    fault.times = 1;
    env.bus.pushFault(kAddress, fault.onRegisters(0xFB00, 0xFB00));
    env.prompts.answer(platform::Answer::OK);
    env.prompts.answerOpen(placeFile(QStringLiteral("old.hex"), hexFile(pattern(8192))));
    Special::DownloadFirmware(sensor);
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Firmware Download Complete"));
    EXPECT_EQ(sent().count(reloadFrame(kAddress)), 1);
    EXPECT_EQ(inst.boot.strayBytes(), 0);
}

TEST_F(FirmwareTest, ALostLineGivesOneBox)
{
    struct Case {
        const char* what;
        int firmware;
        QString failure, todo;
    };
    const std::vector<Case> cases = {
        {"Modbus way", kModbusFirmware, QStringLiteral("Failed Writing Firmware to Sensor"), QLatin1String(Special::kKeptPresent)},
        {"boot loader", kBootFirmware, QStringLiteral("Failed Writing Firmware to Sensor"), QLatin1String(Special::kNotFinishedLost)},
    };
    for (const Case& c : cases) {
        env.bus.remove(kAddress);
        env.bus.setRawDevice(nullptr);
        Special::ForgetWaiting();
        sim::FirmwareInstrument& inst = instrument(env.bus, ModelCode::KXR, c.firmware, 8192);
        inst.bootOnReload = c.firmware == kBootFirmware;
        if (!env.line.isOpen())
            env.line.open(QStringLiteral("sim"), platform::SerialSettings{}, platform::Handshake::None);
        gAccess.gbConnected = true;
        open(kAddress);
        env.prompts.answer(platform::Answer::OK);
        env.prompts.answerOpen(placeFile(QStringLiteral("f.hex"), hexFile(pattern(8192))));
        // The port fails a little way into the transfer.
        env.clock.at(env.clock.ms() + 50, [&] { env.line.failWrites(QStringLiteral("Input/output error")); });
        Special::DownloadFirmware(sensor);
        env.prompts.script.clear();
        ASSERT_EQ(env.prompts.shown.size(), 2u) << c.what << ": " << env.prompts.texts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(env.prompts.shown[1].title, QStringLiteral("Firmware Download Failed")) << c.what;
        EXPECT_EQ(env.prompts.shown[1].text,
                  c.failure + QStringLiteral("\n\nThe communications port sim went away or stopped answering, and the "
                                             "program closed it.\n\n") +
                      c.todo)
            << c.what;
        EXPECT_FALSE(gAccess.gbConnected) << c.what;
        EXPECT_EQ(env.main.enabledHistory.back(), true) << c.what;
        EXPECT_FALSE(gBusy.gbModbusOpActive) << c.what;
        env.prompts.shown.clear();
        env.line.failWrites(QString());
    }
    env.bus.setRawDevice(nullptr);
}

TEST_F(FirmwareTest, ReplyWaitScalesWithTheTimeout)
{
    instrument(env.bus, ModelCode::KXR, kBootFirmware, 8192);
    for (const int timeout : {125, 2000}) {
        gComm.giTimeout = timeout;
        QString reply;
        const qint64 before = env.clock.ms();
        EXPECT_FALSE(Special::WaitForReply(QStringLiteral("p"), reply, 200));
        const qint64 waited = env.clock.ms() - before;
        EXPECT_GE(waited, 50 * timeout) << timeout;
        EXPECT_LE(waited, 50 * timeout + 100) << timeout;
    }
    // Stray input does not end a wait; the expected letter in either case does.
    gComm.giTimeout = 125;
    QString reply;
    env.clock.at(env.clock.ms() + 100, [&] { env.line.inject("zz"); });
    env.clock.at(env.clock.ms() + 300, [&] { env.line.inject("R"); });
    EXPECT_TRUE(Special::WaitForReply(QStringLiteral("rf"), reply, 200));
    EXPECT_EQ(reply, QStringLiteral("R"));
}

}  // namespace
