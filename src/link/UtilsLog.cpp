#include "link/UtilsLog.h"

#include "link/Globals.h"
#include "link/Hooks.h"
#include "platform/FileKind.h"
#include "platform/FileWrite.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <memory>

namespace Utils {

namespace {
const QString kLineEnd = QStringLiteral("\r\n");
const QString kDashes = QString(75, QLatin1Char('-'));

// The open error log file; empty while it is closed.
std::unique_ptr<QFile>& errorLogFile()
{
    static std::unique_ptr<QFile> file;
    return file;
}

// The user has been told that the error log cannot be written; cleared when a line is written
// again, so that a later failure is told as well.
bool gToldLogFailure = false;

// The first failure to open or write the log is told once; logging goes on trying with every
// error line. The box waits for the event loop: the failure may come from inside a request.
void logFailed(const QString& path, const QString& reason)
{
    errorLogFile().reset();
    if (gToldLogFailure)
        return;
    gToldLogFailure = true;
    const QString text = ErrorLogFailureText(path, reason);
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(),
                           [text] { platform::prompts().warning(text, platform::appTitle()); });
    else
        platform::prompts().warning(text, platform::appTitle());
}

// Appends one line whole or not at all: a write that came back short (a full disk) is cut back
// to the file's earlier length, so the file only ever holds whole lines. A failure is told (once)
// and closes the file.
bool appendWhole(QFile& file, const QByteArray& line)
{
    const qint64 before = file.size();
    QString reason;
    if (platform::WriteAll(file, line, reason))
        return true;
    file.resize(before);
    logFailed(file.fileName(), reason);
    return false;
}
}  // namespace

QString ErrorLogFailureText(const QString& path, const QString& reason)
{
    return QStringLiteral("Errors cannot be written to the error log file\r\n") + QDir::toNativeSeparators(path) +
           QStringLiteral(":\r\n") + reason +
           QStringLiteral("\r\n\r\nError logging stays on and tries again with the next error.");
}

QString LogTimeStamp()
{
    return platform::clock().now().toString(QStringLiteral("MM/dd/yy HH:mm:ss "));
}

QString ErrorLogPath()
{
    return QDir(gPrefs.gsDefaultPath).filePath(QStringLiteral("Log-Quorvex errors.txt"));
}

bool ErrorLogOpen()
{
    return errorLogFile() != nullptr;
}

void DiscardErrorLog()
{
    errorLogFile().reset();
    gToldLogFailure = false;
}

void LogToWindow(std::uint32_t colour, const QString& text)
{
    if (!gLogging.gbLogToWindow)
        return;
    hooks::logWindow().Log(colour, LogTimeStamp() + text + kLineEnd);
}

void LogErrorLine(const QString& text)
{
    const QString line = LogTimeStamp() + text + kLineEnd;
    hooks::logWindow().LogError(line);
    if (!gLogging.gbLogErrors)
        return;
    auto& file = errorLogFile();
    if (!file) {
        auto opened = std::make_unique<QFile>(ErrorLogPath());
        if (!platform::IsRegularOrMissing(opened->fileName())) {
            logFailed(opened->fileName(), QLatin1String(platform::kNotRegularFile));
            return;
        }
        // Unbuffered: every line goes to the system as it is written, so a failed line is seen at
        // once and never left in a buffer to be written in part later.
        if (!opened->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            logFailed(opened->fileName(), opened->errorString());
            return;
        }
        file = std::move(opened);
    }
    if (!appendWhole(*file, line.toUtf8()))
        return;
    gToldLogFailure = false;
}

void CloseErrorLog()
{
    auto& file = errorLogFile();
    if (file && appendWhole(*file, (kDashes + kLineEnd).toUtf8())) {
        file->close();
        file.reset();
    }
    hooks::logWindow().LogError(kDashes + kLineEnd);
    hooks::logWindow().LogClose();
}

}  // namespace Utils
