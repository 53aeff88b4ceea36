// The README tour by keys alone (KeyboardUser), on a German desktop (Qt's locale and the C
// library's de_DE), the main window 1024 x 768 (and ctest runs this suite on a screen of that
// size), in the program's real windows with its simulated instruments. Each step the README names:
// - the scan, the tree walked, "..." and its channels, live readings Single, Start, Stop and Clear,
//   Download Firmware greyed for the Pelagix and, on the KC40, cancelled with nothing written, the
//   tree's pop-up menu with Monitor (test mode);
// - both calibrations, the KC40's temperature coefficient typed and written; on the Pelagix the
//   red notice, the two-point pH calibration with Measure, the second point's greyed mV box opened
//   by Ctrl+Alt+Space and the password, Apply, the help text's steps marked by Up and Down, OK
//   revealed by Ctrl+Alt+Space and pressed: M, I, the buffers and the temperature written;
// - a session with a delayed start, an upload viewed in the File Display window (F6 bringing it to
//   the front again), its grid walked and its print dialog, the graph zoomed, scrolled, its scales
//   and its export, Debug Channel Math, every child window closed, then Options > Connections,
//   Communication and Change Password.

#include "KeyboardUser.h"

#include "Locales.h"

#include "calibration/frmCalMeasure.h"
#include "datafiles/frmData.h"
#include "graph/frmGraph.h"
#include "link/Globals.h"
#include "sensor/CSensor.h"
#include "sensorwindow/frmSensor.h"
#include "sessions/frmSession.h"
#include "TestPaths.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

const QKeyCombination kOverride = Qt::CTRL | Qt::ALT | Qt::Key_Space;

class KeyboardTour : public ::testing::Test {
protected:
    testsupport::PinnedLocale germanQt{QLocale(QLocale::German, QLocale::Germany)};
    testsupport::CLibraryLocale germanC{"de_DE.UTF-8"};
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;

    void SetUp() override
    {
        ASSERT_TRUE(germanC.active());
        EXPECT_EQ(p.main().size(), QSize(1024, 768));
    }

    // The status bar's first panel.
    QString status() const
    {
        const auto* panel = p.program.main->findChild<QLabel*>(QStringLiteral("STATUS"));
        return panel ? panel->text() : QString();
    }

    // A number as a German desktop shows it.
    static double german(const QString& text)
    {
        bool ok = false;
        const double value = QLocale(QLocale::German, QLocale::Germany).toDouble(text, &ok);
        EXPECT_TRUE(ok) << text.toStdString();
        return value;
    }

    // The pop-up menu of the tree by Shift+F10, the command Name chosen with Down and Enter.
    void popUpCommand(const QString& name)
    {
        QMenu* popup = p.main().menu(QStringLiteral("mnuSensorPopup"));
        QTimer walk;
        walk.setInterval(0);
        int ticks = 0;
        QObject::connect(&walk, &QTimer::timeout, [&] {
            if (QApplication::activePopupWidget() != popup || ++ticks < 3)
                return;
            const QAction* at = popup->activeAction();
            QTest::keyClick(popup, at && at->objectName() == name ? Qt::Key_Return
                                   : ticks > 60                  ? Qt::Key_Escape
                                                                 : Qt::Key_Down);
        });
        walk.start();
        keys.press(Qt::SHIFT | Qt::Key_F10);
        walk.stop();
    }
};

}  // namespace

TEST_F(KeyboardTour, TheScanTheTreeLiveReadingsFirmwareAndThePopUpMenu)
{
    // F5 scans; the keys walk the tree, each instrument read as it is selected.
    p.asked();
    keys.press(Qt::Key_F5);
    p.nodeReadTick();
    const QList<int> scanned = p.asked();
    for (const int address : {1, 3, 5, 7, 8, 9})
        EXPECT_TRUE(scanned.contains(address)) << address;
    ASSERT_EQ(keys.focusName(), QStringLiteral("Tree"));
    for (int i = 0; i < 3; ++i) {
        keys.press(Qt::Key_Down);
        p.nodeReadTick();
    }
    ASSERT_EQ(p.selectedNode(), QStringLiteral("P003"));
    EXPECT_EQ(frmSensor::Instance()->windowTitle(), QStringLiteral("Sensors - KC40: Sensor 3"));

    // "..." drops its channels down by Space and Esc closes them, the tree taking the keys back.
    keys.press({Qt::Key_Tab, Qt::Key_Tab});
    ASSERT_EQ(keys.focusName(), QStringLiteral("chkDrop"));
    keys.press(Qt::Key_Space);
    QWidget* extra = p.control(frmSensor::Instance(), QStringLiteral("picPanelExtra"));
    ASSERT_NE(extra, nullptr);
    EXPECT_TRUE(extra->isVisible());
    keys.press(Qt::Key_Escape);
    EXPECT_FALSE(extra->isVisible());
    EXPECT_EQ(keys.focusName(), QStringLiteral("Tree"));

    // Live readings: Single; a whole run of Start (62 ticks, 60 rows), which ends by itself; a
    // run stopped by Stop; Clear.
    keys.press(Qt::ALT | Qt::Key_I);
    p.readingTicks(3);
    EXPECT_EQ(p.readingRows(), 1);
    keys.press(Qt::ALT | Qt::Key_T);
    p.readingTicks(62);
    EXPECT_EQ(p.readingRows(), 60);
    EXPECT_FALSE(frmSensor::Instance()->ReadingsRunning());
    // Stop, which had the keys, gives them back to Start in its place.
    EXPECT_EQ(keys.focusName(), QStringLiteral("cmdStart"));
    keys.press(Qt::ALT | Qt::Key_T);
    p.readingTicks(5);
    ASSERT_TRUE(frmSensor::Instance()->ReadingsRunning());
    keys.press(Qt::ALT | Qt::Key_P);
    EXPECT_FALSE(frmSensor::Instance()->ReadingsRunning());
    const int rows = p.readingRows();
    p.readingTicks(3);
    EXPECT_EQ(p.readingRows(), rows);
    keys.press(Qt::ALT | Qt::Key_L);
    EXPECT_EQ(p.readingRows(), 0);
    for (int i = 0; i < 10 && keys.focusName() != QStringLiteral("Tree"); ++i)
        keys.press(Qt::SHIFT | Qt::Key_Backtab);
    ASSERT_EQ(keys.focusName(), QStringLiteral("Tree"));

    // Download Firmware: offered for the KC40; its warning cancelled writes nothing and says so.
    // Greyed for the Pelagix, which holds sessions.
    QAction* firmware = p.main().item(QStringLiteral("mnuConfigAdvFirmware"));
    EXPECT_TRUE(reachable(firmware));
    p.program.writes();
    p.program.env.prompts.answer(platform::Answer::Cancel);
    keys.press({Qt::ALT | Qt::Key_C, Qt::Key_V});  // Configure > Advanced
    while (QApplication::activePopupWidget()
           && static_cast<QMenu*>(QApplication::activePopupWidget())->activeAction() != firmware)
        keys.press(Qt::Key_Down);
    keys.press(Qt::Key_Return);
    EXPECT_EQ(status(), QStringLiteral("Firmware download cancelled: nothing was written."));
    EXPECT_EQ(p.program.writes(), QStringList{});
    for (int i = 0; i < 3; ++i) {
        keys.press(Qt::Key_Up);
        p.nodeReadTick();
    }
    ASSERT_EQ(p.selectedNode(), QStringLiteral("P001"));
    EXPECT_FALSE(reachable(firmware));

    // Test mode: Monitor from the tree's pop-up menu (Shift+F10) shows the instrument's readings
    // in a window of its own, which Esc closes.
    popUpCommand(QStringLiteral("mnuMonitor"));
    QWidget* monitor = shownWindow(QStringLiteral("frmMonitor"));
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(QApplication::activeWindow(), monitor);
    keys.press(Qt::Key_Escape);
    EXPECT_EQ(shownWindow(QStringLiteral("frmMonitor")), nullptr);
}

TEST_F(KeyboardTour, BothCalibrationsAndTheTwoPointPhCalibrationWithThePassword)
{
    // Field calibration (Ctrl+F) of the KC40's conductivity: Tab follows the page as it shows;
    // a new temperature coefficient typed as a German desktop writes it, Enter is OK and writes it.
    p.program.select(QStringLiteral("P003"));
    p.nodeReadTick();
    bool fieldSeen = false;
    keys.whenOpen(QStringLiteral("frmFieldCal"), [&](QWidget* dialog) {
        fieldSeen = true;
        ASSERT_EQ(keys.focusName(), QStringLiteral("lvChannels"));
        keys.press(Qt::Key_Down);
        auto* list = p.control<QListWidget>(dialog, QStringLiteral("lvChannels"));
        ASSERT_EQ(list->currentRow(), 1);
        EXPECT_EQ(tabWalk(keys),
                  (QStringList{"txtChannelDesc", "cboCondRefTemp", "chkCondNonLinear", "txtCalValue(3)", "txtCalValue(4)",
                               "txtChannelComment", "txtCondWarning", "txtCalc(0)", "txtCalc(2)", "cmdCalc(0)",
                               "cmdCalc(1)", "cmdOK", "cmdCancel", "lvChannels"}));
        keys.press({Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab});
        ASSERT_EQ(keys.focusName(), QStringLiteral("txtCalValue(3)"));
        keys.press(Qt::CTRL | Qt::Key_A);
        keys.type(QStringLiteral("1,95"));
        p.program.writes();
        keys.press(Qt::Key_Return);
    });
    keys.press(Qt::CTRL | Qt::Key_F);
    EXPECT_TRUE(fieldSeen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The conductivity channel's field calibration block, its temperature coefficient 1.95 in the
    // instrument's float: exponent 1, mantissa 0.975 x 2^23 = 8178893 (0xF999 and 77 x 512 + 1).
    QStringList written = p.program.writes();
    ASSERT_FALSE(written.isEmpty());
    EXPECT_TRUE(written.first().startsWith(QStringLiteral("03 10 80 70")));
    EXPECT_TRUE(written.first().contains(QStringLiteral("F9 99 9A 01"))) << written.first().toStdString();

    // Advanced calibration (Ctrl+A; test mode passes the password): its pages by the keys, Esc
    // closes it and writes nothing.
    bool advancedSeen = false;
    keys.whenOpen(QStringLiteral("frmFactoryCal"), [&](QWidget*) {
        advancedSeen = true;
        ASSERT_EQ(keys.focusName(), QStringLiteral("lvChannels"));
        keys.press(Qt::Key_Down);
        keys.press(Qt::Key_Tab);
        EXPECT_EQ(keys.focusName(), QStringLiteral("txtParamDesc"));
        keys.press(Qt::Key_Escape);
    });
    keys.press(Qt::CTRL | Qt::Key_A);
    EXPECT_TRUE(advancedSeen);
    EXPECT_EQ(p.program.writes(), QStringList{});

    // The Pelagix, as a technician has the program: no test or factory mode, so the overrides ask
    // for the password; the help texts beside the program.
    ServiceMode service;
    for (const char* help : {"FieldCal_pH.html", "FieldCal_Thermistor.html"}) {
        QFile shipped(QDir(testpaths::DataDir()).filePath(QLatin1String(help)));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        p.program.env.writeProgramFile(QLatin1String(help), shipped.readAll());
    }
    p.program.select(QStringLiteral("P001"));
    p.nodeReadTick();
    bool phSeen = false;
    QString slope, intercept;
    keys.whenOpen(QStringLiteral("frmFieldCal"), [&](QWidget* dialog) {
        phSeen = true;
        auto* list = p.control<QListWidget>(dialog, QStringLiteral("lvChannels"));
        auto* ok = p.control<QPushButton>(dialog, QStringLiteral("cmdOK"));
        const auto box = [&](const char* name) { return p.control<QLineEdit>(dialog, QLatin1String(name)); };
        // The red notice: OK hidden while the instrument holds sessions.
        EXPECT_TRUE(p.control(dialog, QStringLiteral("lblNoSessions"))->isVisible());
        EXPECT_FALSE(ok->isVisible());
        keys.press(Qt::Key_Down);
        ASSERT_EQ(list->currentItem()->text(), QStringLiteral("2: pH"));

        // The first point: 7 typed into its Ref box, Measure, the reading window's OK.
        ASSERT_TRUE(tabTo(keys, QStringLiteral("txtCalc(0)")));
        keys.type(QStringLiteral("7"));
        ASSERT_TRUE(tabTo(keys, QStringLiteral("cmdCalc(0)")));
        bool measured = false;
        keys.whenOpen(QStringLiteral("frmCalMeasure"), [&](QWidget*) {
            measured = true;
            frmCalMeasure::Instance()->Timer1_Timer();  // its one-second reading
            keys.press(Qt::Key_Return);
        });
        keys.press(Qt::Key_Space);
        EXPECT_TRUE(measured);
        const double firstMv = german(box("txtCalc(1)")->text());
        EXPECT_NEAR(firstMv, 14.6, 3.0);
        // The keys go on to the second point's Ref box: 4.
        ASSERT_EQ(keys.focusName(), QStringLiteral("txtCalc(2)"));
        keys.type(QStringLiteral("4"));

        // Its greyed mV box by Ctrl+Alt+Space, the password, then the millivolts of a pH 4 buffer.
        ASSERT_TRUE(box("txtCalc(3)")->isReadOnly());
        bool asked = false;
        keys.whenOpen(QStringLiteral("frmPassword"), [&](QWidget*) {
            asked = true;
            keys.type(QStringLiteral("vrisk"));
            keys.press(Qt::Key_Return);
        });
        keys.press(kOverride);
        EXPECT_TRUE(asked);
        ASSERT_EQ(keys.focusName(), QStringLiteral("txtCalc(3)"));
        keys.type(QStringLiteral("187"));
        // M = (187 - m1) / (4 - 7), I = m1 - 7 M: about -57.5 mV/pH and 417 mV.
        const double m = (187 - firstMv) / (4.0 - 7.0);
        slope = box("txtSlope")->text();
        intercept = box("txtOffset")->text();
        EXPECT_NEAR(german(slope), m, 0.06);
        EXPECT_NEAR(german(intercept), firstMv - 7 * m, 0.06);
        EXPECT_NEAR(german(slope), -57.5, 1.5);
        EXPECT_NEAR(german(intercept), 417, 10);

        // Apply copies M, I, the buffers and the temperature into the page's boxes.
        ASSERT_TRUE(tabTo(keys, QStringLiteral("cmdApply")));
        keys.press(Qt::Key_Space);
        EXPECT_NEAR(german(box("txtCalValue(1)")->text()), german(slope), 0.06);
        EXPECT_NEAR(german(box("txtCalValue(2)")->text()), german(intercept), 0.06);
        EXPECT_EQ(german(box("txtCalValue(3)")->text()), 7.0);
        EXPECT_EQ(german(box("txtCalValue(4)")->text()), 4.0);

        // The help text's steps, marked from the keyboard: Tab into it, Down to a step.
        auto* help = p.control<QTextBrowser>(dialog, QStringLiteral("rtfHelp"));
        ASSERT_TRUE(help->isVisible());
        ASSERT_TRUE(tabTo(keys, QStringLiteral("rtfHelp")));
        // A line is marked when its text is underlined (its first character tells).
        const auto marked = [help](const QTextBlock& line) {
            QTextCursor c(line);
            c.movePosition(QTextCursor::NextCharacter);
            return c.charFormat().fontUnderline();
        };
        for (int i = 0; i < 10 && !help->textCursor().block().textList(); ++i)
            keys.press(Qt::Key_Down);
        const QTextBlock step = help->textCursor().block();
        ASSERT_TRUE(step.textList() != nullptr);
        EXPECT_TRUE(marked(step)) << step.text().toStdString();
        // Down to the next step, line by line (a step's text takes several lines of the pane).
        for (int i = 0; i < 10 && help->textCursor().block() == step; ++i)
            keys.press(Qt::Key_Down);
        ASSERT_NE(help->textCursor().block(), step);
        EXPECT_FALSE(marked(step));
        EXPECT_TRUE(marked(help->textCursor().block()));

        // OK behind the red notice by Ctrl+Alt+Space (the password given now), then pressed.
        ASSERT_TRUE(tabTo(keys, QStringLiteral("lvChannels")));
        keys.press(kOverride);
        ASSERT_TRUE(ok->isVisible());
        ASSERT_TRUE(tabTo(keys, QStringLiteral("cmdOK")));
        p.program.writes();
        keys.press(Qt::Key_Space);
    });
    keys.press(Qt::CTRL | Qt::Key_F);
    EXPECT_TRUE(phSeen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The field calibration block of the Pelagix went out; read back, its pH channel holds M and I.
    written = p.program.writes();
    ASSERT_FALSE(written.isEmpty());
    EXPECT_TRUE(written.first().startsWith(QStringLiteral("01 10 80"))) << written.first().toStdString();
    CSensor* pelagix = frmSensor::CurrentSensor();
    ASSERT_NE(pelagix, nullptr);
    EXPECT_NEAR(pelagix->FieldCal(1, 1), german(slope), 0.06);
    EXPECT_NEAR(pelagix->FieldCal(1, 2), german(intercept), 0.06);
    EXPECT_EQ(pelagix->FieldCal(1, 3), 7.0);
    EXPECT_EQ(pelagix->FieldCal(1, 4), 4.0);
    EXPECT_EQ(keys.unopened(), QStringList{});
}

TEST_F(KeyboardTour, ASessionUploadTheFileDisplayTheGraphAndClosing)
{
    Main& main = p.main();
    // Session > New with a delayed start a day ahead: Delayed Start, Tab to its date box, Up on
    // the day; Alt+S in the window is Start.
    keys.press({Qt::ALT | Qt::Key_S, Qt::Key_N});
    ASSERT_TRUE(frmSession::Loaded());
    ASSERT_EQ(keys.focusName(), QStringLiteral("txtSessionID"));
    keys.type(QStringLiteral("Tour"));
    keys.press({Qt::ALT | Qt::Key_L, Qt::Key_Tab});
    ASSERT_EQ(keys.focusName(), QStringLiteral("DTPicker1"));
    auto* start = p.control<QDateTimeEdit>(frmSession::Instance(), QStringLiteral("DTPicker1"));
    const QDate day = start->date();
    keys.press(Qt::Key_Up);
    EXPECT_EQ(start->date(), day.addDays(1));
    p.program.writes();
    keys.press(Qt::ALT | Qt::Key_S);
    EXPECT_FALSE(frmSession::Loaded());
    EXPECT_FALSE(p.program.writes().isEmpty());
    EXPECT_EQ(p.selectedNode(), QStringLiteral("S003P001"));
    p.nodeReadTick();
    EXPECT_EQ(keys.focusName(), QStringLiteral("Tree"));

    // The first session uploaded (Session > Upload...), Enter to start, Enter on View: the File
    // Display window shows the file.
    keys.press({Qt::Key_Up, Qt::Key_Up});
    p.nodeReadTick();
    ASSERT_EQ(p.selectedNode(), QStringLiteral("S001P001"));
    const QString uploaded = p.program.env.dir.filePath(QStringLiteral("documents/tour.tvd"));
    p.program.env.prompts.answerFiles({uploaded});
    bool uploadSeen = false;
    keys.whenOpen(QStringLiteral("frmUpload"), [&](QWidget*) {
        uploadSeen = true;
        ASSERT_EQ(keys.focusName(), QStringLiteral("cmdStart"));
        keys.press(Qt::Key_Return);
        EXPECT_EQ(keys.focusName(), QStringLiteral("cmdView"));
        keys.press(Qt::Key_Return);
    });
    keys.press({Qt::ALT | Qt::Key_S, Qt::Key_U});
    EXPECT_TRUE(uploadSeen);
    ASSERT_TRUE(frmData::Loaded());
    EXPECT_EQ(frmData::CurrentFile(), uploaded);

    // Ctrl+Tab to the Sensor window; F6 brings the File Display window to the front again.
    keys.press(Qt::CTRL | Qt::Key_Tab);
    ASSERT_EQ(main.ActiveChild(), static_cast<ChildWindow*>(frmSensor::Instance()));
    keys.press(Qt::Key_F6);
    ASSERT_EQ(main.ActiveChild(), static_cast<ChildWindow*>(frmData::Instance()));

    // Its grid: the cursor on the first record, Down from the column titles into the records,
    // Right to the last value with Rec# and Date/Time still in view.
    ASSERT_TRUE(tabTo(keys, QStringLiteral("gridData")));
    auto* grid = p.control<QTableWidget>(frmData::Instance(), QStringLiteral("gridData"));
    keys.press({Qt::Key_Up, Qt::Key_Down});
    EXPECT_EQ(grid->item(grid->currentRow(), 0)->text(), QStringLiteral("1"));
    for (int i = 0; i < grid->columnCount(); ++i)
        keys.press(Qt::Key_Right);
    EXPECT_EQ(grid->currentColumn(), grid->columnCount() - 1);
    EXPECT_TRUE(p.control(grid, QStringLiteral("frozenColumns"))->isVisible());
    // File > Print (Ctrl+P): the print dialog opens on its printer list.
    bool printSeen = false;
    keys.whenOpen(QStringLiteral("QPrintDialog"), [&](QWidget*) {
        printSeen = true;
        EXPECT_EQ(keys.focusName(), QStringLiteral("printers"));
        keys.press(Qt::Key_Escape);
    });
    keys.press(Qt::CTRL | Qt::Key_P);
    EXPECT_TRUE(printSeen);

    // F7 plots the file shown; + zooms into it and the arrow keys scroll; Edit > Scales... opens
    // Display Setup, Esc closes it; File > Export Graph... (Ctrl+S) writes the picture.
    keys.press(Qt::Key_F7);
    frmGraph* graph = frmGraph::Instance();
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(QApplication::activeWindow(), graph);
    EXPECT_EQ(graph->DataFileName(), uploaded);
    keys.press(Qt::Key_Plus);
    EXPECT_FALSE(graph->ZoomedOut());
    keys.press(Qt::Key_Right);
    bool scalesSeen = false;
    keys.whenOpen(QStringLiteral("frmGraphScales"), [&](QWidget*) {
        scalesSeen = true;
        keys.press(Qt::Key_Escape);
    });
    keys.press({Qt::ALT | Qt::Key_E, Qt::Key_Up, Qt::Key_Return});
    EXPECT_TRUE(scalesSeen);
    const QString picture = p.program.env.dir.filePath(QStringLiteral("documents/tour.png"));
    p.program.env.prompts.answerFiles({picture}, 4);  // "Graph as Portable Network Graphics"
    keys.press(Qt::CTRL | Qt::Key_S);
    EXPECT_TRUE(QFile::exists(picture)) << p.program.env.prompts.fileDialogs.size() << " [" << keys.focusName().toStdString() << "]";
    // File > Close, the graph's menu's last item.
    keys.press({Qt::ALT | Qt::Key_F, Qt::Key_Up, Qt::Key_Return});
    EXPECT_FALSE(graph->isVisible());
    keys.target();  // the desktop gives the activation back to the main window
    ASSERT_EQ(QApplication::activeWindow(), p.program.main.get());
    // F9 there is Debug Channel Math of the File Display window, which Esc closes.
    keys.press(Qt::Key_F9);
    QWidget* math = shownWindow(QStringLiteral("frmDebugMath"));
    ASSERT_NE(math, nullptr);
    EXPECT_EQ(QApplication::activeWindow(), math);
    keys.press(Qt::Key_Escape);
    EXPECT_EQ(shownWindow(QStringLiteral("frmDebugMath")), nullptr);

    // Every child window closed with Ctrl+F4: the File Display window, then the Sensor window.
    keys.target();
    ASSERT_EQ(QApplication::activeWindow(), p.program.main.get());
    keys.press(Qt::CTRL | Qt::Key_F4);
    EXPECT_FALSE(frmData::Loaded());
    keys.press(Qt::CTRL | Qt::Key_F4);
    EXPECT_FALSE(frmSensor::Loaded());

    // Options > Connections..., offered now (Alt+O, N).
    bool connectionsSeen = false;
    keys.whenOpen(QStringLiteral("frmConnection"), [&](QWidget*) {
        connectionsSeen = true;
        keys.press(Qt::Key_Escape);
    });
    ASSERT_TRUE(reachable(main.item(QStringLiteral("mnuConnections"))));
    keys.press({Qt::ALT | Qt::Key_O, Qt::Key_N});
    EXPECT_TRUE(connectionsSeen);

    // Options > Communication..., by the arrow keys, closed by Esc.
    const auto optionsItem = [&](const QString& name, const QString& dialog) {
        bool seen = false;
        keys.whenOpen(dialog, [&](QWidget*) {
            seen = true;
            keys.press(Qt::Key_Escape);
        });
        QAction* item = main.item(name);
        ASSERT_TRUE(reachable(item)) << name.toStdString();
        keys.press(Qt::ALT | Qt::Key_O);
        while (QApplication::activePopupWidget() &&
               static_cast<QMenu*>(QApplication::activePopupWidget())->activeAction() != item)
            keys.press(Qt::Key_Down);
        keys.press(Qt::Key_Return);
        EXPECT_TRUE(seen) << dialog.toStdString();
    };
    optionsItem(QStringLiteral("mnuOptionsModbus"), QStringLiteral("frmModbusConfig"));

    // Options > Change Password (Alt+O, P), the password given in this run: straight to the two
    // boxes of the new one; the same new password twice, Enter.
    gAccess.gbAdvancedUnlocked = true;
    bool passwordSeen = false;
    keys.whenOpen(QStringLiteral("frmPassword"), [&](QWidget* dialog) {
        passwordSeen = true;
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Change Password"));
        keys.type(QStringLiteral("pegel7"));
        keys.press(Qt::Key_Tab);
        keys.type(QStringLiteral("pegel7"));
        keys.press(Qt::Key_Return);
    });
    keys.press({Qt::ALT | Qt::Key_O, Qt::Key_P});
    EXPECT_TRUE(passwordSeen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(keys.unopened(), QStringList{});
}
