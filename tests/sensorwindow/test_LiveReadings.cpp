// Live readings in the Sensor window on a simulated bus: Start's sixty rows, Single's one row,
// the reading deferred by a running operation, raw counts with Ctrl+Alt, a failed reading, and
// the emptied grid of a run scrolled down.

#include "ModalDialogs.h"
#include "WindowFixture.h"

#include "link/Globals.h"
#include "link/LineContinuity.h"
#include "link/Modbus.h"
#include "settings/ui/SettingsService.h"

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QWindow>

using namespace wintest;

namespace {

class ReadingsTest : public WindowTest {
protected:
    void SetUp() override
    {
        add(1, 4);  // MVQ: a temperature and a level channel in use
        frmSensor::Display(0, 999);
        window().Timer1_Timer();
        requests();
    }
    QTableWidget* grid() { return control<QTableWidget>(QStringLiteral("gridData")); }
    QPushButton* button(const char* name) { return control<QPushButton>(QString::fromLatin1(name)); }
    // The reads of the readings block since the last call.
    int readingReads()
    {
        int n = 0;
        for (const QString& r : requests())
            if (r.startsWith(QStringLiteral("01 03 F4 00")))
                ++n;
        return n;
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            window().timerRealTime_Timer();
    }
};

}  // namespace

TEST_F(ReadingsTest, StartTakesSixtyTwoReadingsAndShowsTheLastSixty)
{
    ASSERT_EQ(grid()->columnCount(), 3);
    EXPECT_EQ(grid()->horizontalHeaderItem(0)->text(), QStringLiteral("Date / Time"));
    EXPECT_EQ(grid()->rowCount(), 1);  // the empty row of a fresh grid

    window().cmdStart_Click();
    EXPECT_TRUE(window().ReadingsRunning());
    EXPECT_FALSE(button("cmdStart")->isEnabled());
    EXPECT_FALSE(button("cmdSingle")->isEnabled());
    EXPECT_TRUE(button("cmdStop")->isEnabled());
    EXPECT_FALSE(button("cmdStop")->isHidden());
    requests();

    ticks(61);
    EXPECT_TRUE(window().ReadingsRunning());
    ticks(1);
    EXPECT_FALSE(window().ReadingsRunning());
    EXPECT_EQ(readingReads(), 62);
    ASSERT_EQ(grid()->rowCount(), 60);
    EXPECT_TRUE(grid()->item(0, 0)->text().contains(QStringLiteral("-Mar-26 ")));
    EXPECT_FALSE(grid()->item(59, 1)->text().isEmpty());
    EXPECT_TRUE(button("cmdStart")->isEnabled());
    EXPECT_TRUE(button("cmdSingle")->isEnabled());
    EXPECT_TRUE(button("cmdStop")->isHidden());
}

TEST_F(ReadingsTest, EachSingleAddsOneRowBelowTheLast)
{
    for (int i = 1; i <= 3; ++i) {
        window().cmdSingle_Click();
        EXPECT_TRUE(button("cmdStop")->isHidden());
        ticks(3);
        EXPECT_FALSE(window().ReadingsRunning());
        EXPECT_EQ(grid()->rowCount(), i);
    }
    EXPECT_EQ(readingReads(), 9);
}

TEST_F(ReadingsTest, AReadingAskedForDuringAnOperationIsTakenWhenItEnds)
{
    window().cmdSingle_Click();
    requests();
    Modbus::BeginModbusOp(QStringLiteral("Other"));
    ticks(2);  // two ticks meanwhile: one reading wanted
    EXPECT_EQ(readingReads(), 0);
    Modbus::EndModbusOp();
    EXPECT_EQ(readingReads(), 1);
    ticks(1);
    EXPECT_EQ(readingReads(), 1);
    EXPECT_FALSE(window().ReadingsRunning());
    EXPECT_EQ(grid()->rowCount(), 1);  // the two readings of the head were dropped
}

TEST_F(ReadingsTest, CtrlAltGivesThatRowRawCounts)
{
    window().cmdStart_Click();
    ticks(3);
    env.desktop.ctrl = env.desktop.alt = true;
    ticks(1);
    env.desktop.ctrl = env.desktop.alt = false;
    ticks(1);
    window().cmdStop_Click();
    ASSERT_EQ(grid()->rowCount(), 3);
    bool whole = false;
    grid()->item(1, 2)->text().toLongLong(&whole);
    EXPECT_TRUE(whole) << grid()->item(1, 2)->text().toStdString();
    EXPECT_NE(grid()->item(1, 2)->text(), grid()->item(0, 2)->text());
}

TEST_F(ReadingsTest, AFailedReadingWarnsAndTheRunGoesOn)
{
    window().cmdStart_Click();
    env.bus.pushFault(1, sim::Fault{sim::Fault::NoReply, 0, 2, {}}.onRegisters(0xF400, 0xF403));
    ticks(1);
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Quorvex - Reading sensor values"));
    EXPECT_TRUE(window().ReadingsRunning());

    // Clear empties the grid and stops the run.
    window().cmdClear_Click();
    EXPECT_FALSE(window().ReadingsRunning());
    EXPECT_EQ(grid()->rowCount(), 1);

    // A change of font size stops a run too.
    window().cmdStart_Click();
    window().SetFontSize(11);
    EXPECT_FALSE(window().ReadingsRunning());
}

TEST_F(WindowTest, ClearPowersADataLoggerDown)
{
    add(1, 5);  // KXR: a data logger, powered through the switch register
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    requests();
    // Right after the read the line shows it is the instrument read: the switch goes at once.
    window().cmdClear_Click();
    EXPECT_EQ(requests(), QStringList({writeFrame(1, 0xF500, 0)}));
    EXPECT_EQ(control<QTableWidget>(QStringLiteral("gridData"))->rowCount(), 1);
    // After a pause longer than a lead takes to move, who answers is asked first.
    env.clock.advanceMs(Modbus::LeadMoveMs + 1);
    window().cmdClear_Click();
    EXPECT_EQ(requests(), whoAnswers(1) + QStringList({writeFrame(1, 0xF500, 0)}));
}

namespace {

// Runs what is queued and lets the main window paint what is pending into its window, as the
// platform's update request does.
void paintPending(QWidget& top)
{
    QCoreApplication::processEvents();
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(top.windowHandle(), &request);
}

// The pixels of the main window's workspace outside the Sensor window that are not the
// workspace's background, as the screen shows them (what the main window last painted, not a
// fresh rendering as QWidget::grab makes).
int strayPixels(QWidget& top, QMdiSubWindow& frame)
{
    const QImage shown = top.screen()->grabWindow(top.winId()).toImage();
    const QMdiArea* area = frame.mdiArea();
    const QRect workspace(area->viewport()->mapTo(&top, QPoint()), area->viewport()->size());
    const QRect sensor(frame.mapTo(&top, QPoint()), frame.size());
    const QRgb background = area->background().color().rgb();
    int stray = 0;
    for (int y = workspace.top(); y <= workspace.bottom(); ++y)
        for (int x = workspace.left(); x <= workspace.right(); ++x)
            if (!sensor.contains(x, y) && shown.pixel(x, y) != background)
                ++stray;
    return stray;
}

}  // namespace

TEST_F(ReadingsTest, EmptyingARunScrolledDownLeavesNothingPaintedOutsideTheWindow)
{
    SettingsService::Install();
    const auto removeDialogs = qScopeGuard([] { SettingsService::Remove(); });
    QWidget& top = *window().window();
    auto* frame = qobject_cast<QMdiSubWindow*>(window().parentWidget());
    ASSERT_NE(frame, nullptr);
    QTest::mouseClick(button("cmdStart"), Qt::LeftButton);
    for (int i = 0; i < 15; ++i) {
        env.clock.advanceMs(1000);
        ticks(1);
        paintPending(top);
    }
    QTest::mouseClick(button("cmdStop"), Qt::LeftButton);
    paintPending(top);
    ASSERT_GT(grid()->verticalScrollBar()->value(), 0);  // the last rows in view
    ASSERT_EQ(strayPixels(top, *frame), 0);

    // Configure > Sensor Description..., a name written: the instrument is read again and its grid
    // emptied while the main window repaints after the dialog (a dialog cancelled reads nothing).
    EXPECT_TRUE(testsupport::whileShown<QDialog>(
        [&] { main->item(QStringLiteral("mnuConfigDescription"))->trigger(); }, [](QDialog& dialog) {
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        }));
    for (int i = 0; i < 3; ++i)
        paintPending(top);
    EXPECT_EQ(grid()->rowCount(), 1);
    EXPECT_EQ(strayPixels(top, *frame), 0);
}
