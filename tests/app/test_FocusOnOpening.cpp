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
