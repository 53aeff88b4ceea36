// Esc in every dialog the main window's menus open, with the program's own windows installed, on
// simulated lines whose instruments open them all (test mode, so the password lock passes):
// the dialog closes, nothing is written to an instrument and no file or setting changes (the
// remembered places of windows aside). The modeless windows (graphs, Debug Channel Math, Dump,
// the mapper, the switch scheduler, the log, the statistics, Monitor) are not dialogs and are
// left out, as are the commands that only ask questions or choose a file, and the items the menus
// never show.

#include "MenuProgram.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>


namespace {

using namespace apptest;

// What the dialogs the item opens saw of Esc, in order: their names, and "stayed open" for a
// dialog that Esc did not close (it is then closed, so that the walk goes on).
QStringList escInDialogsOf(QAction* item)
{
    QStringList seen;
    QWidget* pressed = nullptr;
    int turnsSincePress = 0;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        if (dialog == pressed) {
            if (++turnsSincePress > 20) {
                seen << QStringLiteral("stayed open");
                pressed = nullptr;
                closeDialog(dialog);
            }
            return;
        }
        seen << nameOf(dialog);
        pressed = dialog;
        turnsSincePress = 0;
        pressEscIn(dialog);
    });
    poll.start();
    item->trigger();
    return seen;
}

}  // namespace

TEST(EscClosesEveryDialog, OpenedFromTheMenusItClosesWithoutWriting)
{
    ForEachMenuDialog([](MenuProgram& program, const MenuDialog& c, QAction* item) {
        program.writes();
        const QString files = program.files();

        EXPECT_EQ(escInDialogsOf(item), QStringList{QLatin1String(c.dialog)});
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(program.writes(), QStringList{});
        EXPECT_EQ(program.files(), files);
    });
}
