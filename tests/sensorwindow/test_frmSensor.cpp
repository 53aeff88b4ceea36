// The Sensor window in the main window on a simulated bus: connecting, the failure paths, the
// scan's tree and selection, the reads a click costs, closing, the switches and printing.

#include "Locales.h"
#include "ModelCodes.h"
#include "PdfPrintDialog.h"
#include "WindowFixture.h"

#include "link/Globals.h"
#include "link/LineContinuity.h"
#include "link/frmLog.h"
#include "platform/widgets/PrintDialog.h"
#include "sensor/RegisterMap.h"
#include "shell/Services.h"
#include "shell/ShellGlobals.h"
#include "shell/ui/Look.h"

#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <map>
#include <set>

using namespace wintest;

namespace {
const QString kStatusRead = readFrame(1, 0xFF00, 10);
}  // namespace

TEST_F(WindowTest, DisplayConnectsScansAndSelectsTheFirstInstrument)
{
    sim::addLogger(env.bus, 1, 3, 2, 10);
    add(3, 6);
    add(5, 12);
    frmSensor::Display(0, 999);

    ASSERT_TRUE(frmSensor::Loaded());
    EXPECT_TRUE(gAccess.gbConnected);
    EXPECT_TRUE(env.line.isOpen());
    EXPECT_EQ(env.line.device(), QStringLiteral("/dev/simport3"));
    EXPECT_EQ(env.line.settings().toString(), QStringLiteral("38400,n,8,1"));
    EXPECT_FALSE(main->item(QStringLiteral("mnuConnections"))->isEnabled());
    EXPECT_TRUE(main->isEnabled());
    EXPECT_FALSE(gBusy.gbCommandBusy);
    EXPECT_EQ(window().ScanCount(), 0);

    // The tree as the user sees it; the first instrument selected and its read pending.
    auto* tree = control<QTreeWidget>(QStringLiteral("Tree"));
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Pelagix: Sensor 1"));
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->child(1)->text(0), QStringLiteral("Session 2"));
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("KP40: Sensor 5"));
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    EXPECT_FALSE(window().Busy());  // the scan's end clears what the click set
    EXPECT_EQ(frmSensor::CurrentSessionIndex(), 0);
    ASSERT_NE(frmSensor::CurrentSensor(), nullptr);
    // The main window's commands reach the same object through the installed service.
    EXPECT_EQ(services::sensorWindow().CurrentSensor(), frmSensor::CurrentSensor());

    // The tick reads the instrument in full and shows it.
    requests();
    window().Timer1_Timer();
    EXPECT_FALSE(window().Busy());
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Sensors - Pelagix: Sensor 1"));
    EXPECT_EQ(frmSensor::CurrentSensor()->ModbusAddress(), 1);
    EXPECT_GT(requests().size(), 5);
    EXPECT_EQ(text(QStringLiteral("lblStatus")), QStringLiteral("Inactive"));
    EXPECT_EQ(text(QStringLiteral("lblSessions")), QStringLiteral("2"));
    EXPECT_FALSE(control<QLabel>(QStringLiteral("lblNoSensor"))->isVisibleTo(&window()));
    EXPECT_TRUE(control<QWidget>(QStringLiteral("picPanelSensor"))->isVisibleTo(&window()));
    EXPECT_EQ(text(QStringLiteral("lblSensorData"), 2), QStringLiteral(" 1"));
    EXPECT_TRUE(control<QPushButton>(QStringLiteral("cmdStart"))->isEnabled());
    EXPECT_TRUE(main->item(QStringLiteral("mnuViewRescan"))->isVisible());
}

TEST_F(WindowTest, AClickCostsAStatusReadForTheSameInstrumentAndAFullReadForAnother)
{
    sim::addLogger(env.bus, 1, 3, 3, 10);
    add(3, 6);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    requests();

    // A session node of the instrument already read: one status read.
    window().Tree_NodeClick(QStringLiteral("S002P001"));
    EXPECT_TRUE(window().Busy());
    EXPECT_TRUE(requests().isEmpty());  // nothing before the tick
    window().Timer1_Timer();
    EXPECT_EQ(requests(), (QStringList{kStatusRead}));
    EXPECT_EQ(frmSensor::CurrentSessionIndex(), 2);
    EXPECT_EQ(frmSensor::CurrentSessionName(), QStringLiteral("Session 2"));
    EXPECT_EQ(text(QStringLiteral("lblSessionRecords")), QStringLiteral("10"));
    EXPECT_TRUE(control<QLabel>(QStringLiteral("lblSessionRecordsLabel"))->isVisibleTo(&window()));

    // Clicking through two nodes before the tick reads only the last one.
    window().Tree_NodeClick(QStringLiteral("P001"));
    window().Tree_NodeClick(QStringLiteral("P003"));
    window().Timer1_Timer();
    const QStringList full = requests();
    EXPECT_GT(full.size(), 3);
    EXPECT_EQ(full.first(), frame({3, 0x11}));
    for (const QString& r : full)
        EXPECT_TRUE(r.startsWith(QStringLiteral("03 "))) << r.toStdString();
    EXPECT_EQ(frmSensor::CurrentSessionIndex(), 0);
    EXPECT_EQ(frmSensor::CurrentSessionName(), QString());
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Sensors - KC40: Sensor 3"));
    EXPECT_FALSE(control<QLabel>(QStringLiteral("lblSessionRecordsLabel"))->isVisibleTo(&window()));
    // The operation bracket of the read, named in the log.
    EXPECT_FALSE(gBusy.gbModbusOpActive);
}

TEST_F(WindowTest, APortThatCannotBeOpenedEndsTheWindow)
{
    add(1, 3);
    env.line.failOpen(QStringLiteral("Device or resource busy"));
    frmSensor::Display(0, 999);
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].text, QStringLiteral("Error Opening Communications Port:\r\nDevice or resource busy"));
    EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Quorvex"));
    EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Warning);
    settle();
    EXPECT_EQ(frmSensor::Instance(), nullptr);
    EXPECT_FALSE(frmSensor::Loaded());
    EXPECT_FALSE(gAccess.gbConnected);
    EXPECT_FALSE(env.line.isOpen());
    EXPECT_FALSE(gBusy.gbCommandBusy);
    EXPECT_TRUE(main->item(QStringLiteral("mnuConnections"))->isEnabled());
    EXPECT_EQ(frmSensor::CurrentSensor(), nullptr);

    // The next F5 tries again.
    env.prompts.shown.clear();
    frmSensor::Display(0, 999);
    EXPECT_TRUE(frmSensor::Loaded());
    EXPECT_TRUE(env.prompts.shown.empty());
    EXPECT_EQ(window().tree().roots().size(), 1u);
}

TEST_F(WindowTest, AnEmptyBusLeavesAnOpenWindowWithoutInstrument)
{
    frmSensor::Display(0, 999);
    EXPECT_EQ(env.prompts.texts().size(), 1);
    EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Quorvex - Sensor Discovery"));
    EXPECT_TRUE(frmSensor::Loaded());
    EXPECT_EQ(frmSensor::CurrentSensor(), nullptr);
    EXPECT_EQ(frmSensor::CurrentSessionIndex(), 0);
    EXPECT_FALSE(window().Busy());
    EXPECT_FALSE(gBusy.gbCommandBusy);
    EXPECT_TRUE(main->isEnabled());
}

TEST_F(WindowTest, AltOpensTheLogWindowBeforeConnecting)
{
    env.desktop.alt = true;
    frmSensor::Display(1, 1);
    EXPECT_TRUE(gLogging.gbLogToWindow);
    EXPECT_TRUE(frmLog::Loaded());
    env.desktop.alt = false;
    frmLog::Instance()->close();
}

TEST_F(WindowTest, RescanForgetsAVanishedInstrumentAndKeepsTheRest)
{
    add(1, 3);
    add(3, 6);
    add(5, 12);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();

    env.bus.remove(5);
    requests();
    frmSensor::Rescan(5, 5);
    EXPECT_EQ(requests(), (QStringList{frame({5, 0x11}), frame({5, 0x11})}));  // one try and one retry
    EXPECT_EQ(window().tree().roots().size(), 2u);
    EXPECT_EQ(window().tree().find(QStringLiteral("P005")), nullptr);
    EXPECT_EQ(gAddress.glSensorCodes[5], 0);
    EXPECT_EQ(window().tree().selectedKey(), QString());  // nothing of the range to select
    EXPECT_FALSE(window().Busy());
    EXPECT_FALSE(main->item(QStringLiteral("mnuViewRescan"))->isVisible());

    // Rescan of an address that answers again: its node returns in address order.
    add(5, 12);
    frmSensor::Rescan(4, 5);
    EXPECT_EQ(window().tree().roots().back().key, QStringLiteral("P005"));
    EXPECT_EQ(window().tree().selectedKey(), QStringLiteral("P005"));
}

TEST_F(WindowTest, ClosingIsRefusedWhileBusyAndClosesThePortAfterwards)
{
    add(1, 3);
    env.setSetting(QStringLiteral("Sensor"), QStringLiteral("Split"), QStringLiteral("2000"));
    frmSensor::Display(0, 999);
    window().Tree_NodeClick(QStringLiteral("P001"));
    EXPECT_TRUE(window().Busy());  // a node's read is pending
    EXPECT_FALSE(window().CloseWindow());
    EXPECT_TRUE(frmSensor::Loaded());
    EXPECT_TRUE(gAccess.gbConnected);

    window().Timer1_Timer();
    window().MoveSplitter(1000);
    EXPECT_EQ(window().SplitterTop(), 1500);
    EXPECT_TRUE(window().CloseWindow());
    settle();
    EXPECT_EQ(frmSensor::Instance(), nullptr);
    EXPECT_FALSE(gAccess.gbConnected);
    EXPECT_FALSE(env.line.isOpen());
    EXPECT_TRUE(main->item(QStringLiteral("mnuConnections"))->isEnabled());
    EXPECT_FALSE(main->item(QStringLiteral("mnuFilePrint"))->isEnabled());
    EXPECT_EQ(env.setting(QStringLiteral("Sensor"), QStringLiteral("Split")), QStringLiteral("1500"));
    EXPECT_TRUE(env.hasSetting(QStringLiteral("Sensor"), QStringLiteral("Width")));

    // Reopened: the splitter where it was left.
    frmSensor::Display(0, 999);
    EXPECT_EQ(window().SplitterTop(), 1500);
}

TEST_F(WindowTest, TheSplitterStaysWithinTheWindow)
{
    add(1, 3);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    const int innerHeight = look::Tw(window().height());
    window().MoveSplitter(innerHeight);
    EXPECT_EQ(window().SplitterTop(), innerHeight - 1700);
    window().MoveSplitter(100);
    EXPECT_EQ(window().SplitterTop(), 1500);
}

TEST_F(WindowTest, TheSwitchesWriteTheSwitchRegister)
{
    auto host = std::make_unique<sim::RadioHost>(env.bus, 1, 8);
    env.bus.add(std::move(host));
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    ASSERT_TRUE(gRadioState.gbHasSwitches);
    EXPECT_TRUE(gRadioState.gbSwitchControllerSelected);
    EXPECT_TRUE(control<QWidget>(QStringLiteral("picPanelKoro"))->isVisibleTo(&window()));
    EXPECT_FALSE(control<QWidget>(QStringLiteral("picPanelSensor"))->isVisibleTo(&window()));
    EXPECT_TRUE(control<QWidget>(QStringLiteral("framPower1"))->isVisibleTo(&window()));
    EXPECT_TRUE(control<QPushButton>(QStringLiteral("cmdPowerOff"), 1)->isVisibleTo(&window()));
    EXPECT_FALSE(control<QLabel>(QStringLiteral("lblStatusLabel"), 25)->isVisibleTo(&window()));
    EXPECT_EQ(text(QStringLiteral("lblStatusData2"), 0), QStringLiteral("OFF"));
    EXPECT_TRUE(main->item(QStringLiteral("mnuConfigureRadio"))->isEnabled());

    // Manual switching is on in test mode: the buttons work.
    EXPECT_TRUE(control<QPushButton>(QStringLiteral("optPowerOn"), 0)->isEnabled());
    requests();
    window().optPowerOn_MouseDown(0);
    window().optPowerOn_MouseDown(0);  // written again even when already on
    EXPECT_EQ(text(QStringLiteral("lblStatusData2"), 0), QStringLiteral("ON"));
    // A click a while later (longer than a lead takes to move) asks who answers first; the clicks
    // right after the read go out at once.
    env.clock.advanceMs(Modbus::LeadMoveMs + 1);
    window().cmdPowerOff_Click(1);
    EXPECT_EQ(requests(), QStringList({writeFrame(1, 0xF500, 0x0101), writeFrame(1, 0xF500, 0x0101)}) +
                              whoAnswers(1, false) + QStringList({writeFrame(1, 0xF500, 0x0200)}));
    EXPECT_EQ(text(QStringLiteral("lblStatusData2"), 1), QStringLiteral("OFF"));
    EXPECT_FALSE(control<QPushButton>(QStringLiteral("optPowerOn"), 1)->isChecked());

    // The status read shows what the instrument did.
    window().Tree_NodeClick(QStringLiteral("P001"));
    window().Timer1_Timer();
    EXPECT_EQ(text(QStringLiteral("lblStatusData2"), 0), QStringLiteral("ON"));

    window().SetManualSwitching(false);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(control<QPushButton>(QStringLiteral("optPowerOn"), i)->isEnabled());
        EXPECT_FALSE(control<QPushButton>(QStringLiteral("cmdPowerOff"), i)->isEnabled());
    }
}

TEST_F(WindowTest, ARadioRemoteWithoutSwitchesHidesTheSwitchRows)
{
    auto host = std::make_unique<sim::RadioHost>(env.bus, 1, 8);
    host->state.hasSwitches = false;
    env.bus.add(std::move(host));
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    EXPECT_FALSE(gRadioState.gbHasSwitches);
    EXPECT_FALSE(gRadioState.gbSwitchControllerSelected);
    EXPECT_FALSE(control<QWidget>(QStringLiteral("framPower1"))->isVisibleTo(&window()));
    EXPECT_FALSE(control<QLabel>(QStringLiteral("lblStatusLabel"), 26)->isVisibleTo(&window()));
    EXPECT_TRUE(control<QLabel>(QStringLiteral("lblStatusLabel"), 23)->isVisibleTo(&window()));
}

namespace {
// The node of Key in the tree widget, clicked as the user clicks it, and the read it starts.
void clickNode(QTreeWidget* tree, const QString& key)
{
    QTreeWidgetItem* item = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it && !item; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == key)
            item = *it;
    ASSERT_NE(item, nullptr) << qPrintable(key);
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    frmSensor::Instance()->Timer1_Timer();
}

// The grid's rows that hold anything, each as its cells.
std::vector<QStringList> filledRows(const QTableWidget* grid)
{
    std::vector<QStringList> rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c)
            cells << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
        if (!cells.join(QString()).isEmpty())
            rows.push_back(cells);
    }
    return rows;
}
}  // namespace

TEST_F(WindowTest, AnInstrumentThatTakesNoReadingsHasStartAndSingleGreyedAndGainsNoRow)
{
    // A radio host with a level sensor behind it: the host has no channel to read.
    auto host = std::make_unique<sim::RadioHost>(env.bus, 1, 8);
    host->addRemote(sim::makeInstrument(5, 1));
    env.bus.add(std::move(host));
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    ASSERT_EQ(frmSensor::CurrentSensor()->ModbusAddress(), 1);
    auto* tree = control<QTreeWidget>(QStringLiteral("Tree"));
    auto* start = control<QPushButton>(QStringLiteral("cmdStart"));
    auto* single = control<QPushButton>(QStringLiteral("cmdSingle"));
    auto* grid = control<QTableWidget>(QStringLiteral("gridData"));
    const QString why = QStringLiteral("This instrument takes no readings: it has no channel in use.");
    const auto expectGreyed = [&] {
        EXPECT_FALSE(start->isEnabled());
        EXPECT_FALSE(single->isEnabled());
        EXPECT_EQ(start->toolTip(), why);
        EXPECT_EQ(single->toolTip(), why);
    };
    expectGreyed();

    // Clicks on both, the ticks a run would take, and the reading the link asks for: no row.
    QTest::mouseClick(single, Qt::LeftButton);
    QTest::mouseClick(start, Qt::LeftButton);
    for (int i = 0; i < 3; ++i)
        window().timerRealTime_Timer();
    window().TakeReadings();
    EXPECT_TRUE(filledRows(grid).empty());
    EXPECT_FALSE(window().ReadingsRunning());

    // Clicking the host's node again (which stops any run) leaves them greyed.
    clickNode(tree, QStringLiteral("P001"));
    expectGreyed();
    window().TakeReadings();
    EXPECT_TRUE(filledRows(grid).empty());

    // The remote takes readings: Start and Single open with their own tips, Single adds a row
    // with a value in every column.
    clickNode(tree, QStringLiteral("P005"));
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(single->isEnabled());
    EXPECT_EQ(start->toolTip(), QStringLiteral("Start Continuous Sensor Readings"));
    EXPECT_EQ(single->toolTip(), QStringLiteral("Take a Single Sensor Reading"));
    QTest::mouseClick(single, Qt::LeftButton);
    for (int i = 0; i < 3; ++i)
        window().timerRealTime_Timer();
    const std::vector<QStringList> rows = filledRows(grid);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 3);
    for (const QString& cell : rows[0])
        EXPECT_FALSE(cell.isEmpty());

    // Back on the host: greyed again, the grid emptied.
    clickNode(tree, QStringLiteral("P001"));
    expectGreyed();
    EXPECT_TRUE(filledRows(grid).empty());
}

namespace {
class PdfPrintDialog : public platform::PrintDialog {
public:
    QString file;
    bool accept = true;
    QStringList titles;
    bool choose(QPrinter& printer, const QString& title) override
    {
        titles << title;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        return accept;
    }
};
}  // namespace

TEST_F(WindowTest, PrintingPutsTheWindowsImageOnThePrinter)
{
    add(1, 3);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    PdfPrintDialog dialog;
    dialog.file = env.dir.filePath(QStringLiteral("sensors.pdf"));
    platform::setPrintDialog(&dialog);

    dialog.accept = false;
    window().mnuFilePrint();
    EXPECT_FALSE(QFile::exists(dialog.file));

    dialog.accept = true;
    window().mnuFilePrint();
    platform::setPrintDialog(nullptr);
    EXPECT_EQ(dialog.titles, (QStringList{"Print Sensor Window", "Print Sensor Window"}));
    QFile pdf(dialog.file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray content = pdf.readAll();
    EXPECT_TRUE(content.startsWith("%PDF"));
    EXPECT_TRUE(content.contains("/Image"));  // the window's picture
}

TEST_F(WindowTest, APrintoutOntoAFullDiskKeepsTheOldFileAndSaysWhy)
{
    add(1, 3);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    testsupport::PdfPrintDialog dialog;
    dialog.file = env.dir.filePath(QStringLiteral("sensors.pdf"));
    platform::setPrintDialog(&dialog);
    testsupport::CheckPrintOntoAFullDisk(dialog, env.prompts, [this] { main->RunCommand(QStringLiteral("mnuFilePrint")); });
    platform::setPrintDialog(nullptr);
}

TEST_F(WindowTest, ActivationSetsTheMainWindowsFileCommands)
{
    add(1, 3);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    window().Form_Activate();
    EXPECT_TRUE(main->item(QStringLiteral("mnuFilePrint"))->isEnabled());
    EXPECT_FALSE(main->item(QStringLiteral("mnuFileSave"))->isEnabled());
    EXPECT_EQ(main->button(QStringLiteral("Print"))->toolTip(), QStringLiteral("Print Sensor Window"));
    EXPECT_EQ(main->button(QStringLiteral("Open"))->toolTip(), QStringLiteral("Open a Sensor Data File from Disk"));
    EXPECT_TRUE(main->item(QStringLiteral("mnuOptionFont"))->isVisible());
    window().Form_Deactivate();
    EXPECT_FALSE(main->item(QStringLiteral("mnuOptionFont"))->isVisible());

    window().SetFontSize(12);
    EXPECT_EQ(window().font().pointSize(), 12);
    EXPECT_EQ(control<QTableWidget>(QStringLiteral("gridData"))->font().pointSize(), 12);
    EXPECT_EQ(control<QTreeWidget>(QStringLiteral("Tree"))->font().pointSize(), 12);
}

TEST_F(WindowTest, TheExtraPanelListsTheChannelsAndScrollsALongList)
{
    add(2, 4);  // MVQ: a temperature and a pressure channel in use
    sim::ModelInstrument& many = add(4, 4);
    many.setReg(0x8000 + RegisterMap::MemoryMap::ChannelsUsedMask, 0xFFFF);  // all sixteen
    frmSensor::Display(0, 999);
    window().Timer1_Timer();

    auto* shortList = control<QLabel>(QStringLiteral("txtRanges"), 0);
    auto* longList = control<QPlainTextEdit>(QStringLiteral("txtRanges"), 1);
    const QStringList lines = shortList->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("A1: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" Range: ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("         Thermistor: ")));
    EXPECT_EQ(lines[3], QStringLiteral("         Element: Piezoresistive pressure transducer"));
    EXPECT_FALSE(shortList->isHidden());
    EXPECT_TRUE(longList->isHidden());
    // Exactly as high as its lines as the label lays them out.
    EXPECT_EQ(shortList->height(), shortList->sizeHint().height());

    // The drop button shows the panel while it is down.
    auto* drop = control<QPushButton>(QStringLiteral("chkDrop"));
    auto* extra = control<QWidget>(QStringLiteral("picPanelExtra"));
    EXPECT_TRUE(extra->isHidden());
    drop->setChecked(true);
    EXPECT_FALSE(extra->isHidden());
    drop->setChecked(false);
    EXPECT_TRUE(extra->isHidden());

    window().Tree_NodeClick(QStringLiteral("P004"));
    window().Timer1_Timer();
    EXPECT_TRUE(shortList->isHidden());
    EXPECT_FALSE(longList->isHidden());
    EXPECT_EQ(longList->height(), 160);
    EXPECT_EQ(longList->toPlainText().split(QLatin1Char('\n')).size(), 32);
    EXPECT_EQ(extra->height(), longList->y() + 160 + 5);
}

TEST_F(WindowTest, TheStatusPanelsWriteTheirNumbersAsTheUsersLocaleDoes)
{
    // A logger's battery of 1000 counts at 0.00344 V a count (3.44 V, one decimal); a KC44's
    // conductivity compensation, reference 25 degrees and coefficient 2.1 (two decimals); a
    // radio box's auxiliary supply of 410 counts at 0.02933 V a count (12.0253 V, up to two).
    add(1, ModelCode::Pelagix);
    add(3, ModelCode::KC44);
    add(5, ModelCode::KORO);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    struct Shown {
        const char* node;
        const char* label;
        const char* c;
        const char* comma;  // de_DE and fr_FR
    };
    const Shown shown[] = {
        {"P001", "lblPwrLevel", "3.4 V", "3,4 V"},
        {"P003", "lblTempComp", "25 \u00B0C / TC= 2.10", "25 \u00B0C / TC= 2,10"},
        {"P005", "lblAuxPowerKoro", "12.03 V", "12,03 V"},
    };
    for (const QLocale& locale : testsupport::TypingLocales()) {
        testsupport::PinnedLocale pinned(locale);
        for (const Shown& s : shown) {
            SCOPED_TRACE(testsupport::LocaleName(locale) + " " + s.label);
            window().Tree_NodeClick(QLatin1String(s.node));
            window().Timer1_Timer();
            const char* expected = locale == QLocale::c() ? s.c : s.comma;
            EXPECT_EQ(text(QLatin1String(s.label)), QString::fromUtf8(expected));
        }
    }
}

TEST_F(WindowTest, TheDetailsDropDownClosesOnEscapeAndOnAClickElsewhereInTheWindow)
{
    add(1, 12);  // two channels: the drop-down leaves Single in view
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    auto* drop = control<QPushButton>(QStringLiteral("chkDrop"));
    auto* extra = control<QWidget>(QStringLiteral("picPanelExtra"));
    auto* single = control<QPushButton>(QStringLiteral("cmdSingle"));
    const auto open = [&] {
        QTest::mouseClick(drop, Qt::LeftButton);
        ASSERT_TRUE(extra->isVisible());
    };

    // Escape, wherever the focus is in the window.
    open();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(extra->isVisible());
    EXPECT_FALSE(drop->isChecked());

    // A click inside the drop-down keeps it; a click on Single closes it, and Single still runs.
    open();
    ASSERT_FALSE(extra->geometry().contains(single->mapTo(&window(), single->rect().center())));
    QTest::mouseClick(control<QLabel>(QStringLiteral("lblSensorData"), 1), Qt::LeftButton);
    EXPECT_TRUE(extra->isVisible());
    QTest::mouseClick(single, Qt::LeftButton);
    EXPECT_FALSE(extra->isVisible());
    EXPECT_FALSE(drop->isChecked());
    EXPECT_TRUE(window().ReadingsRunning());
    window().cmdStop_Click();

    // A click anywhere else in the window: the readings grid, the title beside the button.
    for (QWidget* elsewhere : {static_cast<QWidget*>(control<QTableWidget>(QStringLiteral("gridData"))->viewport()),
                               static_cast<QWidget*>(control<QLabel>(QStringLiteral("lblSensorRange1")))}) {
        open();
        QTest::mouseClick(elsewhere, Qt::LeftButton);
        EXPECT_FALSE(extra->isVisible()) << qPrintable(elsewhere->objectName());
    }

    // The button itself still opens and closes it; Escape without it open is left alone.
    open();
    QTest::mouseClick(drop, Qt::LeftButton);
    EXPECT_FALSE(extra->isVisible());
    QTest::keyClick(drop, Qt::Key_Escape);
    EXPECT_FALSE(drop->isChecked());
}

TEST_F(WindowTest, TheDetailsDropDownClosesOnAClickOnTheMainWindowOutsideTheSensorWindow)
{
    add(1, 12);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    auto* drop = control<QPushButton>(QStringLiteral("chkDrop"));
    auto* extra = control<QWidget>(QStringLiteral("picPanelExtra"));
    auto* frame = qobject_cast<QMdiSubWindow*>(window().parentWidget());
    ASSERT_NE(frame, nullptr);
    // The Sensor window takes part of the area of child windows: the rest is the main window's.
    frame->setGeometry(0, 0, main->mdiArea()->viewport()->width() - 60, frame->height());
    QCoreApplication::processEvents();

    struct Spot {
        const char* name;
        QWidget* widget;
        QPoint at;  // an empty spot of it, where the press opens nothing
    };
    QWidget* menus = main->menuBar();
    QWidget* toolbar = main->tbMain();
    QWidget* area = main->mdiArea()->viewport();
    const Spot spots[] = {
        {"menu bar", menus, QPoint(menus->width() - 4, menus->height() / 2)},
        {"toolbar", toolbar, QPoint(toolbar->width() - 4, toolbar->height() / 2)},
        {"area of child windows", area, QPoint(area->width() - 20, area->height() / 2)},
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(s.widget->window(), main.get());
        ASSERT_FALSE(s.widget == area && frame->geometry().contains(s.at));
        QTest::mouseClick(drop, Qt::LeftButton);
        ASSERT_TRUE(extra->isVisible());
        QTest::mouseClick(s.widget, Qt::LeftButton, {}, s.at);
        EXPECT_FALSE(extra->isVisible());
        EXPECT_FALSE(drop->isChecked());
    }
}

TEST_F(WindowTest, AnInstrumentThatNoLongerAnswersShowsCantRead)
{
    add(1, 3);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    env.bus.remove(1);
    window().Tree_NodeClick(QStringLiteral("P001"));
    window().Timer1_Timer();
    auto* label = control<QLabel>(QStringLiteral("lblNoSensor"));
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), QStringLiteral("Can't read selected sensor"));
    EXPECT_TRUE(control<QTableWidget>(QStringLiteral("gridData"))->isHidden());
    EXPECT_FALSE(control<QPushButton>(QStringLiteral("cmdRefresh"))->isEnabled());
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Sensors"));
    EXPECT_EQ(window().tree().selectedKey(), QStringLiteral("P001"));  // the tree and selection stay
}

TEST_F(WindowTest, TheMouseOnTheTree)
{
    add(1, 3);
    add(3, 6);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    auto* tree = control<QTreeWidget>(QStringLiteral("Tree"));
    QCoreApplication::processEvents();
    const QPoint second = tree->visualItemRect(tree->topLevelItem(1)).center();

    // Tool tips: the address of an instrument node.
    window().Tree_MouseMove(second);
    EXPECT_EQ(tree->toolTip(), QStringLiteral(" Address 3 "));
    window().Tree_MouseMove(QPoint(5, tree->viewport()->height() - 2));
    EXPECT_EQ(tree->toolTip(), QString());

    // A click selects the node and arms the read; the tick reads it.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(window().tree().selectedKey(), QStringLiteral("P003"));
    EXPECT_TRUE(window().Busy());
    window().Timer1_Timer();
    EXPECT_EQ(frmSensor::CurrentSensor()->ModbusAddress(), 3);

    // The pop-up menu on a node; its "Rescan this sensor" rescans the selected node only.
    bool active = false;
    QTimer::singleShot(0, [&] {
        active = window().PopupActive();
        requests();
        frmSensor::Rescan(1, 200);
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    window().Tree_MouseUp(Qt::RightButton, false, second);
    EXPECT_TRUE(active);
    EXPECT_FALSE(window().PopupActive());
    const QStringList asked = requests();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.first(), frame({3, 0x11}));
    for (const QString& r : asked)
        EXPECT_TRUE(r.startsWith(QStringLiteral("03 "))) << r.toStdString();

    // Right click with Alt: Debug Channel Math, no menu; in an empty part of the tree: nothing.
    window().Tree_MouseUp(Qt::RightButton, true, second);
    window().Tree_MouseUp(Qt::RightButton, false, QPoint(5, tree->viewport()->height() - 2));
    EXPECT_FALSE(window().PopupActive());
}

// The tree's pictures tell the kind of instrument, never the model code, which beside a node
// reads as an address ("3" beside the Pelagix at 1, "12" beside the KP44 at 7): models of one
// kind look alike, kinds look different, and no kind's mark holds a digit.
TEST_F(WindowTest, TheTreesPicturesShowTheKindOfInstrumentWithoutANumber)
{
    const std::pair<int, int> instruments[] = {
        {1, ModelCode::Pelagix}, {5, ModelCode::KP40}, {7, ModelCode::KP44}, {9, ModelCode::KC40},
        {11, ModelCode::KC44},   {13, ModelCode::KXR}, {15, ModelCode::ZKXR}, {17, ModelCode::MVQ},
    };
    for (const auto& [address, model] : instruments)
        add(address, model);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    auto* tree = control<QTreeWidget>(QStringLiteral("Tree"));
    ASSERT_EQ(tree->topLevelItemCount(), int(std::size(instruments)));
    std::map<int, QImage> pictures;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        pictures[SensorTree::KeyNumber(item->data(0, Qt::UserRole).toString())] = item->icon(0).pixmap(16, 16).toImage();
    }
    EXPECT_EQ(pictures[5], pictures[7]);    // level: KP40, KP44
    EXPECT_EQ(pictures[9], pictures[11]);   // conductivity: KC40, KC44
    EXPECT_EQ(pictures[13], pictures[15]);  // data loggers: KXR, ZKXR
    for (const int a : {1, 5, 9, 13, 17})
        for (const int b : {1, 5, 9, 13, 17})
            if (a < b)
                EXPECT_NE(pictures[a], pictures[b]) << a << " " << b;

    // Every code an instrument may report, the unknown ones too.
    std::set<QString> marks;
    for (int code = 0; code <= ModelCode::Unknown + 300; ++code) {
        const SensorTree::Kind kind = SensorTree::KindOf(code);
        const QString mark = SensorTree::KindMark(kind);
        EXPECT_FALSE(mark.isEmpty()) << code;
        EXPECT_FALSE(std::any_of(mark.begin(), mark.end(), [](QChar c) { return c.isDigit(); })) << code;
        marks.insert(mark);
    }
    EXPECT_EQ(SensorTree::KindOf(ModelCode::Halcyne), SensorTree::Kind::RadioHost);
    EXPECT_EQ(SensorTree::KindOf(ModelCode::Orvalle), SensorTree::Kind::RadioRemote);
    EXPECT_EQ(SensorTree::KindOf(ModelCode::KORO), SensorTree::Kind::RadioBox);
    EXPECT_EQ(SensorTree::KindOf(ModelCode::None), SensorTree::Kind::Unknown);
    EXPECT_EQ(SensorTree::KindOf(ModelCode::Unknown), SensorTree::Kind::Unknown);
    EXPECT_EQ(marks.size(), 9u);  // one for each kind
}

namespace {
struct RecordingDialogs : services::SettingsDialogs, services::ConnectionDialogs, services::RadioWindows,
                          services::Initialisation, services::Diagnostics {
    QStringList opened;
    std::vector<CSensor*> sensors;
    void Description(CSensor& s) override { note(QStringLiteral("Description"), &s); }
    void Address(CSensor& s) override { note(QStringLiteral("Address"), &s); }
    void KOROTimeouts(CSensor& s) override { note(QStringLiteral("KOROTimeouts"), &s); }
    void Display(CSensor& s) override { note(QStringLiteral("Initialize"), &s); }
    void DebugMath(CSensor* s) override { note(QStringLiteral("DebugMath"), s); }
    CSensor* debugMathShows = nullptr;
    CSensor* DebugMathSensor() override { return debugMathShows; }
    void Dump(CSensor& s, const QString& view) override { note(QStringLiteral("Dump") + view, &s); }
    void note(const QString& what, CSensor* s)
    {
        opened << what;
        sensors.push_back(s);
    }
};
}  // namespace

TEST_F(WindowTest, TheClickableValuesAndTheInitialisationOfferReachTheirDialogs)
{
    RecordingDialogs dialogs;
    services::setSettingsDialogs(&dialogs);
    services::setConnectionDialogs(&dialogs);
    services::setRadioWindows(&dialogs);
    services::setInitialisation(&dialogs);
    services::setDiagnostics(&dialogs);

    add(1, 8);
    add(2, 4).setReg(0x8000 + RegisterMap::MemoryMap::InterfaceVersion, 50);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    for (const auto& [name, index] : std::vector<std::pair<QString, int>>{{QStringLiteral("lblSensorData"), 0},
                                                                         {QStringLiteral("lblSensorData"), 1},
                                                                         {QStringLiteral("lblSensorData"), 2},
                                                                         {QStringLiteral("lblStatusData2"), 7},
                                                                         {QStringLiteral("lblStatusLabel"), 25},
                                                                         {QStringLiteral("lblStatusData2"), 0}})
        QTest::mouseClick(control<QLabel>(name, index), Qt::LeftButton);
    EXPECT_EQ(dialogs.opened, (QStringList{"Description", "Address", "KOROTimeouts", "KOROTimeouts"}));
    window().DebugParams();
    EXPECT_EQ(dialogs.opened.last(), QStringLiteral("DebugMath"));
    for (CSensor* s : dialogs.sensors)
        EXPECT_EQ(s, frmSensor::CurrentSensor());

    // The uninitialised instrument: red in the tree, and the offer after its read.
    auto* tree = control<QTreeWidget>(QStringLiteral("Tree"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("MVQ: Sensor 2-Uninitialized"));
    EXPECT_EQ(tree->topLevelItem(1)->foreground(0).color(), QColor(255, 0, 0));
    dialogs.opened.clear();
    env.prompts.answer(platform::Answer::No);
    window().Tree_NodeClick(QStringLiteral("P002"));
    window().Timer1_Timer();
    ASSERT_EQ(env.prompts.texts(),
              (QStringList{"Sensor Not Initialized, or an earlier version!\r\n(Re)Initialize now?"}));
    EXPECT_TRUE(dialogs.opened.isEmpty());
    EXPECT_EQ(text(QStringLiteral("lblStatus")), QStringLiteral("Uninitialized"));

    env.prompts.answer(platform::Answer::Yes);
    window().Tree_NodeClick(QStringLiteral("P002"));
    window().Timer1_Timer();
    EXPECT_EQ(dialogs.opened, (QStringList{"Initialize"}));

    // With a repeater in the path the offer is refused.
    gComm.gbRepeater = true;
    env.prompts.shown.clear();
    window().Tree_NodeClick(QStringLiteral("P002"));
    window().Timer1_Timer();
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].text,
              QStringLiteral("Sensor Not Initialized, or an earlier version!\r\nCannot do so in repeater mode!"));
    EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Critical);
    EXPECT_EQ(dialogs.opened, (QStringList{"Initialize"}));

    services::setSettingsDialogs(nullptr);
    services::setConnectionDialogs(nullptr);
    services::setRadioWindows(nullptr);
    services::setInitialisation(nullptr);
    services::setDiagnostics(nullptr);
}

TEST_F(WindowTest, DumpAndDebugChannelMathReachTheirWindowsWhichFollowTheSelection)
{
    RecordingDialogs dialogs;
    services::setDiagnostics(&dialogs);
    add(1, 3);
    add(3, 6);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();

    window().Dump();
    EXPECT_EQ(dialogs.opened, (QStringList{"Dump"}));  // the default view

    // While the Debug Channel Math window shows no instrument of this window, a read leaves it be.
    dialogs.opened.clear();
    window().Tree_NodeClick(QStringLiteral("P003"));
    window().Timer1_Timer();
    EXPECT_TRUE(dialogs.opened.isEmpty());

    // While it shows the window's instrument, every node read refreshes it.
    dialogs.debugMathShows = frmSensor::CurrentSensor();
    window().Tree_NodeClick(QStringLiteral("P001"));
    window().Timer1_Timer();
    EXPECT_EQ(dialogs.opened, (QStringList{"DebugMath"}));
    EXPECT_EQ(dialogs.sensors.back(), frmSensor::CurrentSensor());
    services::setDiagnostics(nullptr);
}

TEST_F(WindowTest, RefreshWithASessionSelectedKeepsASelection)
{
    sim::addLogger(env.bus, 1, 3, 2, 10);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    window().Tree_NodeClick(QStringLiteral("S002P001"));
    window().Timer1_Timer();
    ASSERT_EQ(frmSensor::CurrentSessionIndex(), 2);

    // The session's node is rebuilt by the read and selected again.
    window().RefreshSelectedSensor();
    EXPECT_EQ(window().tree().selectedKey(), QStringLiteral("S002P001"));
    EXPECT_EQ(frmSensor::CurrentSessionIndex(), 2);

    // With the sessions gone meanwhile, the selection moves to the instrument.
    env.bus.remove(1);
    add(1, 3);
    window().RefreshSelectedSensor();
    EXPECT_EQ(window().tree().selectedKey(), QStringLiteral("P001"));
    EXPECT_EQ(frmSensor::CurrentSessionIndex(), 0);
}
