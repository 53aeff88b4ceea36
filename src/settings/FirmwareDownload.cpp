#include "settings/FirmwareDownload.h"

#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/FunctionCodes.h"
#include "link/Modbus.h"
#include "link/STS.h"
#include "link/UtilsLog.h"
#include "platform/FileKind.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensor/InstrumentGate.h"
#include "sensor/RegisterMap.h"
#include "sensor/SensorUtils.h"
#include "settings/FirmwareImage.h"
#include "shell/CommandTexts.h"
#include "shell/Services.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <memory>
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
    if (!reason.isEmpty()) {
        Utils::LogErrorLine(reason);
        Modbus::LineLost(reason);
    }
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
    const double tickMs = gComm.giTimeout > 0 ? gComm.giTimeout / 4.0 : 1.0;
    const qint64 deadline = clock.ms() + static_cast<qint64>(std::ceil(std::max<int>(wait, 0) * tickMs));
    for (;;) {
        if (line.bytesAvailable() > 0) {
            reply = QString::fromLatin1(line.readAll());
            if (!reply.isEmpty() && expected.contains(reply, Qt::CaseInsensitive))
                return true;
        }
        if (!line.isOpen()) {
            // A port that failed while events ran has closed itself and keeps its reason: the
            // line is lost, not merely silent.
            if (const QString reason = line.errorString(); !reason.isEmpty()) {
                Utils::LogErrorLine(reason);
                Modbus::LineLost(reason);
            }
            return false;
        }
        const qint64 left = deadline - clock.ms();
        if (left < 0)
            return false;
        // The port is asked first, so bytes that come meanwhile are kept for this wait.
        line.waitForReadyRead(static_cast<int>(std::min<qint64>(left, kPollSliceMs)));
        if (const QString reason = line.errorString(); !reason.isEmpty()) {
            Utils::LogErrorLine(reason);
            Modbus::LineLost(reason);
            return false;
        }
        clock.processEvents();
    }
}

QString LoadByModbus(CSensor& sensor, const Modbus::WritePermit& permit, const QByteArray& image, StatusCode* writeStatus,
                     qint32* bytesWritten)
{
    if (writeStatus)
        *writeStatus = stsOK;
    const StatusCode written = sensor.WriteBytes(permit, RM::FirmwareReload::ImageFlashAddress,
                                                 static_cast<qint32>(image.size()), image, QLatin1String(kOperation),
                                                 bytesWritten);
    if (written != stsOK) {
        if (writeStatus)
            *writeStatus = written;
        return QLatin1String(kWriteFailed);
    }
    // Only a complete image is ever loaded, and only once: an instrument loading it may not answer,
    // and nothing it shows tells whether it took the request.
    const StatusCode reload =
        Modbus::WriteCommand(permit, RM::FirmwareReload::Register, QLatin1String(kReloadDescription), {}, {});
    if (reload != stsOK)
        return QLatin1String(kReloadFailed);
    pause(kReloadPauseMs);
    return {};
}

QString ModbusWriteStoppedText(qint32 bytesWritten, qint32 imageBytes, StatusCode written)
{
    const QString reason = written == stsNotConfirmed ? QString() : QStringLiteral(" (%1)").arg(STS::StatusText(written).trimmed());
    return QStringLiteral("Writing the new firmware into the sensor stopped after %1 of its %2 bytes had gone into the "
                          "sensor's flash%3.\n\nThe request that loads a new firmware was not sent: the sensor keeps "
                          "running its present firmware, and the part written is not loaded.\n\nCheck the line, then "
                          "choose Download Firmware again: it writes the whole image from the start.")
        .arg(bytesWritten)
        .arg(imageBytes)
        .arg(reason);
}

StatusCode SendReload(const Modbus::WritePermit& permit, bool* sent)
{
    const int reg = RM::FirmwareReload::Register;
    QByteArray request;
    request.append(static_cast<char>(reg >> 8));
    request.append(static_cast<char>(reg & 0xFF));
    request.append(QByteArray(3, '\0'));  // no registers, no bytes
    QByteArray reply;
    const quint64 before = Modbus::QueriesMade();
    const StatusCode rc = Modbus::QueryR(permit, Modbus::FC::WriteMultipleRegisters, request, reply, 4, 200, 0,
                                         QStringLiteral("Write ") + QLatin1String(kReloadDescription), false);
    if (sent) {
        const Modbus::QueryReply& q = Modbus::LastQuery();
        *sent = rc != stsNotConfirmed && q.serial > before && q.triesSent > 0;
    }
    return rc;
}

QString LoadByBootLoader(const Modbus::WritePermit& permit, const QByteArray& image, bool resume, bool* reloadSent)
{
    if (reloadSent)
        *reloadSent = false;
    const auto reload = [&] {
        bool sent = false;
        const StatusCode rc = SendReload(permit, &sent);
        if (reloadSent)
            *reloadSent = *reloadSent || sent;
        return rc;
    };
    platform::serial().clearInput();
    // The instrument leaves its program for the boot loader; it may not answer this at all.
    // Another instrument at the address gets nothing.
    bool reloadAsked = !resume;
    if (reloadAsked && reload() == stsNotConfirmed)
        return Modbus::FailureText(stsNotConfirmed);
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
            if (offset == 0 && !reloadAsked) {
                reloadAsked = true;
                platform::serial().clearInput();
                if (reload() == stsNotConfirmed)
                    return Modbus::FailureText(stsNotConfirmed);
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

namespace {

// One run of the command on an instrument: who it is as the run starts, the way its image goes,
// and the end that every way out of the run shares.
class DownloadRun {
public:
    explicit DownloadRun(const CSensor& sensor);

    // The boot loader takes its pages on a direct line only; false when the user cancels (told).
    bool LineAccepted();
    // The image from the file the user chooses; nullopt when there is none (shown and ended).
    std::optional<FirmwareImage::Result> ReadImage(QString& fileName);
    // The user's go-ahead for the file; false (ended) without it.
    bool Confirmed(const QString& fileName, const FirmwareImage::Result& read);
    // The image to the instrument, and the one message that tells how it went.
    void Transfer(CSensor& sensor, const QByteArray& image);

private:
    // The whole HEX file; nullopt when it cannot be read or is too large (shown and ended).
    std::optional<QByteArray> ReadFileText(const QString& fileName);
    // The end every way out shares; Word stays in the status bar (a cancel's).
    void End(bool refresh, const QString& word = {});
    void Fail(const QString& failure);
    void ShowHeld(const std::vector<HeldBoxes::Box>& held);
    void Succeeded(const std::vector<HeldBoxes::Box>& held);
    void Failed(const QString& failure, StatusCode written, bool lineLost, const std::vector<HeldBoxes::Box>& held);
    // The instrument the run is for: the one selected, or the one waiting in its boot loader.
    InstrumentIdentity::Expected Expected(const CSensor& sensor) const;

    platform::Prompts& prompts_ = platform::prompts();
    hooks::MainWindow& main_ = hooks::mainWindow();
    DownloadView& view_ = downloadView();
    int address_ = 0;
    WaitingInstrument identity_;
    bool resume_ = false;
    bool byModbus_ = false;
    bool bracket_ = false;
    bool reloadSent_ = false;
    qint32 bytesWritten_ = 0;
    qint32 imageSize_ = 0;
    std::unique_ptr<InstrumentGate> gate_;
};

DownloadRun::DownloadRun(const CSensor& sensor) : address_(sensor.ModbusAddress())
{
    // An instrument a download left in its boot loader is what it was before, whatever a read
    // that it could not answer has left of it since.
    identity_ = {address_,
                 sensor.SensorCode(),
                 static_cast<qint16>(sensor.FirmwareVersion() & 0xFFFF),
                 sensor.Description(),
                 0,
                 static_cast<quint32>(sensor.SerialNo()),
                 sensor.IdentifiedOnLine()};
    const WaitingInstrument* waiting = WaitingAt(address_);
    resume_ = waiting && (identity_.code == 0 || identity_.code == waiting->code);
    if (resume_)
        identity_ = *waiting;
    byModbus_ = !resume_ && Utils::CanLoadFirmwareByModbus(identity_.code, identity_.version);
    identity_.imageBytes = resume_ ? waiting->imageBytes : Utils::FlashSizeKB(identity_.code, identity_.version) * 1024;
    gate_ = std::make_unique<InstrumentGate>(Expected(sensor),
                                             InstrumentGate::Purpose::Command(QStringLiteral("Download Firmware")));
}

InstrumentIdentity::Expected DownloadRun::Expected(const CSensor& sensor) const
{
    if (!resume_)
        return InstrumentIdentity::Of(sensor);
    InstrumentIdentity::Expected waiting;
    waiting.address = identity_.address;
    waiting.model = identity_.code;
    waiting.serial = identity_.serial;
    waiting.line = identity_.line;
    return waiting;
}

bool DownloadRun::LineAccepted()
{
    if (byModbus_ || view_.DirectLine())
        return true;
    if (prompts_.message(QLatin1String(kDirectOnly) + QStringLiteral("\n\n") + QLatin1String(kDirectOnly2),
                         platform::Icon::Warning, platform::Buttons::OKCancel, platform::appTitle(),
                         platform::Answer::OK) == platform::Answer::OK)
        return true;
    // Nothing else runs (the instrument is not read again), but the command does not end without a word.
    main_.StatusBar(QLatin1String(CommandTexts::FirmwareCancelled), QString());
    return false;
}

void DownloadRun::End(bool refresh, const QString& word)
{
    if (bracket_)
        Modbus::EndModbusOp();
    view_.ShowProgress(false, 0);
    main_.SetEnabled(true);
    main_.StatusBar(QString(), QString());
    if (refresh)
        services::sensorWindow().RefreshSelectedSensor();
    // After the refresh, whose reads may use the status bar themselves.
    if (!word.isEmpty())
        main_.StatusBar(word, QString());
}

void DownloadRun::Fail(const QString& failure)
{
    warn(failure, QLatin1String(kFailedTitle));
    End(true);
}

std::optional<QByteArray> DownloadRun::ReadFileText(const QString& fileName)
{
    QByteArray text;
    platform::FileReadError readError;
    if (!platform::ReadWholeFile(fileName, kMaxFileBytes, text, &readError)) {
        if (readError.refusal == platform::ReadRefusal::TooLarge) {
            warn(QLatin1String(FirmwareImage::kBadData), QLatin1String(kBadFileTitle));
            End(true);
        } else {
            Fail(readError.reason);
        }
        return std::nullopt;
    }
    return text;
}

std::optional<FirmwareImage::Result> DownloadRun::ReadImage(QString& fileName)
{
    fileName = prompts_.getOpenFileName(QLatin1String(kFileTitle), platform::places().programDir(),
                                        QLatin1String(kProposedFile), QLatin1String(kFileFilter));
    if (fileName.isEmpty()) {
        warn(QLatin1String(kCancelled), QLatin1String(kFailedTitle));
        End(true, QLatin1String(CommandTexts::FirmwareCancelled));
        return std::nullopt;
    }

    main_.StatusBar(QLatin1String(kReadingFile), QString());
    const std::optional<QByteArray> text = ReadFileText(fileName);
    if (!text)
        return std::nullopt;
    platform::clock().processEvents();
    FirmwareImage::Result read = FirmwareImage::Read(*text, identity_.imageBytes);
    if (!read.ok) {
        warn(read.error, QLatin1String(kBadFileTitle));
        End(true);
        return std::nullopt;
    }
    return read;
}

bool DownloadRun::Confirmed(const QString& fileName, const FirmwareImage::Result& read)
{
    QString confirm = ConfirmText(fileName, identity_.code, identity_.description, address_, identity_.imageBytes,
                                  read.dataBytes);
    if (resume_)
        confirm += QStringLiteral("\n\n") + QLatin1String(kResume);
    if (prompts_.message(confirm, platform::Icon::Question, platform::Buttons::OKCancel, QLatin1String(kDoneTitle),
                         platform::Answer::Cancel) == platform::Answer::OK)
        return true;
    End(!resume_, QLatin1String(CommandTexts::FirmwareCancelled));
    return false;
}

void DownloadRun::Transfer(CSensor& sensor, const QByteArray& image)
{
    // Before the first write, the instrument the download was chosen for, and no other that
    // answers at its address now. One waiting in its boot loader answers no question: it is asked
    // only should it be running its program after all (LoadByBootLoader).
    if (!resume_ && !gate_->ConfirmOrTell()) {
        End(false);
        return;
    }
    main_.StatusBar(QLatin1String(kLoading), QString());
    Modbus::BeginModbusOp(QLatin1String(kOperation));
    bracket_ = true;
    view_.StopLiveReadings();
    main_.SetEnabled(false);

    const int lossesBefore = Modbus::LineLosses();
    QString failure;
    StatusCode written = stsOK;
    std::vector<HeldBoxes::Box> held;
    {
        HeldBoxes holding;
        imageSize_ = static_cast<qint32>(image.size());
        if (byModbus_)
            failure = LoadByModbus(sensor, gate_->Permit(), image, &written, &bytesWritten_);
        else
            failure = LoadByBootLoader(gate_->Permit(), image, resume_, &reloadSent_);
        held = holding.boxes;
    }
    const bool lineLost = Modbus::LineLosses() != lossesBefore;
    if (lineLost && !failure.isEmpty() && !byModbus_ && gate_->LastVerdict() == InstrumentIdentity::Verdict::Same)
        failure = QLatin1String(kWriteFailed);
    if (failure.isEmpty())
        Succeeded(held);
    else
        Failed(failure, written, lineLost, held);
}

void DownloadRun::ShowHeld(const std::vector<HeldBoxes::Box>& held)
{
    for (const HeldBoxes::Box& b : held)
        prompts_.message(b.text, b.icon, platform::Buttons::OK, b.title, platform::Answer::OK);
}

void DownloadRun::Succeeded(const std::vector<HeldBoxes::Box>& held)
{
    if (!byModbus_)
        forgetWaiting(address_);
    ShowHeld(held);
    view_.ShowProgress(false, 0);
    // The status bar tells the end too while the box is up, instead of a transfer still loading.
    main_.StatusBar(QLatin1String(kComplete), QString());
    prompts_.message(QLatin1String(kComplete), platform::Icon::None, platform::Buttons::OK, QLatin1String(kDoneTitle),
                     platform::Answer::OK);
    End(true);
}

void DownloadRun::Failed(const QString& failure, StatusCode written, bool lineLost,
                         const std::vector<HeldBoxes::Box>& held)
{
    // One message: what failed, a lost line's reason, and what to do now.
    QString message = failure;
    if (lineLost)
        message += QStringLiteral("\n\n") + Modbus::LineLostSentence(Modbus::LastLineLossPort());
    if (byModbus_) {
        // The old program still runs: nothing was loaded. Without a lost line the write's own
        // status comes first, as the link tells it elsewhere.
        if (lineLost) {
            message += QStringLiteral("\n\n") + QLatin1String(kKeptPresent);
            warn(message, QLatin1String(kFailedTitle));
            End(false);
            return;
        }
        if (written == stsOK) {
            // The image went in whole; the reload failed.
            ShowHeld(held);
            warn(message, QLatin1String(kFailedTitle));
            End(true);
            return;
        }
        // One box: how far the image went, that nothing was loaded, what to do; and who answers
        // now, asked before the instrument is read again (another one found there is named, and
        // the Sensor window shows it as not read, never as the instrument read there).
        message = ModbusWriteStoppedText(bytesWritten_, imageSize_, written);
        const bool same = written != stsNotConfirmed && gate_->Confirm() == InstrumentIdentity::Verdict::Same;
        if (written == stsNotConfirmed)
            message += QStringLiteral("\n\n") + Modbus::FailureText(stsNotConfirmed);
        else if (!same)
            message += QStringLiteral("\n\n") + gate_->AnswersNowText();
        warn(message, QLatin1String(kFailedTitle));
        End(same);
        return;
    }
    // Another instrument answered the question before the reload: nothing went to it, and the one
    // waiting (if any) waits still.
    if (gate_->LastVerdict() != InstrumentIdentity::Verdict::Same) {
        ShowHeld(held);
        warn(failure, QLatin1String(kFailedTitle));
        End(false);
        return;
    }
    // No reload went out: the instrument never left its program.
    if (!resume_ && !reloadSent_) {
        message += QStringLiteral("\n\n") + QLatin1String(kReloadNotSent);
        warn(message, QLatin1String(kFailedTitle));
        End(false);
        return;
    }
    keepWaiting(identity_);
    message += QStringLiteral("\n\n") + QLatin1String(lineLost ? kNotFinishedLost : kNotFinished);
    warn(message, QLatin1String(kFailedTitle));
    // Reading it now would fail and leave it without its identity.
    End(false);
}

}  // namespace

void DownloadFirmware(CSensor& sensor)
{
    DownloadRun run(sensor);
    if (!run.LineAccepted())
        return;
    QString fileName;
    const std::optional<FirmwareImage::Result> read = run.ReadImage(fileName);
    if (!read || !run.Confirmed(fileName, *read))
        return;
    run.Transfer(sensor, read->image);
}

}  // namespace Special
