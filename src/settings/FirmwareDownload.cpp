#include "settings/FirmwareDownload.h"

#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/Modbus.h"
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

namespace Special {

namespace RM = RegisterMap;

namespace {

DownloadView gDefaultView;
DownloadView* gView = nullptr;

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

// Sends raw bytes on the line; false when the line refused them.
bool sendRaw(const QByteArray& bytes, QString& failure)
{
    platform::SerialLine& line = platform::serial();
    if (line.write(bytes))
        return true;
    failure = line.errorString().isEmpty() ? QLatin1String(kTimeout) : line.errorString();
    return false;
}

}  // namespace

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
        if (!line.errorString().isEmpty())
            return false;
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

QString LoadByBootLoader(CSensor& sensor, const QByteArray& image)
{
    platform::serial().clearInput();
    // The instrument leaves its program for the boot loader; it may not answer this at all.
    Modbus::WriteWords(sensor.ModbusAddress(), RM::FirmwareReload::Register, 0, RegisterWords(), QLatin1String(kReloadDescription),
                       true);
    DownloadView& view = downloadView();
    view.ShowProgress(true, 0);
    QString failure;
    QString reply;
    for (qsizetype offset = 0; offset < image.size(); offset += kPageBytes) {
        view.ShowProgress(true, offset * 100.0 / image.size());
        if (!sendRaw(QByteArrayLiteral("P"), failure))
            return failure;
        // No "p": the boot loader never started or stopped answering. Nothing was confirmed.
        if (!WaitForReply(QStringLiteral("p"), reply, kReplyTicks))
            return QLatin1String(kTimeout);
        if (!sendRaw(image.mid(offset, kPageBytes), failure))
            return failure;
        if (!WaitForReply(QStringLiteral("rf"), reply, kReplyTicks))
            return QLatin1String(kTimeout);
        if (reply == QLatin1String("f"))
            return {};
    }
    // The boot loader wants more than the whole image: it did not take what was sent as complete.
    return QLatin1String(kNoEnd);
}

QString ConfirmText(const QString& fileName, const CSensor& sensor, int imageBytes, int dataBytes)
{
    return QStringLiteral("Download the firmware file\n%1\ninto the %2 \"%3\" at address %4?\n\n"
                          "Image size: %5 bytes (%6 KB), %7 bytes of them from the file.")
        .arg(QDir::toNativeSeparators(fileName), SensorComm::SensorModelName(sensor.SensorCode()), sensor.Description())
        .arg(sensor.ModbusAddress())
        .arg(imageBytes)
        .arg(imageBytes / 1024)
        .arg(dataBytes);
}

void DownloadFirmware(CSensor& sensor)
{
    platform::Prompts& prompts = platform::prompts();
    hooks::MainWindow& main = hooks::mainWindow();
    DownloadView& view = downloadView();
    const qint32 code = sensor.SensorCode();
    const qint32 version = static_cast<qint16>(sensor.FirmwareVersion() & 0xFFFF);
    const bool byModbus = Utils::CanLoadFirmwareByModbus(code, version);

    if (!byModbus) {
        const platform::Answer answer =
            prompts.message(QLatin1String(kDirectOnly) + QStringLiteral("\n\n") + QLatin1String(kDirectOnly2),
                            platform::Icon::Warning, platform::Buttons::OKCancel, platform::appTitle(), platform::Answer::OK);
        if (answer != platform::Answer::OK)
            return;
    }
    const int imageBytes = Utils::FlashSizeKB(code, version) * 1024;

    bool bracket = false;
    const auto ending = [&] {
        if (bracket)
            Modbus::EndModbusOp();
        view.ShowProgress(false, 0);
        main.SetEnabled(true);
        main.StatusBar(QString(), QString());
        services::sensorWindow().RefreshSelectedSensor();
    };
    const auto fail = [&](const QString& failure) {
        warn(failure, QLatin1String(kFailedTitle));
        ending();
    };

    const QString fileName = prompts.getOpenFileName(QLatin1String(kFileTitle), platform::places().programDir(),
                                                     QLatin1String(kProposedFile), QLatin1String(kFileFilter));
    if (fileName.isEmpty()) {
        fail(QLatin1String(kCancelled));
        return;
    }

    main.StatusBar(QLatin1String(kReadingFile), QString());
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(file.errorString());
        return;
    }
    if (file.size() > kMaxFileBytes) {
        file.close();
        warn(QLatin1String(FirmwareImage::kBadData), QLatin1String(kBadFileTitle));
        ending();
        return;
    }
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        fail(file.errorString());
        return;
    }
    file.close();
    platform::clock().processEvents();
    const FirmwareImage::Result read = FirmwareImage::Read(text, imageBytes);
    if (!read.ok) {
        warn(read.error, QLatin1String(kBadFileTitle));
        ending();
        return;
    }
    if (prompts.message(ConfirmText(fileName, sensor, imageBytes, read.dataBytes), platform::Icon::Question,
                        platform::Buttons::OKCancel, QLatin1String(kDoneTitle), platform::Answer::Cancel) != platform::Answer::OK) {
        ending();
        return;
    }

    main.StatusBar(QLatin1String(kLoading), QString());
    Modbus::BeginModbusOp(QLatin1String(kOperation));
    bracket = true;
    view.StopLiveReadings();
    main.SetEnabled(false);

    QString failure;
    if (byModbus) {
        StatusCode written = stsOK;
        failure = LoadByModbus(sensor, read.image, &written);
        if (written != stsOK)
            STS::ShowStatusError(QLatin1String(kOperation), written);
    } else {
        failure = LoadByBootLoader(sensor, read.image);
    }
    if (!failure.isEmpty()) {
        fail(failure);
        return;
    }
    view.ShowProgress(false, 0);
    prompts.message(QLatin1String(kComplete), platform::Icon::None, platform::Buttons::OK, QLatin1String(kDoneTitle),
                    platform::Answer::OK);
    ending();
}

}  // namespace Special
