/*
 * Works out which menu items and toolbar buttons are shown and enabled, and with which tips,
 * without touching a widget. Each public rule function starts from an empty MenuState, records its
 * decisions by item name or button key and returns them; a name that no rule mentions gets no
 * entry. ConfigureMenus is the largest: it runs base rules, model rules, session rules, the
 * closed-line exception and the pop-up mirroring in that order, and later stages rewrite entries
 * made by earlier ones, so the order is part of the result. SnapshotOf supplies its instrument
 * data as plain values, and the remaining functions give partial states for single events in the
 * file, sensor, session and radio windows.
 */
#include "shell/MenuRules.h"

#include "sensor/SensorData.h"
#include "sensor/DomainCodes.h"
#include "sensor/SensorUtils.h"

#include <initializer_list>

namespace MenuRules {

namespace {
// Why Download Firmware is closed, where the user meets it.
constexpr char kFirmwareSessionsTip[] =
    "The sensor holds sessions: erase them (Session > Erase All Sessions) before downloading firmware.";
constexpr char kFirmwareRepeaterTip[] = "Firmware cannot be downloaded in repeater mode.";
constexpr char kFirmwareSessionsNotReadTip[] =
    "The sensor's session list was not read, so whether it holds sessions is not known: Refresh Selected Sensor "
    "reads it.";
constexpr char kInitializeSessionsNotReadTip[] =
    "The sensor's session list was not read, and initializing erases its sessions: Refresh Selected Sensor reads "
    "the list first.";
constexpr char kConnectionsTip[] = "Close the Sensor window first: the connection cannot change while it is open.";

// Sets only the enabled half of each entry; whether an item is shown is decided separately through
// showAll or show.
void enableAll(MenuState& s, std::initializer_list<const char*> names, bool value)
{
    for (const char* name : names)
        s.enable(QLatin1String(name), value);
}

void showAll(MenuState& s, std::initializer_list<const char*> names, bool value)
{
    for (const char* name : names)
        s.show(QLatin1String(name), value);
}

void enableButtons(MenuState& s, std::initializer_list<const char*> keys, bool value)
{
    for (const char* key : keys)
        s.enableButton(QLatin1String(key), value);
}

// The model rules for Code (codes above the last known model change nothing).
void modelRules(MenuState& s, int code, const Instrument& sensor, bool factoryMode)
{
    const qint32 fw = sensor.firmwareVersion;
    const QString initialize = QStringLiteral("mnuUtilitiesInitialize");
    // A code without a known model must leave here, because the switch dereferences the result.
    // Such an instrument keeps the base rules of ConfigureMenus unchanged.
    if (!Models::Of(code))
        return;
    switch (*Models::Of(code)) {
    case Model::None:
        s.show(QStringLiteral("mnuSPopNewSession"), false);
        break;
    case Model::KP40:
        // Here the firmware alone decides about continuous readings, replacing the base rule,
        // which shows the item only in factory mode.
        s.show(QStringLiteral("mnuConfigContinuous"), Firmware::KP40ContinuousReadings(fw));
        s.show(QStringLiteral("mnuConfigureFilteringLevel"), Firmware::KP40FilteringLevel(fw));
        s.show(QStringLiteral("mnuConfigureBaud"), Firmware::TakesBaudRate(code, fw));
        break;
    case Model::Pelagix:
        s.show(QStringLiteral("mnuConfigContinuous"), factoryMode);
        s.enable(initialize, true);
        s.show(QStringLiteral("mnuConfigureBaud"), Firmware::TakesBaudRate(code, fw));
        s.show(QStringLiteral("mnuConfigAdvDirectReadUnits"), Firmware::DirectReadUnits(code, fw));
        break;
    // Hides the item in factory mode too, where the base rule would have shown it.
    case Model::MVQ:
        s.show(QStringLiteral("mnuConfigContinuous"), false);
        s.enable(initialize, true);
        break;
    case Model::KXR:
    case Model::ZKXR:
        s.show(QStringLiteral("mnuConfigWarmUp"), true);
        s.show(QStringLiteral("mnuConfigContinuous"), factoryMode);
        s.show(QStringLiteral("mnuConfigAdvDirectReadUnits"), Firmware::DirectReadUnits(code, fw));
        s.show(QStringLiteral("mnuConfigureBaud"), Firmware::TakesBaudRate(code, fw));
        s.enable(initialize, true);
        // Three cases by firmware: version 2 without the reset register, any firmware with the
        // reset register, and the rest, which keep the SDI-12 and accumulator items hidden as the
        // base rules left them.
        if (Firmware::LoggerVersion2(fw) && !Firmware::LoggerResetRegister(fw)) {
            s.show(QStringLiteral("mnuConfigAdvSDI12Setup"), true);
            // Without the reset register a tipping bucket on channel 7 is not enough: the sensor
            // must also report exactly 8 channels. With channelCount 7 the reset item stays hidden
            // here, while the branch below would show it.
            if (ChannelTypes::Of(sensor.channel7Code) == ChannelType::TippingBucket && sensor.channelCount == 8)
                s.show(QStringLiteral("mnuConfigResetAccumulator"), true);
        } else if (Firmware::LoggerResetRegister(fw)) {
            s.show(QStringLiteral("mnuConfigAdvSDI12Setup"), true);
            if (ChannelTypes::Of(sensor.channel7Code) == ChannelType::Digital)
                s.show(QStringLiteral("mnuConfigAccumulatorSettings"), true);
            if (ChannelTypes::Of(sensor.channel7Code) == ChannelType::TippingBucket)
                s.show(QStringLiteral("mnuConfigResetAccumulator"), true);
        }
        break;
    case Model::KC40:
        s.show(QStringLiteral("mnuConfigContinuous"), true);
        s.enable(initialize, true);
        break;
    case Model::KC44:
        s.show(QStringLiteral("mnuConfigContinuous"), true);
        s.enable(initialize, true);
        s.show(QStringLiteral("mnuConfigureBaud"), Firmware::TakesBaudRate(code, fw));
        s.show(QStringLiteral("mnuConfigAdvDirectReadUnits"), Firmware::DirectReadUnits(code, fw));
        break;
    case Model::MVQE:
        s.show(QStringLiteral("mnuConfigContinuous"), false);
        s.enable(initialize, true);
        // The baud item is shown for any firmware of this model, so TakesBaudRate is not asked.
        showAll(s, {"mnuConfigureBaud", "mnuConfigureOneWireTable", "mnu1WireQuery"}, true);
        break;
    case Model::KP44:
        showAll(s, {"mnuConfigContinuous", "mnuConfigureFilteringLevel"}, true);
        s.enable(initialize, true);
        s.show(QStringLiteral("mnuConfigureBaud"), Firmware::TakesBaudRate(code, fw));
        s.show(QStringLiteral("mnuConfigAdvDirectReadUnits"), Firmware::DirectReadUnits(code, fw));
        break;
    case Model::KORO:
    case Model::Halcyne:
    case Model::Orvalle:
        // Takes back items that the base rules show for any identified code. Hiding
        // mnuSessionsErase also hides mnuSPopErase, since the pop-up is mirrored after this;
        // mnuSPopNewSession has no mirror and must be named itself.
        showAll(s,
                {"mnuSessionsErase", "mnuConfigFieldCal", "mnuConfigAdvCal", "mnuConfigErase", "mnuConfigContinuous",
                 "mnuConfigFactoryRange", "mnuSPopNewSession"},
                false);
        s.show(QStringLiteral("mnuManualSwitching"), true);
        if (Models::RadioOf(code) == Models::RadioRole::Host)
            s.show(QStringLiteral("mnuSPopMapper"), true);
        break;
    }
}
}  // namespace

// Gives nullopt in two cases: the name has no entry, or its entry was made by show alone and holds
// no enabled value. Callers must tell "not decided" from false.
std::optional<bool> MenuState::enabled(const QString& name) const
{
    const auto it = items.constFind(name);
    return it == items.cend() ? std::nullopt : it->enabled;
}

std::optional<bool> MenuState::visible(const QString& name) const
{
    const auto it = items.constFind(name);
    return it == items.cend() ? std::nullopt : it->visible;
}

// Buttons are kept apart from menu items, so a key such as "Save" is looked up among buttons only.
std::optional<bool> MenuState::buttonEnabled(const QString& key) const
{
    const auto it = buttons.constFind(key);
    return it == buttons.cend() ? std::nullopt : it->enabled;
}

// Copies what the rules need into plain values, so that ConfigureMenus depends on no live
// SensorData. The session count is meaningful only together with sessionsKnown: a list that was
// not read may also count 0.
Instrument SnapshotOf(const SensorData& sensor)
{
    Instrument out;
    out.sensorCode = sensor.SensorCode();
    out.modbusAddress = sensor.ModbusAddress();
    out.sessions = int(sensor.Sessions().size());
    out.sessionsKnown = sensor.SessionsKnown();
    out.firmwareVersion = sensor.FirmwareVersion();
    out.channelCount = sensor.ChannelCount();
    out.channel7Code = sensor.ChannelCode(7);
    out.hasDigitalOut = sensor.HasDigitalOut();
    out.status = sensor.status();
    // A sensor with a file name counts as having a known status without any read; otherwise the
    // status block must have been read.
    out.statusKnown = !sensor.Filename().isEmpty() || sensor.WasRead(SensorData::ReadPart::Status);
    return out;
}

// Builds the whole state anew from the inputs on each call. Add a rule at the stage whose entries
// it has to override, and before the mirroring if the pop-up is to follow it.
MenuState ConfigureMenus(const Inputs& in)
{
    MenuState s;
    s.enable(QStringLiteral("mnuDebugFind"), in.comPort > 0 && !in.realTimeRunning);

    // Real-time readings close the listed commands and skip the rest of the rules. Items outside
    // these lists, the pop-up ones included, get no entry in this state.
    if (in.realTimeRunning) {
        enableAll(s,
                  {"mnuFileNew", "mnuConfig", "mnuSession", "mnuViewScanSensors", "mnuViewScan1Address",
                   "mnuViewRescan", "mnuUtilityDefaultAddress", "mnuUtiltyTestCom", "mnuDiagnosticTestComm",
                   "mnuUtilitiesRadioChannel"},
                  false);
        enableButtons(s, {"Upload", "SessionWin", "SensorWin", "New"}, false);
        showAll(s, {"mnuConfigMonitorSettings", "mnuConfigAdvDirectReadUnits"}, false);
        return s;
    }

    // Stands in when there is no instrument, so that the rules below can read sensor without
    // testing in.sensor each time.
    const Instrument noSensor;
    const Instrument& sensor = in.sensor ? *in.sensor : noSensor;
    int code = in.sensor ? int(sensor.sensorCode) : Models::Code(Model::None);
    if (in.sensor && sensor.modbusAddress == 0)
        code = Models::Code(Model::None);  // a data file counts as no instrument
    const bool hasCode = code > Models::Code(Model::None);  // any identified code, known or not
    // A session list that was not read is no empty one: what depends on it waits for a read.
    const bool sessionsUnknown = hasCode && !sensor.sessionsKnown && !in.downloadWaiting;
    // For an identified instrument with 0 sessions and an unread list, sessionsUnknown is true and
    // this is false, so firmware stays closed. With downloadWaiting set, sessionsUnknown is false
    // and the same count of 0 gives true.
    const bool noSessions = Models::Is(code, Model::None) || (sensor.sessions == 0 && !sessionsUnknown);

    // Base rules.
    enableAll(s, {"mnuFileNew", "mnuSession", "mnuViewScanSensors", "mnuViewScan1Address", "mnuViewRescan"}, true);
    enableButtons(s, {"Upload", "SessionWin", "SensorWin", "New"}, true);
    s.show(QStringLiteral("mnuConfigWarmUp"), false);
    s.enable(QStringLiteral("mnuConfig"), hasCode);
    enableAll(s, {"mnuConfigDescription", "mnuConfigAddress", "mnuConfigFactory"}, true);
    s.enable(QStringLiteral("mnuConfigAdvFirmware"), noSessions && !in.repeater);
    // The reasons are tested in the same terms as the enabled rule above. An unread list also
    // makes noSessions false, so it must be tested before !noSessions; otherwise the tip would
    // claim sessions that nobody has seen.
    s.itemTips.insert(QStringLiteral("mnuConfigAdvFirmware"), in.repeater        ? QLatin1String(kFirmwareRepeaterTip)
                                                             : sessionsUnknown ? QLatin1String(kFirmwareSessionsNotReadTip)
                                                             : !noSessions     ? QLatin1String(kFirmwareSessionsTip)
                                                                               : QString());
    enableAll(s, {"mnuUtiltyTestCom", "mnuDiagnosticTestComm"}, true);
    // Hidden for everyone first; modelRules shows again what the model and its firmware support.
    showAll(s,
            {"mnuConfigureFilteringLevel", "mnuConfigureBaud", "mnuConfigResetAccumulator",
             "mnuConfigAccumulatorSettings", "mnuConfigAdvSDI12Setup", "mnuConfigureOneWireTable", "mnu1WireQuery"},
            false);
    s.enable(QStringLiteral("mnuUtilityDefaultAddress"), in.comPort > 0);
    showAll(s, {"mnuConfigFieldCal", "mnuConfigAdvCal"}, hasCode);
    enableAll(s, {"mnuConfigFieldCal", "mnuConfigAdvCal"}, true);
    showAll(s,
            {"mnuConfigErase", "mnuSessionsErase", "mnuConfigFactoryRange", "mnuDiagnosticDebugMath",
             "mnuSessionBatchUpload", "mnuSessionBatchErase"},
            hasCode);
    showAll(s, {"mnuConfigContinuous", "mnuDiagnosticDump"}, hasCode && in.factoryMode);
    s.show(QStringLiteral("mnuConfigAdvDirectReadUnits"), false);
    s.show(QStringLiteral("mnuConfigTimeouts"), Utils::IsRadioModel(code));
    s.show(QStringLiteral("mnuManualSwitching"), false);
    s.show(QStringLiteral("mnuSPopNewSession"), true);
    s.show(QStringLiteral("mnuSPopMapper"), false);
    // Without an instrument this item gets no entry at all, rather than a hidden one.
    if (in.sensor)
        s.show(QStringLiteral("mnuConfigMonitorSettings"), sensor.hasDigitalOut);

    // Runs after the base rules so that the model has the last word on visibility, and before the
    // next rule because several models enable initializing outright, which an unread session list
    // must override. The code is passed apart from the sensor: for a data file it was reset to
    // None above, while sensor.sensorCode still holds the file's own code.
    modelRules(s, code, sensor, in.factoryMode);
    // Initializing erases the sessions: not before the list of what it erases was read.
    s.enable(QStringLiteral("mnuUtilitiesInitialize"), !sessionsUnknown);
    s.itemTips.insert(QStringLiteral("mnuUtilitiesInitialize"),
                      sessionsUnknown ? QLatin1String(kInitializeSessionsNotReadTip) : QString());

    // Session rules.
    const int selected = in.currentSessionIndex;
    // Index 0 means no session is selected; sessions count from 1, so the newest has an index
    // equal to the count. With 3 sessions, index 3 gets the pause, resume and terminate rules,
    // while index 2 gets only upload and profile.
    if (selected == 0) {
        showAll(s, {"mnuSessionUpload", "mnuSessionProfile", "mnuSessionPause", "mnuSessionResume", "mnuSessionTerminate"},
                false);
        s.enableButton(QStringLiteral("Upload"), false);
    } else {
        showAll(s, {"mnuSessionUpload", "mnuSessionProfile"}, true);
        s.enableButton(QStringLiteral("Upload"), true);
        if (selected == sensor.sessions && !sensor.statusKnown) {
            // Which state the newest session is in was not read: each command is shown, none
            // offered until the status block is read again (Refresh Selected Sensor).
            showAll(s, {"mnuSessionPause", "mnuSessionResume", "mnuSessionTerminate"}, true);
            // These entries matter to the pop-up as well, which copies them below.
            enableAll(s, {"mnuSessionPause", "mnuSessionResume", "mnuSessionTerminate"}, false);
        } else if (selected == sensor.sessions) {
            // Active shows Pause and Terminate, Paused shows Resume and Terminate, and Idle shows
            // none of the three.
            s.show(QStringLiteral("mnuSessionPause"), sensor.status == SessionState::Active);
            s.show(QStringLiteral("mnuSessionResume"), sensor.status == SessionState::Paused);
            s.show(QStringLiteral("mnuSessionTerminate"), sensor.status != SessionState::Idle);
            enableAll(s, {"mnuSessionPause", "mnuSessionResume", "mnuSessionTerminate"}, true);
        } else {
            showAll(s, {"mnuSessionPause", "mnuSessionResume", "mnuSessionTerminate"}, false);
        }
    }

    // A closed line: the commands that need it stay offered and say why they do nothing (a read
    // that failed with the line may have left the instrument without its model or sessions).
    if (in.lineClosed) {
        // Overrides the base rules, which may have closed both items for a missing code, for
        // sessions or for repeater mode.
        s.enable(QStringLiteral("mnuConfig"), true);
        s.enable(QStringLiteral("mnuConfigAdvFirmware"), true);
        // The tip chosen earlier explains why the item is closed; now that it is open, that text
        // would be wrong.
        s.itemTips.insert(QStringLiteral("mnuConfigAdvFirmware"), QString());
    }

    // The pop-up mirrors the main menus.
    const struct {
        const char* popup;
        const char* mirrors;
    } mirrors[] = {
        {"mnuSPopErase", "mnuSessionsErase"},
        {"mnuSPopUploadSession", "mnuSessionUpload"},
        {"mnuSPopGap1", "mnuSessionUpload"},
        {"mnuSPopSessionPause", "mnuSessionPause"},
        {"mnuSPopSessionResume", "mnuSessionResume"},
        {"mnuSPopSessionTerminate", "mnuSessionTerminate"},
        {"mnuSPopExamineSession", "mnuSessionProfile"},
    };
    // Must stay the last stage, because it reads the final state of the main items. A rule placed
    // after it would change the main menu and leave the pop-up behind.
    for (const auto& m : mirrors) {
        s.show(QLatin1String(m.popup), s.visible(QLatin1String(m.mirrors)).value_or(false));
        // Copies the enabled value only where a rule has set one. With no session selected, or an
        // older one, the pause item is hidden and has no enabled value, so its pop-up twin is
        // hidden and gets none either.
        if (const std::optional<bool> enabled = s.enabled(QLatin1String(m.mirrors)))
            s.enable(QLatin1String(m.popup), *enabled);
    }
    return s;
}

MenuState ConfigureFileMenus(bool fileOpen, bool factoryMode)
{
    MenuState s;
    s.enableButton(QStringLiteral("Open"), true);
    s.toolTips.insert(QStringLiteral("Open"), QStringLiteral("Open a Sensor Data File for Display"));
    // Saving is closed even with a file open; a session profile opens it through
    // SessionWindowMenus.
    enableAll(s, {"mnuFileSave", "mnuFileSaveAs"}, false);
    s.enableButton(QStringLiteral("Save"), false);
    enableAll(s, {"mnuFileClose", "mnuFileExport", "mnuFilePrint"}, fileOpen);
    enableButtons(s, {"Export", "Print"}, fileOpen);
    // ConfigureMenus decides these two items as well, from the instrument code instead of an open
    // file, so the order in which the two states are applied matters.
    showAll(s, {"mnuDiagnosticDebugMath", "mnuDiagnosticDump"}, fileOpen && factoryMode);
    if (fileOpen)
        s.toolTips.insert(QStringLiteral("Print"), QStringLiteral("Print Data"));
    return s;
}

// Each step records only what that event changes, so a result is a partial state to lay over the
// current one. Opened and Unloaded form a pair around mnuConnections, RescanStarted and Refreshed
// around mnuViewRescan.
MenuState SensorWindowMenus(SensorWindowStep step)
{
    MenuState s;
    switch (step) {
    case SensorWindowStep::Opened:
        s.enable(QStringLiteral("mnuConnections"), false);
        s.itemTips.insert(QStringLiteral("mnuConnections"), QLatin1String(kConnectionsTip));
        break;
    case SensorWindowStep::Activated:
        enableAll(s, {"mnuFileSave", "mnuFileSaveAs", "mnuFileExport"}, false);
        enableButtons(s, {"Save", "Export"}, false);
        // Close closes the window itself, so that the keyboard (Ctrl+F4) closes it too.
        s.enable(QStringLiteral("mnuFileClose"), true);
        s.enable(QStringLiteral("mnuFilePrint"), true);
        s.enableButton(QStringLiteral("Print"), true);
        s.toolTips.insert(QStringLiteral("Print"), QStringLiteral("Print Sensor Window"));
        s.toolTips.insert(QStringLiteral("Open"), QStringLiteral("Open a Sensor Data File from Disk"));
        break;
    case SensorWindowStep::RescanStarted:
        s.show(QStringLiteral("mnuViewRescan"), false);
        break;
    case SensorWindowStep::Refreshed:
        s.show(QStringLiteral("mnuViewRescan"), true);
        break;
    // No step in this function enables mnuConfig again; that comes from ConfigureMenus, once a
    // code is identified or the line is closed.
    case SensorWindowStep::ScanStarted:
        s.enable(QStringLiteral("mnuConfig"), false);
        break;
    case SensorWindowStep::Unloaded:
        showAll(s, {"mnuViewRescan", "mnuOptionFont"}, false);
        enableAll(s, {"mnuFilePrint", "mnuFileClose"}, false);
        s.enableButton(QStringLiteral("Print"), false);
        s.enable(QStringLiteral("mnuConnections"), true);
        // The empty text replaces the tip set at Opened, which asks the user to close a window
        // that is now gone.
        s.itemTips.insert(QStringLiteral("mnuConnections"), QString());
        break;
    }
    return s;
}

// Partial states as in SensorWindowMenus. Activated opens saving and printing for a session
// profile and closes export, and Released closes saving and printing again.
MenuState SessionWindowMenus(SessionWindowStep step)
{
    MenuState s;
    switch (step) {
    case SessionWindowStep::ProfileShown:
        s.enable(QStringLiteral("mnuFileSaveAs"), true);
        break;
    case SessionWindowStep::Activated:
        enableAll(s, {"mnuFileSaveAs", "mnuFileSave", "mnuFileClose", "mnuFilePrint"}, true);
        s.enable(QStringLiteral("mnuFileExport"), false);
        enableButtons(s, {"Open", "Save", "Print"}, true);
        s.enableButton(QStringLiteral("Export"), false);
        s.toolTips.insert(QStringLiteral("Open"), QStringLiteral("Open a Saved Session Profile"));
        s.toolTips.insert(QStringLiteral("Save"), QStringLiteral("Save this Session Profile"));
        s.toolTips.insert(QStringLiteral("Print"), QStringLiteral("Print Session Profile"));
        break;
    case SessionWindowStep::Released:
        enableAll(s, {"mnuFileSave", "mnuFileSaveAs", "mnuFilePrint"}, false);
        enableButtons(s, {"Save", "Print"}, false);
        // The same wording as in ConfigureFileMenus, since Open goes back to meaning a data file;
        // keep the two texts alike.
        s.toolTips.insert(QStringLiteral("Open"), QStringLiteral("Open a Sensor Data File for Display"));
        break;
    }
    return s;
}

MenuState RadioPanelMenus(bool configureRadioEnabled)
{
    MenuState s;
    s.enable(QStringLiteral("mnuConfigureRadio"), configureRadioEnabled);
    return s;
}

}  // namespace MenuRules
