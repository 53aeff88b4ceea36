// The program on a real port (a pseudo-terminal through QSerialPort) with a repeater of the tests'
// own between it and the simulator, which passes every reply on again 0.2-1.5 ms after it, 5-50 ms
// after it, both, or one of them for each reply: Rescan Sensors, a Refresh, a name written with Sensor Description (and the
// scan that reads it back) and sixty live readings show and write what they do on a clean line.

#include "MenuProgram.h"

#include "app/InstallServices.h"

#include "ModelCodes.h"
#include "RepeatingRelay.h"
#include "ShellEnv.h"

#include "Flash.h"
#include "PtyServer.h"

#include "link/Globals.h"
#include "platform/QtSerialLine.h"
#include "sensorwindow/frmSensor.h"
#include "shell/Main.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// What the Sensor window shows: the tree, the panels' labels, the readings grid's cells.
QStringList shown()
{
    QStringList out;
    frmSensor* w = frmSensor::Instance();
    if (!w)
        return out;
    for (QTreeWidget* tree : w->findChildren<QTreeWidget*>())
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            out << (*it)->text(0);
    for (QLabel* label : w->findChildren<QLabel*>())
        if (label->isVisibleTo(w))
            out << label->objectName() + QLatin1Char('=') + label->text();
    return out;
}

// The readings grid, row by row, without the date column (the instrument's clock runs on).
QStringList readingRows()
{
    QStringList rows;
    auto* grid = frmSensor::Instance() ? frmSensor::Instance()->findChild<QTableWidget*>(QStringLiteral("gridData")) : nullptr;
    for (int r = 0; grid && r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 1; c < grid->columnCount(); ++c)
            cells << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

struct Seen {
    QStringList scanned, refreshed, renamed, readings;
    std::vector<int> nameWords;
    QStringList boxes;
};

// The program's jobs on the line through the repeater (none: straight to the simulator).
Seen run(const std::optional<std::vector<testsupport::RepeatingRelay::Range>>& gaps, bool mixed)
{
    Seen seen;
    shelltest::ShellEnv env;
    sim::addLogger(env.bus, 1, ModelCode::Pelagix, 1, 20);
    sim::addLogger(env.bus, 3, ModelCode::KC40);
    sim::addLogger(env.bus, 5, ModelCode::KP44);
    sim::PtyServer server(env.bus);
    if (!server.open()) {
        ADD_FAILURE() << "no pseudo-terminal";
        return seen;
    }
    server.startThread();
    std::unique_ptr<testsupport::RepeatingRelay> relay;
    QString port = server.path();
    if (gaps) {
        relay = std::make_unique<testsupport::RepeatingRelay>(server.path(), *gaps, mixed);
        EXPECT_TRUE(relay->ok());
        port = relay->path();
    }
    env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), port);
    env.ports.openable << port;
    platform::QtSerialLine line;
    platform::SystemClock clock;
    std::unique_ptr<Main> main = env.start();
    platform::setSerial(&line);
    platform::setClock(&clock);
    // The program closed and the test's own line and clock back, however the run ends.
    struct Closing {
        std::unique_ptr<Main>& main;
        shelltest::ShellEnv& env;
        platform::QtSerialLine& line;
        sim::PtyServer& server;
        ~Closing()
        {
            apptest::closeProgram(main);
            line.close();
            platform::setSerial(&env.line);
            platform::setClock(&env.clock);
            server.stopThread();
        }
    } closing{main, env, line, server};
    gComm.giMinAddress = 1;
    gComm.giMaxAddress = 5;
    program::InstallServices();
    env.prompts.shown.clear();

    main->RunCommand(QStringLiteral("mnuViewScanSensors"));
    frmSensor* w = frmSensor::Instance();
    if (!w) {
        ADD_FAILURE() << "no Sensor window";
    } else {
        apptest::selectNode(QStringLiteral("P001"));
        w->Timer1_Timer();
        seen.scanned = shown();
        w->cmdRefresh_Click();
        seen.refreshed = shown();
        // The KP44 at 5 renamed "Well 9" ("We" 0x5765, "ll" 0x6C6C, " 9" 0x2039), then everything
        // read again by Rescan Sensors.
        apptest::selectNode(QStringLiteral("P005"));
        {
            apptest::ModalHandler rename("frmDescription", [](QWidget* d) {
                d->findChild<QLineEdit*>(QStringLiteral("txtSensorName"))->setText(QStringLiteral("Well 9"));
                d->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
                if (d->isVisible())
                    apptest::closeDialog(d);
            });
            QAction* item = main->item(QStringLiteral("mnuConfigDescription"));
            EXPECT_TRUE(apptest::reachable(item));
            item->trigger();
            EXPECT_EQ(rename.seen, QStringList{QStringLiteral("frmDescription")});
        }
        apptest::MenuProgram::settle();
        if (sim::Instrument* kp = env.bus.find(5)) {
            const int at = 0x8000 + kp->reg(0x8000 + 21);
            seen.nameWords = {kp->reg(at), kp->reg(at + 1), kp->reg(at + 2)};
        }
        main->RunCommand(QStringLiteral("mnuViewScanSensors"));
        w = frmSensor::Instance();
        if (!w) {
            ADD_FAILURE() << "no Sensor window after the rescan";
            return seen;
        }
        apptest::selectNode(QStringLiteral("P001"));
        w->Timer1_Timer();
        seen.renamed = shown();
        w->cmdStart_Click();
        for (int i = 0; i < 60 && w->ReadingsRunning(); ++i)
            w->timerRealTime_Timer();
        seen.readings = readingRows();
        w->cmdStop_Click();
    }
    seen.boxes = env.prompts.texts();
    if (relay) {
        EXPECT_GT(relay->copies(), 100);
    }
    return seen;
}

TEST(RepeaterOnThePort, ScanRefreshNameAndLiveReadingsAreAsOnACleanLine)
{
    const Seen clean = run(std::nullopt, false);
    ASSERT_FALSE(clean.scanned.isEmpty());
    ASSERT_EQ(clean.nameWords, (std::vector<int>{0x5765, 0x6C6C, 0x2039}));
    ASSERT_TRUE(clean.renamed.join(QLatin1Char(' ')).contains(QStringLiteral("Well 9")))
        << clean.renamed.join('\n').toStdString();
    ASSERT_GE(clean.readings.size(), 50);
    ASSERT_TRUE(clean.boxes.isEmpty()) << clean.boxes.join('\n').toStdString();
    for (const testsupport::RepeatingRelay::Kind& c : testsupport::RepeatingRelay::Kinds()) {
        SCOPED_TRACE(c.name);
        const Seen seen = run(c.gaps, c.mixed);
        EXPECT_EQ(seen.scanned, clean.scanned);
        EXPECT_EQ(seen.refreshed, clean.refreshed);
        EXPECT_EQ(seen.nameWords, clean.nameWords);
        EXPECT_EQ(seen.renamed, clean.renamed);
        EXPECT_EQ(seen.readings, clean.readings);
        EXPECT_TRUE(seen.boxes.isEmpty()) << seen.boxes.join('\n').toStdString();
    }
}

}  // namespace
