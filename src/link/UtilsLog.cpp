#include "link/Utils.h"

#include "link/Globals.h"
#include "link/Hooks.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>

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
}  // namespace

QString LogTimeStamp()
{
    return platform::clock().now().toString(QStringLiteral("MM/dd/yy HH:mm:ss "));
}

QString ErrorLogPath()
{
    return QDir(gsDefaultPath).filePath(QStringLiteral("Log-Quorvex errors.txt"));
}

bool ErrorLogOpen()
{
    return errorLogFile() != nullptr;
}

void DiscardErrorLog()
{
    errorLogFile().reset();
}

void LogToWindow(std::uint32_t colour, const QString& text)
{
    if (!gbLogToWindow)
        return;
    hooks::logWindow().Log(colour, LogTimeStamp() + text + kLineEnd);
}

void LogErrorLine(const QString& text)
{
    const QString line = LogTimeStamp() + text + kLineEnd;
    hooks::logWindow().LogError(line);
    if (!gbLogErrors)
        return;
    auto& file = errorLogFile();
    if (!file) {
        auto opened = std::make_unique<QFile>(ErrorLogPath());
        if (!opened->open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        file = std::move(opened);
    }
    file->write(line.toUtf8());
    file->flush();
}

void CloseErrorLog()
{
    auto& file = errorLogFile();
    if (file) {
        file->write((kDashes + kLineEnd).toUtf8());
        file->close();
        file.reset();
    }
    hooks::logWindow().LogError(kDashes + kLineEnd);
    hooks::logWindow().LogClose();
}

}  // namespace Utils
