#pragma once

// The headless world of a main-window test: the link's test environment, a recording File
// Display window, no Sensor window, and helpers to write settings and program files and to
// start the main window.

#include "TestPaths.h"
#include "TestEnv.h"

#include "PtyServer.h"

#include "platform/AppSettings.h"
#include "shell/Main.h"
#include "shell/Services.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTextStream>

#include <gtest/gtest.h>

#include <memory>

namespace shelltest {

class RecordingDataWindow : public services::DataWindow {
public:
    QStringList displayed;
    bool maximized = false;
    bool loadsFiles = true;  // Display succeeds and the window stays loaded
    bool loaded = false;

    bool Loaded() override { return loaded; }
    bool Display(const QString& fileName) override
    {
        displayed << fileName;
        loaded = loadsFiles;
        return loadsFiles;
    }
    void SetMaximized() override { maximized = true; }
    QString CurrentFile() override { return displayed.isEmpty() ? QString() : displayed.last(); }
    void Unload() override { loaded = false; }
};

// Takes out the services of the dialogs and windows other than the main, Sensor and File Display
// windows, so that the next test starts with nothing installed.
inline void removeWindowServices()
{
    services::setConnectionDialogs(nullptr);
    services::setSessionWindow(nullptr);
    services::setSessionDialogs(nullptr);
    services::setBaroUtility(nullptr);
    services::setGraphWindow(nullptr);
    services::setCalibration(nullptr);
    services::setInitialisation(nullptr);
    services::setSettingsDialogs(nullptr);
    services::setRadioWindows(nullptr);
    services::setDiagnostics(nullptr);
}

class ShellEnv : public testsupport::SimEnv {
public:
    RecordingDataWindow data;

    ShellEnv()
    {
        sensor.loaded = false;
        services::setDataWindow(&data);
        // The reference tables the start-up reads, as shipped.
        for (const char* name : {"units.inf", "sensorelements.inf", "sensorrange.inf"}) {
            QFile shipped(QDir(testpaths::DataDir()).filePath(QLatin1String(name)));
            shipped.open(QIODevice::ReadOnly);
            writeProgramFile(QLatin1String(name), shipped.readAll());
        }
    }
    ~ShellEnv() { services::setDataWindow(nullptr); }

    // The simulator's bus on a new pseudo-terminal serving it, which port "COM 3" names from now
    // on; empty, with the test failed, when none could be opened.
    std::unique_ptr<sim::PtyServer> serveOnCom3()
    {
        auto server = std::make_unique<sim::PtyServer>(bus);
        QString error;
        if (!server->open(&error)) {
            ADD_FAILURE() << "No pseudo-terminal for the simulator: " << error.toStdString();
            return nullptr;
        }
        server->startThread();
        setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), server->path());
        return server;
    }

    // A setting stored as a run before this one left it: the program looks at the file afresh,
    // as at a start (not as at another program's write meanwhile, which it waits for).
    void setSetting(const QString& section, const QString& key, const QString& value)
    {
        {
            QSettings s(places->settingsFile(), QSettings::IniFormat);
            s.setValue(section + QLatin1Char('/') + key, value);
            s.sync();
        }
        AppSettings::ForgetLooks();
    }
    QString setting(const QString& section, const QString& key)
    {
        QSettings s(places->settingsFile(), QSettings::IniFormat);
        return s.value(section + QLatin1Char('/') + key).toString();
    }
    bool hasSetting(const QString& section, const QString& key)
    {
        QSettings s(places->settingsFile(), QSettings::IniFormat);
        return s.contains(section + QLatin1Char('/') + key);
    }
    // The settings file as text.
    QString iniText() const
    {
        QFile f(places->settingsFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void writeProgramFile(const QString& name, const QByteArray& content)
    {
        QFile f(QDir(places->programDir()).filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(content);
    }

    // Creates the main window and runs its start-up with the command line.
    std::unique_ptr<Main> start(const QString& arguments = QStringLiteral("-TEST"))
    {
        auto window = std::make_unique<Main>();
        window->MDIForm_Load(arguments);
        return window;
    }
};

}  // namespace shelltest
