// The main window's keys pressed in the tool windows it owns (Debug Channel Math, Dump, Monitor),
// by keys alone (KeyboardUser): File's keys that act on a window act on the tool window in front,
// never on the Sensor or File Display window behind it. Ctrl+P prints Debug Channel Math (its own
// Print!) and prints nothing from Dump or Monitor, which offer no print; Ctrl+S saves nothing
// there. Esc closes each of them.

#include "KeyboardUser.h"

#include "datafiles/frmData.h"
#include "platform/widgets/PrintDialog.h"
#include "sensorwindow/frmSensor.h"

#include <QApplication>
#include <QPrinter>

#include <gtest/gtest.h>

using namespace apptest;

namespace {


// The printer dialog: it records the titles it was shown with, and the user cancels.
struct CancelledPrintDialog : platform::PrintDialog {
    QStringList titles;
    bool choose(QPrinter&, const QString& title) override
    {
        titles << title;
        return false;
    }
};

struct PrintDialogInstalled {
    CancelledPrintDialog dialog;
    PrintDialogInstalled() { platform::setPrintDialog(&dialog); }
    ~PrintDialogInstalled() { platform::setPrintDialog(nullptr); }
};

// The tool window Name opened by Open, in front with the keys.
QWidget* openToolWindow(KeyboardUser& keys, const QString& name, const std::function<void()>& open)
{
    keys.target();
    open();
    MenuProgram::settle();
    QWidget* window = shownWindow(name);
    if (window) {
        EXPECT_EQ(QApplication::activeWindow(), window) << name.toStdString();
    }
    return window;
}

}  // namespace

TEST(ToolWindowKeys, CtrlPPrintsTheToolWindowInFrontOrNothingAndEscClosesIt)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    PrintDialogInstalled print;
    struct Case {
        const char* window;
        std::function<void()> open;
        QStringList printed;  // the printer dialogs Ctrl+P shows
    };
    Main& main = p.main();
    const Case cases[] = {
        {"frmDebugMath", [&keys] { keys.press(Qt::Key_F9); }, {QStringLiteral("Print Channel Math")}},
        {"frmDump", [&keys] { keys.press(Qt::SHIFT | Qt::Key_F9); }, {}},
        {"frmMonitor", [&main] { main.item(QStringLiteral("mnuMonitor"))->trigger(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        QWidget* window = openToolWindow(keys, QLatin1String(c.window), c.open);
        ASSERT_NE(window, nullptr);
        print.dialog.titles.clear();
        keys.press(Qt::CTRL | Qt::Key_P);
        EXPECT_EQ(print.dialog.titles, c.printed);
        // Ctrl+S saves nothing and leaves the window in front.
        keys.press(Qt::CTRL | Qt::Key_S);
        EXPECT_EQ(shownWindow(QLatin1String(c.window)), window);
        EXPECT_EQ(p.program.env.prompts.texts(), QStringList{});
        // Esc closes it; the Sensor window behind stays and has the keys again.
        keys.press(Qt::Key_Escape);
        EXPECT_EQ(shownWindow(QLatin1String(c.window)), nullptr);
        EXPECT_TRUE(frmSensor::Loaded());
        EXPECT_EQ(keys.focusName(), QStringLiteral("Tree"));
    }
    // In the main window Ctrl+P prints the Sensor window, as before.
    print.dialog.titles.clear();
    keys.press(Qt::CTRL | Qt::Key_P);
    EXPECT_EQ(print.dialog.titles, QStringList{QStringLiteral("Print Sensor Window")});
}

TEST(ToolWindowKeys, CtrlPInDebugChannelMathOfAFilePrintsItNotTheFileDisplay)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    PrintDialogInstalled print;
    p.program.env.prompts.answerFiles({p.sessionFile()});
    keys.press(Qt::Key_F6);
    ASSERT_TRUE(frmData::Loaded());
    keys.press(Qt::Key_F9);
    ASSERT_NE(shownWindow(QStringLiteral("frmDebugMath")), nullptr);
    keys.press(Qt::CTRL | Qt::Key_P);
    EXPECT_EQ(print.dialog.titles, QStringList{QStringLiteral("Print Channel Math")});
    keys.press(Qt::Key_Escape);
    EXPECT_EQ(shownWindow(QStringLiteral("frmDebugMath")), nullptr);
    EXPECT_TRUE(frmData::Loaded());
}
