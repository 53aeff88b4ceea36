/*
 * Resolves the program's folders and diverts the settings when their file is not a regular one.
 * settingsPath(), settings() and settingsRefusal() all pass through settingsIgnored(), which
 * remembers the refused path, its message and a temporary folder. The derived classes supply only
 * the paths.
 */
#include "platform/Places.h"

#include "platform/FileKind.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace platform {

Places::Places() = default;

// Defined here because unique_ptr needs the complete QTemporaryDir, which the header only
// declares.
Places::~Places() = default;

bool Places::settingsIgnored()
{
    const QString file = settingsFile();
    // A refused path stays refused even if a regular file replaces it later; another path is
    // checked afresh. The emptiness test keeps an empty path from matching before anything was
    // refused.
    if (!ignoredFile_.isEmpty() && ignoredFile_ == file)
        return true;
    if (IsRegularOrMissing(file))
        return false;
    ignoredFile_ = file;
    refusal_ = QStringLiteral("The settings file \"%1\" is %2, not a regular file, and was left alone.\r\n\r\n"
                              "Quorvex starts with its default settings; changes made now are kept until it ends, "
                              "but not saved.")
                   .arg(QDir::toNativeSeparators(file), NotRegularKind(file));
    // Refusing a second path deletes the first temporary folder with the settings in it.
    standIn_ = std::make_unique<QTemporaryDir>();
    return true;
}

QString Places::settingsPath()
{
    return settingsIgnored() ? standIn_->filePath(QStringLiteral("settings.ini")) : settingsFile();
}

std::unique_ptr<QSettings> Places::settings()
{
    return std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat);
}

QString Places::settingsRefusal() { return settingsIgnored() ? refusal_ : QString(); }

QString SystemPlaces::programDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString SystemPlaces::documentsDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString SystemPlaces::userDataDir()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Quorvex"));
}

QString SystemPlaces::settingsFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Quorvex/Quorvex.ini"));
}

// programDir_ is declared before userDataDir_ and so is set first; the fallback reads the member
// because the parameter has been moved from.
FixedPlaces::FixedPlaces(QString programDir, QString documentsDir, QString settingsFile, QString userDataDir)
    : programDir_(std::move(programDir)),
      documentsDir_(std::move(documentsDir)),
      settingsFile_(std::move(settingsFile)),
      userDataDir_(userDataDir.isEmpty() ? programDir_ : std::move(userDataDir))
{
}

}  // namespace platform
