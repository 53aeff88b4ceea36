#include "platform/Places.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace platform {

std::unique_ptr<QSettings> Places::settings()
{
    return std::make_unique<QSettings>(settingsFile(), QSettings::IniFormat);
}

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

FixedPlaces::FixedPlaces(QString programDir, QString documentsDir, QString settingsFile, QString userDataDir)
    : programDir_(std::move(programDir)),
      documentsDir_(std::move(documentsDir)),
      settingsFile_(std::move(settingsFile)),
      userDataDir_(userDataDir.isEmpty() ? programDir_ : std::move(userDataDir))
{
}

}  // namespace platform
