#include "sessions/UploadSession.h"

#include "sessions/DataFileWriter.h"

#include "datafiles/ExportPaths.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/UtilsHelpers.h"
#include "platform/FileWrite.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensor/RegisterMap.h"
#include "sensor/SensorTexts.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include <algorithm>
#include <cmath>

namespace RM = RegisterMap;

namespace UploadSession {

namespace {

constexpr double kOneSecond = 1.0 / 86400.0;
// Time stamps are whole seconds; the margin only absorbs the rounding of the date arithmetic.
constexpr double kMargin = 1e-9;

bool exists(const QString& path) { return QFileInfo::exists(path); }

bool endsWithUpper(const QString& text, const QString& extension)
{
    return text.toUpper().endsWith(extension);
}

// Why a file of Target cannot be written (the data file, and its copy when it has one): a name
// that a pipe, a device or a folder holds. Empty when both can be tried.
QString notRegularTarget(const Target& target)
{
    for (const QString& file : {target.copyFile(), target.dataFile()})
        if (!file.isEmpty())
            if (QString refusal = platform::WriteTargetRefusal(file); !refusal.isEmpty())
                return refusal;
    return {};
}

}  // namespace

const QString& DialogTitle()
{
    static const QString title = QStringLiteral("Save Session Data to File");
    return title;
}

QString Filter()
{
    return QStringLiteral("Quorvex Data Files (*.tvd);;Text(*.csv) & Quorvex(*.tvd) (*.csv *.tvd);;"
                          "Excel(*.xlsx) & Quorvex(*.tvd) (*.xlsx *.tvd)");
}

double ReadSessionStartDate(CSensor& sensor, int sessionIndex)
{
    RegisterWords words(2, 0);
    const qint64 at = qint64(sensor.SessionAddress(sessionIndex)) + RM::Session::RecordsOffset;
    if (sensor.ReadFlash(at, 2, words, QStringLiteral("Read session start date")) != stsOK)
        return 0;
    return Modbus::RegistersToDate(words, 0);
}

EarlierUpload FindEarlierUpload(const QString& file, qint32 serial, const std::optional<QString>& description,
                                const QString& sessionName, double startDate)
{
    EarlierUpload out;
    if (startDate == 0 || !QFileInfo(file).isFile())
        return out;
    CSensor earlier;
    if (!earlier.ReadFile(file, true))
        return out;
    // Names compared as the instrument's session list trims them (blanks at both ends), and the
    // description as the file's head line holds it.
    using SensorTexts::TrimBlanks;
    if (earlier.SerialNo() != serial || TrimBlanks(earlier.SessionName()) != TrimBlanks(sessionName) ||
        earlier.RecordCount() < 1)
        return out;
    if (description && earlier.Description() != TrimBlanks(SensorTexts::BlankControls(*description)))
        return out;
    if (std::abs(earlier.TimeStamp(1) - startDate) > kOneSecond + kMargin)
        return out;
    out.found = true;
    out.records = earlier.RecordCount();
    // The records follow the head (new layout), the configuration block and the session header.
    const qint64 recordsStart = (earlier.NewInterface() ? DataFileWriter::HeadBytes : 0) + earlier.HeaderBytes().size() +
                                2 * qint64(RM::Session::HeaderWords);
    out.wholeBytes = recordsStart + 2 * qint64(earlier.RecordSize()) * out.records;
    out.partBytes = std::max<qint64>(QFileInfo(file).size() - out.wholeBytes, 0);
    return out;
}

QString ReplaceRoomRefusal(const QString& file, qint64 bytes)
{
    const QFileInfo info(file);
    const int error = platform::FolderWriteError(info.absolutePath(), bytes);
    if (error == 0)
        return {};
    const QString why = error == ENOSPC || error == EDQUOT || error == EFBIG
                            ? QStringLiteral("%1 for a file of %2: the new file is written beside the old one until it "
                                             "is whole, so the folder needs room for both")
                                  .arg(platform::SystemErrorText(error), platform::RoomText(bytes))
                            : platform::SystemErrorText(error);
    return QStringLiteral("\"%1\" cannot be replaced in the folder \"%2\": %3.\r\nNothing was saved. Choose another "
                          "folder or name.")
        .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()), why);
}

QString SafeFileName(const QString& name, int maxChars)
{
    QString out = name.left(std::max(maxChars, 0));
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        const bool allowed = c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('_') ||
                             c == QLatin1Char('-') || (c == QLatin1Char('.') && i > 0);
        if (!allowed)
            out[i] = QLatin1Char('_');
    }
    return out;
}

QString Target::copyFile() const
{
    if (kind == CsvCopy)
        return base + QStringLiteral(".csv");
    if (kind == WorkbookCopy)
        return datafiles::WorkbookPath(base + QStringLiteral(".xls"));
    return {};
}

Target TargetOf(const QString& chosen, int kind)
{
    Target t;
    t.kind = kind;
    t.base = chosen;
    t.title = Utils::FileNameOf(chosen);
    QStringList extensions;
    if (kind == DataFile)
        extensions = {QStringLiteral(".TVD")};
    else if (kind == CsvCopy)
        extensions = {QStringLiteral(".CSV")};
    else if (kind == WorkbookCopy)
        extensions = {QStringLiteral(".XLSX"), QStringLiteral(".XLS")};
    for (const QString& extension : extensions) {
        if (endsWithUpper(t.title, extension)) {
            t.base.chop(extension.size());
            t.title.chop(extension.size());
            break;
        }
    }
    return t;
}

std::optional<Target> ChooseTarget(CSensor& sensor, int sessionIndex, const QString& sessionName,
                                   const AppendQuestion& askAppend)
{
    platform::Prompts& prompts = platform::prompts();
    platform::Desktop& desktop = platform::desktop();
    const QString proposed = SafeFileName(sessionName);
    QString name = proposed;
    int filterIndex = DataFile;
    // The dialog refuses a folder without room for what the upload writes: the data file and a
    // copy of the records when one is chosen, each in full, as each is written beside the file it
    // replaces until it is whole. Only a data file that may be an earlier upload of the session is
    // counted as Append would write it, into the file in place (the part it holds takes no new
    // room): the question whether to append comes after the dialog, and a Replace is then checked
    // for the whole file (replaceRefusal).
    const qint64 records = sensor.RecordsInSession(sessionIndex);
    const qint64 fileBytes = DataFileWriter::FileBytes(sensor, records);
    const platform::RoomNeeded room([&sensor, records, fileBytes](const QString& chosen, int filter) {
        const Target target = TargetOf(chosen, filter >= DataFile && filter <= WorkbookCopy ? filter : DataFile);
        const QFileInfo earlier(target.dataFile());
        qint64 bytes = fileBytes;
        if (target.kind == DataFile && earlier.isFile())
            bytes = std::max<qint64>(bytes - earlier.size(), 0);
        else if (target.kind == CsvCopy)
            bytes += datafiles::EstimatedCsvBytes(records, sensor.ChannelsUsedCount());
        else if (target.kind == WorkbookCopy)
            bytes += datafiles::EstimatedWorkbookBytes(records, sensor.ChannelsUsedCount());
        return bytes;
    });

    for (;;) {
        // The dialog asks nothing about an existing file: the questions below are the only ones,
        // so that an earlier upload gets the append question without a replace question first.
        const auto choice = prompts.getSaveFileNameIndexed(DialogTitle(), gPrefs.gsDefaultPath, name, Filter(),
                                                           filterIndex, platform::ExistingFile::NotAsked);
        if (choice.files.isEmpty() || choice.files.constFirst().isEmpty()) {
            desktop.setPointer(platform::Pointer::Default);
            return std::nullopt;
        }
        const int kind = choice.filterIndex >= DataFile && choice.filterIndex <= WorkbookCopy ? choice.filterIndex : DataFile;
        Target target = TargetOf(choice.files.constFirst(), kind);

        // A name taken by no regular file (a pipe, a device, a folder) is refused at once, before
        // any question about replacing it: nothing is ever written over one. Back to the dialog
        // as the user left it.
        if (const QString refusal = notRegularTarget(target); !refusal.isEmpty()) {
            prompts.message(refusal, platform::Icon::Warning, platform::Buttons::OK, DialogTitle(), platform::Answer::OK);
            name = choice.files.constFirst();
            filterIndex = kind;
            continue;
        }

        // A copy replaces its own file and the data file: each is asked for; a No goes back to
        // the dialog as the user left it.
        if (kind != DataFile) {
            const QStringList files{target.copyFile(), target.dataFile()};
            bool refused = false;
            for (const QString& file : files) {
                if (!exists(file))
                    continue;
                const QString text = Utils::FileNameOf(file) + QStringLiteral(" already exists.\r\nDo you want to replace it?");
                if (prompts.message(text, platform::Icon::Warning, platform::Buttons::YesNo, DialogTitle(),
                                    platform::Answer::No) != platform::Answer::Yes) {
                    refused = true;
                    break;
                }
            }
            if (refused) {
                name = choice.files.constFirst();
                filterIndex = kind;
                continue;
            }
        }

        desktop.setPointer(platform::Pointer::Hourglass);
        target.startDate = ReadSessionStartDate(sensor, sessionIndex);
        target.append = false;

        if (kind == DataFile && exists(target.dataFile())) {
            const EarlierUpload earlier = FindEarlierUpload(target.dataFile(), sensor.SerialNo(), sensor.Description(),
                                                            sessionName, target.startDate);
            desktop.setPointer(platform::Pointer::Default);
            bool again = false;
            if (earlier.found) {
                switch (askAppend ? askAppend(target.base, earlier.partBytes) : AppendAnswer::Replace) {
                case AppendAnswer::Append:
                    target.append = true;
                    target.earlierCount = earlier.records;
                    target.earlierBytes = earlier.wholeBytes;
                    break;
                case AppendAnswer::Replace:
                    break;
                case AppendAnswer::Cancel:
                    again = true;
                    break;
                }
            } else {
                const QString text = Utils::FileNameOf(target.base) +
                                     QStringLiteral(".tvd already exists.\r\nDo you want to replace it?");
                again = prompts.message(text, platform::Icon::Question, platform::Buttons::OKCancel, DialogTitle(),
                                        platform::Answer::OK) != platform::Answer::OK;
            }
            if (again) {
                // Back to the dialog with the session's name.
                desktop.setPointer(platform::Pointer::Hourglass);
                name = proposed;
                filterIndex = DataFile;
                continue;
            }
        }
        if (!target.append) {
            target.earlierCount = 0;
            target.earlierBytes = -1;
            // A data file replaced is written whole beside the old one first: its folder must
            // have the room for all of it, not only for what it adds to the old file.
            if (kind == DataFile && exists(target.dataFile())) {
                if (const QString refusal = ReplaceRoomRefusal(target.dataFile(), fileBytes); !refusal.isEmpty()) {
                    desktop.setPointer(platform::Pointer::Default);
                    prompts.message(refusal, platform::Icon::Warning, platform::Buttons::OK, DialogTitle(),
                                    platform::Answer::OK);
                    name = choice.files.constFirst();
                    filterIndex = kind;
                    continue;
                }
            }
        }
        return target;
    }
}

}  // namespace UploadSession
