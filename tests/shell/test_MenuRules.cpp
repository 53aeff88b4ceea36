// The menu state rules as a table over snapshots of the instrument and the program's state.

#include "TestEnv.h"

#include "shell/MenuRules.h"

#include <QStringList>

#include <gtest/gtest.h>

using MenuRules::Inputs;
using MenuRules::Instrument;
using MenuRules::MenuState;

namespace {

// A snapshot of a connected logger. The address is a fixed nonzero 5, because a snapshot at
// address 0 is taken as a data file and closes the Configure menu. Firmware is a decimal number,
// so 515 stands for 5.15. Fields not set here keep the defaults of Instrument, so a case that
// needs sessions or a digital output must set them itself.
Instrument logger(int code, int fw, int channels, int channel7Code)
{
    Instrument s;
    s.sensorCode = code;
    s.modbusAddress = 5;
    s.firmwareVersion = fw;
    s.channelCount = channels;
    s.channel7Code = channel7Code;
    return s;
}

// The default firmware 0x0300 is 768 in decimal, above the firmware thresholds this table probes
// (the highest is 518). A case that gives only a model code therefore tests the model's own rule
// and is not held back by an old firmware.
Instrument model(int code, int fw = 0x0300)
{
    Instrument s;
    s.sensorCode = code;
    s.modbusAddress = 7;
    s.firmwareVersion = fw;
    s.channelCount = 2;
    return s;
}

// Fills in the sensor and leaves the rest at its defaults: no repeater, no port and no selected
// session. An Inputs that never gets a sensor is the "no instrument" case, so building one without
// this helper has a meaning of its own.
Inputs with(const Instrument& sensor)
{
    Inputs in;
    in.sensor = sensor;
    return in;
}

// Checks expectations written as "<name> visible|hidden|enabled|disabled|untouched", a toolbar
// button as "button <key> enabled|disabled".
void expectState(const MenuState& state, const QStringList& expectations)
{
    for (const QString& e : expectations) {
        // Words are split at single spaces, so an item name or button key must not contain one and
        // a doubled space would shift the words. An item gives two words, a button three.
        const QStringList words = e.split(QLatin1Char(' '));
        SCOPED_TRACE(e.toStdString());
        if (words.first() == QLatin1String("button")) {
            // A button the rules did not set has no value, and this stops before it is
            // dereferenced. ASSERT leaves only this helper: the rest of the current list is
            // skipped, but the calling loop goes on with its next case.
            ASSERT_TRUE(state.buttonEnabled(words[1]).has_value());
            // Anything other than "enabled" in the third place is read as disabled, so a misspelt
            // word checks for the opposite state without being reported.
            EXPECT_EQ(*state.buttonEnabled(words[1]), words[2] == QLatin1String("enabled"));
            continue;
        }
        const QString& name = words[0];
        const QString& what = words[1];
        // Untouched means there is no entry for the name at all, so whoever applies the state
        // leaves the item as it was. That differs from hidden or disabled, which are entries with
        // a value.
        if (what == QLatin1String("untouched")) {
            EXPECT_FALSE(state.items.contains(name));
        } else if (what == QLatin1String("visible") || what == QLatin1String("hidden")) {
            ASSERT_TRUE(state.visible(name).has_value());
            // Visible and enabled are separate flags of an item. A case may list the same name
            // twice to check both, as the unread session state does for Pause, Resume and
            // Terminate.
            EXPECT_EQ(*state.visible(name), what == QLatin1String("visible"));
        } else {
            // This branch takes whatever word is left, so the same reading applies as for buttons:
            // only "enabled" expects true. An item whose visibility alone was set has no value
            // here and fails.
            ASSERT_TRUE(state.enabled(name).has_value());
            EXPECT_EQ(*state.enabled(name), what == QLatin1String("enabled"));
        }
    }
}

// The text in what is traced, so a failure names its case. The expected list need not be complete:
// items that the rules set but the list omits are not checked.
struct Case {
    const char* what;
    Inputs inputs;
    QStringList expected;
};

}  // namespace

// Walks the rules one snapshot at a time. ConfigureMenus gets its whole input as an argument and
// hands back a state, so the rows do not depend on one another and can be added or moved freely.
TEST(MenuRules, ConfigureMenusOverSnapshots)
{
    Inputs noSensor;
    Inputs repeater;
    repeater.repeater = true;

    // Firmware 600, eight channels and channel type 18 would open the SDI-12 and accumulator items
    // on a connected logger. Only address 0 makes it a data file, so the hidden items in its case
    // come from the address, while the digital output still shows Monitor Settings.
    Instrument dataFile = logger(5, 600, 8, 18);
    dataFile.modbusAddress = 0;
    dataFile.hasDigitalOut = true;

    // Firmware 0x0200 is 512, past the 257 at which this model gains its baud rate item. The case
    // looks only at the sessions: two of them are enough to disable the firmware download.
    Instrument withSessions = model(3, 0x0200);
    withSessions.sessions = 2;

    // Base for the session cases. Session numbers count from 1, so with three sessions index 3 is
    // the newest and index 2 an older one. Status 3 is the active state, 2 paused and 1 pending,
    // and the copies below change one of these values at a time.
    Instrument running = model(6);
    running.sessions = 3;
    running.status = 3;
    Inputs newestActive = with(running);
    newestActive.currentSessionIndex = 3;
    // The status is still active, but the selection is not the newest session. Pause, Resume and
    // Terminate must then stay hidden, while Upload works for an older session too.
    Inputs olderActive = newestActive;
    olderActive.currentSessionIndex = 2;
    Instrument paused = running;
    paused.status = 2;
    Inputs newestPaused = with(paused);
    newestPaused.currentSessionIndex = 3;
    Instrument pending = running;
    pending.status = 1;
    Inputs newestPending = with(pending);
    newestPending.currentSessionIndex = 3;
    // The status value remains 3, as for an active session. Rules that looked at it without asking
    // statusKnown first would hide Resume and enable Pause, which the case rejects: all three
    // commands must be visible and disabled.
    Instrument stateUnread = running;
    stateUnread.statusKnown = false;
    Inputs newestUnread = with(stateUnread);
    newestUnread.currentSessionIndex = 3;

    Inputs unknownFactory = with(model(13));
    unknownFactory.factoryMode = true;
    // A default Inputs has no port, and the start-up case expects Find Sensors and Default Address
    // disabled there. Setting a port is what opens both.
    Inputs onPort = with(model(4));
    onPort.comPort = 3;

    // Neighbouring firmware numbers pin a threshold from both sides: the KC44 hides Direct Read
    // Units at 512 and shows it at 513, the KP40 gains its baud rate between 259 and 260. For
    // loggers, channel type 18 leads to Reset Accumulator and type 14 to Accumulator Settings;
    // twelve channels hold Reset back at 515 but no longer at 518. When a threshold moves, both
    // cases of its pair have to move.
    const Case cases[] = {
        {"no sensor (start-up)",
         noSensor,
         {"mnuConfig disabled", "mnuConfigFieldCal hidden", "mnuConfigAdvCal hidden", "mnuConfigErase hidden",
          "mnuSessionsErase hidden", "mnuConfigFactoryRange hidden", "mnuSessionBatchUpload hidden",
          "mnuSessionBatchErase hidden", "mnuConfigContinuous hidden", "mnuDiagnosticDebugMath hidden",
          "mnuDiagnosticDump hidden", "mnuConfigAdvFirmware enabled", "mnuSPopNewSession hidden",
          "mnuSPopErase hidden", "mnuConfigMonitorSettings untouched", "mnuUtilitiesInitialize enabled",
          "mnuSession enabled", "mnuFileNew enabled", "button New enabled", "button Upload disabled",
          "mnuDebugFind disabled", "mnuUtilityDefaultAddress disabled", "mnuConfigTimeouts hidden"}},
        {"no sensor with a repeater", repeater, {"mnuConfigAdvFirmware disabled"}},
        {"a data file counts as no sensor, but its digital output shows Monitor Settings",
         with(dataFile),
         {"mnuConfig disabled", "mnuConfigAdvSDI12Setup hidden", "mnuConfigWarmUp hidden", "mnuSPopNewSession hidden",
          "mnuConfigFieldCal hidden", "mnuConfigMonitorSettings visible"}},
        {"logger 515, channel 7 type 18, 8 channels",
         with(logger(5, 515, 8, 18)),
         {"mnuConfig enabled", "mnuConfigAdvSDI12Setup visible", "mnuConfigResetAccumulator visible",
          "mnuConfigAccumulatorSettings hidden", "mnuConfigWarmUp visible", "mnuConfigAdvDirectReadUnits visible",
          "mnuConfigureBaud visible", "mnuConfigContinuous hidden", "mnuUtilitiesInitialize enabled",
          "mnuConfigMonitorSettings hidden", "mnuSPopNewSession visible"}},
        {"logger 515, channel 7 type 18, 12 channels",
         with(logger(5, 515, 12, 18)),
         {"mnuConfigAdvSDI12Setup visible", "mnuConfigResetAccumulator hidden", "mnuConfigAccumulatorSettings hidden"}},
        {"logger 515, channel 7 type 14: no accumulator item before 518",
         with(logger(7, 515, 8, 14)),
         {"mnuConfigAdvSDI12Setup visible", "mnuConfigAccumulatorSettings hidden", "mnuConfigResetAccumulator hidden"}},
        {"logger 518, channel 7 type 14, 12 channels",
         with(logger(5, 518, 12, 14)),
         {"mnuConfigAdvSDI12Setup visible", "mnuConfigAccumulatorSettings visible", "mnuConfigResetAccumulator hidden"}},
        {"second logger model 518, channel 7 type 18, 12 channels",
         with(logger(7, 518, 12, 18)),
         {"mnuConfigAdvSDI12Setup visible", "mnuConfigResetAccumulator visible", "mnuConfigAccumulatorSettings hidden"}},
        {"logger 511",
         with(logger(5, 511, 8, 18)),
         {"mnuConfigAdvSDI12Setup hidden", "mnuConfigAdvDirectReadUnits hidden", "mnuConfigureBaud hidden",
          "mnuConfigResetAccumulator hidden", "mnuConfigWarmUp visible"}},
        {"KC44 512", with(model(10, 512)), {"mnuConfigAdvDirectReadUnits hidden", "mnuConfigContinuous visible"}},
        {"KC44 513", with(model(10, 513)), {"mnuConfigAdvDirectReadUnits visible", "mnuConfigureBaud visible"}},
        {"KP44 513", with(model(12, 513)), {"mnuConfigAdvDirectReadUnits hidden", "mnuConfigureFilteringLevel visible"}},
        {"KP44 514", with(model(12, 514)), {"mnuConfigAdvDirectReadUnits visible"}},
        {"KP40 20", with(model(1, 20)), {"mnuConfigContinuous hidden", "mnuConfigureFilteringLevel hidden",
                                         "mnuConfigureBaud hidden", "mnuUtilitiesInitialize enabled"}},
        {"KP40 21", with(model(1, 21)), {"mnuConfigContinuous visible", "mnuConfigureFilteringLevel hidden"}},
        {"KP40 259", with(model(1, 259)), {"mnuConfigureFilteringLevel visible", "mnuConfigureBaud hidden"}},
        {"KP40 260", with(model(1, 260)), {"mnuConfigureBaud visible"}},
        {"Pelagix 256 outside factory mode",
         with(model(3, 256)),
         {"mnuConfigureBaud hidden", "mnuConfigAdvDirectReadUnits hidden", "mnuConfigContinuous hidden"}},
        {"Pelagix 257", with(model(3, 257)), {"mnuConfigureBaud visible", "mnuConfigAdvDirectReadUnits visible"}},
        {"sessions on the instrument", with(withSessions), {"mnuConfigAdvFirmware disabled"}},
        {"MVQE",
         with(model(11)),
         {"mnuConfigureBaud visible", "mnuConfigureOneWireTable visible", "mnu1WireQuery visible",
          "mnuConfigContinuous hidden"}},
        {"KORO",
         with(model(2)),
         {"mnuSessionsErase hidden", "mnuConfigFieldCal hidden", "mnuConfigAdvCal hidden", "mnuConfigErase hidden",
          "mnuConfigFactoryRange hidden", "mnuSPopNewSession hidden", "mnuManualSwitching visible",
          "mnuConfigTimeouts visible", "mnuSPopMapper hidden", "mnuSPopErase hidden"}},
        {"radio host", with(model(8)), {"mnuManualSwitching visible", "mnuSPopMapper visible", "mnuConfigTimeouts visible"}},
        {"model 13: only the base, session and pop-up rules",
         unknownFactory,
         {"mnuConfig enabled", "mnuSPopNewSession visible", "mnuConfigContinuous visible", "mnuDiagnosticDump visible",
          "mnuUtilitiesInitialize enabled", "mnuConfigFieldCal visible", "mnuSPopErase visible"}},
        {"a direct port", onPort, {"mnuDebugFind enabled", "mnuUtilityDefaultAddress enabled"}},
        {"newest session active",
         newestActive,
         {"mnuSessionPause visible", "mnuSessionTerminate visible", "mnuSessionResume hidden",
          "mnuSPopSessionPause visible", "mnuSPopSessionTerminate visible", "mnuSPopSessionResume hidden",
          "mnuSessionUpload visible", "mnuSessionProfile visible", "mnuSPopUploadSession visible",
          "mnuSPopGap1 visible", "mnuSPopExamineSession visible", "button Upload enabled"}},
        {"older session while one is active",
         olderActive,
         {"mnuSessionPause hidden", "mnuSessionResume hidden", "mnuSessionTerminate hidden",
          "mnuSessionUpload visible", "mnuSPopSessionPause hidden", "button Upload enabled"}},
        {"newest session paused",
         newestPaused,
         {"mnuSessionPause hidden", "mnuSessionResume visible", "mnuSessionTerminate visible",
          "mnuSPopSessionResume visible"}},
        {"newest session pending",
         newestPending,
         {"mnuSessionPause hidden", "mnuSessionResume hidden", "mnuSessionTerminate visible",
          "mnuSessionTerminate enabled", "mnuSPopSessionTerminate enabled"}},
        // The status block was not read: no state is taken for the one it last showed.
        {"newest session, its state not read",
         newestUnread,
         {"mnuSessionPause visible", "mnuSessionResume visible", "mnuSessionTerminate visible",
          "mnuSessionPause disabled", "mnuSessionResume disabled", "mnuSessionTerminate disabled",
          "mnuSPopSessionPause disabled", "mnuSPopSessionTerminate disabled"}},
        {"instrument node selected",
         with(running),
         {"mnuSessionUpload hidden", "mnuSessionProfile hidden", "mnuSessionPause hidden", "mnuSPopGap1 hidden",
          "mnuSPopUploadSession hidden", "mnuSPopExamineSession hidden", "button Upload disabled"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectState(MenuRules::ConfigureMenus(c.inputs), c.expected);
    }
}

// Covers the reasons shown for a closed command as well as its state. Both come from the same
// rules call, so a command that is open must also come with an empty reason.
TEST(MenuRules, ClosedCommandsSayWhyTheyAreClosed)
{
    // Two sessions on an instrument whose list was read. The repeater case below is built on the
    // same snapshot, so two reasons apply there at once and its expected text settles that
    // repeater mode is the one reported.
    Instrument held = model(3);
    held.sessions = 2;
    Inputs repeater = with(held);
    repeater.repeater = true;
    // A session list that was not read (its count shows 0): not known to be empty.
    Instrument unread = model(3);
    unread.sessionsKnown = false;
    // Same unread list, but a waiting download takes precedence: firmware download and
    // initializing are both open again, with no reason shown.
    Inputs waiting = with(unread);
    waiting.downloadWaiting = true;  // a download left it in its boot loader: taken up again
    const char* unreadTip =
        "The sensor's session list was not read, so whether it holds sessions is not known: Refresh Selected Sensor "
        "reads it.";
    // Hides the Case of the file's anonymous namespace inside this test. The defaults at the end
    // describe an open Initialize command, so only the unread list has to spell out a closed one;
    // held sessions alone do not close it.
    struct Case {
        const char* what;
        Inputs inputs;
        bool enabled;
        const char* tip;
        bool initialize = true;
        const char* initializeTip = "";
    };
    const Case cases[] = {
        {"no sessions", with(model(3)), true, ""},
        {"sessions held", with(held), false,
         "The sensor holds sessions: erase them (Session > Erase All Sessions) before downloading firmware."},
        {"repeater mode", repeater, false, "Firmware cannot be downloaded in repeater mode."},
        {"session list not read", with(unread), false, unreadTip, false,
         "The sensor's session list was not read, and initializing erases its sessions: Refresh Selected Sensor reads "
         "the list first."},
        {"session list not read, a download waiting", waiting, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MenuState s = MenuRules::ConfigureMenus(c.inputs);
        // The optional is compared as a whole. An item that was never set is unequal to both true
        // and false, so it fails here without being dereferenced.
        EXPECT_EQ(s.enabled(QStringLiteral("mnuConfigAdvFirmware")), c.enabled);
        // The entry must exist even when the text is empty. value() returns an empty string for a
        // missing key as well, so the comparison that follows could not tell a cleared tip from
        // one the rules forgot, and a forgotten one would leave an earlier reason standing.
        ASSERT_TRUE(s.itemTips.contains(QStringLiteral("mnuConfigAdvFirmware")));
        EXPECT_EQ(s.itemTips.value(QStringLiteral("mnuConfigAdvFirmware")), QLatin1String(c.tip));
        EXPECT_EQ(s.enabled(QStringLiteral("mnuUtilitiesInitialize")), c.initialize);
        EXPECT_EQ(s.itemTips.value(QStringLiteral("mnuUtilitiesInitialize")), QLatin1String(c.initializeTip));
    }

    // Options > Connections, closed while the Sensor window is open.
    using MenuRules::SensorWindowStep;
    // The Sensor window has its own steps, computed without any instrument snapshot. Opening
    // closes Connections with a reason, and unloading must undo both the state and the text.
    const MenuState opened = MenuRules::SensorWindowMenus(SensorWindowStep::Opened);
    EXPECT_EQ(opened.enabled(QStringLiteral("mnuConnections")), false);
    EXPECT_EQ(opened.itemTips.value(QStringLiteral("mnuConnections")),
              QStringLiteral("Close the Sensor window first: the connection cannot change while it is open."));
    const MenuState unloaded = MenuRules::SensorWindowMenus(SensorWindowStep::Unloaded);
    EXPECT_EQ(unloaded.enabled(QStringLiteral("mnuConnections")), true);
    ASSERT_TRUE(unloaded.itemTips.contains(QStringLiteral("mnuConnections")));
    EXPECT_TRUE(unloaded.itemTips.value(QStringLiteral("mnuConnections")).isEmpty());
}

// While live readings run, the rules return a short list and nothing else. The test checks that
// list, the absence of other items, and finally the total.
TEST(MenuRules, LiveReadingsDisableTheInstrumentMenusAndLeaveTheSessionItems)
{
    Inputs in = with(logger(5, 600, 8, 18));
    in.realTimeRunning = true;
    // A direct port would normally enable Find Sensors and Default Address. With it set, their
    // disabled state below can only come from the live readings.
    in.comPort = 2;
    in.currentSessionIndex = 1;
    const MenuState s = MenuRules::ConfigureMenus(in);
    expectState(s, {"mnuFileNew disabled", "mnuConfig disabled", "mnuSession disabled", "mnuViewScanSensors disabled",
                    "mnuViewScan1Address disabled", "mnuViewRescan disabled", "button Upload disabled",
                    "button SessionWin disabled", "button SensorWin disabled", "button New disabled",
                    "mnuUtilityDefaultAddress disabled", "mnuUtiltyTestCom disabled", "mnuDiagnosticTestComm disabled",
                    "mnuUtilitiesRadioChannel disabled", "mnuConfigMonitorSettings hidden",
                    "mnuConfigAdvDirectReadUnits hidden", "mnuDebugFind disabled"});
    // Only table A: the session items and the pop-up keep their state.
    for (const char* untouched : {"mnuSessionUpload", "mnuSessionPause", "mnuSPopErase", "mnuConfigAdvSDI12Setup",
                                  "mnuConfigWarmUp", "mnuSPopNewSession"})
        EXPECT_FALSE(s.items.contains(QLatin1String(untouched))) << untouched;
    // The list above holds 13 items and 4 buttons, 17 in all. The total closes it: an entry added
    // to the live rules fails here until it is listed too.
    EXPECT_EQ(s.items.size() + s.buttons.size(), 17);
}

// The first argument says whether a data file is open. The second shows the two Diagnostic items,
// but only together with an open file: each argument alone leaves Debug Channel Math hidden, and
// both together show it. Save stays disabled even with a file open.
TEST(MenuRules, ConfigureFileMenus)
{
    const MenuState open = MenuRules::ConfigureFileMenus(true, false);
    expectState(open, {"mnuFileClose enabled", "mnuFileExport enabled", "mnuFilePrint enabled", "mnuFileSave disabled",
                       "mnuFileSaveAs disabled", "mnuDiagnosticDebugMath hidden", "mnuDiagnosticDump hidden",
                       "button Open enabled", "button Save disabled", "button Export enabled", "button Print enabled"});
    EXPECT_EQ(open.toolTips.value(QStringLiteral("Print")), QStringLiteral("Print Data"));
    EXPECT_EQ(open.toolTips.value(QStringLiteral("Open")), QStringLiteral("Open a Sensor Data File for Display"));

    const MenuState closed = MenuRules::ConfigureFileMenus(false, true);
    expectState(closed, {"mnuFileClose disabled", "mnuFileExport disabled", "mnuFilePrint disabled",
                         "mnuDiagnosticDebugMath hidden", "button Export disabled", "button Print disabled"});
    // With no file open the state carries no tip for Print, so the button keeps the one it has.
    EXPECT_FALSE(closed.toolTips.contains(QStringLiteral("Print")));

    expectState(MenuRules::ConfigureFileMenus(true, true), {"mnuDiagnosticDebugMath visible", "mnuDiagnosticDump visible"});
}
