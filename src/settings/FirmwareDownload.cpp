#include "settings/FirmwareDownload.h"

#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/FunctionCodes.h"
#include "link/Modbus.h"
#include "link/STS.h"
#include "platform/FileKind.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensor/RegisterMap.h"
#include "sensor/SensorUtils.h"
#include "settings/FirmwareImage.h"
#include "shell/Services.h"

#include <QFile>
#include <QDir>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace Special {

namespace RM = RegisterMap;

namespace {

DownloadView gDefaultView;
DownloadView* gView = nullptr;
std::vector<WaitingInstrument> gWaiting;

// The longest single wait for bytes: short enough for the windows to stay responsive, long
// enough that the program sleeps in the port instead of spinning.
constexpr int kPollSliceMs = 20;

void warn(const QString& text, const QString& title)
{
    platform::prompts().message(text, platform::Icon::Warning, platform::Buttons::OK, title, platform::Answer::OK);
}

// Lets events run for Ms milliseconds of the program's clock.
void pause(qint64 ms)
{
    platform::Clock& clock = platform::clock();
    const qint64 end = clock.ms() + ms;
    while (clock.ms() < end) {
        clock.processEvents();
        const qint64 left = end - clock.ms();
        if (left > 0)
            clock.sleep(static_cast<int>(std::min<qint64>(left, kPollSliceMs)));
    }
}

// Sends raw bytes on the line; false when the line refused them. A port that failed is a lost
// line, as under a Modbus request.
bool sendRaw(const QByteArray& bytes, QString& failure)
{
    platform::SerialLine& line = platform::serial();
    if (line.write(bytes))
        return true;
    const QString reason = line.errorString();
    failure = QLatin1String(kTimeout);
    if (!reason.isEmpty())
        Modbus::LineLost(reason);
    return false;
}

// While the image goes out, the boxes of the link (a failed write, a lost line) are held back,
// so that the download ends with one message that says what happened and what to do.
class HeldBoxes : public platform::Prompts {
public:
    struct Box {
        QString text;
        platform::Icon icon;
        QString title;
    };
    std::vector<Box> boxes;

    HeldBoxes() : outer_(platform::prompts()) { platform::setPrompts(this); }
    ~HeldBoxes() override { platform::setPrompts(&outer_); }
    HeldBoxes(const HeldBoxes&) = delete;
    HeldBoxes& operator=(const HeldBoxes&) = delete;

    platform::Answer message(const QString& text, platform::Icon icon, platform::Buttons, const QString& title,
                             platform::Answer defaultAnswer) override
    {
        boxes.push_back({text, icon, title});
        return defaultAnswer;
    }

private:
    platform::Prompts& outer_;
};

// The port's own reason in the link's lost-line box, when one was held.
QString lostLineReason(const std::vector<HeldBoxes::Box>& boxes)
{
    const QString marked = Modbus::LineLostText(QStringLiteral("\x01"));
    const qsizetype at = marked.indexOf(QLatin1Char('\x01'));
    const QString before = marked.left(at);
    const QString after = marked.mid(at + 1);
    for (const HeldBoxes::Box& b : boxes)
        if (b.text.startsWith(before) && b.text.endsWith(after) && b.text.size() >= before.size() + after.size())
            return b.text.mid(before.size(), b.text.size() - before.size() - after.size());
    return {};
}

void keepWaiting(const WaitingInstrument& instrument)
{
    for (WaitingInstrument& w : gWaiting)
        if (w.address == instrument.address) {
            w = instrument;
            return;
        }
    gWaiting.push_back(instrument);
}

void forgetWaiting(int address)
{
    gWaiting.erase(std::remove_if(gWaiting.begin(), gWaiting.end(), [address](const WaitingInstrument& w) { return w.address == address; }),
                   gWaiting.end());
}

}  // namespace

const WaitingInstrument* WaitingAt(int address)
{
    for (const WaitingInstrument& w : gWaiting)
        if (w.address == address)
            return &w;
    return nullptr;
}

void ForgetWaiting() { gWaiting.clear(); }

DownloadView& downloadView() { return gView ? *gView : gDefaultView; }

void setDownloadView(DownloadView* view) { gView = view; }

bool WaitForReply(const QString& expected, QString& reply, qint16 wait)
{
    platform::Clock& clock = platform::clock();
    platform::SerialLine& line = platform::serial();
    const double tickMs = giTimeout > 0 ? giTimeout / 4.0 : 1.0;
    const qint64 deadline = clock.ms() + static_cast<qint64>(std::ceil(std::max<int>(wait, 0) * tickMs));
    for (;;) {
        if (line.bytesAvailable() > 0) {
            reply = QString::fromLatin1(line.readAll());
            if (!reply.isEmpty() && expected.contains(reply, Qt::CaseInsensitive))
                return true;
        }
        const qint64 left = deadline - clock.ms();
        if (left < 0 || !line.isOpen())
            return false;
        // The port is asked first, so bytes that come meanwhile are kept for this wait.
        line.waitForReadyRead(static_cast<int>(std::min<qint64>(left, kPollSliceMs)));
        if (const QString reason = line.errorString(); !reason.isEmpty()) {
            Modbus::LineLost(reason);
            return false;
        }
        clock.processEvents();
    }
}

QString LoadByModbus(CSensor& sensor, const QByteArray& image, StatusCode* writeStatus)
{
    if (writeStatus)
        *writeStatus = stsOK;
    const StatusCode written =
        sensor.WriteBytes(RM::FirmwareReload::ImageFlashAddress, static_cast<qint32>(image.size()), image, QLatin1String(kOperation));
    if (written != stsOK) {
        if (writeStatus)
            *writeStatus = written;
        return QLatin1String(kWriteFailed);
    }
    // Only a complete image is ever loaded.
    const StatusCode reload = Modbus::WriteWords(sensor.ModbusAddress(), RM::FirmwareReload::Register, 0, RegisterWords(),
                                                 QLatin1String(kReloadDescription), true);
    if (reload != stsOK)
        return QLatin1String(kReloadFailed);
    pause(kReloadPauseMs);
    return {};
}

StatusCode SendReload(int address)
{
    const int reg = RM::FirmwareReload::Register;
    QByteArray request;
    request.append(static_cast<char>(reg >> 8));
    request.append(static_cast<char>(reg & 0xFF));
    request.append(QByteArray(3, '\0'));  // no registers, no bytes
    QByteArray reply;
    return Modbus::QueryR(address, Modbus::FC::WriteMultipleRegisters, request, reply, 4, 200, 0,
                          QStringLiteral("Write ") + QLatin1String(kReloadDescription), false);
}

QString LoadByBootLoader(int address, const QByteArray& image, bool resume)
{
    platform::serial().clearInput();
    // The instrument leaves its program for the boot loader; it may not answer this at all.
    bool reloadSent = !resume;
    if (reloadSent)
        SendReload(address);
    DownloadView& view = downloadView();
    view.ShowProgress(true, 0);
    QString failure;
    QString reply;
    const qsizetype pages = (image.size() + kPageBytes - 1) / kPageBytes;
    for (qsizetype offset = 0; offset < image.size(); offset += kPageBytes) {
        view.ShowProgress(true, offset * 100.0 / image.size());
        if (!sendRaw(QByteArrayLiteral("P"), failure))
            return failure;
        // No "p": the boot loader never started or stopped answering. Nothing was confirmed.
        if (!WaitForReply(QStringLiteral("p"), reply, kReplyTicks)) {
            // A sensor thought to wait in its boot loader may be running its program after all.
            if (offset == 0 && !reloadSent) {
                reloadSent = true;
                platform::serial().clearInput();
                SendReload(address);
                offset -= kPageBytes;
                continue;
            }
            return QLatin1String(kTimeout);
        }
        if (!sendRaw(image.mid(offset, kPageBytes), failure))
            return failure;
        if (!WaitForReply(QStringLiteral("rf"), reply, kReplyTicks))
            return QLatin1String(kTimeout);
        if (reply == QLatin1String("f")) {
            const qsizetype taken = offset / kPageBytes + 1;
            if (taken < pages)
                return QString::fromLatin1(kEndedEarly).arg(taken).arg(pages);
            return {};
        }
    }
    // The boot loader wants more than the whole image: it did not take what was sent as complete.
    return QLatin1String(kNoEnd);
}

QString ConfirmText(const QString& fileName, qint32 model, const QString& description, int address, int imageBytes,
                    int dataBytes)
{
    return QStringLiteral("Download the firmware file\n%1\ninto the %2 \"%3\" at address %4?\n\n"
                          "Image size: %5 bytes (%6 KB), %7 bytes of them from the file.")
        .arg(QDir::toNativeSeparators(fileName), SensorComm::SensorModelName(model), description)
        .arg(address)
        .arg(imageBytes)
        .arg(imageBytes / 1024)
        .arg(dataBytes);
}

void DownloadFirmware(CSensor& sensor)
{
    platform::Prompts& prompts = platform::prompts();
    hooks::MainWindow& main = hooks::mainWindow();
    DownloadView& view = downloadView();
    const int address = sensor.ModbusAddress();
    // An instrument a download left in its boot loader is what it was before, whatever a read
    // that it could not answer has left of it since.
    WaitingInstrument identity{address, sensor.SensorCode(), static_cast<qint16>(sensor.FirmwareVersion() & 0xFFFF),
                               sensor.Description(), 0};
    const WaitingInstrument* waiting = WaitingAt(address);
    const bool resume = waiting && (identity.code == 0 || identity.code == waiting->code);
    if (resume)
        identity = *waiting;
    const bool byModbus = !resume && Utils::CanLoadFirmwareByModbus(identity.code, identity.version);
    identity.imageBytes = resume ? waiting->imageBytes : Utils::FlashSizeKB(identity.code, identity.version) * 1024;

    // The boot loader takes its pages on a direct line only.
    if (!byModbus && !view.DirectLine()) {
        const platform::Answer answer =
            prompts.message(QLatin1String(kDirectOnly) + QStringLiteral("\n\n") + QLatin1String(kDirectOnly2),
                            platform::Icon::Warning, platform::Buttons::OKCancel, platform::appTitle(), platform::Answer::OK);
        if (answer != platform::Answer::OK)
            return;
    }
    const int imageBytes = identity.imageBytes;

    bool bracket = false;
    const auto ending = [&](bool refresh) {
        if (bracket)
            Modbus::EndModbusOp();
        view.ShowProgress(false, 0);
        main.SetEnabled(true);
        main.StatusBar(QString(), QString());
        if (refresh)
            services::sensorWindow().RefreshSelectedSensor();
    };
    const auto fail = [&](const QString& failure) {
        warn(failure, QLatin1String(kFailedTitle));
        ending(true);
    };

    const QString fileName = prompts.getOpenFileName(QLatin1String(kFileTitle), platform::places().programDir(),
                                                     QLatin1String(kProposedFile), QLatin1String(kFileFilter));
    if (fileName.isEmpty()) {
        fail(QLatin1String(kCancelled));
        return;
    }

    main.StatusBar(QLatin1String(kReadingFile), QString());
    QByteArray text;
    platform::FileReadError readError;
    if (!platform::ReadWholeFile(fileName, kMaxFileBytes, text, &readError)) {
        if (readError.refusal == platform::ReadRefusal::TooLarge) {
            warn(QLatin1String(FirmwareImage::kBadData), QLatin1String(kBadFileTitle));
            ending(true);
        } else {
            fail(readError.reason);
        }
        return;
    }
    platform::clock().processEvents();
    const FirmwareImage::Result read = FirmwareImage::Read(text, imageBytes);
    if (!read.ok) {
        warn(read.error, QLatin1String(kBadFileTitle));
        ending(true);
        return;
    }
    QString confirm = ConfirmText(fileName, identity.code, identity.description, address, imageBytes, read.dataBytes);
    if (resume)
        confirm += QStringLiteral("\n\n") + QLatin1String(kResume);
    if (prompts.message(confirm, platform::Icon::Question, platform::Buttons::OKCancel, QLatin1String(kDoneTitle),
                        platform::Answer::Cancel) != platform::Answer::OK) {
        ending(!resume);
        return;
    }

    main.StatusBar(QLatin1String(kLoading), QString());
    Modbus::BeginModbusOp(QLatin1String(kOperation));
    bracket = true;
    view.StopLiveReadings();
    main.SetEnabled(false);

    const int lossesBefore = Modbus::LineLosses();
    QString failure;
    StatusCode written = stsOK;
    std::vector<HeldBoxes::Box> held;
    {
        HeldBoxes holding;
        if (byModbus)
            failure = LoadByModbus(sensor, read.image, &written);
        else
            failure = LoadByBootLoader(address, read.image, resume);
        held = holding.boxes;
    }
    const bool lineLost = Modbus::LineLosses() != lossesBefore;
    if (lineLost && !failure.isEmpty() && !byModbus)
        failure = QLatin1String(kWriteFailed);
    const auto showHeld = [&] {
        for (const HeldBoxes::Box& b : held)
            prompts.message(b.text, b.icon, platform::Buttons::OK, b.title, platform::Answer::OK);
    };
    if (failure.isEmpty()) {
        if (!byModbus)
            forgetWaiting(address);
        showHeld();
        view.ShowProgress(false, 0);
        prompts.message(QLatin1String(kComplete), platform::Icon::None, platform::Buttons::OK, QLatin1String(kDoneTitle),
                        platform::Answer::OK);
        ending(true);
        return;
    }

    // One message: what failed, a lost line's reason, and what to do now.
    QString message = failure;
    if (lineLost) {
        const QString reason = lostLineReason(held);
        message += QStringLiteral("\n\n") + (reason.isEmpty() ? QString::fromLatin1(kPortFailed).section(QLatin1Char(':'), 0, 0) + QLatin1Char('.')
                                                               : QString::fromLatin1(kPortFailed).arg(reason));
    }
    if (byModbus) {
        // The old program still runs: nothing was loaded. Without a lost line the write's own
        // status comes first, as the link tells it elsewhere.
        if (lineLost) {
            message += QStringLiteral("\n\n") + QLatin1String(kKeptPresent);
        } else {
            showHeld();
            if (written != stsOK)
                STS::ShowStatusError(QLatin1String(kOperation), written);
        }
        warn(message, QLatin1String(kFailedTitle));
        ending(!lineLost);
        return;
    }
    keepWaiting(identity);
    message += QStringLiteral("\n\n") + QLatin1String(kNotFinished);
    warn(message, QLatin1String(kFailedTitle));
    // Reading it now would fail and leave it without its identity.
    ending(false);
}

}  // namespace Special
