#pragma once

#include <QString>

#include <memory>

class QSettings;
class QTemporaryDir;

namespace platform {

// Where the program finds its files: the program folder (reference tables beside the program),
// the per-user settings store and the user's Documents folder. Tests point them at temporary
// folders.
class Places {
public:
    Places();
    virtual ~Places();
    Places(const Places&) = delete;
    Places& operator=(const Places&) = delete;
    virtual QString programDir() = 0;
    virtual QString documentsDir() = 0;
    // The per-user data folder, for files the program writes when its own folder is read-only.
    virtual QString userDataDir() = 0;
    // The INI file of the per-user settings.
    virtual QString settingsFile() = 0;

    // The file the settings are read from and saved to (AppSettings): settingsFile(). A settings
    // file that is not a regular file (a device, a pipe, a link to either; links are followed) is
    // never opened: reading a pipe waits for ever, and saving over a device replaces it. The
    // settings are then kept in a file of their own until the program ends, starting from the
    // defaults.
    QString settingsPath();
    // A settings object of Qt's on settingsPath(), in INI form, for tests that put settings in
    // place or look at them as another reader would.
    std::unique_ptr<QSettings> settings();
    // The message that says which settings file was ignored and why; empty while it is in use.
    // Checks the file when nothing has yet.
    QString settingsRefusal();

private:
    // Decides, once a settings file is refused, for the rest of the program's run.
    bool settingsIgnored();

    QString ignoredFile_;
    QString refusal_;
    std::unique_ptr<QTemporaryDir> standIn_;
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
