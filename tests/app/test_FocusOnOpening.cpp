// Where the user's keys go when a window or dialog opens, with the program's own windows
// installed, on simulated lines (test mode, factory mode):
// - every modeless window the menus open (Debug Channel Math, Dump, the monitor, the statistics,
//   the log, the radio mapper, the switch scheduler, the graph) is the active window once it
//   shows, and again whenever it is chosen once more, behind the main window or minimised;
// - every dialog the menus open has the focus on the control its user starts with: the one it
//   puts the focus on, else its first input; never on a button while it has an input.

#include "app/InstallServices.h"

#include "DataFiles.h"
#include "ModelCodes.h"
#include "ShellEnv.h"

#include "ChannelProfiles.h"
#include "Flash.h"
#include "Profiles.h"
#include "RadioHost.h"

#include "link/RadioHost.h"
#include "sensor/ChannelTypes.h"
#include "sensor/RegisterMap.h"
#include "sensorwindow/frmSensor.h"
#include "shell/Main.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

enum class Line {
    Field,  // loggers and sensors of every kind
    Radio,  // a radio host with a radio box behind it
};

// The main window and its Sensor window on one simulated line, every window's service installed.
class Program {
public:
    shelltest::ShellEnv env;
    std::unique_ptr<Main> main;

    explicit Program(Line line)
    {
        // Factory mode shows the Factory Setup menu.
        env.writeProgramFile(QStringLiteral("factory.inf"), {});
        env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
        env.ports.openable << QStringLiteral("/dev/simport3");
        if (line == Line::Field) {
            sim::ProfileOptions digitalOut;  // a firmware with the monitor's control line
            digitalOut.firmware = 0x0100;
            sim::addLogger(env.bus, 1, ModelCode::Pelagix, 2, 20, digitalOut);
            sim::addLogger(env.bus, 3, ModelCode::KC40);
            sim::addLogger(env.bus, 5, ModelCode::KP44);
            sim::addLogger(env.bus, 7, ModelCode::KXR);  // a counter on channel 7: accumulator settings
            auto& rain = sim::addLogger(env.bus, 8, ModelCode::KXR);
            sim::setChannelType(rain, 7, ChannelTypes::Code(ChannelType::TippingBucket));
            env.bus.add(sim::makeInstrument(9, ModelCode::MVQE));
            // The 1-Wire window creates its list of probes on first use.
            env.writeProgramFile(QStringLiteral("1WSensorList.dat"), "01\r\nFFFFFFFFFFFFFFFF\r\n");
        } else {
            auto& host = static_cast<sim::RadioHost&>(
                env.bus.add(std::make_unique<sim::RadioHost>(env.bus, Radio::HostAddress, ModelCode::Halcyne)));
            host.addRemote(sim::makeInstrument(3, ModelCode::KORO));
            host.appendRoute({3, 3});
        }
        main = env.start();
        env.line.close();
        platform::setSerial(&env.line);
        program::InstallServices();
        main->RunCommand(QStringLiteral("mnuViewScanSensors"));
        if (frmSensor* w = frmSensor::Instance())
            w->Timer1_Timer();
    }
    ~Program()
    {
        if (frmSensor* w = frmSensor::Instance())
            w->CloseWindow();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != main.get() && w->isVisible())
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Back to nothing installed, as the other tests of the program expect.
        shelltest::removeWindowServices();
        services::setSensorWindow(nullptr);
        services::setLinkUtilities(nullptr);
    }

    // Selects the node of the Sensor window's tree (an instrument "P001", a session "S002P001"),
    // or closes the window for an empty key.
    void select(const QString& key)
    {
        frmSensor* w = frmSensor::Instance();
        if (key.isEmpty()) {
            if (w)
                w->CloseWindow();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return;
        }
        ASSERT_NE(w, nullptr);
        if (w->tree().selectedKey() == key)
            return;
        w->Tree_NodeClick(key);
        w->Timer1_Timer();
        ASSERT_EQ(w->tree().selectedKey(), key);
    }

    // The main window in front with the focus, as after a click on it.
    void mainInFront()
    {
        main->activateWindow();
        settle();
        ASSERT_EQ(QApplication::activeWindow(), main.get());
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// The item, visible and enabled in a menu that is too.
bool reachable(const QAction* item)
{
    if (!item || !item->isVisible() || !item->isEnabled())
        return false;
    for (const QObject* p = item->parent(); p; p = p->parent())
        if (const auto* menu = qobject_cast<const QMenu*>(p))
            if (!menu->menuAction()->isVisible() || !menu->menuAction()->isEnabled())
                return false;
    return true;
}

// A control by its name, with its index when it is one of an array ("chkRelay(1)").
QString controlName(const QWidget* w)
{
    if (!w)
        return QStringLiteral("(nothing)");
    const QVariant index = w->property("index");
    return w->objectName() + (index.isValid() ? QStringLiteral("(%1)").arg(index.toInt()) : QString());
}

QWidget* topLevel(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

// Where the user's keys now go: the active window and its control with the focus.
QString keysGoTo()
{
    QWidget* active = QApplication::activeWindow();
    QWidget* focus = QApplication::focusWidget();
    if (!active)
        return QStringLiteral("(no window)");
    if (focus && focus->window() != active)
        return QStringLiteral("(focus outside %1)").arg(active->objectName());
    return active->objectName();
}

}  // namespace

TEST(FocusOnOpening, EveryWindowTheMenusOpenTakesTheFocusOpenedOrChosenAgain)
{
    struct Opened {
        const char* item;  // the menu item
        QKeySequence key;  // its key, pressed in the main window instead when it has one
        const char* window;
        bool toggles = false;  // a second choice switches it off, a third on again
    };
    const Opened cases[] = {
        {"mnuDiagnosticDebugMath", QKeySequence(Qt::Key_F9), "frmDebugMath"},
        {"mnuDiagnosticDump", QKeySequence(Qt::SHIFT | Qt::Key_F9), "frmDump"},
        {"mnuMonitor", {}, "frmMonitor"},
        {"mnuDiagnosticStatistics", {}, "frmStatistics"},
        {"mnuDiagnosticLogWindow", {}, "frmLog", true},
        {"mnuUtilMapper", {}, "frmRadioMap"},
        {"mnuPowerSched", {}, "frmPowerSched"},
        {"mnuGraph", {}, "frmGraph"},
    };
    Program program(Line::Field);
    program.select(QStringLiteral("P005"));
    // The graph opens a session of the instrument at 1.
    const QString dataFile = program.env.dir.filePath(QStringLiteral("session.tvd"));
    {
        auto* logger = dynamic_cast<sim::LoggingInstrument*>(program.env.bus.find(1));
        ASSERT_NE(logger, nullptr);
        QFile file(dataFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(testsupport::datafiles::fromLogger(*logger, 1).bytes());
    }

    for (const Opened& c : cases) {
        SCOPED_TRACE(c.item);
        QAction* item = program.main->item(QLatin1String(c.item));
        ASSERT_NE(item, nullptr);
        const auto choose = [&] {
            if (QString::fromLatin1(c.item) == QStringLiteral("mnuGraph"))
                program.env.prompts.answerFiles({dataFile});
            if (!c.key.isEmpty())
                QTest::keyClick(program.main.get(), c.key[0].key(), c.key[0].keyboardModifiers());
            else
                item->trigger();
            Program::settle();
        };

        program.mainInFront();
        choose();
        QWidget* window = topLevel(QLatin1String(c.window));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(keysGoTo(), QString::fromLatin1(c.window)) << "opened";

        // Chosen again while the main window is in front of it.
        program.mainInFront();
        if (c.toggles)
            choose();
        choose();
        EXPECT_EQ(keysGoTo(), QString::fromLatin1(c.window)) << "chosen again behind the main window";

        // Chosen again while minimised: it comes back.
        window->showMinimized();
        program.mainInFront();
        if (c.toggles)
            choose();
        choose();
        EXPECT_FALSE(window->isMinimized());
        EXPECT_EQ(keysGoTo(), QString::fromLatin1(c.window)) << "chosen again while minimised";
        window->close();
        Program::settle();
    }
}

TEST(FocusOnOpening, F9ChosenAgainPutsTheKeysInDebugChannelMathNotInTheMainWindow)
{
    Program program(Line::Field);
    program.select(QStringLiteral("P005"));
    program.mainInFront();
    QTest::keyClick(program.main.get(), Qt::Key_F9);
    Program::settle();
    QWidget* math = topLevel(QStringLiteral("frmDebugMath"));
    ASSERT_NE(math, nullptr);

    // Back to the main window, F9 again, then F5 where the keys go: the window's "Sample!" asks
    // the instrument at 5 for one reading; the main window's F5 would scan the whole bus.
    program.mainInFront();
    QTest::keyClick(program.main.get(), Qt::Key_F9);
    Program::settle();
    program.env.bus.clearRequests();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_F5);
    Program::settle();
    QList<int> asked;
    for (const auto& r : program.env.bus.requests())
        if (r.address() != 0 && !asked.contains(r.address()))
            asked << r.address();
    EXPECT_EQ(asked, QList<int>{5});
    EXPECT_EQ(QApplication::activeWindow(), math);
}

namespace {

struct DialogCase {
    Line line;
    const char* node;    // the Sensor window's selection; empty: the window closed
    const char* item;    // the menu item
    const char* dialog;  // the dialog's object name (a class name for Qt's own)
    const char* focus;   // the control with the focus when it opens
    const char* saveAs = nullptr;  // the answer to a file dialog the command asks first
};

// Opens the item's dialog and reports the dialog and the control with the focus once the dialog
// is the active window ("dialog: control"); then Act runs on the dialog and Esc closes it.
QString focusWhenOpened(QAction* item, const std::function<void(QDialog*, QWidget*)>& act)
{
    QString seen;
    int turns = 0;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !seen.isEmpty())
            return;
        // The focus settles once the dialog is the active window.
        if (QApplication::activeWindow() != dialog && ++turns < 50)
            return;
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->window() != dialog)
            focus = nullptr;
        const QString name = dialog->objectName();
        seen = (name.isEmpty() ? QString::fromLatin1(dialog->metaObject()->className()) : name) +
               QStringLiteral(": ") + controlName(focus);
        act(dialog, focus);
        QTest::keyClick(focus ? focus : static_cast<QWidget*>(dialog), Qt::Key_Escape);
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start();
    item->trigger();
    return seen;
}

}  // namespace

TEST(FocusOnOpening, EveryDialogTheMenusOpenHasTheFocusOnItsFirstInput)
{
    const DialogCase cases[] = {
        {Line::Field, "P001", "mnuFilePrint", "QPrintDialog", "printers"},
        {Line::Field, "P001", "mnuViewScan1Address", "frmScanSelect", "cboMinSensor"},
        {Line::Field, "P001", "mnuOptionsUnits", "frmUnits", "cboUnits_1"},
        {Line::Field, "P001", "mnuOptionsCompany", "frmCompanyName", "txtCompanyName"},
        {Line::Field, "P001", "mnuOptionsFolder", "frmDefaultFolder", "FolderName"},
        {Line::Field, "P001", "mnuOptionsSensorFolder", "frmSensorFolder", "FolderName"},
        {Line::Field, "P001", "mnuOptionsModbus", "frmModbusConfig", "cboFactoryOptions"},
        {Line::Field, "P001", "mnuOptionsBaud", "frmBaudRate", "cboBaud"},
        {Line::Field, "P001", "mnuConfigAdvPassword", "frmPassword", "txtPassword"},
        {Line::Field, "P001", "mnuSessionBatchNew", "frmBatchStart", "txtSessionID"},
        {Line::Field, "P001", "mnuSessionBatchUpload", "frmBatchOperations", "lv"},
        {Line::Field, "P001", "mnuSessionBatchErase", "frmBatchOperations", "lv"},
        {Line::Field, "P001", "mnuConfigClock", "frmSensorClock", "DTPicker1"},
        {Line::Field, "P001", "mnuConfigDescription", "frmDescription", "txtSensorName"},
        {Line::Field, "P001", "mnuConfigAddress", "frmAddress", "cboAddress"},
        {Line::Field, "P001", "mnuConfigFieldCal", "frmFieldCal", "lvChannels"},
        {Line::Field, "P001", "mnuConfigAdvCal", "frmFactoryCal", "lvChannels"},
        {Line::Field, "P001", "mnuConfigMonitorSettings", "frmMonitorSettings", "cboChannel"},
        {Line::Field, "P001", "mnuConfigFactorySerial", "frmSerialNumber", "txtSerialNo"},
        {Line::Field, "P001", "mnuConfigFactoryRange", "frmRange", "cboParam(0)"},
        {Line::Field, "P001", "mnuUtilityBaro", "frmBaroUtility", "txtFiles"},
        {Line::Field, "P001", "mnuDebugFind", "frmFindSensors", "grid"},
        {Line::Field, "P001", "mnuUtilitiesInitialize", "frmSensorInitialize", "txtSensorName"},
        {Line::Field, "P001", "mnuUtiltyTestCom", "frmTestComm", "cboTest"},
        // Nothing to type into: the default button.
        {Line::Field, "P001", "mnuHelpAbout", "frmAbout", "cmdOK"},
        {Line::Field, "S002P001", "mnuSessionUpload", "frmUpload", "cmdStart", "documents/upload.tvd"},
        {Line::Field, "P003", "mnuConfigContinuous", "frmContinuous", "cboRate"},
        {Line::Field, "P005", "mnuConfigureFilteringLevel", "frmFilteringLevel", "cboLevel"},
        {Line::Field, "P005", "mnuConfigureBaud", "frmSensorBaud", "cboBaud"},
        {Line::Field, "P007", "mnuConfigWarmUp", "frmWarmUp", "txtWarmUp"},
        {Line::Field, "P007", "mnuConfigAccumulatorSettings", "frmAccumulatorSettings", "txtMinSwitchClosed"},
        {Line::Field, "P007", "mnuConfigAdvDirectReadUnits", "frmDirectUnits", "cboTemperature"},
        {Line::Field, "P007", "mnuConfigAdvSDI12Setup", "frmKXRSDIDesc", "ReportTabs"},
        // A question with OK and Cancel only: the default button.
        {Line::Field, "P008", "mnuConfigResetAccumulator", "frmResetAccumulator", "cmdOK"},
        {Line::Field, "P009", "mnuConfigureOneWireTable", "frm1WQuery", "fgSensorID"},
        {Line::Field, "", "mnuConnections", "frmConnection", "ListView1"},
        {Line::Radio, "P001", "mnuConfigureRadio", "frmRFConfig", "optHost"},
        {Line::Radio, "P003", "mnuConfigTimeouts", "frmKOROTimeouts", "chkRelay(1)"},
    };
    QStringList expected;
    QStringList seen;
    QString typedName;
    std::unique_ptr<Program> program;
    std::optional<Line> line;
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " on " + (*c.node ? c.node : "no instrument"));
        if (line != c.line) {
            program.reset();
            program = std::make_unique<Program>(c.line);
            line = c.line;
        }
        program->select(QLatin1String(c.node));
        QAction* item = program->main->item(QLatin1String(c.item));
        ASSERT_TRUE(reachable(item));
        if (c.saveAs)
            program->env.prompts.answerFiles({program->env.dir.filePath(QLatin1String(c.saveAs))});
        expected << QStringLiteral("%1: %2").arg(QLatin1String(c.dialog), QLatin1String(c.focus));
        seen << focusWhenOpened(item, [&](QDialog* dialog, QWidget* focus) {
            // The name dialog holds the name selected: what the user types replaces it.
            if (dialog->objectName() == QStringLiteral("frmDescription") && focus) {
                QTest::keyClicks(focus, QStringLiteral("Pump 2"));
                if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("txtSensorName")))
                    typedName = name->text();
            }
        });
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(typedName, QStringLiteral("Pump 2"));
}
