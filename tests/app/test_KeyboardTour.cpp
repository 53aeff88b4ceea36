// The README tour and a day's jobs by keys alone (KeyboardUser), in the program's real windows
// with its simulated instruments, the main window 1024 x 768: a scan, the tree walked, live
// readings Single, Start and Stop, both calibrations, a session started, a session uploaded and
// viewed in the File Display window, the graph with a zoom, Debug Channel Math, and every window
// closed again; the Options > Connections step of the modem tour once the Sensor window is closed.

#include "KeyboardUser.h"

#include "datafiles/frmData.h"
#include "graph/frmGraph.h"
#include "sensorwindow/frmSensor.h"
#include "sessions/frmSession.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace apptest;

TEST(KeyboardTour, ScanReadingsCalibrationsSessionUploadDisplayGraphAndClosingByKeysAlone)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    Main& main = p.main();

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

    // Live readings: Single, then a whole run of Start (62 ticks, 60 rows), which ends by itself.
    keys.press(Qt::ALT | Qt::Key_I);
    p.readingTicks(3);
    EXPECT_EQ(p.readingRows(), 1);
    keys.press(Qt::ALT | Qt::Key_T);
    p.readingTicks(62);
    EXPECT_EQ(p.readingRows(), 60);
    EXPECT_FALSE(frmSensor::Instance()->ReadingsRunning());
    // Stop, which had the keys, gives them back to Start in its place.
    EXPECT_EQ(keys.focusName(), QStringLiteral("cmdStart"));
    keys.press(Qt::SHIFT | Qt::Key_Backtab);
    keys.press(Qt::SHIFT | Qt::Key_Backtab);
    keys.press(Qt::SHIFT | Qt::Key_Backtab);
    keys.press(Qt::SHIFT | Qt::Key_Backtab);
    ASSERT_EQ(keys.focusName(), QStringLiteral("Tree"));

    // Field calibration (Ctrl+F) of the KC40's conductivity: Tab follows the page as it shows;
    // a new temperature coefficient typed, Enter is OK and writes it.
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
        keys.type(QStringLiteral("1.95"));
        p.program.writes();
        keys.press(Qt::Key_Return);
    });
    keys.press(Qt::CTRL | Qt::Key_F);
    EXPECT_TRUE(fieldSeen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The conductivity channel's field calibration block, its temperature coefficient 1.95 in the
    // instrument's float: exponent 1, mantissa 0.975 x 2^23 = 8178893 (0xF999 and 77 x 512 + 1).
    const QStringList written = p.program.writes();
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

    // Back to the Pelagix: a session started from Session > New (Alt+S in the window is Start).
    for (int i = 0; i < 3; ++i) {
        keys.press(Qt::Key_Up);
        p.nodeReadTick();
    }
    ASSERT_EQ(p.selectedNode(), QStringLiteral("P001"));
    keys.press({Qt::ALT | Qt::Key_S, Qt::Key_N});
    ASSERT_TRUE(frmSession::Loaded());
    ASSERT_EQ(keys.focusName(), QStringLiteral("txtSessionID"));
    keys.type(QStringLiteral("Tour"));
    keys.press(Qt::ALT | Qt::Key_S);
    EXPECT_FALSE(frmSession::Loaded());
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

    // F7 plots the file shown; + zooms into it; F9 there is Debug Channel Math of the File
    // Display window, which Esc closes.
    keys.press(Qt::Key_F7);
    frmGraph* graph = frmGraph::Instance();
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(QApplication::activeWindow(), graph);
    EXPECT_EQ(graph->DataFileName(), uploaded);
    keys.press(Qt::Key_Plus);
    EXPECT_FALSE(graph->ZoomedOut());
    // File > Close, the graph's menu's last item.
    keys.press({Qt::ALT | Qt::Key_F, Qt::Key_Up, Qt::Key_Return});
    EXPECT_FALSE(graph->isVisible());
    keys.target();  // the desktop gives the activation back to the main window
    ASSERT_EQ(QApplication::activeWindow(), p.program.main.get());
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
    EXPECT_EQ(keys.unopened(), QStringList{});
}
