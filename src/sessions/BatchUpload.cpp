#include "sessions/BatchUpload.h"

#include "sessions/DataFileWriter.h"
#include "sessions/UploadSession.h"

#include "link/Hooks.h"
#include "link/Modbus.h"
#include "link/STS.h"
#include "link/UtilsHelpers.h"
#include "platform/FileWrite.h"
#include "platform/Platform.h"
#include "platform/SerialLine.h"
#include "sensor/CSensor.h"
#include "sensor/PartialFile.h"
#include "sessions/SessionStart.h"

#include <QDir>
#include <QFileInfo>

namespace BatchUpload {

namespace {

// The longest file name made, extension included: well inside every file system's limit.
constexpr int kMaxFileNameChars = 200;

void setStatus(std::vector<sessions::BatchRow>& rows, sessions::BatchView& view, std::size_t row, const QString& text,
               bool red, const QString& tip = {})
{
    rows[row].status = text;
    rows[row].statusTip = tip;
    if (red)
        rows[row].red = true;
    view.RowChanged(static_cast<int>(row));
}

// Why a read failed, in a word or two for the Status column.
QString failureWord(StatusCode rc, bool lineLost)
{
    if (lineLost || (rc == stsException && !platform::serial().isOpen()))
        return QStringLiteral("port lost");
    switch (rc) {
    case stsUserAbort: return QStringLiteral("cancelled");
    case stsCommFailure: return QStringLiteral("no reply");
    case stsErrorResponse: return QStringLiteral("refused");
    case stsUnmatchedResponse:
    case stsTooFewBytes:
    case stsTooManyBytes:
    case stsCRCError: return QStringLiteral("bad reply");
    default: return QStringLiteral("read failed");
    }
}

QString grouped(qint64 n) { return SessionStart::Grouped(n); }

// Reads the row's instrument: its header, channels, session map, the last session's name and its
// own description. Its sessions are judged from this read, never from the count the list showed
// (one the Sensor window did not read, or read from another instrument at the address). False,
// with the row's status, when it could not be read.
bool readRow(CSensor& sensor, std::vector<sessions::BatchRow>& rows, sessions::BatchView& view, std::size_t n)
{
    sessions::BatchRow& row = rows[n];
    const int losses = Modbus::LineLosses();
    StatusCode rc = sensor.QueryBatchSessionUploadInfo(row.address, row.model, RowDescription(row.text));
    // The description the file is named after and whose head holds it is the instrument's own:
    // the list's text may carry what the tree adds to it (a repeated scan's hit count).
    if (rc == stsOK)
        rc = sensor.QueryDescription();
    if (rc == stsOK) {
        row.sessions = sensor.SessionCount();
        row.sessionsRead = true;
        return true;
    }
    setStatus(rows, view, n,
              QStringLiteral("Not read (%1): run again").arg(failureWord(rc, Modbus::LineLosses() != losses)), true,
              QStringLiteral("The sensor at address %1 could not be read: %2.\nNothing was uploaded. Check the line, "
                             "then run the batch upload again.")
                  .arg(row.address)
                  .arg(PartialFile::StoppedWords(rc, Modbus::LineLosses() != losses)));
    return false;
}

// The row's status after the file's write ended: a few plain words that fit the column and name
// the next step, the whole story in the cell's tool tip.
void tellWritten(const DataFileWriter::Result& result, const DataFileWriter::Request& request, bool lineLost,
                 std::vector<sessions::BatchRow>& rows, sessions::BatchView& view, std::size_t n)
{
    const sessions::BatchRow& row = rows[n];
    const auto fail = [&](const QString& text, const QString& tip = {}) { setStatus(rows, view, n, text, true, tip); };
    const QString name = Utils::FileNameOf(request.path);
    // What the file holds now, of the records the session holds.
    const PartialFile::Held kept{result.records, result.total, 0};
    const QString held = PartialFile::Count(kept);
    const QString holds = PartialFile::Text(QStringLiteral("\"%1\"").arg(name), kept, PartialFile::Next::BatchAgain);
    switch (result.end) {
    case DataFileWriter::End::Complete:
        // An earlier upload that already held the whole session is told apart from an upload.
        setStatus(rows, view, n,
                  result.nothingAppended() ? QStringLiteral("Already Uploaded, no new records")
                                           : QStringLiteral("Session Uploaded"),
                  false);
        break;
    case DataFileWriter::End::FileFailed:
        fail(QStringLiteral("File not written: try another folder"),
             QStringLiteral("\"%1\" could not be written: %2\n%3")
                 .arg(name, result.fileError,
                      result.append ? QStringLiteral("It keeps the %1 records it held.").arg(grouped(result.records))
                                    : QStringLiteral("No file was left.")));
        break;
    case DataFileWriter::End::HeadTooLong:
        fail(QStringLiteral("Not uploaded: shorten the sensor's name"),
             QStringLiteral("The sensor's name, serial number and channels do not fit into the data file's head. "
                            "Nothing was uploaded."));
        break;
    case DataFileWriter::End::OtherInstrument: {
        // The Sensor window shows what answers there now, not the instrument it read, as after a
        // single upload.
        hooks::sensorWindow().NotAsRead(row.address, result.otherModel, result.otherNode);
        const QString other = result.otherText.isEmpty() ? QStringLiteral("another sensor") : result.otherText;
        const QString what = QStringLiteral("While the upload read \"%1\", %2 answered at address %3 (the lead may "
                                            "have been moved).\n")
                                 .arg(row.text, other)
                                 .arg(row.address);
        if (result.records > (result.append ? request.earlierCount : 0))
            fail(QStringLiteral("Other sensor, %1: run again").arg(held),
                 what + holds + QStringLiteral(" Put the lead back first."));
        else
            fail(QStringLiteral("Other sensor, not uploaded: run again"),
                 what + (result.append ? QStringLiteral("Nothing was appended to \"%1\".").arg(name)
                                       : QStringLiteral("Nothing was saved.")) +
                     QStringLiteral(" Put the lead back and run the batch upload again."));
        break;
    }
    case DataFileWriter::End::Unconfirmed:
        fail(QStringLiteral("Not confirmed: run again"),
             QStringLiteral("\"%1\" holds all %2 records read, but no reply came when the sensor was asked which it "
                            "is after them, so they are not known to be this sensor's alone. Check the line and run "
                            "the batch upload again: it asks once more.")
                 .arg(name, grouped(result.records)));
        break;
    default: {
        // What the folder holds now: the records read before the failure, kept as a partial file
        // as the upload window keeps one (a file without a record is not left).
        const QString why = failureWord(result.code, lineLost);
        const QString reason = QStringLiteral("Reading the sensor stopped: %1.\n")
                                   .arg(PartialFile::StoppedWords(result.code, why == QLatin1String("port lost")));
        // Cut by Cancel: the row says so first.
        const QString partial = result.code == stsUserAbort ? QStringLiteral("Cancelled, %1: run again")
                                                            : QStringLiteral("Partial, %1: run again");
        if (result.records > 0 && (!result.append || result.records > request.earlierCount))
            fail(partial.arg(held), reason + holds);
        else if (result.append)
            fail(QStringLiteral("Nothing added (%1): run again").arg(why),
                 reason + QStringLiteral("Nothing was added: ") + holds);
        else
            fail(QStringLiteral("Not uploaded (%1): run again").arg(why),
                 reason + QStringLiteral("No file was written. Run the batch upload again."));
        break;
    }
    }
}

// Uploads one row's instrument, read first; its outcome goes into the row's status.
void uploadRow(CSensor& sensor, DataFileWriter::SessionFileWriter& writer, const QString& folder,
               std::vector<sessions::BatchRow>& rows, sessions::BatchView& view, std::size_t n)
{
    const auto fail = [&](const QString& text, const QString& tip = {}) { setStatus(rows, view, n, text, true, tip); };
    if (!readRow(sensor, rows, view, n))
        return;
    // The session is the last one of the map just read, whatever the list showed before.
    const int session = sensor.SessionCount();
    if (session < 1 || sensor.Sessions().isEmpty())
        return fail(QStringLiteral("No sessions on sensor"));
    const QString sessionName = sensor.Sessions().constFirst();

    const QString path = DataFilePath(folder, sensor.Description(), sessionName, sensor.SerialNo());
    if (path.isEmpty())
        return fail(QStringLiteral("Not uploaded: rename the sensor"),
                    QStringLiteral("The sensor's name and its session's name make no file name inside the folder. "
                                   "Nothing was uploaded. Give the sensor another name and run the batch upload "
                                   "again."));

    DataFileWriter::Request request;
    request.sessionIndex = session;
    request.sessionName = sessionName;
    request.path = path;
    if (QFileInfo::exists(path)) {
        const double start = UploadSession::ReadSessionStartDate(sensor, session);
        const UploadSession::EarlierUpload earlier =
            UploadSession::FindEarlierUpload(path, sensor.SerialNo(), std::nullopt, sessionName, start);
        if (!earlier.found)
            return fail(QStringLiteral("Skipped: move away the file of its name"),
                        QStringLiteral("\"%1\" in the folder holds something other than an earlier upload of this "
                                       "session, and is left as it is. Nothing was uploaded. Move or rename that "
                                       "file, then run the batch upload again.")
                            .arg(Utils::FileNameOf(path)));
        request.append = true;
        request.earlierCount = earlier.records;
        // A part-record the file ends with is cut away by the append.
        request.earlierBytes = earlier.wholeBytes;
    }

    view.Progress(QStringLiteral("Uploading ") + rows[n].text + QStringLiteral("..."));
    const int before = Modbus::LineLosses();
    const DataFileWriter::Result result = writer.Write(request);
    tellWritten(result, request, Modbus::LineLosses() != before, rows, view, n);
}

}  // namespace

QString DataFilePath(const QString& folder, const QString& description, const QString& sessionName, qint32 serial)
{
    const QString extension = QStringLiteral(".tvd");
    const QString name = UploadSession::SafeFileName(description + QLatin1Char('_') + sessionName + QLatin1Char('_') +
                                                         QString::number(serial),
                                                     kMaxFileNameChars - static_cast<int>(extension.size())) +
                         extension;
    const QDir dir(folder);
    const QString path = dir.filePath(name);
    // Checked after the fact as well: the file must be a direct child of the folder.
    if (QFileInfo(path).absoluteDir().absolutePath() != dir.absolutePath())
        return {};
    return path;
}

QString RowDescription(const QString& rowText) { return rowText.mid(rowText.indexOf(QLatin1Char(':')) + 2); }

QString RoomRefusal(const QString& folder, const std::vector<sessions::BatchRow>& rows)
{
    qint64 total = 0;
    QStringList lines;
    for (const sessions::BatchRow& row : rows) {
        if (!row.checked || row.fileBytes <= 0)
            continue;
        qint64 bytes = row.fileBytes;
        // An earlier upload of the session is appended to in place: it takes only what it adds.
        const QString path =
            DataFilePath(folder, RowDescription(row.text), row.lastSession, qint32(row.serial.value_or(0)));
        if (const QFileInfo earlier(path); row.serial && !path.isEmpty() && earlier.isFile())
            bytes = std::max<qint64>(bytes - earlier.size(), 0);
        total += bytes;
        lines << QStringLiteral("%1, \"%2\": %3").arg(row.text, row.lastSession, platform::RoomText(bytes));
    }
    if (total <= 0)
        return {};
    const int error = platform::FolderWriteError(folder, total);
    if (error == 0)
        return {};
    return QStringLiteral("The last sessions of the ticked sensors do not fit into the folder \"%1\": %2 for their "
                          "files of %3 in all.\r\n\r\n%4\r\n\r\nNothing was uploaded. Choose another folder, or "
                          "untick sensors.")
        .arg(QDir::toNativeSeparators(folder), platform::SystemErrorText(error), platform::RoomText(total),
             lines.join(QStringLiteral("\r\n")));
}

void UploadSelectedSensors(QString& folder, std::vector<sessions::BatchRow>& rows, sessions::BatchView& view)
{
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QDir::separator()))
        folder += QLatin1Char('/');
    Modbus::ModbusOp op(QStringLiteral("Batch Upload"));
    CSensor sensor;
    DataFileWriter::SessionFileWriter writer(sensor, DataFileWriter::BlockWordsForLink());
    for (std::size_t n = 0; n < rows.size(); ++n) {
        if (!rows[n].checked)
            continue;
        // After Cancel nothing more is read: the rows not reached say so.
        if (view.Cancelled()) {
            setStatus(rows, view, n, QStringLiteral("Not uploaded: cancelled"), true);
            continue;
        }
        uploadRow(sensor, writer, folder, rows, view, n);
    }
    // Each file's upload names itself in the status bar; nothing of it stays once all are done.
    hooks::mainWindow().StatusBar(QString(), QString());
}

}  // namespace BatchUpload
