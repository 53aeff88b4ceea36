#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace platform {

// Where the program finds its files: the program folder (reference tables beside the program),
// the per-user settings store and the user's Documents folder. Tests point them at temporary
// folders.
class Places {
public:
    virtual ~Places() = default;
    virtual QString programDir() = 0;
    virtual QString documentsDir() = 0;
    // The per-user data folder, for files the program writes when its own folder is read-only.
    virtual QString userDataDir() = 0;
    // The INI file of the per-user settings.
    virtual QString settingsFile() = 0;

    // A settings object on settingsFile(), in INI form.
    std::unique_ptr<QSettings> settings();
};

// The real places: the executable's folder, the standard Documents folder, and
// "Quorvex/Quorvex.ini" under the user's configuration folder (XDG_CONFIG_HOME moves it).
class SystemPlaces : public Places {
public:
    QString programDir() override;
    QString documentsDir() override;
    QString userDataDir() override;
    QString settingsFile() override;
};

// Places under fixed folders, for tests and for the simulator's demo settings.
class FixedPlaces : public Places {
public:
    FixedPlaces(QString programDir, QString documentsDir, QString settingsFile, QString userDataDir = {});
    QString programDir() override { return programDir_; }
    QString documentsDir() override { return documentsDir_; }
    QString userDataDir() override { return userDataDir_; }
    QString settingsFile() override { return settingsFile_; }

private:
    QString programDir_, documentsDir_, settingsFile_, userDataDir_;
};

}  // namespace platform
