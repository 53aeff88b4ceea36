/*
 * Gives tests of the main window's commands one ordered log that several fakes write to.
 * CommandEnv owns the CallLog and passes it by reference to the sensor window recorder, to the
 * recorder of the other services and to each child window it adds, so their calls interleave in
 * the order they were made. The main window reaches the recorders through the pointers registered
 * in services. A test calls startMain, sets the public fields that the recorders give back as
 * answers, runs a command and then compares names() with the list it expects.
 */
#pragma once

// Recording stand-ins of the later windows, for tests of the main window's commands: every call
// is logged with the busy-guard label held at that moment and whether the password lock was open,
// and child windows that offer a chosen set of ChildWindow members.

#include "ShellEnv.h"

#include "link/Globals.h"
#include "sensor/CSensor.h"
#include "shell/ChildWindow.h"
#include "shell/Services.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSet>
#include <QWidget>

#include <functional>
#include <vector>

namespace shelltest {

struct CallLog {
    struct Call {
        QString what;
        QString guard;  // the busy guard's label while it is held, else empty
        bool unlocked = false;
    };
    std::vector<Call> calls;
    // Runs inside the recorded call, after its entry is stored and before the recorder returns, so
    // a test can look at or change state in the middle of a command. A hook that itself leads to
    // another recorded call is entered again.
    std::function<void(const QString&)> onCall;

    void add(const QString& what)
    {
        // The guard and the lock are sampled here because both may have changed by the time the
        // test looks. While gbCommandBusy is false the label is logged as empty, whatever text
        // gsBusyCommand still holds.
        calls.push_back({what, gBusy.gbCommandBusy ? gBusy.gsBusyCommand : QString(), gAccess.gbAdvancedUnlocked});
        if (onCall)
            onCall(what);
    }
    // Drops the guard and lock state; a test that cares about those reads calls directly.
    QStringList names() const
    {
        QStringList out;
        for (const Call& c : calls)
            out << c.what;
        return out;
    }
    // Empties the entries only: onCall stays set.
    void clear() { calls.clear(); }
};

// Keeps just enough state to act as a window that opens and closes: Display sets loaded, Unload
// resets it, and a test may also set it directly. The query methods are not logged, so an expected
// list holds commands only.
class SensorWindowRecorder : public services::SensorWindow {
public:
    explicit SensorWindowRecorder(CallLog& log) : log_(log) {}
    bool loaded = false;
    // Not owned. CurrentSensor hands it out only while loaded is true, so setting this field alone
    // still yields null.
    CSensor* sensor = nullptr;
    int sessionIndex = 0;
    QString sessionName;

    bool Loaded() override { return loaded; }
    void TakeReadings() override { log_.add(QStringLiteral("Sensor::TakeReadings")); }
    void Unload() override
    {
        // Logged before loaded changes, so an onCall hook still sees the window as loaded; in
        // Display the hook likewise runs before loaded turns true.
        log_.add(QStringLiteral("Sensor::Unload"));
        loaded = false;
    }
    void Display(int startAt, int endAt) override
    {
        log_.add(QStringLiteral("Sensor::Display %1 %2").arg(startAt).arg(endAt));
        loaded = true;
    }
    void Rescan(int first, int last) override { log_.add(QStringLiteral("Sensor::Rescan %1 %2").arg(first).arg(last)); }
    void RefreshSelectedSensor() override { log_.add(QStringLiteral("Sensor::RefreshSelectedSensor")); }
    void SetFocus() override { log_.add(QStringLiteral("Sensor::SetFocus")); }
    CSensor* CurrentSensor() override { return loaded ? sensor : nullptr; }
    int CurrentSessionIndex() override { return sessionIndex; }
    QString CurrentSessionName() override { return sessionName; }
    void SetManualSwitching(bool enabled) override
    {
        log_.add(QStringLiteral("Sensor::SetManualSwitching %1").arg(enabled ? 1 : 0));
    }

private:
    CallLog& log_;
};

// Names every call of the other services "<Service>::<Member>" with an instrument's address
// where one is passed ("@0" for none).
class ServiceRecorders : public services::ConnectionDialogs,
                         public services::SessionWindow,
                         public services::SessionDialogs,
                         public services::BaroUtility,
                         public services::GraphWindow,
                         public services::Calibration,
                         public services::Initialisation,
                         public services::SettingsDialogs,
                         public services::RadioWindows,
                         public services::Diagnostics {
public:
    // Registers this one object once for each interface it implements. A new base class needs its
    // own setter call here, or commands will not reach this recorder through it.
    explicit ServiceRecorders(CallLog& log) : log_(log)
    {
        services::setConnectionDialogs(this);
        services::setSessionWindow(this);
        services::setSessionDialogs(this);
        services::setBaroUtility(this);
        services::setGraphWindow(this);
        services::setCalibration(this);
        services::setInitialisation(this);
        services::setSettingsDialogs(this);
        services::setRadioWindows(this);
        services::setDiagnostics(this);
    }
    ~ServiceRecorders() override { removeWindowServices(); }

    QString graphFile;
    // Set by the test alone: a DebugMath call is logged but does not turn this on.
    bool debugMathLoaded = false;

    // Connection dialogs.
    void Address(CSensor& s) override { on("Connection::Address", &s); }
    void Connections() override { on("Connection::Connections"); }
    void ModbusConfig() override { on("Connection::ModbusConfig"); }
    void BaudRate() override { on("Connection::BaudRate"); }
    void ScanSelect(int a) override { log_.add(QStringLiteral("Connection::ScanSelect %1").arg(a)); }
    void FindSensors() override { on("Connection::FindSensors"); }
    void TestComm(int a) override { log_.add(QStringLiteral("Connection::TestComm %1").arg(a)); }
    void Monitor(CSensor* s) override { on("Connection::Monitor", s); }
    // Session window and dialogs.
    void Display(CSensor* s) override { on("Session::Display", s); }
    void mnuFileNew(CSensor* s) override { on("Session::mnuFileNew", s); }
    void mnuSessionProfile(int i) override { log_.add(QStringLiteral("Session::mnuSessionProfile %1").arg(i)); }
    void Upload(CSensor& s, int i, const QString& name) override
    {
        // The name is filled in last, so a percent sign followed by a digit in it is not taken for
        // a placeholder.
        log_.add(QStringLiteral("Sessions::Upload @%1 %2 %3").arg(s.ModbusAddress()).arg(i).arg(name));
    }
    void BatchStart() override { on("Sessions::BatchStart"); }
    void BatchUpload(CSensor* s) override { on("Sessions::BatchUpload", s); }
    void BatchErase(CSensor* s) override { on("Sessions::BatchErase", s); }
    // Data files and graphing.
    void Display() override { on("Baro::Display"); }
    // The Display overloads belong to different services and are told apart by their parameters
    // alone, so each can log its own prefix. Two bases with the same signature would share one
    // body here.
    void Display(const QString& name, const QString& title) override
    {
        // The brackets make an empty argument visible: two empty strings give "Graph::Display []
        // []". Passing both to a single arg call keeps a "%2" inside the name from being replaced
        // by the title.
        log_.add(QStringLiteral("Graph::Display [%1] [%2]").arg(name, title));
    }
    QString DataFileName() override { return graphFile; }
    void Unload() override { on("Graph::Unload"); }
    // Calibration, initialisation, settings.
    void FieldCal(CSensor& s) override { on("Calibration::FieldCal", &s); }
    void FactoryCal(CSensor& s) override { on("Calibration::FactoryCal", &s); }
    void Display(CSensor& s) override { on("Initialisation::Display", &s); }
    void SensorClock(CSensor& s) override { on("Settings::SensorClock", &s); }
    void Description(CSensor& s) override { on("Settings::Description", &s); }
    void Continuous(CSensor& s) override { on("Settings::Continuous", &s); }
    void WarmUp(CSensor& s) override { on("Settings::WarmUp", &s); }
    void AccumulatorSettings(CSensor& s) override { on("Settings::AccumulatorSettings", &s); }
    void ResetAccumulator(CSensor& s) override { on("Settings::ResetAccumulator", &s); }
    void MonitorSettings(CSensor& s) override { on("Settings::MonitorSettings", &s); }
    void FilteringLevel(CSensor& s) override { on("Settings::FilteringLevel", &s); }
    void SensorBaud(CSensor& s) override { on("Settings::SensorBaud", &s); }
    void DirectUnits(CSensor& s) override { on("Settings::DirectUnits", &s); }
    void Range(CSensor& s) override { on("Settings::Range", &s); }
    void SerialNumber(CSensor& s) override { on("Settings::SerialNumber", &s); }
    void SDIDescriptors(CSensor& s) override { on("Settings::SDIDescriptors", &s); }
    void OneWireTable() override { on("Settings::OneWireTable"); }
    void DownloadFirmware(CSensor& s) override { on("Settings::DownloadFirmware", &s); }
    // Radio and diagnostics.
    void KOROTimeouts(CSensor& s) override { on("Radio::KOROTimeouts", &s); }
    void RFConfig(CSensor& s) override { on("Radio::RFConfig", &s); }
    void RadioMap() override { on("Radio::RadioMap"); }
    void PowerSched() override { on("Radio::PowerSched"); }
    bool DebugMathLoaded() override { return debugMathLoaded; }
    void DebugMath(CSensor* s) override { on("Diagnostics::DebugMath", s); }

private:
    void on(const char* what) { log_.add(QLatin1String(what)); }
    void on(const char* what, CSensor* s)
    {
        // The address is read at the time of the call: "Calibration::FieldCal" for a sensor at
        // address 7 becomes "Calibration::FieldCal @7".
        log_.add(QLatin1String(what) + QStringLiteral(" @%1").arg(s ? s->ModbusAddress() : 0));
    }
    CallLog& log_;
};

// A child window offering the members named in Offers ("mnuFileOpen", "SetFontSize", ...).
class TestChild : public QWidget, public ChildWindow {
public:
    // The name also prefixes this child's log entries, so children in one test need different
    // names to be told apart. The offers are fixed from here on.
    TestChild(CallLog& log, const QString& name, QSet<QString> offers) : log_(log), name_(name), offers_(std::move(offers))
    {
        setObjectName(name);
        setWindowTitle(name);
    }
    bool mnuFileOpen() override { return call(QStringLiteral("mnuFileOpen")); }
    bool mnuFileSave() override { return call(QStringLiteral("mnuFileSave")); }
    bool mnuFileSaveAs() override { return call(QStringLiteral("mnuFileSaveAs")); }
    bool mnuFileClose() override { return call(QStringLiteral("mnuFileClose")); }
    bool mnuFileExport() override { return call(QStringLiteral("mnuFileExport")); }
    bool mnuFilePrint() override { return call(QStringLiteral("mnuFilePrint")); }
    // The member is passed separately because the logged text carries the size: for 12 points
    // "SetFontSize 12" is logged, while "SetFontSize" is looked up in the offers.
    bool SetFontSize(int points) override { return call(QStringLiteral("SetFontSize %1").arg(points), QStringLiteral("SetFontSize")); }
    bool Dump() override { return call(QStringLiteral("Dump")); }
    bool DebugParams() override { return call(QStringLiteral("DebugParams")); }

private:
    bool call(const QString& what, const QString& member = {})
    {
        // A member not offered returns false and leaves no trace in the log. A misspelt offer
        // therefore looks just like a missing one.
        if (!offers_.contains(member.isEmpty() ? what : member))
            return false;
        log_.add(name_ + QStringLiteral("::") + what);
        return true;
    }
    CallLog& log_;
    QString name_;
    QSet<QString> offers_;
};

// The main window's world with every later window recorded.
class CommandEnv : public ShellEnv {
public:
    // Declared before the recorders, which keep references to it: members are destroyed in reverse
    // order, so the log outlives them.
    CallLog calls;
    SensorWindowRecorder sensorWin{calls};
    ServiceRecorders others{calls};

    CommandEnv() { services::setSensorWindow(&sensorWin); }
    // Clears the registration before sensorWin is destroyed, so services keeps no pointer to a
    // dead object. The other recorder does its own clean-up in its destructor.
    ~CommandEnv() { services::setSensorWindow(nullptr); }

    // The main window after its start-up, with the simulated line back as the program's line and
    // the start-up's messages (no serial port) forgotten.
    std::unique_ptr<Main> startMain(const QString& arguments = QStringLiteral("-TEST"))
    {
        auto main = start(arguments);
        // Has to follow start, which leaves another line, or none, in place.
        platform::setSerial(&line);
        prompts.shown.clear();
        // Calls recorded during start-up are dropped, but an onCall hook set earlier has already
        // run for them.
        calls.clear();
        return main;
    }

    // A child window in the main window's MDI area, made the active one.
    TestChild* addChild(Main& main, const QString& name, const QSet<QString>& offers)
    {
        // The subwindow takes ownership of the child, so the returned pointer must not be deleted
        // by the test and is valid only while that subwindow lives.
        auto* child = new TestChild(calls, name, offers);
        QMdiSubWindow* sub = main.mdiArea()->addSubWindow(child);
        sub->show();
        main.mdiArea()->setActiveSubWindow(sub);
        return child;
    }
};

}  // namespace shelltest
