// The main window's start-up: modes, caption, status panels, menus by mode, the splash wait, the
// file argument, the automatic scan, the settings it reads, and the window as a user sees it.

#include "ShellEnv.h"
#include "PtyPair.h"
#include "TimeBound.h"

#include "link/Globals.h"
#include "link/PasswordHash.h"
#include "sensor/Solutions.h"
#include "shell/ShellGlobals.h"
#include "shell/Startup.h"
#include "shell/frmSplash.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QLabel>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QToolBar>

#include <gtest/gtest.h>

using shelltest::ShellEnv;

namespace {

// Looks the label up by object name anywhere below the window. The pointer is used unchecked, so
// the key must name a label that exists.
QString panel(Main& w, const char* key) { return w.findChild<QLabel*>(QString::fromLatin1(key))->text(); }

// One start-up: the marker file and the arguments go in, and the other fields are what the window
// and the globals must show afterwards.
struct StartCase {
    const char* name;
    bool factoryMarker;
    const char* arguments;
    const char* caption;
    // Each mode brings its own blank, "Factory " and " Test", so a start in both modes gives
    // "Factory  Test" with two blanks.
    const char* modeText;
    bool testMode;
    // True where neither an argument nor a switch is given. Any text left on the command line ends
    // the wait, even a file that is not opened.
    bool splashWait;
    const char* opened;  // file handed to the File Display window, "" for none
};

// The switch must be a whole word, in any case and with blanks around it. "-TESTING" is therefore
// taken as a file argument: it has no .tvd ending, so nothing is opened, yet the splash wait is
// skipped.
const StartCase kStarts[] = {
    {"plain", false, "", "Quorvex", "", false, true, ""},
    {"factory", true, "", "Quorvex (Factory)", "Factory ", false, true, ""},
    {"switch alone", false, "-TEST", "Quorvex(Test) - 1.0.0", " Test", true, false, ""},
    {"switch in lower case with blanks", false, "  -test  ", "Quorvex(Test) - 1.0.0", " Test", true, false, ""},
    {"factory and test", true, "-Test", "Quorvex (Factory)(Test) - 1.0.0", "Factory  Test", true, false, ""},
    {"test and a data file", false, "-test /data/site 4/well.tvd", "Quorvex(Test) - 1.0.0", " Test", true, false,
     "/data/site 4/well.tvd"},
    {"quoted data file", false, "\"  /data/well.TVD \"", "Quorvex", "", false, false, "/data/well.TVD"},
    {"data file alone", false, "/data/well.Tvd", "Quorvex", "", false, false, "/data/well.Tvd"},
    {"other file skips the wait", false, "/data/notes.txt", "Quorvex", "", false, false, ""},
    {"switch glued to a word is a file", false, "-TESTING", "Quorvex", "", false, false, ""},
};

}  // namespace

TEST(Startup, TableOfStartUps)
{
    for (const StartCase& c : kStarts) {
        SCOPED_TRACE(c.name);
        // A new environment for each row, declared before the window so that the window is
        // destroyed first.
        ShellEnv env;
        // The marker has to exist before the start. It is written empty, so its presence alone
        // must switch factory mode on.
        if (c.factoryMarker)
            env.writeProgramFile(QStringLiteral("factory.inf"), "");
        // The environment's clock is read on both sides of the start, so the difference is the
        // time the start itself took.
        const qint64 before = env.clock.ms();
        auto w = env.start(QString::fromUtf8(c.arguments));
        const qint64 waited = env.clock.ms() - before;

        EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(panel(*w, "STATUS"), QStringLiteral("Version 1.0.0"));
        EXPECT_EQ(panel(*w, "ExtStatus"), QString::fromUtf8(c.modeText));
        EXPECT_EQ(gMode.gbFactoryMode, c.factoryMarker);
        EXPECT_EQ(gMode.gbTestMode, c.testMode);

        // Menus by mode.
        const bool f = c.factoryMarker;
        const bool t = c.testMode;
        // These two follow the factory marker alone; a test start without the marker leaves them
        // hidden.
        EXPECT_EQ(w->item(QStringLiteral("mnuConfigFactory"))->isVisible(), f);
        EXPECT_EQ(w->item(QStringLiteral("mnuHiddenCommands"))->isVisible(), f);
        // Either mode is enough to show this one.
        EXPECT_EQ(w->item(QStringLiteral("mnuMainDiagnostic"))->isVisible(), f || t);
        for (const char* name : {"mnuOptionFactory", "mnuOptionsSuppressRadioWakeup", "mnuOptionsAutoscan",
                                 "mnuOptionsTestGap", "mnuMonitor"})
            EXPECT_EQ(w->item(QString::fromLatin1(name))->isVisible(), t) << name;
        // Whether this item shows and whether it is checked follow different modes. With "-TEST"
        // alone it is visible but unchecked; with the marker alone it is checked but hidden.
        EXPECT_EQ(w->item(QStringLiteral("mnuOptionFactory"))->isChecked(), f);
        EXPECT_EQ(w->item(QStringLiteral("mnu1WireQuery"))->isChecked(), f);
        EXPECT_EQ(w->item(QStringLiteral("mnuManualSwitching"))->isChecked(), t);
        // Hidden in every row, whichever mode is on.
        for (const char* name : {"mnuViewRescan", "mnuSensorPopup", "mnuOptionFont"})
            EXPECT_FALSE(w->item(QString::fromLatin1(name))->isVisible()) << name;
        EXPECT_TRUE(w->button(QStringLiteral("Open"))->isEnabled());
        EXPECT_EQ(w->button(QStringLiteral("Open"))->toolTip(), QStringLiteral("Open a Sensor Data File for Display"));

        // The splash waits about five seconds only with nothing to open and no test to run, and
        // is gone once the main window shows.
        if (c.splashWait) {
            // The range leaves room around five seconds, since the wait need not end on an exact
            // millisecond.
            EXPECT_GE(waited, 4000);
            EXPECT_LE(waited, 5200);
        } else {
            EXPECT_LT(waited, 1000);
        }
        // Holds for both branches: the splash must be gone by the time the start returns, whether
        // it waited or not.
        EXPECT_EQ(frmSplash::instance(), nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->Loaded());

        // Tests the first character, so "" means that no file is expected.
        if (*c.opened) {
            // Comparing the whole list shows that the file was handed over once, without its
            // quotes and outer blanks but with its case kept, as in "/data/well.TVD".
            EXPECT_EQ(env.data.displayed, QStringList{QString::fromUtf8(c.opened)});
            EXPECT_TRUE(env.data.maximized);
        } else {
            EXPECT_TRUE(env.data.displayed.isEmpty());
        }
    }
}

// Each case spoils one table the program cannot do without. The load must then return false, with
// the window never shown and the splash taken away.
TEST(Startup, AnUnreadableRangeOrElementTableEndsTheProgram)
{
    struct Case {
        const char* file;
        QByteArray content;  // empty: the file is removed
        const char* message;
    };
    // The range table is missing altogether. The element table can be read, but its two rows
    // differ only in Text and share the parameter, range code and element code.
    const Case cases[] = {
        {"sensorrange.inf", {}, "Error processing SensorRange.inf"},
        {"sensorelements.inf", "ParamName,RangeCode,Text,KOhm,MinTemp,MaxTemp,A,B,C,ElementCode\r\n"
                               "Temperature,3,One,10,0,50,1,2,3,2\r\nTemperature,3,Two,10,0,50,1,2,3,2\r\n",
         "Error processing SensorElements.inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ShellEnv env;
        if (c.content.isEmpty())
            QFile::remove(QDir(env.places->programDir()).filePath(QString::fromLatin1(c.file)));
        else
            env.writeProgramFile(QString::fromLatin1(c.file), c.content);
        // The load is called directly because its return value is what is tested; "-TEST" avoids
        // the splash wait.
        Main w;
        EXPECT_FALSE(w.MDIForm_Load(QStringLiteral("-TEST")));
        // Stops here when nothing was told, because back() on an empty list is undefined.
        ASSERT_FALSE(env.prompts.shown.empty());
        // The last message is the one that counts, and only its beginning is compared, so a reason
        // may follow it.
        EXPECT_TRUE(env.prompts.shown.back().text.startsWith(QString::fromLatin1(c.message)))
            << env.prompts.shown.back().text.toStdString();
        EXPECT_EQ(env.prompts.shown.back().icon, platform::Icon::Critical);
        EXPECT_FALSE(w.isVisible());
        EXPECT_FALSE(w.Loaded());
        EXPECT_EQ(frmSplash::instance(), nullptr);
    }
}

// A table read at start that is too large or cannot be read is told once, naming the file and the
// reason; the element and range tables end the program, the others leave it going without them.
TEST(Startup, AStartTableTooLargeOrUnreadableIsToldOnceWithTheFileAndTheReason)
{
    // The expected message is put together as before, "The file ", the path, a blank, the reason,
    // then after.
    struct Table {
        const char* file;
        // The largest size still accepted. The test uses one byte more: for solutions.inf 1048577
        // bytes against a limit of 1048576.
        qint64 limit;
        const char* before;  // the message's text before the file's description
        const char* after;   // and after it
        platform::Icon icon;
        // True where the program cannot go on without the table; MDIForm_Load must then return
        // false.
        bool ends;
    };
    const Table tables[] = {
        {"units.inf", 16 * 1024 * 1024, "Error processing Units.inf\n", "\nValues are shown in their base units.",
         platform::Icon::Warning, false},
        {"sensorelements.inf", 16 * 1024 * 1024, "Error processing SensorElements.inf\n", "", platform::Icon::Critical, true},
        {"sensorrange.inf", 16 * 1024 * 1024, "Error processing SensorRange.inf\n", "", platform::Icon::Critical, true},
        {"solutions.inf", 1024 * 1024, "", "\r\n\r\nQuorvex goes on without its table of solutions.",
         platform::Icon::Warning, false},
    };
    for (const Table& t : tables) {
        for (const bool tooLarge : {true, false}) {
            SCOPED_TRACE(std::string(t.file) + (tooLarge ? " too large" : " unreadable"));
            ShellEnv env;
            const QString path = QDir(env.places->programDir()).filePath(QLatin1String(t.file));
            // The name must be free, since QFile::link does not replace an existing file.
            QFile::remove(path);
            QString reason;
            if (tooLarge) {
                QFile big(path);
                // resize gives the file its length without writing the content. The file is closed
                // at the end of this block, before the load looks at it.
                ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(t.limit + 1));
                // The numbers are formatted with the default locale, so the expected text has the
                // same digit grouping as the message on whatever system the test runs.
                reason = QStringLiteral("could not be read: it holds %1 bytes, more than the %2 bytes a table may hold.")
                             .arg(QLocale().toString(t.limit + 1), QLocale().toString(t.limit));
            } else {
                // Opens as a file, and every read of it fails.
                ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), path));
                // This is the system's text for a failed read: the start of the process's own
                // address space is not mapped, so reading at offset 0 gives an I/O error. It ties
                // the case to Linux.
                reason = QStringLiteral("could not be read: Input/output error.");
            }
            Main w;
            EXPECT_EQ(w.MDIForm_Load(QStringLiteral("-TEST")), !t.ends);
            // Gathers the messages that name this file and passes over others, such as one about
            // serial ports. The comparison with a one-entry list below then proves that the table
            // was told exactly once.
            QStringList told;
            for (const auto& shown : env.prompts.shown) {
                if (shown.text.contains(QLatin1String(t.file), Qt::CaseInsensitive)) {
                    told << shown.text;
                    EXPECT_EQ(shown.icon, t.icon);
                }
            }
            EXPECT_EQ(told, QStringList{QLatin1String(t.before) + QStringLiteral("The file ") + path + QLatin1Char(' ') +
                                        reason + QLatin1String(t.after)});
        }
    }
}

// Sets the splash's canceled flag part-way through the wait and checks that the start goes on soon
// after.
TEST(Startup, SplashClickEndsTheWait)
{
    ShellEnv env;
    // Must be scheduled before the start, which does not return until the wait is over.
    env.clock.at(1500, [] {
        // The pointer is checked because instance() is null once the splash is gone.
        if (frmSplash* splash = frmSplash::instance())
            splash->canceled = true;
    });
    auto w = env.start(QString());
    EXPECT_GE(env.clock.ms(), 1500);
    // An uncut wait takes at least 4000 ms in the table above, so a reading below 2000 shows that
    // the flag ended it.
    EXPECT_LT(env.clock.ms(), 2000);
}

// The scan needs three things together: test mode, the Autoscan setting, and no file that was
// really loaded. Each of the rows without a scan lacks one of them.
TEST(Startup, AutomaticScanOnlyInTestModeAndWithoutAnOpenedFile)
{
    struct Case {
        const char* arguments;
        bool autoscan;
        // What the scripted data window answers when it is asked to load a file.
        bool fileLoads;
        bool scans;
    };
    const Case cases[] = {
        {"", true, true, false},
        {"-TEST", true, true, true},
        {"-TEST", false, true, false},
        {"-TEST /d/a.tvd", true, true, false},
        {"-TEST /d/a.tvd", true, false, true},  // the file could not be read: the scan runs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arguments) + (c.autoscan ? " autoscan" : "") + (c.fileLoads ? "" : " unreadable"));
        ShellEnv env;
        env.data.loadsFiles = c.fileLoads;
        env.setSetting(QStringLiteral("Options"), QStringLiteral("Autoscan"), c.autoscan ? QStringLiteral("True") : QStringLiteral("False"));
        Main w;
        // The spy must be connected before the load, because the scan is triggered within it and
        // an earlier signal cannot be counted later. That is why the window is built here by hand.
        QSignalSpy scans(w.item(QStringLiteral("mnuViewScanSensors")), &QAction::triggered);
        w.MDIForm_Load(QString::fromUtf8(c.arguments));
        EXPECT_EQ(scans.count(), c.scans ? 1 : 0);
    }
}

// A pipe in place of the settings file must neither hang the program nor be replaced by a real
// file, and the user hears of it once.
TEST(Startup, ASettingsFileThatIsAPipeIsLeftAloneAndToldOnce)
{
    ShellEnv env;
    const QString file = env.places->settingsFile();
    QFile::remove(file);
    // The folder is made first, since creating a pipe does not create the folders above it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    ASSERT_TRUE(testsupport::MakeFifo(file));
    // A serial port the system lists (scripted), as the settings name none now.
    env.ports.system << QStringLiteral("/dev/ttyS0");
    // With a port that can be opened there is no message about missing ports, so the exact list of
    // texts below can hold a single entry.
    env.ports.openable << QStringLiteral("/dev/ttyS0");
    {
        // Opening a pipe for reading normally blocks until something opens the other end. The time
        // bound turns such a hang into a failure.
        testsupport::TimeBound bound(std::chrono::seconds(60), "Starting with a pipe for the settings file");
        auto w = env.start();
        EXPECT_EQ(env.prompts.texts(),
                  QStringList{QStringLiteral("The settings file \"%1\" is a pipe, not a regular file, and was left alone.\r\n\r\n"
                                             "Quorvex starts with its default settings; changes made now are kept until it "
                                             "ends, but not saved.")
                                  .arg(file)});
        EXPECT_EQ(gPrefs.gsCompanyName, QStringLiteral("Veltmark Devices, Inc."));
        // In other runs closing stores the window position, so this gives the program a reason to
        // write its settings.
        w->close();
    }
    // Still one message after the close: the changes that could not be saved are not reported
    // again.
    EXPECT_EQ(env.prompts.shown.size(), 1u);
    const QFileInfo after(file);
    // Exists but is neither file nor folder, so the pipe is still there and was not overwritten.
    EXPECT_TRUE(after.exists() && !after.isFile() && !after.isDir());
}

// What is in force when the store holds nothing: the globals, the menu checks and the port
// settings panel.
TEST(Startup, SettingsDefaults)
{
    ShellEnv env;
    auto w = env.start();
    EXPECT_EQ(gPrefs.gsDefaultPath, env.places->documentsDir());
    EXPECT_EQ(gPrefs.gsCompanyName, QStringLiteral("Veltmark Devices, Inc."));
    EXPECT_EQ(gComm.giRetries, 1);
    EXPECT_EQ(gComm.giTimeout, 125);
    EXPECT_EQ(gComm.giMaxAddress, 32);
    EXPECT_EQ(gComm.giMinAddress, 1);
    EXPECT_FALSE(gComm.gbWakeEnable);
    EXPECT_FALSE(gComm.gbRFWakeEnable);
    EXPECT_FALSE(gComm.gbCellNet);
    EXPECT_FALSE(gComm.gbMappedScan);
    EXPECT_FALSE(gComm.gbRepeater);
    EXPECT_EQ(gComm.giMaxPacket, 201);
    EXPECT_FALSE(gLogging.gbLogErrors);
    EXPECT_FALSE(gAccess.gbConnected);
    EXPECT_EQ(gTicks.glRadioTimeout, 300);
    EXPECT_EQ(gTicks.glRadioAwakeCountdown, 0);
    EXPECT_TRUE(w->item(QStringLiteral("mnuOptionsSuppressRadioWakeup"))->isChecked());
    EXPECT_FALSE(w->item(QStringLiteral("mnuOptionsAutoscan"))->isChecked());
    EXPECT_FALSE(w->item(QStringLiteral("mnuDiagnosticLogErrors"))->isChecked());
    EXPECT_FALSE(w->item(QStringLiteral("mnuOptionLogToFile"))->isChecked());
    EXPECT_EQ(panel(*w, "BAUD"), QStringLiteral("38400,n,8,1"));
    // The Documents folder found is not written back.
    EXPECT_FALSE(env.hasSetting(QStringLiteral("Defaults"), QStringLiteral("DefaultPath")));
    // The solutions table was read (none here: empty, no message).
    EXPECT_TRUE(gcSolutions.isEmpty());
    // No port is scripted here, so the message that none is available is accepted as the first
    // one.
    EXPECT_TRUE(env.prompts.shown.empty() ||
                env.prompts.shown.front().text == QStringLiteral("No COM ports available. Check to see if they are in use."));
}

// The first part covers the packet size, the second shows stored values reaching the globals, the
// menus and the panel.
TEST(Startup, StoredSettingsAndTheMaxPacketRule)
{
    struct Case {
        const char* maxPacket;  // nullptr: not stored
        const char* repeater;
        int expected;
    };
    // A size below 20, missing or not a number is replaced by 57 with a repeater and by 201
    // without one. So 19 becomes 57 or 201, 20 is kept, and 250 is cut to 201. "true" in lower
    // case counts as well.
    const Case cases[] = {
        {"19", "True", 57}, {"19", "False", 201}, {"20", "True", 20}, {nullptr, "False", 201},
        {nullptr, "true", 57}, {"abc", "False", 201}, {"250", "False", 201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.maxPacket ? c.maxPacket : "(none)") + " " + c.repeater);
        ShellEnv env;
        if (c.maxPacket)
            env.setSetting(QStringLiteral("Modbus"), QStringLiteral("MaxPacket"), QString::fromLatin1(c.maxPacket));
        env.setSetting(QStringLiteral("Modbus"), QStringLiteral("Repeater"), QString::fromLatin1(c.repeater));
        auto w = env.start();
        EXPECT_EQ(gComm.giMaxPacket, c.expected);
    }

    ShellEnv env;
    // The folder is created before the start, so the stored path names a place that exists.
    const QString folder = env.dir.filePath(QStringLiteral("data"));
    QDir().mkpath(folder);
    env.setSetting(QStringLiteral("Defaults"), QStringLiteral("DefaultPath"), folder);
    // The comma and the blank show that such a value comes back from the store whole.
    env.setSetting(QStringLiteral("Defaults"), QStringLiteral("CompanyName"), QStringLiteral("Water Board, North"));
    env.setSetting(QStringLiteral("Modbus"), QStringLiteral("Retries2"), QStringLiteral("3"));
    env.setSetting(QStringLiteral("Modbus"), QStringLiteral("Timeout2"), QStringLiteral("400"));
    env.setSetting(QStringLiteral("Modbus"), QStringLiteral("MinAddress"), QStringLiteral("5"));
    env.setSetting(QStringLiteral("Modbus"), QStringLiteral("RFWakeEnable"), QStringLiteral("True"));
    env.setSetting(QStringLiteral("Options"), QStringLiteral("LogErrors"), QStringLiteral("True"));
    env.setSetting(QStringLiteral("Options"), QStringLiteral("SuppressRadioWakeup"), QStringLiteral("False"));
    env.setSetting(QStringLiteral("COM"), QStringLiteral("PortSettings"), QStringLiteral("9600,n,8,1"));
    auto w = env.start();
    EXPECT_EQ(gPrefs.gsDefaultPath, folder);
    EXPECT_EQ(gPrefs.gsCompanyName, QStringLiteral("Water Board, North"));
    EXPECT_EQ(gComm.giRetries, 3);
    EXPECT_EQ(gComm.giTimeout, 400);
    EXPECT_EQ(gComm.giMinAddress, 5);
    EXPECT_TRUE(gComm.gbRFWakeEnable);
    EXPECT_TRUE(gLogging.gbLogErrors);
    EXPECT_TRUE(w->item(QStringLiteral("mnuDiagnosticLogErrors"))->isChecked());
    // Checked along with the item above, though LogErrors is the one logging setting stored.
    EXPECT_TRUE(w->item(QStringLiteral("mnuOptionLogToFile"))->isChecked());
    EXPECT_FALSE(w->item(QStringLiteral("mnuOptionsSuppressRadioWakeup"))->isChecked());
    EXPECT_EQ(panel(*w, "BAUD"), QStringLiteral("9600,n,8,1"));
}

TEST(Startup, CommunicationSettingsOutOfRangeAreBounded)
{
    // The ranges of the communication options: retries 1 to 16, time-out 50 to 20000 ms,
    // addresses 1 to 255 with the lowest not above the highest, frames of 10 to 201 bytes.
    const struct {
        const char* retries;
        const char* timeout;
        const char* minAddress;
        const char* maxAddress;
        // The values expected in use after the start, in the order of the four texts above.
        int expectRetries, expectTimeout, expectMin, expectMax;
    } cases[] = {
        {"0", "0", "0", "0", 1, 50, 1, 1},
        {"-100", "-100", "-5", "-5", 1, 50, 1, 1},
        {"32767", "32767", "300", "999", 16, 20000, 255, 255},
        {"16", "20000", "40", "32", 16, 20000, 1, 32},
        {"1", "50", "1", "255", 1, 50, 1, 255},
    };
    // When the lowest address lies above the highest, the lowest falls back to 1 and the highest
    // stays: 40 and 32 give 1 and 32. The other values move to the nearer end of their range, so
    // 300 becomes 255 and -100 retries become 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.retries) + " " + c.timeout + " " + c.minAddress + " " + c.maxAddress);
        ShellEnv env;
        env.setSetting(QStringLiteral("Modbus"), QStringLiteral("Retries2"), QString::fromLatin1(c.retries));
        env.setSetting(QStringLiteral("Modbus"), QStringLiteral("Timeout2"), QString::fromLatin1(c.timeout));
        env.setSetting(QStringLiteral("Modbus"), QStringLiteral("MinAddress"), QString::fromLatin1(c.minAddress));
        env.setSetting(QStringLiteral("Modbus"), QStringLiteral("MaxAddress"), QString::fromLatin1(c.maxAddress));
        auto w = env.start();
        EXPECT_EQ(gComm.giRetries, c.expectRetries);
        EXPECT_EQ(gComm.giTimeout, c.expectTimeout);
        EXPECT_EQ(gComm.giMinAddress, c.expectMin);
        EXPECT_EQ(gComm.giMaxAddress, c.expectMax);
        // The store keeps what it held: only the values in use are bounded.
        EXPECT_EQ(env.setting(QStringLiteral("Modbus"), QStringLiteral("Retries2")), QString::fromLatin1(c.retries));
    }
}

TEST(Startup, AWindowPositionOffEveryScreenComesBackToThePrimaryScreen)
{
    ShellEnv env;
    // Positions and sizes are stored at 15 units to the pixel, as the 10500 stored for 700 pixels
    // shows in WindowPositionKeptFromRunToRun. This lies millions of pixels off; the size below is
    // 600 by 400 pixels.
    env.setSetting(QStringLiteral("Main"), QStringLiteral("Left"), QStringLiteral("99999999"));
    env.setSetting(QStringLiteral("Main"), QStringLiteral("Top"), QStringLiteral("99999999"));
    env.setSetting(QStringLiteral("Main"), QStringLiteral("Width"), QStringLiteral("9000"));
    env.setSetting(QStringLiteral("Main"), QStringLiteral("Height"), QStringLiteral("6000"));
    auto w = env.start();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The window's top left corner must be on the screen, so its title bar can be reached.
    EXPECT_TRUE(screen.contains(w->pos())) << w->pos().x() << "," << w->pos().y();
    EXPECT_TRUE(screen.intersects(w->frameGeometry()));
}

TEST(Startup, CommandLineParsing)
{
    struct Case {
        const char* text;
        bool test;
        const char* file;
    };
    // What follows the switch loses its outer blanks but keeps the inner ones: " -TeSt  a b.tvd "
    // gives "a b.tvd". Without a whole-word switch the entire text is the file.
    const Case cases[] = {
        {"-TEST", true, ""}, {"-test ", true, ""}, {" -TeSt  a b.tvd ", true, "a b.tvd"},
        {"a.tvd", false, "a.tvd"}, {"-TESTX", false, "-TESTX"}, {"", false, ""},
    };
    for (const Case& c : cases) {
        const Startup::CommandLine parsed = Startup::ParseCommandLine(QString::fromLatin1(c.text));
        EXPECT_EQ(parsed.testMode, c.test) << c.text;
        EXPECT_EQ(parsed.fileArgument, QString::fromLatin1(c.file)) << c.text;
    }
    EXPECT_EQ(Startup::UnquoteFileArgument(QStringLiteral("\" a.tvd \"")), QStringLiteral("a.tvd"));
    // A missing closing quote is tolerated.
    EXPECT_EQ(Startup::UnquoteFileArgument(QStringLiteral("\"a.tvd")), QStringLiteral("a.tvd"));
    // Judged by the ending alone, whatever its case; the file need not exist.
    EXPECT_TRUE(Startup::IsDataFile(QStringLiteral("x.tVd")));
    EXPECT_FALSE(Startup::IsDataFile(QStringLiteral("x.tvb")));
}

TEST(Startup, DefaultPasswordHeldButNotStored)
{
    ShellEnv env;
    auto w = env.start();
    // The preferences hold a hash, so the password can be checked but not read back. The second
    // check shows that case matters.
    EXPECT_TRUE(Utils::VerifyPassword(QStringLiteral("vrisk"), gPrefs.gsPasswordHash));
    EXPECT_FALSE(Utils::VerifyPassword(QStringLiteral("Vrisk"), gPrefs.gsPasswordHash));
    // The default is not written to the store merely by starting.
    EXPECT_FALSE(env.hasSetting(QStringLiteral("Defaults"), QStringLiteral("Password")));
}

TEST(Startup, WindowPositionKeptFromRunToRun)
{
    ShellEnv env;
    QRect placed;
    {
        // This block ends the first run, with its window closed and destroyed, before the second
        // one starts.
        auto w = env.start();
        w->setGeometry(120, 90, 700, 500);
        placed = w->geometry();
        w->close();
    }
    for (const char* key : {"Left", "Top", "Width", "Height"})
        EXPECT_TRUE(env.hasSetting(QStringLiteral("Main"), QString::fromLatin1(key))) << key;
    // 700 pixels times 15 units.
    EXPECT_EQ(env.setting(QStringLiteral("Main"), QStringLiteral("Width")), QStringLiteral("10500"));
    auto again = env.start();
    // Compares the size alone; for the position the test goes no further than the stored keys.
    EXPECT_EQ(again->size(), placed.size());
}

// Calls go through the hook rather than the window, as other parts of the program make them, and
// each is tried both ways so that a state already set cannot pass for an effect.
TEST(Startup, HooksReachTheMenusAndIndicators)
{
    ShellEnv env;
    auto w = env.start();
    hooks::mainWindow().SetLogToWindowChecked(true);
    EXPECT_TRUE(w->item(QStringLiteral("mnuDiagnosticLogWindow"))->isChecked());
    hooks::mainWindow().SetLogToWindowChecked(false);
    EXPECT_FALSE(w->item(QStringLiteral("mnuDiagnosticLogWindow"))->isChecked());
    hooks::mainWindow().ShowPowerOn(true);
    // isVisible needs every parent to be shown too, so this relies on the start having shown the
    // window.
    EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("picPoweron"))->isVisible());
    hooks::mainWindow().ShowPowerOn(false);
    EXPECT_FALSE(w->findChild<QWidget*>(QStringLiteral("picPoweron"))->isVisible());
    hooks::mainWindow().SetEnabled(false);
    EXPECT_FALSE(w->isEnabled());
    hooks::mainWindow().SetEnabled(true);
    EXPECT_TRUE(w->isEnabled());
}

TEST(Startup, ShutdownClosesThePortAndOtherWindows)
{
    ShellEnv env;
    env.ports.realOpen = true;
    // Declared before the window, so the window and its port are gone before the cable is.
    testsupport::PtyCable cable;
    ASSERT_TRUE(cable.ok());
    // The number in the key is the port number: a device under Device2 makes the window choose COM
    // 2.
    env.setSetting(QStringLiteral("COM"), QStringLiteral("Device2"), cable.pathA());
    auto w = env.start();
    ASSERT_EQ(w->ComPort(), 2);
    ASSERT_TRUE(w->MSComm1.Open());
    // A top-level widget without a parent, which Qt would not close along with the main window by
    // itself. It lives on the stack, so the shutdown may close it but must not delete it.
    QWidget other;
    other.show();
    w->close();
    EXPECT_FALSE(w->Loaded());
    EXPECT_FALSE(w->MSComm1.PortOpen());
    EXPECT_FALSE(other.isVisible());
}

TEST(Startup, MainWindowAsAUserSeesIt)
{
    ShellEnv env;
    // The one port is both listed and openable, which is what puts "COM 1" in the chooser below.
    env.ports.openable = {QStringLiteral("/dev/ttyS0")};
    env.ports.system = {QStringLiteral("/dev/ttyS0")};
    auto w = env.start();
    w->resize(1000, 640);
    // Lets the layout settle at the new size before the picture is taken.
    QCoreApplication::processEvents();

    const QImage image = w->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // Saved beside the test program and left there to be looked at.
    const QString png = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("shell-main-window.png"));
    EXPECT_TRUE(image.save(png));

    // The menu bar with its menus, the toolbar with the chooser, and the status bar with its six
    // panels, all inside the picture.
    QMenuBar* bar = w->menuBar();
    ASSERT_TRUE(bar->isVisible());
    QStringList titles;
    for (QAction* a : bar->actions())
        if (a->isVisible())
            titles << a->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&View", "&Options", "&Session", "&Configure", "&Utilities", "&Diagnostic",
                                   "&Window", "&Help"}));
    // The bar's geometry is relative to the window and the picture starts at the window's corner,
    // so the two compare directly at a device pixel ratio of 1.
    EXPECT_TRUE(image.rect().contains(bar->geometry()));
    EXPECT_GT(bar->height(), 10);
    QStatusBar* status = w->statusBar();
    ASSERT_TRUE(status->isVisible());
    EXPECT_TRUE(image.rect().contains(status->geometry()));
    for (const char* key : {"STATUS", "ExtStatus", "DEBUG", "LOCK", "BAUD", "LED"}) {
        auto* p = status->findChild<QLabel*>(QString::fromLatin1(key));
        // Stops at a missing panel, since the next line uses the pointer.
        ASSERT_NE(p, nullptr) << key;
        EXPECT_TRUE(p->isVisible()) << key;
    }
    EXPECT_EQ(status->findChild<QLabel*>(QStringLiteral("BAUD"))->toolTip(), QStringLiteral("Baud Rate"));
    EXPECT_EQ(status->findChild<QLabel*>(QStringLiteral("LED"))->toolTip(), QStringLiteral("Displays Modbus activity"));
    EXPECT_TRUE(w->tbMain()->isVisible());
    EXPECT_TRUE(w->cboCommSelect()->isVisible());
    EXPECT_EQ(w->cboCommSelect()->currentText(), QStringLiteral("COM 1"));

    // The status bar is drawn: its area is not one flat colour.
    const QImage strip = image.copy(status->geometry());
    // Compares each pixel with the top left one and stops at the first difference. An empty strip
    // leaves the flag false, so it fails as well.
    bool varied = false;
    for (int x = 0; x < strip.width() && !varied; ++x)
        for (int y = 0; y < strip.height() && !varied; ++y)
            varied = strip.pixel(x, y) != strip.pixel(0, 0);
    EXPECT_TRUE(varied);
}
