// Where the user's keys go when a window or dialog opens, with the program's own windows
// installed, on simulated lines (test mode, factory mode):
// - every modeless window the menus open (Debug Channel Math, Dump, the monitor, the statistics,
//   the log, the radio mapper, the switch scheduler, the graph) is the active window once it
//   shows, and again whenever it is chosen once more, behind the main window or minimised;
// - every dialog the menus open has the focus on the control its user starts with: the one it
//   puts the focus on, else its first input; never on a button while it has an input.

#include "MenuProgram.h"

#include "DataFiles.h"
#include "Flash.h"


#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace apptest;

// A control by its name, with its index when it is one of an array ("chkRelay(1)").
QString controlName(const QWidget* w)
{
    if (!w)
        return QStringLiteral("(nothing)");
    const QVariant index = w->property("index");
    return w->objectName() + (index.isValid() ? QStringLiteral("(%1)").arg(index.toInt()) : QString());
}

QWidget* topLevel(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

// Where the user's keys now go: the active window and its control with the focus.
QString keysGoTo()
{
    QWidget* active = QApplication::activeWindow();
    QWidget* focus = QApplication::focusWidget();
    if (!active)
        return QStringLiteral("(no window)");
    if (focus && focus->window() != active)
        return QStringLiteral("(focus outside %1)").arg(active->objectName());
    return active->objectName();
}

}  // namespace

TEST(FocusOnOpening, EveryWindowTheMenusOpenTakesTheFocusOpenedOrChosenAgain)
{
    struct Opened {
        const char* item;  // the menu item
        QKeySequence key;  // its key, pressed in the main window instead when it has one
        const char* window;
        bool toggles = false;  // a second choice switches it off, a third on again
    };
    const Opened cases[] = {
        {"mnuDiagnosticDebugMath", QKeySequence(Qt::Key_F9), "frmDebugMath"},
        {"mnuDiagnosticDump", QKeySequence(Qt::SHIFT | Qt::Key_F9), "frmDump"},
        {"mnuMonitor", {}, "frmMonitor"},
        {"mnuDiagnosticStatistics", {}, "frmStatistics"},
        {"mnuDiagnosticLogWindow", {}, "frmLog", true},
        {"mnuUtilMapper", {}, "frmRadioMap"},
        {"mnuPowerSched", {}, "frmPowerSched"},
        {"mnuGraph", {}, "frmGraph"},
    };
    MenuProgram program(Line::Field);
    program.select(QStringLiteral("P005"));
    // The graph opens a session of the instrument at 1.
    const QString dataFile = program.env.dir.filePath(QStringLiteral("session.tvd"));
    {
        auto* logger = dynamic_cast<sim::LoggingInstrument*>(program.env.bus.find(1));
        ASSERT_NE(logger, nullptr);
        QFile file(dataFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(testsupport::datafiles::fromLogger(*logger, 1).bytes());
    }

    for (const Opened& c : cases) {
        SCOPED_TRACE(c.item);
        QAction* item = program.main->item(QLatin1String(c.item));
        ASSERT_NE(item, nullptr);
        const auto choose = [&] {
            if (QString::fromLatin1(c.item) == QStringLiteral("mnuGraph"))
                program.env.prompts.answerFiles({dataFile});
            if (!c.key.isEmpty())
                QTest::keyClick(program.main.get(), c.key[0].key(), c.key[0].keyboardModifiers());
            else
                item->trigger();
            MenuProgram::settle();
        };

        program.mainInFront();
        choose();
        QWidget* window = topLevel(QLatin1String(c.window));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(keysGoTo(), QString::fromLatin1(c.window)) << "opened";

        // Chosen again while the main window is in front of it.
        program.mainInFront();
        if (c.toggles)
            choose();
        choose();
        EXPECT_EQ(keysGoTo(), QString::fromLatin1(c.window)) << "chosen again behind the main window";

        // Chosen again while minimised: it comes back.
        window->showMinimized();
        program.mainInFront();
        if (c.toggles)
            choose();
        choose();
        EXPECT_FALSE(window->isMinimized());
        EXPECT_EQ(keysGoTo(), QString::fromLatin1(c.window)) << "chosen again while minimised";
        window->close();
        MenuProgram::settle();
    }
}

TEST(FocusOnOpening, F9ChosenAgainPutsTheKeysInDebugChannelMathNotInTheMainWindow)
{
    MenuProgram program(Line::Field);
    program.select(QStringLiteral("P005"));
    program.mainInFront();
    QTest::keyClick(program.main.get(), Qt::Key_F9);
    MenuProgram::settle();
    QWidget* math = topLevel(QStringLiteral("frmDebugMath"));
    ASSERT_NE(math, nullptr);

    // Back to the main window, F9 again, then F5 where the keys go: the window's "Sample!" asks
    // the instrument at 5 for one reading; the main window's F5 would scan the whole bus.
    program.mainInFront();
    QTest::keyClick(program.main.get(), Qt::Key_F9);
    MenuProgram::settle();
    program.env.bus.clearRequests();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_F5);
    MenuProgram::settle();
    QList<int> asked;
    for (const auto& r : program.env.bus.requests())
        if (r.address() != 0 && !asked.contains(r.address()))
            asked << r.address();
    EXPECT_EQ(asked, QList<int>{5});
    EXPECT_EQ(QApplication::activeWindow(), math);
}

namespace {

// Opens the item's dialog and reports the dialog and the control with the focus once the dialog
// is the active window ("dialog: control"); then Act runs on the dialog and Esc closes it.
QString focusWhenOpened(QAction* item, const std::function<void(QDialog*, QWidget*)>& act)
{
    QString seen;
    int turns = 0;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !seen.isEmpty())
            return;
        // The focus settles once the dialog is the active window.
        if (QApplication::activeWindow() != dialog && ++turns < 50)
            return;
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->window() != dialog)
            focus = nullptr;
        seen = nameOf(dialog) + QStringLiteral(": ") + controlName(focus);
        act(dialog, focus);
        QTest::keyClick(focus ? focus : static_cast<QWidget*>(dialog), Qt::Key_Escape);
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start();
    item->trigger();
    return seen;
}

}  // namespace

TEST(FocusOnOpening, EveryDialogTheMenusOpenHasTheFocusOnItsFirstInput)
{
    QStringList expected;
    QStringList seen;
    QString typedName;
    ForEachMenuDialog([&](MenuProgram&, const MenuDialog& c, QAction* item) {
        expected << QStringLiteral("%1: %2").arg(QLatin1String(c.dialog), QLatin1String(c.focus));
        seen << focusWhenOpened(item, [&](QDialog* dialog, QWidget* focus) {
            // The name dialog holds the name selected: what the user types replaces it.
            if (dialog->objectName() == QStringLiteral("frmDescription") && focus) {
                QTest::keyClicks(focus, QStringLiteral("Pump 2"));
                if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("txtSensorName")))
                    typedName = name->text();
            }
        });
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    });
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(typedName, QStringLiteral("Pump 2"));
}
