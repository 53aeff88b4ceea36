// Close's keys (Ctrl+F4, Ctrl+W, Ctrl+X) pressed in a tool window of the main window, by keys
// alone (KeyboardUser): the main window's shortcuts reach its tool windows too, and the keys close
// the tool window in front, not the child window behind it; the focus goes back where it was.

#include "KeyboardUser.h"

#include "datafiles/frmData.h"
#include "sensorwindow/frmSensor.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

QWidget* shownWindow(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == name)
            return w;
    return nullptr;
}

}  // namespace

TEST(CloseKeysInToolWindows, DebugChannelMathClosesAndTheWindowBehindStays)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    ASSERT_EQ(keys.focusName(), QStringLiteral("Tree"));
    // Debug Channel Math of the selected instrument (F9), in front of the Sensor window.
    for (const QKeyCombination key : {QKeyCombination(Qt::CTRL | Qt::Key_F4), QKeyCombination(Qt::CTRL | Qt::Key_W),
                                      QKeyCombination(Qt::CTRL | Qt::Key_X)}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        keys.press(Qt::Key_F9);
        ASSERT_NE(shownWindow(QStringLiteral("frmDebugMath")), nullptr);
        ASSERT_EQ(QApplication::activeWindow(), shownWindow(QStringLiteral("frmDebugMath")));
        keys.press(key);
        EXPECT_EQ(shownWindow(QStringLiteral("frmDebugMath")), nullptr);
        EXPECT_TRUE(frmSensor::Loaded());
        EXPECT_EQ(keys.focusName(), QStringLiteral("Tree"));
    }
    // The File Display window's (F6 and a file, then F9): the File Display window stays.
    p.program.env.prompts.answerFiles({p.sessionFile()});
    keys.press(Qt::Key_F6);
    ASSERT_TRUE(frmData::Loaded());
    const QString dataFocus = keys.focusName();
    keys.press(Qt::Key_F9);
    ASSERT_NE(shownWindow(QStringLiteral("frmDebugMath")), nullptr);
    keys.press(Qt::CTRL | Qt::Key_F4);
    EXPECT_EQ(shownWindow(QStringLiteral("frmDebugMath")), nullptr);
    EXPECT_TRUE(frmData::Loaded());
    EXPECT_EQ(keys.focusName(), dataFocus);
    // In the main window the keys close its active child window, as before.
    keys.press(Qt::CTRL | Qt::Key_F4);
    EXPECT_FALSE(frmData::Loaded());
    EXPECT_TRUE(frmSensor::Loaded());
    EXPECT_EQ(keys.focusName(), QStringLiteral("Tree"));
}
