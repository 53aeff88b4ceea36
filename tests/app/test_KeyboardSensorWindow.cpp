// The Sensor window and the child windows by keys alone, in the program's real windows with its
// simulated instruments (KeyboardUser): Tab through the window and past its readings grid, the
// live readings' buttons by their access keys, the tree walked with the arrow keys while each
// instrument is read, the tree's pop-up menu from the keyboard, and closing a child window.

#include "KeyboardUser.h"

#include "sensorwindow/frmSensor.h"
#include "sessions/frmSession.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace apptest;

TEST(KeyboardSensorWindow, TheSensorWindowTabsPastTheGridToItsButtonsWhichTakeTheirAccessKeys)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    // After the scan the keys walk the instruments.
    ASSERT_EQ(keys.focusName(), QStringLiteral("Tree"));
    EXPECT_EQ(tabWalk(keys), (QStringList{"cmdRefresh", "chkDrop", "gridData", "cmdStart", "cmdSingle", "cmdClear",
                                          "Tree"}));
    // Tab and Shift+Tab leave the grid; Ctrl+Tab leaves it for the next child window.
    keys.press({Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab});
    ASSERT_EQ(keys.focusName(), QStringLiteral("gridData"));
    keys.press(Qt::SHIFT | Qt::Key_Backtab);
    EXPECT_EQ(keys.focusName(), QStringLiteral("chkDrop"));
    keys.press({Qt::ALT | Qt::Key_S, Qt::Key_N});  // Session > New: the Session window
    ASSERT_TRUE(frmSession::Loaded());
    EXPECT_EQ(keys.focusName(), QStringLiteral("txtSessionID"));
    keys.press(Qt::CTRL | Qt::Key_Tab);
    EXPECT_EQ(keys.focusName(), QStringLiteral("Tree"));
    keys.press({Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab});
    ASSERT_EQ(keys.focusName(), QStringLiteral("gridData"));
    keys.press(Qt::CTRL | Qt::Key_Tab);
    EXPECT_EQ(keys.focusName(), QStringLiteral("txtSessionID"));
    keys.press(Qt::CTRL | Qt::Key_F4);
    EXPECT_FALSE(frmSession::Loaded());
    ASSERT_EQ(keys.focusName(), QStringLiteral("Tree"));

    // Single (Alt+I): three readings, the first two dropped, one row.
    ASSERT_EQ(p.readingRows(), 0);
    p.asked();
    keys.press(Qt::ALT | Qt::Key_I);
    p.readingTicks(3);
    EXPECT_EQ(p.readingRows(), 1);
    EXPECT_EQ(p.asked(), QList<int>{1});
    // Start (Alt+T): Stop comes with the focus; its key (Alt+P) ends the run.
    keys.press(Qt::ALT | Qt::Key_T);
    EXPECT_EQ(keys.focusName(), QStringLiteral("cmdStop"));
    p.readingTicks(5);
    EXPECT_EQ(p.readingRows(), 3);
    keys.press(Qt::ALT | Qt::Key_P);
    EXPECT_FALSE(frmSensor::Instance()->ReadingsRunning());
    auto* start = p.control<QPushButton>(frmSensor::Instance(), QStringLiteral("cmdStart"));
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->isEnabled());
    // Clear's key (Alt+L) empties the grid.
    keys.press(Qt::ALT | Qt::Key_L);
    EXPECT_EQ(p.readingRows(), 0);
    // The letters belong to no menu of the main window: none opened.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST(KeyboardSensorWindow, TheArrowKeysWalkTheTreeAsEachInstrumentIsRead)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    ASSERT_EQ(keys.focusName(), QStringLiteral("Tree"));
    ASSERT_EQ(p.selectedNode(), QStringLiteral("P001"));
    // P001 holds two sessions: its node is open, so Down goes through them first.
    QStringList walked;
    for (int i = 0; i < 4; ++i) {
        keys.press(Qt::Key_Down);
        p.nodeReadTick();  // the instrument is read, the window greyed meanwhile
        walked << p.selectedNode();
        EXPECT_EQ(keys.focusName(), QStringLiteral("Tree")) << walked.last().toStdString();
    }
    EXPECT_EQ(walked, (QStringList{"S001P001", "S002P001", "P003", "P005"}));
    keys.press(Qt::Key_Up);
    p.nodeReadTick();
    EXPECT_EQ(p.selectedNode(), QStringLiteral("P003"));
    // The next Tab stays in the Sensor window, never on the toolbar's port chooser.
    keys.press(Qt::Key_Tab);
    EXPECT_EQ(keys.focusName(), QStringLiteral("cmdRefresh"));
}

TEST(KeyboardSensorWindow, TheTreesPopUpMenuOpensWithShiftF10AndTheMenuKey)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    keys.press(Qt::Key_Down);
    keys.press(Qt::Key_Down);
    keys.press(Qt::Key_Down);
    p.nodeReadTick();
    ASSERT_EQ(p.selectedNode(), QStringLiteral("P003"));
    auto* tree = p.control<QTreeWidget>(frmSensor::Instance(), QStringLiteral("Tree"));
    ASSERT_NE(tree, nullptr);
    const QRect node(tree->viewport()->mapToGlobal(tree->visualItemRect(tree->currentItem()).topLeft()),
                     tree->visualItemRect(tree->currentItem()).size());

    QMenu* popup = p.main().menu(QStringLiteral("mnuSensorPopup"));
    for (const QKeyCombination key : {QKeyCombination(Qt::SHIFT | Qt::Key_F10), QKeyCombination(Qt::Key_Menu)}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        QPoint shownAt;
        QString active = QStringLiteral("(not seen)");
        int ticks = 0;
        // The pop-up runs its own loop, as a modal dialog does. Once it has settled, its first
        // command is the active one (as a desktop's keyboard menus open).
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QApplication::activePopupWidget() == popup && shownAt.isNull() && ++ticks > 2) {
                shownAt = popup->pos();
                active = popup->activeAction() ? popup->activeAction()->objectName() : QString();
                QTest::keyClick(popup, Qt::Key_Escape);
            }
        });
        poll.start();
        keys.press(key);
        poll.stop();
        // Just below the selected node's text.
        EXPECT_FALSE(shownAt.isNull());
        EXPECT_LE(std::abs(shownAt.y() - node.bottom()), 4) << shownAt.y() << " " << node.bottom();
        EXPECT_GE(shownAt.x(), node.left());
        EXPECT_EQ(keys.focusName(), QStringLiteral("Tree"));
        EXPECT_EQ(active, QStringLiteral("mnuSPopRescan"));
    }

    // Its first command by Enter alone: Rescan this sensor reads the instrument at 3 again.
    p.asked();
    QTimer choose;
    choose.setInterval(0);
    int ticks = 0;
    QObject::connect(&choose, &QTimer::timeout, [&] {
        // Enter once the pop-up has settled; Esc should Enter have left it open.
        if (QApplication::activePopupWidget() == popup && ++ticks >= 3)
            QTest::keyClick(popup, ticks == 3 ? Qt::Key_Return : Qt::Key_Escape);
    });
    choose.start();
    keys.press(Qt::SHIFT | Qt::Key_F10);
    choose.stop();
    p.nodeReadTick();
    EXPECT_EQ(p.asked(), QList<int>{3});
}

TEST(KeyboardSensorWindow, CtrlF4CtrlWAndFileCloseCloseTheActiveChildWindow)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    const auto reopen = [&] {
        keys.press(Qt::Key_F5);
        p.nodeReadTick();
        ASSERT_TRUE(frmSensor::Loaded());
        ASSERT_EQ(keys.focusName(), QStringLiteral("Tree"));
    };
    keys.press(Qt::CTRL | Qt::Key_F4);
    EXPECT_FALSE(frmSensor::Loaded());
    // The dial-out connections can be edited now.
    EXPECT_TRUE(p.main().item(QStringLiteral("mnuConnections"))->isEnabled());
    reopen();
    keys.press(Qt::CTRL | Qt::Key_W);
    EXPECT_FALSE(frmSensor::Loaded());
    reopen();
    // File > Close, offered for the Sensor window.
    keys.press(Qt::ALT | Qt::Key_F);
    ASSERT_EQ(QApplication::activePopupWidget(), p.main().menu(QStringLiteral("mnuFile")));
    EXPECT_TRUE(p.main().item(QStringLiteral("mnuFileClose"))->isEnabled());
    keys.press(Qt::Key_C);
    EXPECT_FALSE(frmSensor::Loaded());
    EXPECT_FALSE(p.main().item(QStringLiteral("mnuFileClose"))->isEnabled());
    // Ctrl+F4 with no child window does nothing.
    keys.press(Qt::CTRL | Qt::Key_F4);
    EXPECT_EQ(QApplication::activeWindow(), p.program.main.get());
}
