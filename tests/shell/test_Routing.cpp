// The File, font-size, Dump and Debug Channel Math commands on the active child window, File
// Open's fallback, Ctrl+X beside a text box, arranging the children, and dropping a file on the
// main window.

#include "ShellServices.h"

#include "link/Globals.h"
#include "link/UtilsGuard.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using shelltest::CommandEnv;
using shelltest::TestChild;

namespace {
// The names of the commands each kind of window answers. addChild gives the set to the test child,
// and a command that is missing from it must not reach that child. The names are those of the menu
// items except for SetFontSize, Dump and DebugParams.
const QSet<QString> kSensorMembers = {"mnuFilePrint", "SetFontSize", "Dump", "DebugParams"};
const QSet<QString> kSessionMembers = {"mnuFileOpen", "mnuFileSave", "mnuFileSaveAs", "mnuFileClose", "mnuFilePrint",
                                       "SetFontSize"};
const QSet<QString> kDataMembers = {"mnuFileOpen", "mnuFileClose", "mnuFileExport", "mnuFilePrint", "SetFontSize",
                                    "Dump", "DebugParams"};
}  // namespace

TEST(Routing, FileOpenOnTheActiveChildOrTheFileDisplayWindow)
{
    CommandEnv env;
    auto main = env.startMain();

    // No child window: the File Display window's open dialog; cancelling it leaves no window.
    env.data.loadsFiles = false;
    // The toolbar button takes the same way as the menu item used below.
    main->tbMain_ButtonClick(QStringLiteral("Open"));
    // One request with an empty file name, which asks the File Display window to let the user
    // choose.
    EXPECT_EQ(env.data.displayed, QStringList{QString()});
    EXPECT_FALSE(env.data.loaded);
    EXPECT_FALSE(gBusy.gbCommandBusy);

    // The Sensor window in front has no Open: the same.
    env.addChild(*main, QStringLiteral("Sensor"), kSensorMembers);
    main->RunCommand(QStringLiteral("mnuFileOpen"));
    EXPECT_EQ(env.data.displayed.size(), 2);
    EXPECT_TRUE(env.calls.names().isEmpty());

    // The Session window in front opens a profile there, without the guard held.
    env.addChild(*main, QStringLiteral("Session"), kSessionMembers);
    main->RunCommand(QStringLiteral("mnuFileOpen"));
    // Still two, so the File Display window was not asked again once the front window had an Open
    // of its own.
    EXPECT_EQ(env.data.displayed.size(), 2);
    ASSERT_EQ(env.calls.names(), QStringList{QStringLiteral("Session::mnuFileOpen")});
    // An empty guard name: the guard was free while the child's open dialog was up, so other
    // commands could start in the meantime.
    EXPECT_EQ(env.calls.calls[0].guard, QString());
    EXPECT_FALSE(gBusy.gbCommandBusy);

    // A guarded command that starts while the child's open dialog is up keeps the guard; the
    // second pass through the guard only beeps.
    env.calls.onCall = [](const QString&) { Utils::BeginCommand(QStringLiteral("mnuViewScanSensors_Click")); };
    main->RunCommand(QStringLiteral("mnuFileOpen"));
    EXPECT_EQ(env.desktop.beeps, 1);
    EXPECT_TRUE(gBusy.gbCommandBusy);
    EXPECT_EQ(gBusy.gsBusyCommand, QStringLiteral("mnuViewScanSensors_Click"));
    // The guard was taken by the callback and not by a command that would release it, so the test
    // has to do so itself.
    Utils::EndCommand();
}

TEST(Routing, FileCommandsDumpAndDebugMathFollowTheActiveChild)
{
    CommandEnv env;
    auto main = env.startMain();

    // No child: nothing, no beep, except Dump and Debug Channel Math.
    for (const char* item : {"mnuFileClose", "mnuFileSave", "mnuFileSaveAs", "mnuFileExport", "mnuFilePrint"})
        main->RunCommand(QLatin1String(item));
    EXPECT_EQ(env.desktop.beeps, 0);
    main->RunCommand(QStringLiteral("mnuDiagnosticDump"));
    main->RunCommand(QStringLiteral("mnuDiagnosticDebugMath"));
    // One beep from each of the two diagnostic commands; the five file commands before them stay
    // silent without a child.
    EXPECT_EQ(env.desktop.beeps, 2);

    // The calls are listed in the order in which the items are run below. A file command the child
    // does not have is skipped in silence, while a missing Dump or DebugParams beeps: Session has
    // neither, hence its 2.
    const struct {
        const char* child;
        QSet<QString> members;
        QStringList calls;
        int beeps;
    } cases[] = {
        {"Session",
         kSessionMembers,
         {"Session::mnuFileClose", "Session::mnuFileSave", "Session::mnuFileSaveAs", "Session::mnuFilePrint"},
         2},
        {"Data",
         kDataMembers,
         {"Data::mnuFileClose", "Data::mnuFileExport", "Data::mnuFilePrint", "Data::Dump", "Data::DebugParams"},
         0},
        {"Sensor", kSensorMembers, {"Sensor::mnuFilePrint", "Sensor::Dump", "Sensor::DebugParams"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.child);
        // Each new child comes to the front while the earlier ones stay open, so the calls also
        // show that only the active window is asked.
        env.addChild(*main, QLatin1String(c.child), c.members);
        env.calls.clear();
        env.desktop.beeps = 0;
        for (const char* item : {"mnuFileClose", "mnuFileSave", "mnuFileSaveAs", "mnuFileExport", "mnuFilePrint",
                                 "mnuDiagnosticDump", "mnuDiagnosticDebugMath"})
            main->RunCommand(QLatin1String(item));
        EXPECT_EQ(env.calls.names(), c.calls);
        EXPECT_EQ(env.desktop.beeps, c.beeps);
        // Turns the recorded member back into its menu item, since the guard is named after the
        // item. "Data::Dump" gives the member "Dump", then the item mnuDiagnosticDump, and so the
        // guard mnuDiagnosticDump_Click.
        for (const auto& call : env.calls.calls) {
            const QString member = call.what.section(QStringLiteral("::"), 1);
            const QString item = member == QLatin1String("Dump")          ? QStringLiteral("mnuDiagnosticDump")
                                 : member == QLatin1String("DebugParams") ? QStringLiteral("mnuDiagnosticDebugMath")
                                                                          : member;
            EXPECT_EQ(call.guard, item + QStringLiteral("_Click"));
        }
    }
    // Debug Channel Math beeped with the Session window in front; F5 still works afterwards.
    EXPECT_FALSE(gBusy.gbCommandBusy);
    env.calls.clear();
    main->RunCommand(QStringLiteral("mnuViewScanSensors"));
    EXPECT_EQ(env.calls.names(), QStringList{QStringLiteral("Sensor::Display 0 999")});
}

TEST(Routing, FontSizeMarksFollowTheChoiceAndTheActiveChild)
{
    CommandEnv env;
    auto main = env.startMain();
    // Writes the six size items as one string, x for a checked one and a dot for the others. A
    // single comparison then shows both that the right item is marked and that no other is.
    auto marks = [&] {
        QString checked;
        for (int i = 0; i < 6; ++i)
            checked += main->item(QStringLiteral("mnuViewFontSize(%1)").arg(i))->isChecked() ? QLatin1Char('x') : QLatin1Char('.');
        return checked;
    };
    EXPECT_EQ(marks(), QStringLiteral("x....."));
    EXPECT_FALSE(main->item(QStringLiteral("mnuOptionFont"))->isVisible());

    env.addChild(*main, QStringLiteral("Data"), kDataMembers);
    // The Font menu is hidden until a window reports its size with this call.
    main->ShowFontSize(8);
    EXPECT_TRUE(main->item(QStringLiteral("mnuOptionFont"))->isVisible());
    // Item 4 stands for size 12, as the recorded call shows, and item 2 for size 10 further down.
    // The mark follows the position in the menu, not the size itself.
    main->item(QStringLiteral("mnuViewFontSize(4)"))->trigger();
    EXPECT_EQ(marks(), QStringLiteral("....x."));
    EXPECT_EQ(env.calls.names(), QStringList{QStringLiteral("Data::SetFontSize 12")});
    // Another child becomes active with its size of 10.
    main->ShowFontSize(10);
    EXPECT_EQ(marks(), QStringLiteral("..x..."));
    main->HideFontSize();
    EXPECT_FALSE(main->item(QStringLiteral("mnuOptionFont"))->isVisible());
    // Without a child the mark still moves.
    main->mdiArea()->closeAllSubWindows();
    env.calls.clear();
    main->item(QStringLiteral("mnuViewFontSize(5)"))->trigger();
    EXPECT_EQ(marks(), QStringLiteral(".....x"));
    // The mark moved, but with no child open there was no window to pass the size to.
    EXPECT_TRUE(env.calls.names().isEmpty());
}

TEST(Routing, CtrlXClosesTheFileButCutsInAFocusedTextBox)
{
    CommandEnv env;
    auto main = env.startMain();
    TestChild* child = env.addChild(*main, QStringLiteral("Data"), kDataMembers);
    auto* layout = new QVBoxLayout(child);
    auto* text = new QLineEdit(QStringLiteral("well 4"), child);
    layout->addWidget(text);
    main->ConfigureFileMenus(true);
    main->show();
    main->activateWindow();
    // Key events need an active window here: without it the focus set below would not take effect
    // and the shortcut would not be matched.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));

    text->setFocus();
    // Cutting needs a selection; with it the emptied box shows that the key was used for editing.
    text->selectAll();
    QTest::keyClick(text, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(text->text(), QString());
    EXPECT_TRUE(env.calls.names().isEmpty());

    child->setFocusPolicy(Qt::StrongFocus);
    // The focus leaves the text box for the child itself, so the same key now falls through to the
    // menu shortcut and closes the file.
    child->setFocus();
    QTest::keyClick(child, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(env.calls.names(), QStringList{QStringLiteral("Data::mnuFileClose")});
}

TEST(Routing, WindowMenuArrangesAndListsTheChildren)
{
    CommandEnv env;
    auto main = env.startMain();
    main->resize(900, 700);
    main->show();
    TestChild* a = env.addChild(*main, QStringLiteral("Sensor"), kSensorMembers);
    TestChild* b = env.addChild(*main, QStringLiteral("Session"), kSessionMembers);
    // The arranging commands move the subwindow frames around the children, so the geometry has to
    // be read from the parents.
    QWidget* subA = a->parentWidget();
    QWidget* subB = b->parentWidget();
    const QRect area = main->mdiArea()->viewport()->rect();

    main->RunCommand(QStringLiteral("mnuWindowTileHoriz"));
    // The halves are computed from the viewport, which is what remains of the main window for the
    // children, and not from the size set above.
    EXPECT_EQ(subA->geometry(), QRect(0, 0, area.width(), area.height() / 2));
    EXPECT_EQ(subB->geometry().top(), area.height() / 2);
    EXPECT_EQ(subB->width(), area.width());
    main->RunCommand(QStringLiteral("mnuWindowTileVert"));
    EXPECT_EQ(subA->geometry(), QRect(0, 0, area.width() / 2, area.height()));
    EXPECT_EQ(subB->geometry().left(), area.width() / 2);
    main->RunCommand(QStringLiteral("mnuWindowCascade"));
    EXPECT_LT(subA->geometry().top(), subB->geometry().top());

    // The list of open children, the active one checked; choosing one activates it.
    QMenu* windowMenu = main->menu(QStringLiteral("mnuWindow"));
    // The list is filled when the menu is about to show. Sending the signal by hand does this
    // without opening the menu, which would block the test.
    emit windowMenu->aboutToShow();
    QStringList entries;
    QAction* first = nullptr;
    for (QAction* action : windowMenu->actions()) {
        // Leaves out the separator and the fixed commands, whose object names begin with the
        // menu's own name; what remains are the child windows.
        if (action->isSeparator() || action->objectName().startsWith(QLatin1String("mnuWindow")))
            continue;
        entries << action->text() + (action->isChecked() ? QStringLiteral(" *") : QString());
        if (!first)
            first = action;
    }
    // The ampersand marks the digit as the access key. Session was added last and is therefore the
    // active, checked one.
    EXPECT_EQ(entries, (QStringList{"&1 Sensor", "&2 Session *"}));
    first->trigger();
    EXPECT_EQ(main->mdiArea()->currentSubWindow(), subA);
    emit windowMenu->aboutToShow();  // refilled, not doubled
    // Three arranging commands, one separator and two children make six. A list that was not
    // emptied before the second filling would give more.
    EXPECT_EQ(windowMenu->actions().size(), 3 + 1 + 2);
}

namespace {
// Drags the file names over the main window and drops them; the drop action the window set.
struct DragResult {
    bool offered = false;
    Qt::DropAction dropped = Qt::IgnoreAction;
};

// Sends the events straight to the window, without a real drag. The drop is sent even if the enter
// event was refused, so the result shows that the drop handler decides for itself as well.
DragResult dragAndDrop(Main& main, const QStringList& files)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(f);
    data.setUrls(urls);
    DragResult result;
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&main, &enter);
    // Both copy and move are allowed by the source, so a copy here is the window's own choice.
    result.offered = enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&main, &drop);
    // An event that was not accepted may still carry a proposed action; it counts as ignored.
    result.dropped = drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    return result;
}
}  // namespace

TEST(Routing, DroppingOneDataOrCompensatedFile)
{
    CommandEnv env;
    auto main = env.startMain();

    // A single file with the extension tvd or tvb in any mix of capitals is taken. Two files are
    // refused even if each would do alone, and so is a file that is merely named "tvd" without an
    // extension.
    const struct {
        QStringList files;
        bool taken;
    } cases[] = {
        {{"/data/well.tvd"}, true},
        {{"/data/baro/WELL.TVB"}, true},
        {{"/data/well.Tvb"}, true},
        {{"/data/well.csv"}, false},
        {{"/data/a.tvd", "/data/b.tvd"}, false},
        {{"/data/tvd"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files.join(QLatin1Char(',')).toStdString());
        env.data.displayed.clear();
        const DragResult r = dragAndDrop(*main, c.files);
        EXPECT_EQ(r.offered, c.taken);
        EXPECT_EQ(r.dropped, c.taken ? Qt::CopyAction : Qt::IgnoreAction);
        // The path reaches the File Display window unchanged, capitals included; for a refused
        // drop the window is not asked at all.
        EXPECT_EQ(env.data.displayed, c.taken ? c.files : QStringList());
        EXPECT_FALSE(gBusy.gbCommandBusy);
    }
    // Marked as taken whatever the File Display window makes of it.
    env.data.loadsFiles = false;
    EXPECT_EQ(dragAndDrop(*main, {QStringLiteral("/data/broken.tvd")}).dropped, Qt::CopyAction);

    // While another command holds the guard: the beep and nothing else; several files do not
    // even ask the guard.
    ASSERT_FALSE(Utils::BeginCommand(QStringLiteral("mnuViewScanSensors_Click")));
    // Emptied so that the check at the end covers only the drops made while the guard is held.
    env.data.displayed.clear();
    EXPECT_EQ(dragAndDrop(*main, {QStringLiteral("/data/well.tvd")}).dropped, Qt::IgnoreAction);
    EXPECT_EQ(env.desktop.beeps, 1);
    dragAndDrop(*main, {QStringLiteral("/data/a.tvd"), QStringLiteral("/data/b.tvd")});
    // The count has not moved since the single file: with two files the drop is refused before the
    // guard, and so before its beep.
    EXPECT_EQ(env.desktop.beeps, 1);
    EXPECT_TRUE(env.data.displayed.isEmpty());
    Utils::EndCommand();
}
