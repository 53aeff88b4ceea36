#include "sessions/BatchUpload.h"

#include "sessions/DataFileWriter.h"
#include "sessions/UploadSession.h"

#include "link/Hooks.h"
#include "link/Modbus.h"
#include "link/STS.h"
#include "link/UtilsHelpers.h"
#include "sensor/CSensor.h"

#include <QDir>
#include <QFileInfo>

namespace BatchUpload {

namespace {

// The longest file name made, extension included: well inside every file system's limit.
constexpr int kMaxFileNameChars = 200;

void setStatus(std::vector<sessions::BatchRow>& rows, sessions::BatchView& view, std::size_t row, const QString& text,
               bool red)
{
    rows[row].status = text;
    if (red)
        rows[row].red = true;
    view.RowChanged(static_cast<int>(row));
}

// Uploads one row's instrument; its outcome goes into the row's status.
void uploadRow(CSensor& sensor, DataFileWriter::SessionFileWriter& writer, const QString& folder,
               std::vector<sessions::BatchRow>& rows, sessions::BatchView& view, std::size_t n)
{
    const sessions::BatchRow& row = rows[n];
    const auto fail = [&](const QString& text) { setStatus(rows, view, n, text, true); };
    if (row.sessions == 0)
        return fail(QStringLiteral("No sessions on sensor"));

    StatusCode rc = sensor.QueryBatchSessionUploadInfo(row.address, row.model, RowDescription(row.text));
    // The description the file is named after and whose head holds it is the instrument's own:
    // the list's text may carry what the tree adds to it (a repeated scan's hit count).
    if (rc == stsOK)
        rc = sensor.QueryDescription();
    if (rc != stsOK)
        return fail(QStringLiteral("Error reading sensor---") + STS::StatusText(rc));
    // The session is the last one of the map just read, whatever the list showed before.
    const int session = sensor.SessionCount();
    if (session < 1 || sensor.Sessions().isEmpty())
        return fail(QStringLiteral("No sessions on sensor"));
    const QString sessionName = sensor.Sessions().constFirst();

    const QString path = DataFilePath(folder, sensor.Description(), sessionName, sensor.SerialNo());
    if (path.isEmpty())
        return fail(QStringLiteral("NOT uploaded, Illegal file name"));

    DataFileWriter::Request request;
    request.sessionIndex = session;
    request.sessionName = sessionName;
    request.path = path;
    if (QFileInfo::exists(path)) {
        const double start = UploadSession::ReadSessionStartDate(sensor, session);
        const UploadSession::EarlierUpload earlier =
            UploadSession::FindEarlierUpload(path, sensor.SerialNo(), std::nullopt, sessionName, start);
        if (!earlier.found)
            return fail(QStringLiteral("NOT uploaded, Duplicate file name"));
        request.append = true;
        request.earlierCount = earlier.records;
        // A part-record the file ends with is cut away by the append.
        request.earlierBytes = earlier.wholeBytes;
    }

    view.Progress(QStringLiteral("Uploading ") + row.text + QStringLiteral("..."));
    const DataFileWriter::Result result = writer.Write(request);
    switch (result.end) {
    case DataFileWriter::End::Complete:
        // An earlier upload that already held the whole session is told apart from an upload.
        setStatus(rows, view, n,
                  result.nothingAppended() ? QStringLiteral("Already Uploaded, no new records")
                                           : QStringLiteral("Session Uploaded"),
                  false);
        break;
    case DataFileWriter::End::FileFailed:
        fail(QStringLiteral("Error! File could not be written---") + Utils::FileNameOf(path) + QStringLiteral(": ") +
             result.fileError);
        break;
    case DataFileWriter::End::HeadTooLong:
        fail(QStringLiteral("NOT uploaded, Sensor texts too long for the file head"));
        break;
    default:
        // What the folder holds now: a new file is never left half-written, and an earlier
        // upload keeps its whole records, those added before the failure among them.
        if (result.append)
            fail(QStringLiteral("Error! Upload stopped: %1 holds %2 records, %3 of them added now---")
                     .arg(Utils::FileNameOf(path))
                     .arg(result.records)
                     .arg(result.appended) +
                 STS::StatusText(result.code));
        else
            fail(QStringLiteral("Error! Upload stopped, no file written---") + STS::StatusText(result.code));
        break;
    }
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

void UploadSelectedSensors(QString& folder, std::vector<sessions::BatchRow>& rows, sessions::BatchView& view)
{
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QDir::separator()))
        folder += QLatin1Char('/');
    Modbus::ModbusOp op(QStringLiteral("Batch Upload"));
    CSensor sensor;
    DataFileWriter::SessionFileWriter writer(sensor, DataFileWriter::BlockWordsForLink());
    for (std::size_t n = 0; n < rows.size(); ++n) {
        if (view.Cancelled())
            break;
        if (!rows[n].checked)
            continue;
        uploadRow(sensor, writer, folder, rows, view, n);
    }
    // Each file's upload names itself in the status bar; nothing of it stays once all are done.
    hooks::mainWindow().StatusBar(QString(), QString());
}

}  // namespace BatchUpload
