#include "shell/Services.h"

#include "platform/Slot.h"

#include <QtGlobal>

namespace services {

namespace {

// A service's slot: the installed object, else the stand-in. A stand-in reached before anything
// was installed, not even nothing on purpose, is reported.
template <typename T>
class Service {
public:
    explicit constexpr Service(const char* name) : name_(name) {}
    T& get()
    {
        if (!slot_.installed() && !empty_)
            reportNotInstalled();
        return slot_.get();
    }
    void set(T* value)
    {
        slot_.set(value);
        // Setting nullptr counts as empty on purpose, so a window that installed itself and has
        // since gone is not reported when it is called.
        empty_ = value == nullptr;
    }
    bool installed() const { return slot_.installed(); }
    void installNothing()
    {
        if (!slot_.installed())
            empty_ = true;
    }
    const char* name() const { return name_; }

private:
    void reportNotInstalled()
    {
#ifndef QT_NO_DEBUG
        qFatal("services::%s(): nothing is installed; the window that provides it must install itself "
               "(services::set... at start-up), or a test without it call services::InstallNothing()",
               name_);
#else
        // Nothing clears the flag, so a service warns once in a run, however often it is reached.
        if (!reported_)
            qWarning("services::%s(): nothing is installed; its calls do nothing", name_);
        reported_ = true;
#endif
    }

    const char* name_;
    Slot<T> slot_;
    bool empty_ = false;
    bool reported_ = false;
};

Service<MainWindow> gMain{"mainWindow"};
Service<SensorWindow> gSensor{"sensorWindow"};
Service<ConnectionDialogs> gConnection{"connectionDialogs"};
Service<LinkUtilities> gLinkUtilities{"linkUtilities"};
Service<SessionWindow> gSession{"sessionWindow"};
Service<SessionDialogs> gSessionDialogs{"sessionDialogs"};
Service<DataWindow> gData{"dataWindow"};
Service<BaroUtility> gBaro{"baroUtility"};
Service<GraphWindow> gGraph{"graphWindow"};
Service<Calibration> gCalibration{"calibration"};
Service<Initialisation> gInitialisation{"initialisation"};
Service<SettingsDialogs> gSettings{"settingsDialogs"};
Service<RadioWindows> gRadio{"radioWindows"};
Service<Diagnostics> gDiagnostics{"diagnostics"};

// Calls F with every service above.
template <typename F>
void forEachService(F f)
{
    // InstallNothing and NotInstalled see only the holders listed here, so a new one must be added
    // by hand. The comma operator runs the calls from left to right, which gives NotInstalled its
    // order of names.
    f(gMain), f(gSensor), f(gConnection), f(gLinkUtilities), f(gSession), f(gSessionDialogs), f(gData), f(gBaro);
    f(gGraph), f(gCalibration), f(gInitialisation), f(gSettings), f(gRadio), f(gDiagnostics);
}

}  // namespace

MainWindow& mainWindow() { return gMain.get(); }
SensorWindow& sensorWindow() { return gSensor.get(); }
ConnectionDialogs& connectionDialogs() { return gConnection.get(); }
LinkUtilities& linkUtilities() { return gLinkUtilities.get(); }
SessionWindow& sessionWindow() { return gSession.get(); }
SessionDialogs& sessionDialogs() { return gSessionDialogs.get(); }
DataWindow& dataWindow() { return gData.get(); }
BaroUtility& baroUtility() { return gBaro.get(); }
GraphWindow& graphWindow() { return gGraph.get(); }
Calibration& calibration() { return gCalibration.get(); }
Initialisation& initialisation() { return gInitialisation.get(); }
SettingsDialogs& settingsDialogs() { return gSettings.get(); }
RadioWindows& radioWindows() { return gRadio.get(); }
Diagnostics& diagnostics() { return gDiagnostics.get(); }

void setMainWindow(MainWindow* window)
{
    // Removing the main window takes it out of the link's place only while it is still there: a
    // test may have put a recording double in the link's place since.
    MainWindow* removed = gMain.installed() ? &gMain.get() : nullptr;
    // The old window has to be read before this line, because afterwards the holder no longer
    // gives it.
    gMain.set(window);
    // A new window takes the link's place whatever was there. With nullptr and nothing installed,
    // removed is null, which no reference's address equals, so the link stays as it is.
    if (window || &hooks::mainWindow() == static_cast<hooks::MainWindow*>(removed))
        hooks::setMainWindow(window);
}
void setSensorWindow(SensorWindow* window)
{
    gSensor.set(window);
    // Unlike setMainWindow, this does not look at who holds the link's place: nullptr is passed on
    // in every case.
    hooks::setSensorWindow(window);
}
void setConnectionDialogs(ConnectionDialogs* dialogs) { gConnection.set(dialogs); }
void setLinkUtilities(LinkUtilities* utilities) { gLinkUtilities.set(utilities); }
void setSessionWindow(SessionWindow* window) { gSession.set(window); }
void setSessionDialogs(SessionDialogs* dialogs) { gSessionDialogs.set(dialogs); }
void setDataWindow(DataWindow* window) { gData.set(window); }
void setBaroUtility(BaroUtility* utility) { gBaro.set(utility); }
void setGraphWindow(GraphWindow* window) { gGraph.set(window); }
void setCalibration(Calibration* dialogs) { gCalibration.set(dialogs); }
void setInitialisation(Initialisation* dialog) { gInitialisation.set(dialog); }
void setSettingsDialogs(SettingsDialogs* dialogs) { gSettings.set(dialogs); }
void setRadioWindows(RadioWindows* windows) { gRadio.set(windows); }
void setDiagnostics(Diagnostics* windows) { gDiagnostics.set(windows); }

void InstallNothing()
{
    forEachService([](auto& service) { service.installNothing(); });
}

QStringList NotInstalled()
{
    QStringList names;
    // Asks installed() and not get(), so that listing an empty service neither stops a debug build
    // nor writes a warning.
    forEachService([&](const auto& service) {
        if (!service.installed())
            names << QString::fromLatin1(service.name());
    });
    return names;
}

}  // namespace services
