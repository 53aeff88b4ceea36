// Debug Channel Math, the dump, the monitor and the radio windows opened from a started main
// window in test mode, on a simulated radio host with two remotes behind it, as a technician
// opens them: what they show for an instrument without channels, where they open, and Wide!
// measured on the screen.

#include "WindowFixture.h"

#include "LayoutChecks.h"

#include "diagnostics/frmDebugMath.h"
#include "diagnostics/frmDump.h"
#include "link/Globals.h"
#include "link/frmLog.h"
#include "link/frmStatistics.h"
#include "link/UtilsPositions.h"
#include "link/ui/UtilsWidgets.h"
#include "radio/frmPowerSched.h"
#include "radio/frmRadioMap.h"
#include "radio/ui/RadioService.h"
#include "sensorwindow/frmMonitor.h"
#include "sensorwindow/ui/LinkUtilities.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace wintest;

namespace {

class DebugMathOnMain : public WindowTest {
protected:
    DebugMathOnMain()
    {
        frmDump::Install();
        LinkUtilities::Install();
        // The radio host at 1, a remote at 3 and one at 5 reached through 3.
        auto host = std::make_unique<sim::RadioHost>(env.bus, 1, 8);
        host->addRemote(sim::makeInstrument(3, 9));
        host->appendRoute({3, 3});
        host->addRemote(sim::makeInstrument(5, 1));
        host->appendRoute({5, 3});
        env.bus.add(std::move(host));
        // F5 in the main window: the Sensor window scans the bus.
        QTest::keyClick(main.get(), Qt::Key_F5);
        window().Timer1_Timer();
    }
    ~DebugMathOnMain() override
    {
        frmMonitor::Unload();
        for (QWidget* w : {static_cast<QWidget*>(frmDebugMath::Instance()), static_cast<QWidget*>(frmDump::Instance())})
            if (w)
                w->close();
        settle();
        services::setDiagnostics(nullptr);
        services::setLinkUtilities(nullptr);
    }

    void select(const char* node)
    {
        window().Tree_NodeClick(QLatin1String(node));
        window().Timer1_Timer();
        settle();
    }
    // F9 in the main window.
    frmDebugMath* debugMath()
    {
        main->activateWindow();
        settle();
        QTest::keyClick(main.get(), Qt::Key_F9);
        settle();
        return frmDebugMath::Instance();
    }
    static QAction* action(QWidget* w, const char* name)
    {
        for (QAction* a : w->findChildren<QAction*>())
            if (a->objectName() == QLatin1String(name))
                return a;
        return nullptr;
    }
    // The controls under w that the user sees, by name.
    static QStringList visible(QWidget* w, const QStringList& names)
    {
        QStringList out;
        for (QWidget* c : w->findChildren<QWidget*>())
            if (names.contains(c->objectName()) && c->isVisibleTo(w) && !out.contains(c->objectName()))
                out << c->objectName();
        out.sort();
        return out;
    }
    // The window's frame, title bar and borders included (the offscreen platform draws thin ones).
    static QRect frame(const QWidget* w) { return QRect(w->pos(), w->size().grownBy(Utils::FrameMargins(w))); }
    // The main window's title bar, menu bar and toolbar.
    QRect mainMenus() const
    {
        const QRect outer = main->frameGeometry();
        return QRect(outer.left(), outer.top(), outer.width(), main->ChildArea()->top() - outer.top());
    }
};

}  // namespace

TEST_F(DebugMathOnMain, ARadioHostSaysItHasNoChannelsAndSamplesNothingInFull)
{
    select("P001");
    auto* readings = window().findChild<QTableWidget*>(QStringLiteral("gridData"));
    ASSERT_NE(readings, nullptr);
    const int rows = readings->rowCount();
    requests();

    frmDebugMath* math = debugMath();
    ASSERT_NE(math, nullptr);
    EXPECT_EQ(visible(math, {QStringLiteral("lblNoChannels"), QStringLiteral("grid"), QStringLiteral("Frame1"),
                             QStringLiteral("Label1"), QStringLiteral("txtField"), QStringLiteral("txtForce"),
                             QStringLiteral("chkFieldDrop")}),
              QStringList{QStringLiteral("lblNoChannels")});
    auto* message = math->findChild<QLabel*>(QStringLiteral("lblNoChannels"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("No channels to show: this instrument takes no readings."));
    EXPECT_FALSE(action(math, "mnuSample")->isVisible());
    for (const char* command : {"mnuPrint", "mnuCopy", "mnuWide"})
        EXPECT_FALSE(action(math, command)->isEnabled()) << command;
    EXPECT_EQ(testsupport::clippedTextsWhenShown(math), QStringList());
    EXPECT_EQ(testsupport::overlappingTexts(math), QStringList());

    // Sample! (were it reached) and F5 in the window ask the host for nothing.
    action(math, "mnuSample")->trigger();
    QTest::keyClick(math, Qt::Key_F5);
    settle();
    EXPECT_EQ(requests(), QStringList());
    EXPECT_EQ(readings->rowCount(), rows);

    // The monitor: its message, no grid.
    main->RunCommand(QStringLiteral("mnuMonitor"));
    frmMonitor* monitor = frmMonitor::Instance();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(visible(monitor, {QStringLiteral("lblNoChannels"), QStringLiteral("grid")}),
              QStringList{QStringLiteral("lblNoChannels")});
    EXPECT_EQ(testsupport::clippedTextsWhenShown(monitor), QStringList());

    // The remote at 5 in the same window: its grid, sized afresh for it.
    select("P005");
    math = debugMath();
    ASSERT_EQ(math, frmDebugMath::Instance());
    EXPECT_EQ(visible(math, {QStringLiteral("lblNoChannels"), QStringLiteral("grid")}), QStringList{QStringLiteral("grid")});
    EXPECT_TRUE(action(math, "mnuSample")->isVisible());
    EXPECT_EQ(testsupport::clippedTextsWhenShown(math), QStringList());
    QTableWidget* grid = math->Grid();
    const int last = grid->columnCount() - 1;
    EXPECT_LE(grid->columnViewportPosition(last) + grid->columnWidth(last), grid->viewport()->width());
    requests();
    action(math, "mnuSample")->trigger();
    EXPECT_NE(requests(), QStringList());
}

TEST_F(DebugMathOnMain, WindowsWithoutARememberedPlaceOpenBelowTheMainWindowsMenusInFull)
{
    select("P005");
    const QRect menus = mainMenus();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred: the radio sensor mapper and the switch scheduler open centred on the screen; the
    // others inside the main window's work area.
    struct Case {
        const char* name;
        std::function<QWidget*()> open;
        bool centred = false;
    };
    RadioService::Install();
    const std::vector<Case> cases = {
        {"debug math", [&]() -> QWidget* { return debugMath(); }},
        {"dump", [&]() -> QWidget* {
             services::diagnostics().Dump(*frmSensor::CurrentSensor(), QString());
             return frmDump::Instance();
         }},
        {"monitor", [&]() -> QWidget* {
             main->RunCommand(QStringLiteral("mnuMonitor"));
             return frmMonitor::Instance();
         }},
        {"statistics", [&]() -> QWidget* {
             main->RunCommand(QStringLiteral("mnuDiagnosticStatistics"));
             return frmStatistics::Instance();
         }},
        {"log", [&]() -> QWidget* {
             main->RunCommand(QStringLiteral("mnuDiagnosticLogWindow"));
             return frmLog::Instance();
         }},
        {"mapper", [&]() -> QWidget* {
             main->RunCommand(QStringLiteral("mnuUtilMapper"));
             return frmRadioMap::Instance();
         }, true},
        {"scheduler", [&]() -> QWidget* {
             main->RunCommand(QStringLiteral("mnuPowerSched"));
             return frmPowerSched::Instance();
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* w = c.open();
        ASSERT_NE(w, nullptr);
        settle();
        EXPECT_FALSE(frame(w).intersects(menus)) << frame(w).top() << " " << menus.bottom();
        EXPECT_TRUE(screen.contains(frame(w)));
        if (c.centred) {
            EXPECT_LE((frame(w).center() - screen.center()).manhattanLength(), 2);
            w->close();
            settle();
        }
    }
    RadioService::Remove();
    // Debug Channel Math inside the work area.
    EXPECT_EQ(frmDebugMath::Instance()->pos(), main->ChildArea()->topLeft());

    // Closed and opened again, it comes back where the user put it, over the menus too.
    frmDebugMath::Instance()->move(menus.topLeft());
    frmDebugMath::Instance()->close();
    settle();
    frmDebugMath* math = debugMath();
    ASSERT_NE(math, nullptr);
    EXPECT_EQ(math->pos(), menus.topLeft());
}

// The monitor opens 1500 twips below the top of the main window's work area, beside or below the
// Sensor window rather than over it, or beside its tree when that window fills the main window;
// wherever that window stands, and also when it is out of the way, the monitor is back at its
// start place when opened again. Its frame is the one a window manager draws around its inner
// area (the offscreen platform draws thin borders only): where the monitor opens below the
// Sensor window, its title bar must not cover that window's last lines.
TEST_F(DebugMathOnMain, TheMonitorOpensClearOfTheSensorWindowInFull)
{
    select("P005");
    auto* tree = control<QTreeWidget>(QStringLiteral("Tree"));
    ASSERT_NE(tree, nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint work = main->ChildArea()->topLeft();
    const auto open = [&]() -> frmMonitor* {
        main->RunCommand(QStringLiteral("mnuMonitor"));
        settle();
        return frmMonitor::Instance();
    };
    const auto framed = [](const QWidget* w) { return w->geometry().marginsAdded(Utils::FrameMargins(w)); };
    const auto treeOnScreen = [&] { return QRect(tree->mapToGlobal(QPoint(0, 0)), tree->size()); };
    QWidget* sensorFrame = window().parentWidget();
    ASSERT_NE(sensorFrame, nullptr);
    const auto sensorOnScreen = [&] { return QRect(sensorFrame->mapToGlobal(QPoint(0, 0)), sensorFrame->size()); };
    const QRect before = sensorFrame->geometry();

    // Where it starts the Sensor window stands; the main window has room beside it (first
    // opening), or only below it (a Sensor window as wide as the main window; each first opening
    // of a new monitor window), so the monitor covers none of it: neither the instruments' names
    // nor their state.
    enum class Room { Beside, Below };
    for (const Room room : {Room::Beside, Room::Below}) {
        SCOPED_TRACE(room == Room::Beside ? "beside" : "below");
        if (room == Room::Below) {
            frmMonitor::Unload();
            sensorFrame->setGeometry(QRect(QPoint(0, 0), QSize(main->ChildArea()->width(), 200)));
            settle();
        }
        frmMonitor* monitor = open();
        ASSERT_NE(monitor, nullptr);
        ASSERT_TRUE(tree->isVisible());
        const QRect outer = framed(monitor);
        ASSERT_TRUE(sensorOnScreen().intersects(QRect(work + QPoint(100, 100), outer.size())));
        EXPECT_FALSE(outer.intersects(sensorOnScreen())) << outer.top() << " " << sensorOnScreen().bottom();
        if (room == Room::Below)
            EXPECT_LE(outer.top() - sensorOnScreen().bottom(), 20);  // just below it, not far off
        EXPECT_TRUE(QRect(work, main->ChildArea()->size()).contains(outer));
        EXPECT_FALSE(outer.intersects(mainMenus()));
        EXPECT_TRUE(screen.contains(outer));
    }
    frmMonitor* monitor = frmMonitor::Instance();
    ASSERT_NE(monitor, nullptr);

    // A Sensor window that fills the main window leaves no such room: the monitor then stands
    // just right of the tree, hiding no instrument's name.
    sensorFrame->setGeometry(QRect(QPoint(0, 0), main->ChildArea()->size()));
    settle();
    ASSERT_EQ(open(), monitor);
    EXPECT_FALSE(framed(monitor).intersects(treeOnScreen())) << framed(monitor).left() << " " << treeOnScreen().right();
    EXPECT_EQ(framed(monitor).top(), work.y() + 100);
    EXPECT_LE(framed(monitor).left() - treeOnScreen().right(), 20);  // beside it, not far off
    sensorFrame->setGeometry(before);
    settle();

    // The Sensor window moved lower: it no longer stands where the monitor starts.
    sensorFrame->move(sensorFrame->x(), sensorFrame->y() + 300);
    settle();
    monitor->move(0, 0);
    ASSERT_EQ(open(), monitor);
    EXPECT_EQ(framed(monitor).topLeft(), work + QPoint(100, 100));
    EXPECT_FALSE(framed(monitor).intersects(treeOnScreen()));
}

TEST_F(DebugMathOnMain, WindowsRememberedOffTheScreenOpenAtTheirDefaultPlaceClearOfTheMenusInFull)
{
    select("P005");
    const QRect menus = mainMenus();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Places kept on a taller screen: below the bottom of this one.
    const QString below = QString::number(Utils::PixelsToTwips(screen.bottom() + 60, 96));
    struct Case {
        const char* name;
        const char* section;
        std::function<QWidget*()> open;
        bool atBottom;  // its default place is at the bottom of the screen
    };
    const std::vector<Case> cases = {
        {"statistics", "ModbusStatistics", [&]() -> QWidget* {
             main->RunCommand(QStringLiteral("mnuDiagnosticStatistics"));
             return frmStatistics::Instance();
         }, true},
        {"log", "Log", [&]() -> QWidget* {
             main->RunCommand(QStringLiteral("mnuDiagnosticLogWindow"));
             return frmLog::Instance();
         }, true},
        {"debug math", "DebugParams", [&]() -> QWidget* { return debugMath(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto settings = platform::places().settings();
            settings->setValue(QLatin1String(c.section) + QStringLiteral("/Left"), QStringLiteral("0"));
            settings->setValue(QLatin1String(c.section) + QStringLiteral("/Top"), below);
        }
        QWidget* w = c.open();
        ASSERT_NE(w, nullptr);
        settle();
        EXPECT_FALSE(frame(w).intersects(menus)) << frame(w).top() << " " << menus.bottom();
        EXPECT_TRUE(screen.contains(frame(w)));
        if (c.atBottom) {
            // At the bottom of the screen, or just above the main window's progress bar, banner
            // and status bar where it would cover them.
            const QRect band = main->BottomBandOnScreen();
            if (!band.isEmpty() && band.top() <= screen.bottom())
                EXPECT_EQ(frame(w).bottom(), band.top() - 1);
            else
                EXPECT_GE(frame(w).bottom(), screen.bottom() - 1);
        } else
            EXPECT_EQ(w->pos(), main->ChildArea()->topLeft());
        w->close();
        settle();
    }
}

TEST_F(DebugMathOnMain, WideWidensTheWindowByItsLabelColumnsInFull)
{
    select("P005");
    frmDebugMath* math = debugMath();
    ASSERT_NE(math, nullptr);
    QTableWidget* grid = math->Grid();
    ASSERT_EQ(grid->columnCount(), 3);
    const int narrow = math->width();
    const int pressure = grid->columnWidth(1);
    const int temperature = grid->columnWidth(2);

    action(math, "mnuWide")->trigger();
    settle();
    ASSERT_EQ(grid->columnCount(), 4);
    // One more label column, as wide as the first; the value columns as wide as before.
    EXPECT_EQ(math->width(), narrow + grid->columnWidth(2));
    EXPECT_EQ(grid->columnWidth(2), grid->columnWidth(0));
    EXPECT_EQ(grid->columnWidth(1), pressure);
    EXPECT_EQ(grid->columnWidth(3), temperature);
    const int last = grid->columnCount() - 1;
    EXPECT_LE(grid->columnViewportPosition(last) + grid->columnWidth(last), grid->viewport()->width());
    // Every date row keeps its caption in each label column.
    for (const int row : {11, frmDebugMath::FieldOffset()})
        for (const int column : {0, 2})
            EXPECT_EQ(grid->item(row, column)->text(), QStringLiteral("Cal Date")) << row << "," << column;
    EXPECT_EQ(testsupport::clippedTextsWhenShown(math), QStringList());
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(frame(math)));
    EXPECT_FALSE(frame(math).intersects(mainMenus()));

    // Narrow! gives the room back.
    action(math, "mnuWide")->trigger();
    settle();
    EXPECT_EQ(math->width(), narrow);
    EXPECT_EQ(grid->columnWidth(1), pressure);
}

namespace {

// A conductivity sensor (temperature, then conductivity) at 4 on the line, the Sensor window open
// on it and Debug Channel Math opened from the main window by F9.
class DebugMathUnits : public WindowTest {
protected:
    DebugMathUnits()
    {
        frmDump::Install();
        add(4, 6);
        QTest::keyClick(main.get(), Qt::Key_F5);
        window().Timer1_Timer();
        window().Tree_NodeClick(QStringLiteral("P004"));
        window().Timer1_Timer();
        settle();
        main->activateWindow();
        settle();
        QTest::keyClick(main.get(), Qt::Key_F9);
        settle();
    }
    ~DebugMathUnits() override
    {
        if (frmDebugMath* w = frmDebugMath::Instance())
            w->close();
        settle();
        services::setDiagnostics(nullptr);
    }

    // Options > Display Units: the temperature's list moved by Key (Down or Up), then Enter.
    void chooseTemperature(Qt::Key key)
    {
        bool chosen = false;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            auto* temperature = dialog->findChild<QComboBox*>(QStringLiteral("cboUnits_2"));
            ASSERT_NE(temperature, nullptr);
            temperature->setFocus();
            QTest::keyClick(temperature, key);
            QTest::keyClick(temperature, Qt::Key_Return);
            chosen = true;
        });
        main->findChild<QAction*>(QStringLiteral("mnuOptionsUnits"))->trigger();
        settle();
        EXPECT_TRUE(chosen);
    }
};

}  // namespace

// The window shows its instrument in the units the user has just chosen, headers and unit rows
// alike, and the readings Sample! asks for come under them; where before it kept the units of
// the instrument's last read until F9 rebuilt it.
TEST_F(DebugMathUnits, ADisplayUnitsChangeReachesTheHeadersTheUnitRowsAndTheReadings)
{
    frmDebugMath* math = frmDebugMath::Instance();
    ASSERT_NE(math, nullptr);
    QTableWidget* grid = math->Grid();
    const auto cell = [grid](int row, int column) {
        const QTableWidgetItem* item = grid->item(row, column);
        return item ? item->text() : QString();
    };
    const int slopeRow = grid->rowCount() - 2;
    // The unit rows in the desktop's own number format.
    const auto number = [](double value) { return QLocale().toString(value, 'f', 1); };
    const auto sampled = [&] {
        math->findChild<QAction*>(QStringLiteral("mnuSample"))->trigger();
        settle();
        return QLocale().toDouble(cell(diagnostics::MathRow::LastStage, 1));
    };
    ASSERT_EQ(cell(0, 1), QStringLiteral(u"Temperature(°C)"));
    EXPECT_EQ(cell(slopeRow, 1), number(1.0));
    EXPECT_EQ(cell(slopeRow + 1, 1), number(0.0));
    const double celsius = sampled();
    // The instrument's advanced stage (stage 4) stays in base units whatever is shown.
    const QString advanced = cell(diagnostics::MathRow::LastStage - 1, 1);

    chooseTemperature(Qt::Key_Down);  // °C to °F
    EXPECT_EQ(frmDebugMath::Instance(), math);
    EXPECT_EQ(cell(0, 1), QStringLiteral(u"Temperature(°F)"));
    EXPECT_EQ(cell(slopeRow, 1), number(1.8));
    EXPECT_EQ(cell(slopeRow + 1, 1), number(32.0));
    EXPECT_NEAR(sampled(), celsius * 1.8 + 32, 0.01);
    EXPECT_EQ(cell(diagnostics::MathRow::LastStage - 1, 1), advanced);

    chooseTemperature(Qt::Key_Up);  // back to °C
    EXPECT_EQ(cell(0, 1), QStringLiteral(u"Temperature(°C)"));
    EXPECT_EQ(cell(slopeRow, 1), number(1.0));
    EXPECT_EQ(cell(slopeRow + 1, 1), number(0.0));
    EXPECT_NEAR(sampled(), celsius, 0.01);
}
