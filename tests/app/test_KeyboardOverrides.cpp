// The service overrides by keys alone (KeyboardUser), for a user without a mouse: Ctrl+Alt+Space
// does what Ctrl+Alt and a click do. In the calibration dialogs, with the focus on a calculator
// point (its reference box or its Measure button), the point's greyed measured box opens, takes
// the focus and takes what is typed; elsewhere, while the sessions banner hides OK (there, in the
// settings dialogs and in Sensor Address), OK is revealed. The password is asked for as for the
// click, a refused one opens nothing, and the keys where nothing opens only beep.

#include "KeyboardUser.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

const QKeyCombination kOverride = Qt::CTRL | Qt::ALT | Qt::Key_Space;

// The read-only boxes of a calibration dialog's calculators, by name.
QStringList lockedCalculatorBoxes(const QWidget* dialog)
{
    QStringList names;
    for (const QLineEdit* box : dialog->findChildren<QLineEdit*>())
        if (box->objectName().startsWith(QLatin1String("txtCalc(")) && box->isReadOnly())
            names << box->objectName();
    names.sort();
    return names;
}

QWidget* child(const QWidget* dialog, const QString& name) { return dialog->findChild<QWidget*>(name); }

}  // namespace

TEST(KeyboardOverrides, CtrlAltSpaceOnACalculatorPointOpensItsMeasuredBoxOnly)
{
    struct Route {
        const char* node;
        Qt::Key dialogKey;  // Ctrl+F field, Ctrl+A advanced calibration
        const char* dialog;
        int page;           // the channel list's row
        const char* from;   // where the focus is
        const char* box;    // the box that opens
    } const routes[] = {
        {"P001", Qt::Key_F, "frmFieldCal", 1, "txtCalc(0)", "txtCalc(1)"},   // pH, first point's Ref
        {"P001", Qt::Key_F, "frmFieldCal", 1, "cmdCalc(1)", "txtCalc(3)"},   // pH, second Measure
        {"P001", Qt::Key_F, "frmFieldCal", 3, "cmdCalc(0)", "txtCalc(1)"},   // Redox: one point
        {"P001", Qt::Key_A, "frmFactoryCal", 1, "txtCalc(2)", "txtCalc(3)"}, // the advanced two points
        {"P003", Qt::Key_A, "frmFactoryCal", 1, "txtCalc(5)", "txtCalc(4)"}, // conductance
        {"P003", Qt::Key_A, "frmFactoryCal", 1, "cmdCalc(2)", "txtCalc(4)"},
    };
    KeyboardProgram p;
    for (const Route& r : routes) {
        SCOPED_TRACE(std::string(r.node) + " " + r.dialog + " " + r.from);
        p.program.select(QLatin1String(r.node));
        p.nodeReadTick();
        bool seen = false;
        p.keys.whenOpen(QLatin1String(r.dialog), [&](QWidget* dialog) {
            seen = true;
            for (int i = 0; i < r.page; ++i)
                p.keys.press(Qt::Key_Down);
            ASSERT_TRUE(tabTo(p.keys, QLatin1String(r.from)));
            QStringList locked = lockedCalculatorBoxes(dialog);
            ASSERT_TRUE(locked.contains(QLatin1String(r.box)));
            p.keys.press(kOverride);
            EXPECT_EQ(p.keys.focusName(), QLatin1String(r.box));
            p.keys.type(QStringLiteral("187"));
            EXPECT_EQ(static_cast<QLineEdit*>(child(dialog, QLatin1String(r.box)))->text(), QStringLiteral("187"));
            // That box alone: the point's other boxes and the results stay locked.
            locked.removeAll(QLatin1String(r.box));
            EXPECT_EQ(lockedCalculatorBoxes(dialog), locked);
            p.keys.press(Qt::Key_Escape);
        });
        p.keys.press(Qt::CTRL | r.dialogKey);
        EXPECT_TRUE(seen);
        EXPECT_EQ(p.program.writes(), QStringList{});
    }
}

TEST(KeyboardOverrides, ThePasswordIsAskedAsForTheClickARefusalOpensNothingAndNowhereElseOnlyBeeps)
{
    KeyboardProgram p;
    auto& env = p.program.env;
    ServiceMode service;
    p.program.select(QStringLiteral("P001"));
    p.nodeReadTick();
    bool seen = false;
    p.keys.whenOpen(QStringLiteral("frmFieldCal"), [&](QWidget* dialog) {
        seen = true;
        auto* measured = static_cast<QLineEdit*>(child(dialog, QStringLiteral("txtCalc(3)")));
        QWidget* ok = child(dialog, QStringLiteral("cmdOK"));
        ASSERT_FALSE(ok->isVisible());
        p.keys.press(Qt::Key_Down);
        ASSERT_TRUE(tabTo(p.keys, QStringLiteral("txtCalc(2)")));

        // A wrong password, then the password box cancelled: the box stays locked, the focus where
        // it was.
        bool asked = false;
        p.keys.whenOpen(QStringLiteral("frmPassword"), [&](QWidget*) {
            asked = true;
            p.keys.type(QStringLiteral("guess"));
            p.keys.press(Qt::Key_Return);
            EXPECT_EQ(env.prompts.texts(), QStringList{QStringLiteral("*** Password is Incorrect")});
            p.keys.press(Qt::Key_Escape);
        });
        p.keys.press(kOverride);
        EXPECT_TRUE(asked);
        EXPECT_TRUE(measured->isReadOnly());
        EXPECT_EQ(p.keys.focusName(), QStringLiteral("txtCalc(2)"));

        // The password given: the box opens, and the banner's OK needs no password again.
        asked = false;
        p.keys.whenOpen(QStringLiteral("frmPassword"), [&](QWidget*) {
            asked = true;
            p.keys.type(QStringLiteral("vrisk"));
            p.keys.press(Qt::Key_Return);
        });
        p.keys.press(kOverride);
        EXPECT_TRUE(asked);
        EXPECT_FALSE(measured->isReadOnly());
        EXPECT_EQ(p.keys.focusName(), QStringLiteral("txtCalc(3)"));
        // Opened, the box is a stop of the Tab order again: Shift+Tab comes back to it.
        p.keys.press(Qt::Key_Tab);
        p.keys.press(Qt::SHIFT | Qt::Key_Backtab);
        EXPECT_EQ(p.keys.focusName(), QStringLiteral("txtCalc(3)"));

        ASSERT_TRUE(tabTo(p.keys, QStringLiteral("lvChannels")));
        p.keys.press(kOverride);
        EXPECT_TRUE(ok->isVisible());
        EXPECT_TRUE(ok->isEnabled());
        EXPECT_TRUE(tabTo(p.keys, QStringLiteral("cmdOK")));

        // Nothing is left to open: the keys only beep.
        const int beeps = env.desktop.beeps;
        const QStringList locked = lockedCalculatorBoxes(dialog);
        ASSERT_TRUE(tabTo(p.keys, QStringLiteral("lvChannels")));
        p.keys.press(kOverride);
        EXPECT_EQ(env.desktop.beeps, beeps + 1);
        EXPECT_EQ(lockedCalculatorBoxes(dialog), locked);
        p.keys.press(Qt::Key_Escape);
    });
    p.keys.press(Qt::CTRL | Qt::Key_F);
    EXPECT_TRUE(seen);
    EXPECT_EQ(p.program.writes(), QStringList{});
    EXPECT_EQ(p.keys.unopened(), QStringList{});
}

TEST(KeyboardOverrides, CtrlAltSpaceRevealsTheCommitButtonBehindEverySessionsBanner)
{
    struct Banner {
        const char* item;
        const char* dialog;
        const char* commit;
    } const banners[] = {
        {"mnuConfigFieldCal", "frmFieldCal", "cmdOK"},
        {"mnuConfigAdvCal", "frmFactoryCal", "cmdOK"},
        {"mnuConfigClock", "frmSensorClock", "cmdSet"},
        {"mnuConfigDescription", "frmDescription", "cmdOK"},
        {"mnuConfigAddress", "frmAddress", "cmdOK"},
    };
    KeyboardProgram p;
    p.program.select(QStringLiteral("P001"));  // the Pelagix holds sessions
    p.nodeReadTick();
    for (const Banner& b : banners) {
        SCOPED_TRACE(b.dialog);
        bool seen = false;
        p.keys.whenOpen(QLatin1String(b.dialog), [&](QWidget* dialog) {
            seen = true;
            QWidget* commit = child(dialog, QLatin1String(b.commit));
            ASSERT_TRUE(child(dialog, QStringLiteral("lblNoSessions"))->isVisible());
            ASSERT_FALSE(commit->isVisible());
            p.keys.press(kOverride);
            EXPECT_TRUE(commit->isVisible());
            EXPECT_TRUE(commit->isEnabled());
            p.keys.press(Qt::Key_Escape);
        });
        p.program.main->item(QLatin1String(b.item))->trigger();
        MenuProgram::settle();
        EXPECT_TRUE(seen);
    }
    EXPECT_EQ(p.program.writes(), QStringList{});
}
