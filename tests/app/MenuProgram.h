#pragma once

// The whole program as a user runs it, for the tests that walk what the main window's menus open:
// the main window with every window's service installed, on a simulated line that has been
// scanned, and the table of the dialogs the menus open.

#include "ShellEnv.h"

#include "shell/Main.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QWidget;

namespace apptest {

// Starts the main window on Env's line with every window's service installed, and scans the line.
std::unique_ptr<Main> startProgram(shelltest::ShellEnv& env);
// Closes every window, the Sensor window first and the main window last (the graph window, which
// only hides when closed, is destroyed), and removes the services again, as the other tests of the
// program expect.
void closeProgram(std::unique_ptr<Main>& main);
// Selects the node of the Sensor window's tree (an instrument "P001", a session "S002P001"), or
// closes the window for an empty key.
void selectNode(const QString& key);
// The item, visible and enabled in a menu that is too.
bool reachable(const QAction* item);
// A window or control as the tests name it: its object name, else its class (Qt's own dialogs).
QString nameOf(const QObject* object);
// Esc where the user's key would go: to the dialog's control with the focus, else the dialog.
void pressEscIn(QWidget* dialog);
// Closes a dialog that is still open (rejected when it is a QDialog), so that a walk goes on.
void closeDialog(QWidget* dialog);

// Runs Act on each modal dialog of that name as it comes up (after it has shown), and notes every
// modal window that came up; any other modal window is closed.
class ModalHandler {
public:
    QStringList seen;

    ModalHandler(const char* name, std::function<void(QWidget*)> act);

private:
    QString name_;
    std::function<void(QWidget*)> act_;
    QObject guard_;
    QTimer poll_;
    QPointer<QWidget> last_;
};

enum class Line {
    Field,  // loggers and sensors of every kind
    Radio,  // a radio host with a radio box behind it
};

// The program on a line whose instruments open every dialog of the menus (factory mode shows the
// Factory Setup menu; the tests run in test mode, so the password lock passes).
class MenuProgram {
public:
    shelltest::ShellEnv env;
    std::unique_ptr<Main> main;

    explicit MenuProgram(Line line);
    ~MenuProgram();

    void select(const QString& key) { selectNode(key); }
    // The main window in front with the focus, as after a click on it.
    void mainInFront();
    // Lets posted events and deferred deletions run.
    static void settle();
    // The writes the line has received since the last call, except those that only choose what is
    // read next: the flash page of a session read, the radio the host calls.
    QStringList writes();
    // Every file under the test's folders with its size and time, and the settings without the
    // places and sizes that windows remember.
    QString files() const;
};

// A dialog the menus open: where it is opened from, and the control its user starts with (the
// one it puts the focus on, else its first input, else its default button).
struct MenuDialog {
    Line line;
    const char* node;    // the Sensor window's selection; empty: the window closed
    const char* item;    // the menu item
    const char* dialog;  // the dialog's object name (a class name for Qt's own)
    const char* focus;   // the control with the focus when it opens
    const char* saveAs = nullptr;  // the answer to a file dialog the command asks first
};
// Every dialog the menus show, in the order of the nodes selected, so that each instrument is read
// once. The modeless windows, the commands that only ask questions or choose a file, and the items
// the menus never show are left out.
const std::vector<MenuDialog>& MenuDialogs();
// Runs Check on each dialog of MenuDialogs() in turn, with the program on the dialog's line, its
// node selected, a file dialog the command asks first answered, and the menu item that opens it
// (reachable, or the walk stops).
void ForEachMenuDialog(const std::function<void(MenuProgram&, const MenuDialog&, QAction*)>& check);

}  // namespace apptest
