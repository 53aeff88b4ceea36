#pragma once

// The company name and the two folders kept in the settings section "Defaults".

#include <QString>

namespace FolderOptions {

// The text names an existing folder. An empty text, a missing path and the path of a file all
// fail: the error log, the file dialogs and the 1-Wire ID table need a folder.
bool IsExistingFolder(const QString& path);

// The 1-Wire ID folder: the stored "SIDPath", or the program's own folder when none is stored.
QString SensorFolder();

void SaveCompanyName(const QString& name);   // gsCompanyName and "CompanyName"
void SaveDefaultPath(const QString& path);   // gsDefaultPath and "DefaultPath"
void SaveSensorFolder(const QString& path);  // "SIDPath"

}  // namespace FolderOptions
