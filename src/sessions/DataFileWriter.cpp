#include "sessions/DataFileWriter.h"

#include "sessions/SessionStart.h"

#include "Version.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/Numeric.h"
#include "platform/AppSettings.h"
#include "platform/FileWrite.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensor/RegisterMap.h"
#include "sensor/SensorTexts.h"
#include "sensor/SensorUtils.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <memory>

namespace RM = RegisterMap;

namespace DataFileWriter {

namespace {

const QByteArray kMagic = QByteArrayLiteral("VQK:TVQ+");
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");
const QString kConfigComment = QStringLiteral("sensor config block1");
const QString kHeaderComment = QStringLiteral("SessionHeader ");
const QString kDataComment = QStringLiteral("ReadUploadData");
const QString kHeaderFailure = QStringLiteral("Upload Sensor Data");

// Progress bar steps of the headers.
constexpr int kStepHead = 1;
constexpr int kStepConfig = 4;
constexpr int kStepLegacyConfig = 8;
constexpr int kStepSession = 3;
constexpr int kRecordsPerStep = 50;
constexpr int kStepsAfterRecords = 10;
constexpr int kLegacyStepsAfterRecords = 12;

// The first Count words, two bytes each, high byte first.
QByteArray words(const RegisterWords& w, int count)
{
    QByteArray out(2 * count, '\0');
    for (int i = 0; i < count; ++i) {
        const qint32 word = w[static_cast<std::size_t>(i)];
        out[2 * i] = static_cast<char>((word >> 8) & 0xFF);
        out[2 * i + 1] = static_cast<char>(word & 0xFF);
    }
    return out;
}

int roundEven(double value) { return static_cast<int>(Numeric::RoundEvenInt(value)); }

// The data file while it is written: a new file goes to a temporary file beside it and takes
// its name only when kept; an append writes straight to the end of the existing file and is
// cut back to its last whole record when a write fails.
class Target {
public:
    explicit Target(const QString& path) : path_(path) {}

    bool open(bool append)
    {
        append_ = append;
        if (append) {
            auto file = std::make_unique<QFile>(path_);
            // Unbuffered: a failed write is seen at the record that failed.
            if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
                return fail(file->errorString());
            whole_ = file->size();
            device_ = std::move(file);
        } else {
            auto file = std::make_unique<QSaveFile>(path_);
            if (!file->open(QIODevice::WriteOnly))
                return fail(file->errorString());
            device_ = std::move(file);
        }
        return true;
    }

    bool write(const QByteArray& bytes)
    {
        if (device_->write(bytes) != bytes.size())
            return fail(platform::WriteFailureText(*static_cast<QFileDevice*>(device_.get())));
        whole_ += bytes.size();
        return true;
    }

    // Keeps what was written: a new file replaces any file of its name.
    bool keep()
    {
        if (!append_) {
            QString reason;
            if (!platform::CommitFile(*static_cast<QSaveFile*>(device_.get()), reason))
                return fail(reason);
        } else {
            device_->close();
        }
        return true;
    }

    // Leaves no new file behind; an appended file loses a torn last record.
    void drop()
    {
        if (!device_)
            return;
        if (!append_) {
            // The temporary file goes with the object; the name keeps what it held.
            static_cast<QSaveFile*>(device_.get())->cancelWriting();
            device_.reset();
        } else {
            auto* file = static_cast<QFile*>(device_.get());
            if (file->size() > whole_)
                file->resize(whole_);
            file->close();
        }
    }

    const QString& error() const { return error_; }

private:
    bool fail(const QString& reason)
    {
        error_ = reason;
        return false;
    }

    QString path_;
    bool append_ = false;
    qint64 whole_ = 0;
    std::unique_ptr<QIODevice> device_;
    QString error_;
};

void statusBar(bool show, const QString& text, const QString& ext)
{
    if (show)
        hooks::mainWindow().StatusBar(text, ext);
}

}  // namespace

int BlockWordsForLink() { return gbRFWakeEnable || gbCellNet ? LargeBlockWords : SmallBlockWords; }

// ---- The text head ------------------------------------------------------------------------------

QByteArray NumberText(qint64 value)
{
    const QByteArray digits = QByteArray::number(value < 0 ? -value : value);
    return (value < 0 ? QByteArrayLiteral("-") : QByteArrayLiteral(" ")) + digits + ' ';
}

std::optional<QByteArray> ComposeHead(const HeadFields& f)
{
    const auto line = [](const QByteArray& text) { return text + kLineEnd; };
    const auto text = [](const QString& t) { return SensorTexts::BlankControls(t).toLatin1(); };
    const QByteArray before = line(kMagic) + line(text(f.model)) + line(text(f.description)) + line(NumberText(f.serial));
    const QByteArray after = line(NumberText(f.records)) + line({}) +
                             line(QByteArray::number(f.mask, 16).toUpper()) + line({}) + line(NumberText(f.address)) +
                             line(text(f.firmware)) + line(text(f.version));
    // Lines 1 to 12 must leave room for the dash line's CR LF before byte 128.
    const qsizetype room = HeadBytes - kLineEnd.size() - before.size() - after.size() - kLineEnd.size();
    if (room < 0)
        return std::nullopt;
    QByteArray session = text(f.session);
    if (session.size() > room)
        session.truncate(room);
    QByteArray head = before + line(session) + after;
    head += QByteArray(HeadBytes - kLineEnd.size() - head.size(), '-') + kLineEnd;
    return head;
}

QString ProgramVersion()
{
    return QStringLiteral("%1.%2.%3").arg(version::Major).arg(version::Minor).arg(version::Revision);
}

HeadFields HeadOf(const CSensor& sensor, const QString& sessionName, qint64 records)
{
    HeadFields f;
    f.model = SensorComm::SensorModelName(sensor.SensorCode());
    f.description = sensor.Description();
    f.serial = sensor.SerialNo();
    f.session = sessionName;
    f.records = records;
    f.mask = static_cast<quint32>(sensor.ChannelsUsedMask());
    f.address = sensor.ModbusAddress();
    f.firmware = sensor.FirmwareVersionText();
    f.version = ProgramVersion();
    return f;
}

QString FileErrorText(const QString& path, const QString& reason)
{
    return QStringLiteral("The data file \"%1\" could not be written:\r\n%2").arg(path, reason);
}

QString HeadTooLongText()
{
    return QStringLiteral("The sensor's name, serial number and channels do not fit into the data file's head.\r\n"
                          "No file was written.");
}

// ---- Where a session's records end ----------------------------------------------------------------

qint64 FlashEnd(const CSensor& sensor)
{
    // Model 1 reports its free space; with the free pointer taken from it they add up to its memory.
    const qint64 words = sensor.NewInterface() ? qint64(sensor.Flashsize()) * 1024 : sensor.FreePointer() + sensor.FreeSpace();
    return std::max<qint64>(words, 0);
}

qint64 SessionRecordsEnd(const CSensor& sensor, int SessionIndex)
{
    const qint64 next = SessionIndex >= 1 ? sensor.SessionAddress(SessionIndex + 1) : 0;
    const qint64 end = next > 0 ? next : sensor.FreePointer();
    const qint64 flash = FlashEnd(sensor);
    return flash > 0 ? std::min(end, flash) : end;
}

qint64 SessionRecordsBefore(const CSensor& sensor, int SessionIndex)
{
    const int size = sensor.RecordSize();
    const qint64 address = sensor.SessionAddress(SessionIndex);
    if (size <= 0 || address <= 0)
        return 0;
    const qint64 words = SessionRecordsEnd(sensor, SessionIndex) - (address + RM::Session::RecordsOffset);
    return words > 0 ? words / size : 0;
}

// ---- The record cache -------------------------------------------------------------------------------

RecordCache::RecordCache(CSensor& sensor, int blockWords) : sensor_(sensor), blockWords_(std::max(blockWords, 1))
{
    Reset();
}

void RecordCache::Reset()
{
    // No address matches a block that starts below 0.
    first_ = -qint64(blockWords_);
    block_.clear();
}

StatusCode RecordCache::ReadRecordWords(qint64 RegAddr, int Count, RegisterWords& Words)
{
    if (Count < 0)
        return stsUnrecognizedParameter;
    const qint64 cached = static_cast<qint64>(block_.size());
    if (RegAddr < first_ || RegAddr + Count > first_ + cached) {
        // A record longer than a block still comes whole from one read; a block that would run
        // past the end of the flash stops there (the instrument refuses a read beyond it).
        int size = std::max(blockWords_, Count);
        if (flashEnd_ > 0 && RegAddr + size > flashEnd_)
            size = static_cast<int>(std::max<qint64>(flashEnd_ - RegAddr, Count));
        RegisterWords fresh(static_cast<std::size_t>(size), 0);
        const StatusCode rc = sensor_.ReadFlash(RegAddr, size, fresh, kDataComment);
        if (rc != stsOK)
            return rc;
        block_ = std::move(fresh);
        first_ = RegAddr;
    }
    if (Words.size() < static_cast<std::size_t>(Count))
        Words.resize(static_cast<std::size_t>(Count), 0);
    const auto from = block_.begin() + (RegAddr - first_);
    std::copy(from, from + Count, Words.begin());
    return stsOK;
}

// ---- The writer -----------------------------------------------------------------------------------------

SessionFileWriter::SessionFileWriter(CSensor& sensor, int blockWords) : sensor_(sensor), cache_(sensor, blockWords) {}

Result SessionFileWriter::Write(const Request& request, Progress* progress)
{
    const bool loud = request.interactive;
    Progress quiet;
    Progress& view = progress && loud ? *progress : quiet;
    platform::Prompts& prompts = platform::prompts();
    Result result;
    qint64 done = 0;
    bool recordsStarted = false;
    const auto finish = [&](Result r) {
        if (loud)
            statusBar(true, QString::number(recordsStarted ? done : 0) + QStringLiteral(" Records "),
                      QStringLiteral("Uploaded "));
        r.records = done;
        return r;
    };

    if (loud) {
        platform::desktop().setPointer(platform::Pointer::Hourglass);
        AppSettings::SaveText(QStringLiteral("Upload"), QStringLiteral("LastUpload"), request.path);
    }

    const qint64 address = sensor_.SessionAddress(request.sessionIndex);
    const int recordSize = sensor_.RecordSize();
    // The records end at the next session's start, the last session's at the free pointer, and
    // none beyond the end of the flash: the count, the bar and the reads all stop there.
    const qint64 end = SessionRecordsEnd(sensor_, request.sessionIndex);
    qint64 total = SessionRecordsBefore(sensor_, request.sessionIndex);
    if (loud)
        total = std::max<qint64>(total, request.earlierCount);

    // A new-layout head is composed before the file is opened: one that cannot be written
    // leaves no file.
    QByteArray head;
    if (!request.append && sensor_.NewInterface()) {
        const auto composed = ComposeHead(HeadOf(sensor_, request.sessionName, total));
        if (!composed) {
            if (loud)
                prompts.message(HeadTooLongText(), platform::Icon::Warning, platform::Buttons::OK, platform::appTitle(),
                                platform::Answer::OK);
            result.end = End::HeadTooLong;
            return finish(result);
        }
        head = *composed;
    }

    Target file(request.path);
    const auto fileFailed = [&] {
        file.drop();
        if (loud)
            prompts.message(FileErrorText(request.path, file.error()), platform::Icon::Critical, platform::Buttons::OK,
                            platform::appTitle(), platform::Answer::OK);
        Result r;
        r.end = End::FileFailed;
        r.fileError = file.error();
        return finish(r);
    };
    if (!file.open(request.append))
        return fileFailed();

    cache_.Reset();
    cache_.SetFlashEnd(FlashEnd(sensor_));
    statusBar(true, QStringLiteral("Uploading Session Data"), QString());

    // One step per 50 records and ten more.
    int barMin = request.append ? roundEven((request.earlierCount + 1) / double(kRecordsPerStep)) : 0;
    int barMax = roundEven(total / double(kRecordsPerStep)) + kStepsAfterRecords;
    int bar = barMin;
    view.Range(barMin, barMax);
    view.Value(bar);
    const auto step = [&](int n) {
        bar += n;
        view.Value(bar);
    };
    statusBar(loud, QStringLiteral("Uploading Session Headers "), QString());

    if (!request.append) {
        const auto headerFailed = [&](StatusCode rc) {
            if (loud) {
                STS::ShowStatusError(kHeaderFailure, rc);
                if (!file.keep())
                    return fileFailed();
            } else {
                file.drop();
            }
            Result r;
            r.end = End::HeaderReadFailed;
            r.code = rc;
            return finish(r);
        };
        RegisterWords config;
        int configWords = 0;
        StatusCode rc = stsOK;
        if (sensor_.NewInterface()) {
            if (!file.write(head))
                return fileFailed();
            step(kStepHead);
            configWords = std::max<int>(sensor_.TotalConfigSize(), 0);
            config.assign(static_cast<std::size_t>(configWords), 0);
            rc = Modbus::ReadRegisters(sensor_.ModbusAddress(), RM::MemoryMap::Base, configWords, config, kConfigComment);
        } else {
            barMax = roundEven(total / double(kRecordsPerStep)) + kLegacyStepsAfterRecords;
            view.Range(barMin, barMax);
            configWords = RM::Legacy::ConfigWords;
            config.assign(static_cast<std::size_t>(configWords), 0);
            rc = Modbus::ReadRegisters(sensor_.ModbusAddress(), RM::Legacy::ConfigBlock, configWords, config, kConfigComment);
        }
        if (rc != stsOK)
            return headerFailed(rc);
        if (!file.write(words(config, configWords)))
            return fileFailed();
        step(sensor_.NewInterface() ? kStepConfig : kStepLegacyConfig);

        RegisterWords sessionHeader(RM::Session::HeaderWords, 0);
        rc = sensor_.ReadFlash(address + RM::Session::HeaderOffset, RM::Session::HeaderWords, sessionHeader, kHeaderComment);
        if (rc != stsOK)
            return headerFailed(rc);
        if (!file.write(words(sessionHeader, RM::Session::HeaderWords)))
            return fileFailed();
        step(kStepSession);
    }

    statusBar(loud, QStringLiteral("Uploading Session Data (") + QString::number(total) + QStringLiteral(")  "),
              QStringLiteral("0"));
    recordsStarted = true;
    done = request.append ? request.earlierCount : 0;
    qint64 at = address + RM::Session::RecordsOffset + qint64(recordSize) * done;
    RegisterWords record(static_cast<std::size_t>(std::max(recordSize, 2)), 0);
    const auto countText = [&] { return SessionStart::Grouped(done) + QStringLiteral(" / ") + SessionStart::Grouped(total); };

    // No read starts at or beyond the session's end: erased flash behind the last record is
    // never taken for records.
    while (recordSize > 0 && at + recordSize <= end) {
        const StatusCode rc = cache_.ReadRecordWords(at, recordSize, record);
        if (rc != stsOK) {
            if (loud) {
                prompts.message(STS::StatusText(rc) + QStringLiteral("\r\n\r\nPartial file saved!"), platform::Icon::Critical,
                                platform::Buttons::OK, platform::appTitle(), platform::Answer::OK);
                if (!file.keep())
                    return fileFailed();
            } else {
                file.drop();
            }
            result.end = End::RecordReadFailed;
            result.code = rc;
            return finish(result);
        }
        if ((record[1] & 0xFFFF) == 0)
            break;
        if (!file.write(words(record, recordSize)))
            return fileFailed();
        at += recordSize;
        ++done;

        if (!loud)
            continue;
        if (view.Cancelled()) {
            prompts.message(QStringLiteral("User Canceled. Partial file saved."), platform::Icon::Information,
                            platform::Buttons::OK, platform::appTitle(), platform::Answer::OK);
            if (!file.keep())
                return fileFailed();
            result.end = End::Cancelled;
            return finish(result);
        }
        statusBar(true, QStringLiteral("-"), QStringLiteral("Record ") + QString::number(done));
        total = std::max(total, done);
        view.Count(countText());
        view.RunEvents();
        const qint64 whole = done / kRecordsPerStep + kStepsAfterRecords;
        if (barMax >= whole) {
            bar = static_cast<int>(whole);
            view.Value(bar);
        }
    }

    // The session's end is reached: the count says what the session holds and the bar is full.
    total = done;
    if (loud) {
        view.Count(countText());
        view.Value(barMax);
    }
    if (!file.keep())
        return fileFailed();
    return finish(result);
}

}  // namespace DataFileWriter
