// The date and time boxes by keys alone (KeyboardUser): Tab and Shift+Tab leave each box in one
// step (a box that walked its six fields first held the keys six times), while within it
// Ctrl+Right moves to the next field and Up steps the field the cursor is in. Every date box of
// the program: the sensor clock's date and time, the Session window's delayed start and the batch
// start's.

#include "KeyboardUser.h"

#include "sessions/frmSession.h"

#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

// With the focus on the date box Name of Window: Tab leaves it at once and Shift+Tab comes back;
// Ctrl+Right and Up step its second field (the month, or the minutes of a time box) by one.
void tabLeavesAndArrowsStep(KeyboardUser& keys, QWidget* window, const QString& name)
{
    SCOPED_TRACE(name.toStdString());
    auto* box = window->findChild<QDateTimeEdit*>(name);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(keys.focusName(), name);
    keys.press(Qt::Key_Tab);
    const QString next = keys.focusName();
    EXPECT_NE(next, name);
    keys.press(Qt::SHIFT | Qt::Key_Backtab);
    ASSERT_EQ(keys.focusName(), name);

    box->setSelectedSection(box->sectionAt(0));
    const QDateTime before = box->dateTime();
    keys.press({Qt::CTRL | Qt::Key_Right, Qt::Key_Up});
    EXPECT_EQ(box->currentSectionIndex(), 1);
    const QDateTime after = box->dateTime();
    if (box->sectionAt(1) == QDateTimeEdit::MonthSection)
        EXPECT_EQ(after.date(), before.date().addMonths(1));
    else
        EXPECT_EQ(after.time(), before.time().addSecs(60));
    EXPECT_EQ(keys.focusName(), name);
}

}  // namespace

TEST(KeyboardDateBoxes, TabLeavesEveryDateBoxInOneStepAndTheArrowsWorkWithin)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;

    // The sensor clock of the KC40 (no sessions, so no banner): its date box has the focus.
    p.program.select(QStringLiteral("P003"));
    p.nodeReadTick();
    bool clockSeen = false;
    keys.whenOpen(QStringLiteral("frmSensorClock"), [&](QWidget* dialog) {
        clockSeen = true;
        tabLeavesAndArrowsStep(keys, dialog, QStringLiteral("DTPicker1"));
        keys.press(Qt::Key_Tab);
        EXPECT_EQ(keys.focusName(), QStringLiteral("DTPicker2"));
        tabLeavesAndArrowsStep(keys, dialog, QStringLiteral("DTPicker2"));
        keys.press(Qt::Key_Escape);
    });
    keys.press({Qt::ALT | Qt::Key_C, Qt::Key_C});  // Configure > Sensor Clock...
    EXPECT_TRUE(clockSeen);

    // The Session window's delayed start (Session > New, Delayed Start, Tab).
    p.program.select(QStringLiteral("P001"));
    p.nodeReadTick();
    keys.press({Qt::ALT | Qt::Key_S, Qt::Key_N});
    ASSERT_TRUE(frmSession::Loaded());
    keys.press({Qt::ALT | Qt::Key_L, Qt::Key_Tab});
    tabLeavesAndArrowsStep(keys, frmSession::Instance(), QStringLiteral("DTPicker1"));
    keys.press(Qt::CTRL | Qt::Key_F4);
    EXPECT_FALSE(frmSession::Loaded());

    // The batch start's.
    bool batchSeen = false;
    keys.whenOpen(QStringLiteral("frmBatchStart"), [&](QWidget* dialog) {
        batchSeen = true;
        keys.press({Qt::ALT | Qt::Key_L, Qt::Key_Tab});
        tabLeavesAndArrowsStep(keys, dialog, QStringLiteral("DTPicker1"));
        keys.press(Qt::Key_Escape);
    });
    p.program.main->item(QStringLiteral("mnuSessionBatchNew"))->trigger();
    MenuProgram::settle();
    EXPECT_TRUE(batchSeen);
    EXPECT_EQ(p.program.writes(), QStringList{});
    EXPECT_EQ(keys.unopened(), QStringList{});
}
