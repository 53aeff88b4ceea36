// Settings dialogs opened on an instrument whose stored value is out of its box's range (the data
// logger at 7 stores a warm-up time of 0 ms and a flow configuration of 0, 0, 0), by keys alone
// (KeyboardUser): Tab walks past the boxes the user has not edited to OK and Cancel, and Cancel
// writes nothing; OK refuses the stored value with the box's message and the focus in the box; a
// box the user edits is checked on leaving, as before; the values typed are written as typed.

#include "KeyboardUser.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

// Opens the dialog of Item on the instrument at 7 and runs Steps in it.
void inDialog(KeyboardProgram& p, const char* item, const char* dialog, const std::function<void(QWidget*)>& steps)
{
    p.program.select(QStringLiteral("P007"));
    p.nodeReadTick();
    bool seen = false;
    p.keys.whenOpen(QLatin1String(dialog), [&](QWidget* d) {
        seen = true;
        steps(d);
    });
    p.keys.target();
    p.program.main->item(QLatin1String(item))->trigger();
    MenuProgram::settle();
    EXPECT_TRUE(seen) << dialog;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace

TEST(KeyboardStoredOutOfRange, WarmUpTabReachesCancelAndOkRefusesTheStoredZero)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    auto& prompts = p.program.env.prompts;
    // Tab from the box to Cancel, no message on the way; Cancel (Space) writes nothing.
    inDialog(p, "mnuConfigWarmUp", "frmWarmUp", [&](QWidget*) {
        EXPECT_EQ(keys.focusName(), QStringLiteral("txtWarmUp"));
        prompts.shown.clear();
        p.program.writes();
        const QStringList walk = tabWalk(keys);
        EXPECT_TRUE(walk.contains(QStringLiteral("cmdOK"))) << walk.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(walk.contains(QStringLiteral("cmdCancel"))) << walk.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(prompts.texts(), QStringList{});
        while (keys.focusName() != QStringLiteral("cmdCancel") && walk.contains(QStringLiteral("cmdCancel")))
            keys.press(Qt::Key_Tab);
        keys.press(Qt::Key_Space);
    });
    EXPECT_EQ(p.program.writes(), QStringList{});

    // Enter (OK) on the stored 0 refuses it; a value typed out of range is refused on leaving;
    // 1000 is written: 0x03E8 to register 0xFD00.
    inDialog(p, "mnuConfigWarmUp", "frmWarmUp", [&](QWidget*) {
        prompts.shown.clear();
        p.program.writes();
        keys.press(Qt::Key_Return);
        EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Delay must be between 500 and 32750.")});
        EXPECT_EQ(keys.focusName(), QStringLiteral("txtWarmUp"));
        prompts.shown.clear();
        keys.type(QStringLiteral("100"));
        keys.press(Qt::Key_Tab);
        EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Delay must be between 500 and 32750.")});
        EXPECT_EQ(keys.focusName(), QStringLiteral("txtWarmUp"));
        keys.type(QStringLiteral("1000"));
        keys.press(Qt::Key_Return);
    });
    const QStringList written = p.program.writes();
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written.first().startsWith(QStringLiteral("07 10 FD 00 00 01 02 03 E8")) ||
                written.first().startsWith(QStringLiteral("07 06 FD 00 03 E8")))
        << written.first().toStdString();
}

TEST(KeyboardStoredOutOfRange, AccumulatorSettingsTabReachesCancelAndOkRefusesTheStoredZeros)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    auto& prompts = p.program.env.prompts;
    const QString range = QStringLiteral("Values must be between 1 and 65535.");
    inDialog(p, "mnuConfigAccumulatorSettings", "frmAccumulatorSettings", [&](QWidget*) {
        EXPECT_EQ(keys.focusName(), QStringLiteral("txtMinSwitchClosed"));
        prompts.shown.clear();
        p.program.writes();
        const QStringList walk = tabWalk(keys);
        for (const char* control : {"txtMinSwitchOpen", "txtDivider", "cmdOK", "cmdCancel"})
            EXPECT_TRUE(walk.contains(QLatin1String(control))) << control << ": " << walk.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(prompts.texts(), QStringList{});
        keys.press(Qt::Key_Escape);
    });
    EXPECT_EQ(p.program.writes(), QStringList{});

    inDialog(p, "mnuConfigAccumulatorSettings", "frmAccumulatorSettings", [&](QWidget*) {
        prompts.shown.clear();
        p.program.writes();
        // OK refuses the first box holding the stored 0.
        keys.press(Qt::Key_Return);
        EXPECT_EQ(prompts.texts(), QStringList{range});
        EXPECT_EQ(keys.focusName(), QStringLiteral("txtMinSwitchClosed"));
        prompts.shown.clear();
        keys.type(QStringLiteral("10"));
        keys.press(Qt::Key_Tab);
        // The next box, still the stored 0, is left without a refusal once; typed out of range
        // it is refused on leaving.
        EXPECT_EQ(keys.focusName(), QStringLiteral("txtMinSwitchOpen"));
        keys.type(QStringLiteral("70000"));
        keys.press(Qt::Key_Tab);
        EXPECT_EQ(prompts.texts(), QStringList{range});
        EXPECT_EQ(keys.focusName(), QStringLiteral("txtMinSwitchOpen"));
        keys.type(QStringLiteral("20"));
        keys.press(Qt::Key_Tab);
        EXPECT_EQ(keys.focusName(), QStringLiteral("txtDivider"));
        keys.type(QStringLiteral("1"));
        keys.press(Qt::Key_Return);
    });
    // 10, 20 and 1 from register 0xFD23 (read back from 0xFD24), then the auto-reset flag 0.
    const QStringList written = p.program.writes();
    ASSERT_GE(written.size(), 2);
    EXPECT_TRUE(written.at(0).startsWith(QStringLiteral("07 10 FD 23 00 03 06 00 0A 00 14 00 01"))) << written.at(0).toStdString();
    EXPECT_TRUE(written.at(1).contains(QStringLiteral("FD 20"))) << written.at(1).toStdString();
}
