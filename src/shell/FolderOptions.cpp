/*
 * Checks folder paths and keeps the folder and company settings. The company name and default path
 * go both into gPrefs, for the running program, and into the store; the 1-Wire folder is read from
 * the store at each call. The save functions do not call IsExistingFolder themselves.
 */
#include "shell/FolderOptions.h"

#include "link/Globals.h"
#include "platform/AppSettings.h"
#include "platform/Platform.h"

#include <QFileInfo>

namespace FolderOptions {

namespace {
const QString kDefaults = QStringLiteral("Defaults");
}

bool IsExistingFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isDir();
}

QString SensorFolder()
{
    const QString stored = AppSettings::GetText(kDefaults, QStringLiteral("SIDPath"));
    return stored.isEmpty() ? platform::places().programDir() : stored;
}

void SaveCompanyName(const QString& name)
{
    gPrefs.gsCompanyName = name;
    AppSettings::SaveText(kDefaults, QStringLiteral("CompanyName"), name);
}

void SaveDefaultPath(const QString& path)
{
    gPrefs.gsDefaultPath = path;
    AppSettings::SaveText(kDefaults, QStringLiteral("DefaultPath"), path);
}

void SaveSensorFolder(const QString& path) { AppSettings::SaveText(kDefaults, QStringLiteral("SIDPath"), path); }

}  // namespace FolderOptions
