// The program once its port has failed, as the user meets it: the simulator's pseudo-terminal goes
// away under the scanned instruments. The commands that need the line say that the port was
// closed and that Rescan Sensors opens it again; they ask for no file, open no window and write
// nothing. The status panel says the same, and Rescan Sensors connects again. And a port plugged
// in after the start: what F5 says while the chooser has none, and that doing what it says works.

#include "MenuProgram.h"

#include "app/InstallServices.h"

#include "ModelCodes.h"
#include "ShellEnv.h"

#include "Flash.h"
#include "Profiles.h"
#include "PtyServer.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "platform/QtSerialLine.h"
#include "sensorwindow/StatusPanels.h"
#include "sensorwindow/frmSensor.h"
#include "sessions/frmSession.h"
#include "shell/Main.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QEventLoop>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

// Every modal window that comes up while it exists is noted by name and closed (the prompts are
// scripted, so a modal window is one of the program's own).
class ModalWatch {
public:
    QStringList seen;
    // Runs instead of closing a window of that name.
    std::function<bool(QWidget*)> handle;

    ModalWatch()
    {
        QObject::connect(&poll_, &QTimer::timeout, &guard_, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || w == last_)
                return;
            last_ = w;
            seen << apptest::nameOf(w);
            if (!handle || !handle(w))
                QTimer::singleShot(0, w, [w] { apptest::closeDialog(w); });
        });
        poll_.start(5);
    }

private:
    QObject guard_;
    QTimer poll_;
    QPointer<QWidget> last_;
};

void runEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The files under Folder, but the settings file.
QStringList filesIn(const QString& folder, const QString& settingsFile)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (file != settingsFile)
            out << file;
    }
    out.sort();
    return out;
}

class ClosedPort : public ::testing::Test {
protected:
    shelltest::ShellEnv env;
    platform::QtSerialLine line;
    platform::SystemClock clock;
    std::unique_ptr<sim::PtyServer> server;
    std::unique_ptr<Main> main;

    void SetUp() override
    {
        sim::addLogger(env.bus, 1, ModelCode::Pelagix, 2, 20);
        serve();
        env.ports.openable << server->path();
        main = env.start();
        platform::setSerial(&line);
        platform::setClock(&clock);
        gComm.giMinAddress = 1;
        gComm.giMaxAddress = 1;
        gComm.giTimeout = 200;
        program::InstallServices();
        rescan();
        ASSERT_TRUE(frmSensor::Loaded());
        apptest::selectNode(QStringLiteral("S002P001"));
    }
    void TearDown() override
    {
        apptest::closeProgram(main);
        server.reset();
        line.close();
        platform::setSerial(&env.line);
        platform::setClock(&env.clock);
    }

    // The simulator on a new pseudo-terminal, which port "COM 3" names from now on.
    void serve()
    {
        server = env.serveOnCom3();
        ASSERT_TRUE(server);
    }

    // Rescan Sensors (F5), and the read of the instrument it selects.
    void rescan()
    {
        main->RunCommand(QStringLiteral("mnuViewScanSensors"));
        if (frmSensor* w = frmSensor::Instance())
            w->Timer1_Timer();
    }

    QLabel* label(const char* name) { return frmSensor::Instance()->findChild<QLabel*>(QLatin1String(name)); }
    bool shown(const char* name)
    {
        QWidget* w = frmSensor::Instance()->findChild<QWidget*>(QLatin1String(name));
        return w && w->isVisibleTo(frmSensor::Instance());
    }
    QStringList files() const { return filesIn(env.dir.path(), env.places->settingsFile()); }
};

TEST_F(ClosedPort, CommandsOnTheClosedLineSaySoAndWriteNothingUntilRescan)
{
    ASSERT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(shown("picPanelSensor"));
    ASSERT_FALSE(shown("lblNoSensor"));
    const QStringList before = files();
    const QString upload = env.dir.filePath(QStringLiteral("upload.tvd"));

    // The simulator goes away while the program is idle: the port notices and closes itself.
    server.reset();
    for (int i = 0; i < 200 && line.isOpen(); ++i)
        runEvents(10);
    ASSERT_FALSE(line.isOpen());
    ASSERT_TRUE(env.prompts.shown.empty());

    ModalWatch modals;
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const auto menu = [this](const char* name) {
        return [this, name] {
            QAction* item = main->item(QLatin1String(name));
            ASSERT_TRUE(apptest::reachable(item)) << name;
            item->trigger();
        };
    };
    const Case cases[] = {
        {"Session > Upload...", menu("mnuSessionUpload")},
        {"the toolbar's Upload", [this] { main->button(QStringLiteral("Upload"))->trigger(); }},
        {"the tree's Upload Session...", [this] { main->RunCommand(QStringLiteral("mnuSPopUploadSession")); }},
        {"Configure > Sensor Clock...", menu("mnuConfigClock")},
        // Offered although the instrument holds sessions: the line is what stops it now.
        {"Configure > Advanced > Download Firmware...", menu("mnuConfigAdvFirmware")},
        {"Session > Examine Profile", menu("mnuSessionProfile")},
        {"Configure > Field Calibration...", menu("mnuConfigFieldCal")},
        {"Session > Batch Session Upload...", menu("mnuSessionBatchUpload")},
        {"the Session window's Start",
         [&] {
             menu("mnuSessionNew")();
             ASSERT_NE(frmSession::Instance(), nullptr);
             auto* start = frmSession::Instance()->findChild<QPushButton*>(QStringLiteral("cmdStart"));
             ASSERT_TRUE(start && start->isEnabled());
             start->click();
         }},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.prompts.shown.clear();
        env.prompts.answerFiles({upload});
        c.run();
        ASSERT_EQ(env.prompts.texts().size(), 1) << env.prompts.texts().join(QLatin1Char('\n')).toStdString();
        const QString told = env.prompts.texts().constFirst();
        if (first) {
            // The first command finds the port failed: the loss itself, in the port's words.
            EXPECT_TRUE(told.startsWith(QStringLiteral("The communications port COM 3 went away or stopped answering, "
                                                       "and the program closed it.")))
                << told.toStdString();
            EXPECT_TRUE(told.endsWith(QStringLiteral("\r\n\r\nRescan Sensors (F5) opens the port again.")))
                << told.toStdString();
            first = false;
        } else {
            EXPECT_EQ(told, QStringLiteral("The communications port failed and was closed: the sensors cannot be "
                                           "reached.\r\n\r\nRescan Sensors (F5) opens it again."));
        }
        EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Warning);
        EXPECT_TRUE(env.prompts.fileDialogs.empty());
        EXPECT_EQ(modals.seen, QStringList());
        EXPECT_EQ(files(), before);
        EXPECT_FALSE(env.hasSetting(QStringLiteral("Upload"), QStringLiteral("LastUpload")));
        EXPECT_FALSE(gBusy.gbCommandBusy);
        env.prompts.fileAnswers.clear();
    }

    // The status panel says that the port is closed, not what the instrument was; a click on a
    // node reads nothing and says nothing more.
    const auto panelSaysClosed = [&] {
        EXPECT_TRUE(shown("lblNoSensor"));
        EXPECT_EQ(label("lblNoSensor")->text(), QStringLiteral("Port closed. Rescan Sensors (F5) opens it again."));
        EXPECT_FALSE(shown("picPanelSensor"));
        EXPECT_FALSE(shown("lblSensorRange1"));
    };
    panelSaysClosed();
    env.prompts.shown.clear();
    frmSensor::Instance()->Tree_NodeClick(QStringLiteral("P001"));
    frmSensor::Instance()->Timer1_Timer();
    EXPECT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join(QLatin1Char('\n')).toStdString();
    panelSaysClosed();

    // The simulator back on another pseudo-terminal: F5 connects, the panel shows the instrument
    // and the commands work again.
    serve();
    rescan();
    ASSERT_TRUE(frmSensor::Loaded());
    EXPECT_EQ(frmSensor::Instance()->tree().selectedKey(), QStringLiteral("P001"));
    EXPECT_TRUE(line.isOpen());
    EXPECT_TRUE(shown("picPanelSensor"));
    EXPECT_FALSE(shown("lblNoSensor"));
    env.prompts.shown.clear();
    main->item(QStringLiteral("mnuConfigClock"))->trigger();
    EXPECT_EQ(modals.seen, QStringList{QStringLiteral("frmSensorClock")});
    EXPECT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join(QLatin1Char('\n')).toStdString();
}

// The port goes away under the Refresh button's read, which leaves the instrument unread: the
// commands of the Configure menu stay offered and say why they do nothing.
TEST_F(ClosedPort, ALossUnderARefreshLeavesTheConfigureCommandsSayingWhy)
{
    server.reset();
    env.prompts.shown.clear();
    frmSensor::Instance()->findChild<QPushButton*>(QStringLiteral("cmdRefresh"))->click();
    ASSERT_EQ(env.prompts.texts().size(), 1) << env.prompts.texts().join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(line.isOpen());

    ModalWatch modals;
    for (const char* name : {"mnuConfigClock", "mnuConfigAdvFirmware"}) {
        SCOPED_TRACE(name);
        env.prompts.shown.clear();
        QAction* item = main->item(QLatin1String(name));
        ASSERT_TRUE(apptest::reachable(item));
        item->trigger();
        EXPECT_EQ(env.prompts.texts(), QStringList{Modbus::LineClosedText()});
        EXPECT_EQ(modals.seen, QStringList());
        EXPECT_FALSE(gBusy.gbCommandBusy);
    }
}

// The port goes away while the program is idle, and the user presses Single (or Refresh) before
// anything else: the loss is told once, and the Sensor window stays with the Configure menu as a
// Refresh leaves it, whose commands that need the line say why they do nothing (before, Single
// closed the window after the message, and the whole Configure menu greyed; Download Firmware's
// refusal no longer came). In process: the port fails at the first request, as a port that
// closed itself while idle does.
// The C library's words in the language of a desktop (LC_ALL, and LANGUAGE for the catalogue), for
// as long as it lives.
class DesktopLanguage {
public:
    DesktopLanguage(const char* locale, const char* language)
        : locale_(std::setlocale(LC_ALL, nullptr)), language_(qgetenv("LANGUAGE")), hadLanguage_(qEnvironmentVariableIsSet("LANGUAGE"))
    {
        ok_ = std::setlocale(LC_ALL, locale) != nullptr;
        qputenv("LANGUAGE", language);
    }
    ~DesktopLanguage()
    {
        std::setlocale(LC_ALL, locale_.c_str());
        std::setlocale(LC_NUMERIC, "C");
        if (hadLanguage_)
            qputenv("LANGUAGE", language_);
        else
            qunsetenv("LANGUAGE");
    }
    bool ok() const { return ok_; }

private:
    std::string locale_;
    QByteArray language_;
    bool hadLanguage_;
    bool ok_ = false;
};

// F5 with the adapter out (the simulator's pseudo-terminal gone), on a desktop in English (C), German
// and Spanish: the box names the port and its device as not there and says what to do, in the same
// words (told by the system's error, not by its translated text), never the system's "No such file
// or directory" alone; doing it (the adapter plugged in again) lets F5 connect.
TEST_F(ClosedPort, FiveWithTheAdapterOutSaysThePortIsNotThereAndWhatToDo)
{
    const QString device = server->path();
    server.reset();
    for (int i = 0; i < 200 && line.isOpen(); ++i)
        runEvents(10);
    ASSERT_FALSE(line.isOpen());
    ASSERT_FALSE(QFileInfo::exists(device));
    const QString english = QString::fromLocal8Bit(std::strerror(ENOENT));
    const struct {
        const char* locale;
        const char* language;
    } desktops[] = {{"C", ""}, {"de_DE.utf8", "de"}, {"de_DE.utf8", "es"}};
    for (const auto& desktop : desktops) {
        SCOPED_TRACE(std::string(desktop.locale) + " " + desktop.language);
        const DesktopLanguage language(desktop.locale, desktop.language);
        ASSERT_TRUE(language.ok());
        // The system speaks the desktop's language (the precondition of the case).
        if (*desktop.language)
            ASSERT_NE(QString::fromLocal8Bit(std::strerror(ENOENT)), english);
        env.prompts.shown.clear();
        main->RunCommand(QStringLiteral("mnuViewScanSensors"));
        EXPECT_EQ(env.prompts.texts(),
                  QStringList{QStringLiteral("Error Opening Communications Port:\r\nCOM 3 (%1) is not there: its adapter "
                                             "may have been unplugged.\r\n\r\nPlug the adapter in again, or choose "
                                             "another port in the port chooser; then press Rescan Sensors (F5).")
                                  .arg(device)});
        EXPECT_FALSE(frmSensor::Loaded());
        EXPECT_FALSE(gBusy.gbCommandBusy);
    }

    serve();
    env.ports.openable << server->path();
    env.prompts.shown.clear();
    rescan();
    EXPECT_EQ(env.prompts.texts(), QStringList());
    ASSERT_TRUE(frmSensor::Loaded());
    EXPECT_NE(frmSensor::Instance()->tree().find(QStringLiteral("P001")), nullptr);
}

TEST(PortLostWhileIdle, SingleKeepsTheWindowAndTheConfigureMenuAsRefreshDoes)
{
    const char* const configure[] = {
        "mnuConfigClock",   "mnuConfigDescription", "mnuConfigAddress",    "mnuConfigContinuous", "mnuConfigErase",
        "mnuConfigFieldCal", "mnuConfigAdvanced",   "mnuConfigAdvFirmware", "mnuConfigAdvCal"};
    QMap<QString, QStringList> offered;  // by button: the commands of the menu still offered
    for (const char* button : {"cmdRefresh", "cmdSingle"}) {
        SCOPED_TRACE(button);
        shelltest::ShellEnv env;
        env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
        env.ports.openable << QStringLiteral("/dev/simport3");
        sim::addLogger(env.bus, 5, ModelCode::KP44);
        std::unique_ptr<Main> main = apptest::startProgram(env);
        apptest::selectNode(QStringLiteral("P005"));
        ASSERT_TRUE(frmSensor::Loaded());

        env.line.failReads(QStringLiteral("Input/output error"));
        env.prompts.shown.clear();
        auto* pressed = frmSensor::Instance()->findChild<QPushButton*>(QLatin1String(button));
        ASSERT_TRUE(pressed && pressed->isEnabled());
        pressed->click();
        QCoreApplication::processEvents();
        env.line.failReads(QString());
        ASSERT_EQ(env.prompts.texts().size(), 1) << env.prompts.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(env.prompts.texts().constFirst().endsWith(QStringLiteral("Rescan Sensors (F5) opens the port again.")));
        ASSERT_TRUE(frmSensor::Loaded());
        for (const char* name : configure)
            if (apptest::reachable(main->item(QLatin1String(name))))
                offered[QLatin1String(button)] << QLatin1String(name);

        // Every command offered says why it does nothing, and opens nothing.
        ModalWatch modals;
        EXPECT_TRUE(offered[QLatin1String(button)].contains(QStringLiteral("mnuConfigAdvFirmware")));
        for (const QString& name : offered[QLatin1String(button)]) {
            if (name == QLatin1String("mnuConfigAdvanced"))
                continue;  // the submenu
            SCOPED_TRACE(name.toStdString());
            env.prompts.shown.clear();
            gAccess.gbAdvancedUnlocked = true;  // the password given
            main->item(name)->trigger();
            EXPECT_EQ(env.prompts.texts(), QStringList{Modbus::LineClosedText()});
            EXPECT_EQ(modals.seen, QStringList());
            EXPECT_FALSE(gBusy.gbCommandBusy);
        }
        apptest::closeProgram(main);
    }
    // Single leaves at least what Refresh leaves (the instrument it read stays read).
    for (const QString& name : offered.value(QStringLiteral("cmdRefresh")))
        EXPECT_TRUE(offered.value(QStringLiteral("cmdSingle")).contains(name)) << name.toStdString();
}

// Started with no port at all, the adapter plugged in afterwards: F5 says how the chooser finds
// it, and doing so lets F5 connect.
TEST(PortPluggedInLater, FiveSaysHowTheChooserFindsItAndThatWorks)
{
    shelltest::ShellEnv env;
    sim::addLogger(env.bus, 1, ModelCode::Pelagix, 1, 5);
    env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
    std::unique_ptr<Main> main = env.start();
    platform::setSerial(&env.line);
    program::InstallServices();
    QStringList entries;
    for (int i = 0; i < main->cboCommSelect()->count(); ++i)
        entries << main->cboCommSelect()->itemText(i);
    ASSERT_EQ(entries, (QStringList{"-None-", "<more ports>"}));

    env.ports.openable << QStringLiteral("/dev/simport3");
    env.prompts.shown.clear();
    main->RunCommand(QStringLiteral("mnuViewScanSensors"));
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral("Error Opening Communications Port:\r\n"
                                         "No serial port is chosen. Choose a port (COM) in the port chooser.\r\n\r\n"
                                         "A port plugged in after the program started is listed once you choose "
                                         "\"<more ports>\" in the chooser and OK in the options that open.")});
    EXPECT_FALSE(frmSensor::Loaded());

    // As it says: "<more ports>", then OK.
    ModalWatch modals;
    modals.handle = [](QWidget* w) {
        if (w->objectName() != QLatin1String("frmModbusConfig"))
            return false;
        QPushButton* ok = w->findChild<QPushButton*>(QStringLiteral("cmdOK"));
        QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
        return true;
    };
    main->cboCommSelect()->setCurrentIndex(main->cboCommSelect()->count() - 1);
    main->cboCommSelect_Click();
    EXPECT_EQ(modals.seen, QStringList{QStringLiteral("frmModbusConfig")});
    EXPECT_EQ(main->cboCommSelect()->currentText(), QStringLiteral("COM 3"));

    env.prompts.shown.clear();
    main->RunCommand(QStringLiteral("mnuViewScanSensors"));
    EXPECT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(frmSensor::Loaded());
    EXPECT_TRUE(gAccess.gbConnected);
    EXPECT_NE(frmSensor::Instance()->tree().find(QStringLiteral("P001")), nullptr);
    apptest::closeProgram(main);
}

}  // namespace
