// Keys typed in the main window while one of its child windows is in front: a child window's own
// access keys against the menu bar's, and a File Open that falls back to the File Display window
// behind the Sensor window.

#include "MenuProgram.h"

#include "datafiles/frmData.h"
#include "sensorwindow/frmSensor.h"
#include "sessions/frmSession.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using apptest::Line;
using apptest::MenuProgram;

namespace {

// Alt+Letter typed in Control, which has the focus. The menu it opened, if any, is returned and
// closed again.
QMenu* altKey(QWidget* control, Qt::Key letter)
{
    control->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), control);
    QTest::keyClick(control, letter, Qt::AltModifier);
    MenuProgram::settle();
    auto* opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (opened) {
        opened->close();
        MenuProgram::settle();
    }
    return opened;
}

}  // namespace

TEST(ChildWindowKeys, AWindowsOwnAccessKeysWinOverTheMenuBars)
{
    MenuProgram program(Line::Field);
    Main& main = *program.main;
    program.select(QStringLiteral("P001"));
    main.RunCommand(QStringLiteral("mnuSessionNew"));
    frmSession* session = frmSession::Instance();
    ASSERT_NE(session, nullptr);
    program.mainInFront();
    auto* name = session->findChild<QLineEdit*>(QStringLiteral("txtSessionID"));

    // Letters the Session window does not mark open the main window's menus.
    EXPECT_EQ(altKey(name, Qt::Key_F), main.menu(QStringLiteral("mnuFile")));
    EXPECT_EQ(altKey(name, Qt::Key_W), main.menu(QStringLiteral("mnuWindow")));

    // Its Open, Clear and Start buttons ("&Open", "&Clear", "&Start") against the Options,
    // Configure and Session menus: the buttons are pressed.
    EXPECT_EQ(altKey(name, Qt::Key_O), nullptr);
    ASSERT_EQ(program.env.prompts.openDialogs.size(), 1u);
    EXPECT_EQ(program.env.prompts.openDialogs[0].title, QStringLiteral("Open a Saved Session Profile"));

    name->setText(QStringLiteral("Pump 7"));
    EXPECT_EQ(altKey(name, Qt::Key_C), nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("New Session"));

    name->setText(QStringLiteral("Pump 7"));
    program.writes();
    EXPECT_EQ(altKey(name, Qt::Key_S), nullptr);
    EXPECT_FALSE(program.writes().isEmpty());
    EXPECT_FALSE(frmSession::Loaded());  // a started session closes the window
    EXPECT_EQ(frmSensor::Instance()->tree().selectedKey(), QStringLiteral("S003P001"));

    // In the Sensor window, which marks no letters, Alt+S is the Session menu's.
    MenuProgram::settle();
    EXPECT_EQ(altKey(frmSensor::Instance(), Qt::Key_S), main.menu(QStringLiteral("mnuSession")));
}

TEST(ChildWindowKeys, ACancelledFileOpenBehindTheSensorWindowLeavesItsMenus)
{
    // With the Sensor window in front, Ctrl+O is the File Display window's open dialog; cancelled,
    // the Sensor window is still in front with its font size and its File menu.
    MenuProgram program(Line::Field);
    Main& main = *program.main;
    program.select(QStringLiteral("P001"));
    main.RunCommand(QStringLiteral("mnuViewFontSize(4)"));  // 12 points
    program.mainInFront();
    frmSensor::Instance()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), frmSensor::Instance());
    QAction* fontSize = main.item(QStringLiteral("mnuOptionFont"));
    ASSERT_TRUE(fontSize->isVisible());
    ASSERT_TRUE(main.item(QStringLiteral("mnuFilePrint"))->isEnabled());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    MenuProgram::settle();
    ASSERT_EQ(program.env.prompts.fileDialogs.size(), 1u);
    EXPECT_EQ(program.env.prompts.fileDialogs[0].title, QStringLiteral("Open a Data File for Display"));
    EXPECT_FALSE(frmData::Loaded());

    EXPECT_TRUE(fontSize->isVisible());
    EXPECT_TRUE(main.item(QStringLiteral("mnuViewFontSize(4)"))->isChecked());
    EXPECT_FALSE(main.item(QStringLiteral("mnuViewFontSize(2)"))->isChecked());
    EXPECT_TRUE(main.item(QStringLiteral("mnuFilePrint"))->isEnabled());
}
