#include "sessions/DataFileWriter.h"

#include "sessions/SessionStart.h"

#include "Version.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/Numeric.h"
#include "platform/AppSettings.h"
#include "platform/FileWrite.h"
#include "platform/Platform.h"
#include "platform/ProgressPace.h"
#include "sensor/CSensor.h"
#include "sensor/DataFileSize.h"
#include "sensor/PartialFile.h"
#include "sensor/InstrumentWatch.h"
#include "sensor/RegisterMap.h"
#include "sensor/SensorTexts.h"
#include "sensor/SensorUtils.h"

#include <QDir>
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
// its name only when kept; an append writes straight into the existing file from the end of its
// earlier upload's last whole record on, and is cut back to its last whole record when a write
// fails. A part-record the file ended with is held here until the append is over, so that an
// append that ends without a record written can leave the file as it was.
class Target {
public:
    explicit Target(const QString& path) : path_(path) {}

    // Append: Keep is where the earlier upload's last whole record ends; the file must end
    // there or inside the record that follows (RecordBytes long).
    bool open(bool append, qint64 keep = 0, qint64 recordBytes = 0)
    {
        append_ = append;
        if (const QString refusal = platform::WriteTargetRefusal(path_); !refusal.isEmpty())
            return fail(refusal);
        if (append) {
            auto file = std::make_unique<QFile>(path_);
            // Read and write without cutting; unbuffered, so a failed write is seen at the
            // record that failed.
            if (!file->open(QIODevice::ReadWrite | QIODevice::Unbuffered))
                return fail(file->errorString());
            const qint64 size = file->size();
            if (keep < 0 || size < keep || size - keep >= std::max<qint64>(recordBytes, 1))
                return fail(FileChangedText());
            if (size > keep) {
                if (!file->seek(keep))
                    return fail(file->errorString());
                tail_ = file->read(size - keep);
                if (tail_.size() != size - keep)
                    return fail(file->errorString());
            }
            if (!file->seek(keep))
                return fail(file->errorString());
            start_ = whole_ = keep;
            device_ = std::move(file);
        } else {
            auto file = std::make_unique<QSaveFile>(path_);
            if (QString reason; !platform::OpenSaveFile(*file, reason))
                return fail(reason);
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

    // Keeps what was written: a new file replaces any file of its name. An appended file ends at
    // its last whole record; when no record was appended and the write did not reach the
    // session's end (Complete false), it is left as it was.
    bool keep(bool complete)
    {
        if (!append_) {
            QString reason;
            if (!platform::CommitFile(*static_cast<QSaveFile*>(device_.get()), reason))
                return fail(reason);
            return true;
        }
        auto* file = static_cast<QFile*>(device_.get());
        if (!complete && whole_ == start_) {
            if (!restore())
                return fail(platform::WriteFailureText(*file));
        } else if (file->size() > whole_ && !file->resize(whole_)) {
            return fail(file->errorString());
        }
        file->close();
        return true;
    }

    // Leaves no new file behind; an appended file loses a torn last record, and is left as it was
    // when no record was appended.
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
            if (whole_ == start_)
                restore();
            else if (file->size() > whole_)
                file->resize(whole_);
            file->close();
        }
    }

    // Takes back everything this write put into the file: no new file is left, and an appended
    // file is left as it was, tail and all.
    void rollBack()
    {
        if (!device_)
            return;
        if (append_) {
            restore();
            static_cast<QFile*>(device_.get())->close();
            return;
        }
        drop();
    }

    const QString& error() const { return error_; }

private:
    bool fail(const QString& reason)
    {
        error_ = reason;
        return false;
    }

    // The earlier upload as it was: its whole records and the part-record it ended with.
    bool restore()
    {
        auto* file = static_cast<QFile*>(device_.get());
        if (file->size() == start_ + tail_.size() && file->pos() == start_)
            return true;  // nothing was written over it
        return file->resize(start_) && file->seek(start_) && file->write(tail_) == tail_.size();
    }

    QString path_;
    bool append_ = false;
    qint64 start_ = 0;
    qint64 whole_ = 0;
    QByteArray tail_;
    std::unique_ptr<QIODevice> device_;
    QString error_;
};

// Where the records of a data file of the instrument begin: after the head (new layout), the
// configuration block and the session header.
qint64 RecordsStart(const CSensor& sensor) { return DataFileSize::RecordsStart(sensor); }

// The status bar's second panel once the upload has ended.
QString EndWord(const Result& r)
{
    switch (r.end) {
    case End::Complete:
        // An append that found no new record says the file's records were there before.
        return r.nothingAppended() ? QStringLiteral("Already Uploaded ") : QStringLiteral("Uploaded ");
    case End::Cancelled:
        return QStringLiteral("Upload Canceled ");
    default:
        return QStringLiteral("Upload Failed ");
    }
}

void statusBar(bool show, const QString& text, const QString& ext)
{
    if (show)
        hooks::mainWindow().StatusBar(text, ext);
}

}  // namespace

int BlockWordsForLink() { return gComm.gbRFWakeEnable || gComm.gbCellNet ? LargeBlockWords : SmallBlockWords; }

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

QString FileChangedText()
{
    return QStringLiteral("The file no longer ends with the records of the earlier upload it held when it was chosen; "
                          "nothing was appended.");
}

QString HeadTooLongText()
{
    return QStringLiteral("The sensor's name, serial number and channels do not fit into the data file's head.\r\n"
                          "No file was written.");
}

QString PartialFileText(const QString& path, qint64 records, qint64 total)
{
    return QStringLiteral("Partial file saved: ") +
           PartialFile::Text(QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path)), {records, total, 0},
                             PartialFile::Next::Append);
}

QString CancelledText(const QString& path, qint64 records, qint64 total)
{
    return QStringLiteral("User Canceled. ") + PartialFileText(path, records, total);
}

QString OtherInstrumentText(const QString& path, const QString& watched, const QString& found, bool atOnce,
                            bool kept, bool append, qint64 records, qint64 total)
{
    QString text = QStringLiteral("This upload was reading %1, but %2 answers at its address now: the lead may have "
                                  "been moved.\r\n\r\n")
                       .arg(watched, found.isEmpty() ? QStringLiteral("another sensor") : found);
    if (atOnce)
        text += QStringLiteral("It answered without a pause, so the records read cannot be told from its own. ");
    if (kept)
        return text + PartialFileText(path, records, total) +
               QStringLiteral("\r\n\r\nPut the lead back on %1 first.").arg(watched);
    if (append)
        text += QStringLiteral("Nothing was appended: \"%1\" holds its %2 records as before.")
                    .arg(QDir::toNativeSeparators(path), PartialFile::Grouped(records));
    else
        text += QStringLiteral("Nothing was saved.");
    return text + QStringLiteral("\r\n\r\nPut the lead back on %1 and upload the session again%2.")
                      .arg(watched, append ? QStringLiteral(" into this file: Append adds the rest") : QString());
}

QString UnconfirmedText(const QString& path, const QString& watched, qint64 records)
{
    return QStringLiteral("Every record of the session was read, but no reply came when the sensor was asked which "
                          "it is after the last one, so it is not known that they all came from %1.\r\n\r\n\"%2\" "
                          "holds the %3 records read. Check the line and upload the session again into this file: "
                          "Append asks once more.")
        .arg(watched, QDir::toNativeSeparators(path), PartialFile::Grouped(records));
}

// ---- Where a session's records end ----------------------------------------------------------------

qint64 FileBytes(const CSensor& sensor, qint64 records)
{
    return DataFileSize::FileBytes(sensor, records);
}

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

namespace {

// One write of a session: the request, the file, the progress bar and the record count, with
// a step for each part of the file and one for each way the write ends.
class SessionWrite {
public:
    SessionWrite(CSensor& sensor, RecordCache& cache, const Request& request, Progress* progress)
        : sensor_(sensor),
          cache_(cache),
          request_(request),
          loud_(request.interactive),
          view_(progress && loud_ ? *progress : quiet_),
          prompts_(platform::prompts()),
          file_(request.path),
          watch_(InstrumentWatch::Of(sensor))
    {
        // The upload window tells a lost line in its own closing message, with the partial file.
        if (loud_)
            hold_.emplace();
    }

    Result Run()
    {
        if (loud_) {
            platform::desktop().setPointer(platform::Pointer::Hourglass);
            AppSettings::SaveText(QStringLiteral("Upload"), QStringLiteral("LastUpload"), request_.path);
        }

        address_ = sensor_.SessionAddress(request_.sessionIndex);
        recordSize_ = sensor_.RecordSize();
        // The records end at the next session's start, the last session's at the free pointer, and
        // none beyond the end of the flash: the count, the bar and the reads all stop there.
        end_ = SessionRecordsEnd(sensor_, request_.sessionIndex);
        total_ = SessionRecordsBefore(sensor_, request_.sessionIndex);
        if (loud_)
            total_ = std::max<qint64>(total_, request_.earlierCount);

        // A new-layout head is composed before the file is opened: one that cannot be written
        // leaves no file.
        QByteArray head;
        if (!request_.append && sensor_.NewInterface()) {
            const auto composed = ComposeHead(HeadOf(sensor_, request_.sessionName, total_));
            if (!composed)
                return headTooLong();
            head = *composed;
        }

        // An append goes on from the end of the earlier upload's last whole record.
        const qint64 recordBytes = 2 * qint64(std::max(recordSize_, 0));
        const qint64 keep = request_.earlierBytes >= 0
                                ? request_.earlierBytes
                                : RecordsStart(sensor_) + recordBytes * std::max<qint32>(request_.earlierCount, 0);
        if (!file_.open(request_.append, keep, recordBytes))
            return fileFailed();

        cache_.Reset();
        cache_.SetFlashEnd(FlashEnd(sensor_));
        statusBar(true, QStringLiteral("Uploading Session Data"), QString());
        startBar();
        statusBar(loud_, QStringLiteral("Uploading Session Headers "), QString());

        if (!request_.append)
            if (const auto failed = writeHeaders(head))
                return *failed;
        return writeRecords();
    }

private:
    // The status bar's last word, which says how the upload ended, and the records in the file.
    Result finish(Result r)
    {
        r.records = done_;
        r.total = std::max(total_, done_);
        r.append = request_.append;
        if (recordsStarted_)
            r.appended = done_ - (request_.append ? request_.earlierCount : 0);
        if (loud_)
            statusBar(true, QString::number(recordsStarted_ ? done_ : 0) + QStringLiteral(" Records "), EndWord(r));
        return r;
    }

    Result headTooLong()
    {
        if (loud_)
            prompts_.message(HeadTooLongText(), platform::Icon::Warning, platform::Buttons::OK, platform::appTitle(),
                             platform::Answer::OK);
        Result r;
        r.end = End::HeadTooLong;
        return finish(r);
    }

    Result fileFailed()
    {
        dropAfterFileFailure();
        if (loud_)
            prompts_.message(fileErrorText(), platform::Icon::Critical, platform::Buttons::OK, platform::appTitle(),
                             platform::Answer::OK);
        return fileFailedEnd();
    }

    // The file could not be written or kept: no new file is left, an appended one keeps its
    // whole records, and the counts follow what it holds.
    void dropAfterFileFailure()
    {
        dropFile();
        showRecordsDone();
    }

    QString fileErrorText() const { return FileErrorText(request_.path, file_.error()); }

    Result fileFailedQuietly()
    {
        dropAfterFileFailure();
        return fileFailedEnd();
    }

    Result fileFailedEnd()
    {
        Result r;
        r.end = End::FileFailed;
        r.fileError = file_.error();
        return finish(r);
    }

    // A read that failed: told as such, unless another instrument answers at the address now (one
    // that refuses the request, or whose reply does not fit it, after the lead was moved). A read
    // that got no reply at all leaves nobody to ask (and its box tells of a reply that came late).
    Result headerFailed(StatusCode rc)
    {
        // Cancel cut the read of a head: told as a cancel, as after a record.
        if (loud_ && rc == stsUserAbort && view_.Cancelled())
            return cancelled();
        if (const auto other = otherAfterFailure(rc))
            return *other;
        return readFailed(End::HeaderReadFailed, rc);
    }
    Result recordFailed(StatusCode rc)
    {
        if (const auto other = otherAfterFailure(rc))
            return *other;
        return recordReadFailed(rc);
    }
    Result recordReadFailed(StatusCode rc)
    {
        showRecordsDone();
        return readFailed(End::RecordReadFailed, rc);
    }
    std::optional<Result> otherAfterFailure(StatusCode rc)
    {
        if (rc == stsCommFailure || lineLost() || watch_.ConfirmNow() != InstrumentWatch::Verdict::Other || lineLost())
            return std::nullopt;
        return otherInstrument(false);
    }

    bool lineLost() const { return hold_ && hold_->lost(); }

    // Leaves no new file and an appended one with its whole records: the count follows the file.
    void dropFile()
    {
        file_.drop();
        if (!request_.append)
            done_ = 0;
    }

    // A line lost under the upload window: one message says what happened and what was kept, or
    // that the file could not be written.
    void tellLostLine(bool kept)
    {
        const QString file = kept ? PartialFileText(request_.path, recordsStarted_ ? done_ : 0, total_)
                                  : fileErrorText();
        prompts_.message(Modbus::LineLostText(file), platform::Icon::Critical,
                         platform::Buttons::OK, platform::appTitle(), platform::Answer::OK);
        Modbus::LineLossTold();
    }

    // After a failed read: the upload window keeps the partial file and only then says what
    // happened and that the file is saved (or that it could not be written); the batch leaves
    // none.
    Result readFailed(End end, StatusCode rc)
    {
        if (!loud_) {
            // The batch keeps a partial file as the upload window does, when it holds a record.
            if (!request_.append && done_ < 1)
                dropFile();
            else if (!file_.keep(false))
                return fileFailedQuietly();
        } else {
            const bool kept = file_.keep(false);
            if (!kept)
                dropAfterFileFailure();
            if (lineLost()) {
                tellLostLine(kept);
            } else if (end == End::HeaderReadFailed) {
                STS::ShowStatusError(kHeaderFailure, rc);
                if (!kept)
                    prompts_.message(fileErrorText(), platform::Icon::Critical, platform::Buttons::OK,
                                     platform::appTitle(), platform::Answer::OK);
            } else {
                prompts_.message(STS::StatusText(rc) + QStringLiteral("\r\n\r\n") +
                                     (kept ? PartialFileText(request_.path, recordsStarted_ ? done_ : 0, total_)
                                           : fileErrorText()),
                                 platform::Icon::Critical, platform::Buttons::OK, platform::appTitle(),
                                 platform::Answer::OK);
            }
            if (!kept)
                return fileFailedEnd();
        }
        Result r;
        r.end = end;
        r.code = rc;
        return finish(r);
    }

    // After the reads of a step: nothing while the instrument at the address is still the one
    // the write reads (asked only once the line no longer shows it: after a request that got no
    // reply, or a quiet spell such as the wait at Start); otherwise how the write ends. What was
    // read since is not written.
    std::optional<Result> stillTheInstrument(bool records)
    {
        if (watch_.Holds())
            return std::nullopt;
        // Cancelled meanwhile: nothing more is asked, and what was read since is not written.
        if (loud_ && view_.Cancelled())
            return cancelled();
        const InstrumentWatch::Verdict verdict = watch_.Confirm();
        if (verdict == InstrumentWatch::Verdict::Same && !lineLost())
            return std::nullopt;
        if (verdict == InstrumentWatch::Verdict::Other && !lineLost())
            return otherInstrument(false);
        const StatusCode rc = Modbus::LastQuery().status != stsOK ? Modbus::LastQuery().status : stsCommFailure;
        return records ? recordReadFailed(rc) : readFailed(End::HeaderReadFailed, rc);
    }

    // Another instrument answers at the address. After a failed request (or a quiet spell) the
    // records read before it are the instrument's and stay (as after a failed read); found only at
    // the end (AtOnce), nothing this write read can be told from the other's, and none of it stays.
    Result otherInstrument(bool atOnce)
    {
        const qint64 earlier = request_.append ? request_.earlierCount : 0;
        const bool kept = !atOnce && recordsStarted_ && done_ > earlier;
        if (kept) {
            showRecordsDone();
            if (!file_.keep(false))
                return loud_ ? fileFailed() : fileFailedQuietly();
        } else {
            file_.rollBack();
            done_ = earlier;
            showRecordsDone();
        }
        if (loud_) {
            const InstrumentWatch::Instrument& read = watch_.Watched();
            const QString watched = InstrumentWatch::InstrumentText(read.model, read.serial, watch_.Found().model);
            prompts_.message(OtherInstrumentText(request_.path, watched, watch_.FoundText(), atOnce, kept,
                                                 request_.append, done_, total_),
                             platform::Icon::Critical, platform::Buttons::OK, platform::appTitle(), platform::Answer::OK);
        }
        Result r;
        r.end = End::OtherInstrument;
        r.otherText = watch_.FoundText();
        r.otherNode = watch_.FoundNodeText();
        r.otherModel = watch_.FoundModel();
        return finish(r);
    }

    // The session's end is reached: who answers is asked once more before the write calls itself
    // complete (its model and serial number: two requests), so that another instrument put on
    // the line without a pause (a switch) is found.
    std::optional<Result> confirmedAtTheEnd()
    {
        const InstrumentWatch::Verdict verdict = watch_.ConfirmNow();
        if (lineLost()) {
            const StatusCode rc = Modbus::LastQuery().status != stsOK ? Modbus::LastQuery().status : stsException;
            return recordReadFailed(rc);
        }
        if (verdict == InstrumentWatch::Verdict::Same)
            return std::nullopt;
        if (verdict == InstrumentWatch::Verdict::Other)
            return otherInstrument(true);
        // No reply: every record is kept, with the doubt told.
        showRecordsDone();
        if (!file_.keep(true))
            return loud_ ? fileFailed() : fileFailedQuietly();
        if (loud_) {
            const InstrumentWatch::Instrument& read = watch_.Watched();
            prompts_.message(UnconfirmedText(request_.path, InstrumentWatch::InstrumentText(read.model, read.serial, read.model),
                                             done_),
                             platform::Icon::Warning, platform::Buttons::OK, platform::appTitle(), platform::Answer::OK);
        }
        Result r;
        r.end = End::Unconfirmed;
        r.code = Modbus::LastQuery().status;
        return finish(r);
    }

    Result cancelled()
    {
        showRecordsDone();
        // Said once the file is in place; a file that cannot be kept says so instead.
        if (!file_.keep(false))
            return fileFailed();
        prompts_.message(CancelledText(request_.path, recordsStarted_ ? done_ : 0, total_), platform::Icon::Information,
                         platform::Buttons::OK, platform::appTitle(), platform::Answer::OK);
        Result r;
        r.end = End::Cancelled;
        return finish(r);
    }

    // One step per 50 records and ten more.
    void startBar()
    {
        barMin_ = request_.append ? roundEven((request_.earlierCount + 1) / double(kRecordsPerStep)) : 0;
        barMax_ = roundEven(total_ / double(kRecordsPerStep)) + kStepsAfterRecords;
        bar_ = barMin_;
        view_.Range(barMin_, barMax_);
        view_.Value(bar_);
    }

    void step(int n)
    {
        bar_ += n;
        view_.Value(bar_);
    }

    // The head (new layout), the configuration block and the session header; nothing when all
    // three are written.
    std::optional<Result> writeHeaders(const QByteArray& head)
    {
        RegisterWords config;
        int configWords = 0;
        StatusCode rc = stsOK;
        if (sensor_.NewInterface()) {
            if (!file_.write(head))
                return fileFailed();
            step(kStepHead);
            configWords = std::max<int>(sensor_.TotalConfigSize(), 0);
            config.assign(static_cast<std::size_t>(configWords), 0);
            rc = Modbus::ReadRegisters(sensor_.ModbusAddress(), RM::MemoryMap::Base, configWords, config, kConfigComment);
        } else {
            barMax_ = roundEven(total_ / double(kRecordsPerStep)) + kLegacyStepsAfterRecords;
            view_.Range(barMin_, barMax_);
            configWords = RM::Legacy::ConfigWords;
            config.assign(static_cast<std::size_t>(configWords), 0);
            rc = Modbus::ReadRegisters(sensor_.ModbusAddress(), RM::Legacy::ConfigBlock, configWords, config, kConfigComment);
        }
        if (rc != stsOK)
            return headerFailed(rc);
        // The block holds the serial number of whatever answered: the instrument's, or none of it
        // is written.
        if (watch_.ConfirmInBlock(config) != InstrumentWatch::Verdict::Same)
            return otherInstrument(false);
        if (const auto ended = stillTheInstrument(false))
            return ended;
        if (!file_.write(words(config, configWords)))
            return fileFailed();
        step(sensor_.NewInterface() ? kStepConfig : kStepLegacyConfig);

        RegisterWords sessionHeader(RM::Session::HeaderWords, 0);
        rc = sensor_.ReadFlash(address_ + RM::Session::HeaderOffset, RM::Session::HeaderWords, sessionHeader, kHeaderComment);
        if (rc != stsOK)
            return headerFailed(rc);
        if (const auto ended = stillTheInstrument(false))
            return ended;
        if (!file_.write(words(sessionHeader, RM::Session::HeaderWords)))
            return fileFailed();
        step(kStepSession);
        return std::nullopt;
    }

    QString countText() const { return SessionStart::Grouped(done_) + QStringLiteral(" / ") + SessionStart::Grouped(total_); }

    // The records up to the session's end, then the file is kept.
    Result writeRecords()
    {
        statusBar(loud_, QStringLiteral("Uploading Session Data (") + QString::number(total_) + QStringLiteral(")  "),
                  QStringLiteral("0"));
        recordsStarted_ = true;
        done_ = request_.append ? request_.earlierCount : 0;
        qint64 at = address_ + RM::Session::RecordsOffset + qint64(recordSize_) * done_;
        RegisterWords record(static_cast<std::size_t>(std::max(recordSize_, 2)), 0);

        // No read starts at or beyond the session's end: erased flash behind the last record is
        // never taken for records.
        while (recordSize_ > 0 && at + recordSize_ <= end_) {
            const StatusCode rc = cache_.ReadRecordWords(at, recordSize_, record);
            // Cancel stops the read under way: the records before it are whole.
            if (rc != stsOK)
                return loud_ && view_.Cancelled() ? cancelled() : recordFailed(rc);
            if (const auto ended = stillTheInstrument(true))
                return *ended;
            if ((record[1] & 0xFFFF) == 0)
                break;
            if (!file_.write(words(record, recordSize_)))
                return fileFailed();
            at += recordSize_;
            ++done_;

            if (!loud_)
                continue;
            if (view_.Cancelled())
                return cancelled();
            showRecord();
        }

        if (const auto ended = confirmedAtTheEnd())
            return *ended;
        // The session's end is reached: the count says what the session holds and the bar is full.
        total_ = done_;
        if (loud_) {
            view_.Count(countText());
            view_.Value(barMax_);
        }
        if (!file_.keep(true))
            return fileFailed();
        return finish(Result());
    }

    // The record count of the status bar and the window's counter as the file holds them now,
    // whatever the pace skipped: a write that stops part-way (a failed read, a lost line, a file
    // that cannot be written, a cancel) says so only after they agree with its message and file.
    void showRecordsDone()
    {
        if (!loud_ || !recordsStarted_)
            return;
        total_ = std::max(total_, done_);
        statusBar(true, QStringLiteral("-"), QStringLiteral("Record ") + QString::number(done_));
        view_.Count(countText());
    }

    // The counter and the bar of the upload window as the records go, at a pace a person can
    // read, the record in the status bar (which repeats the counter) at a slower one, and the
    // window's events.
    void showRecord()
    {
        total_ = std::max(total_, done_);
        if (statusPace_.due())
            statusBar(true, QStringLiteral("-"), QStringLiteral("Record ") + QString::number(done_));
        if (pace_.due()) {
            view_.Count(countText());
            const qint64 whole = done_ / kRecordsPerStep + kStepsAfterRecords;
            if (barMax_ >= whole) {
                bar_ = static_cast<int>(whole);
                view_.Value(bar_);
            }
        }
        if (eventsPace_.due())
            view_.RunEvents();
    }

    CSensor& sensor_;
    RecordCache& cache_;
    const Request& request_;
    const bool loud_;
    Progress quiet_;
    Progress& view_;
    platform::Prompts& prompts_;
    platform::ProgressPace pace_;
    platform::ProgressPace statusPace_{platform::StatusIntervalMs};
    platform::ProgressPace eventsPace_{platform::EventsIntervalMs};
    Target file_;
    InstrumentWatch watch_;
    std::optional<Modbus::LineLossHold> hold_;
    qint64 address_ = 0;
    int recordSize_ = 0;
    qint64 end_ = 0;
    qint64 total_ = 0;
    qint64 done_ = 0;
    bool recordsStarted_ = false;
    int barMin_ = 0;
    int barMax_ = 0;
    int bar_ = 0;
};

}  // namespace

SessionFileWriter::SessionFileWriter(CSensor& sensor, int blockWords) : sensor_(sensor), cache_(sensor, blockWords) {}

Result SessionFileWriter::Write(const Request& request, Progress* progress)
{
    return SessionWrite(sensor_, cache_, request, progress).Run();
}

}  // namespace DataFileWriter
