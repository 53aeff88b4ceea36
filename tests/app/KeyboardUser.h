#pragma once

// A user with a keyboard and no mouse, for the tests that run the program's everyday jobs by keys
// alone: every key goes where a desktop sends it (the open pop-up menu, else the control with the
// focus, else the active window), through QTest's key clicks, shortcuts included. Modal dialogs
// that a key opens run their own event loop: the steps for them are given beforehand (WhenOpen)
// and run once the dialog is the active window; the key that opened it returns when it closes.

#include "MenuProgram.h"

#include <QKeyCombination>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace apptest {

class KeyboardUser : public QObject {
public:
    explicit KeyboardUser(QWidget* mainWindow);
    ~KeyboardUser() override;

    // One key, with its modifiers (Qt::ALT | Qt::Key_S), pressed and released where it goes; then
    // the events it posted run.
    void press(QKeyCombination key);
    void press(Qt::Key key) { press(QKeyCombination(key)); }
    // Several keys in turn.
    void press(std::initializer_list<QKeyCombination> keys);
    // Characters typed where the keys go.
    void type(const QString& text);

    // Steps for the modal dialog Name (its object name, a class name for Qt's own) that a later
    // key opens: run once, as soon as the dialog is the active window.
    void whenOpen(const QString& name, std::function<void(QWidget*)> steps);
    // The dialogs whose steps never ran (their dialog never opened).
    QStringList unopened() const;

    // Where the keys go now: the control with the focus ("txtCalc(2)" for an array's member),
    // or the active window's name when no control of it has the focus.
    QWidget* target();
    QString focusName();

private:
    struct Pending;
    QWidget* activeWindow();
    QPointer<QWidget> main_;
    // The windows that had the keys, the last one last: where the keys go back to once a dialog
    // has closed.
    QList<QPointer<QWidget>> trail_;
    QList<Pending*> pending_;
};

// A control as the keyboard tests name it: its object name, with its index for a member of an
// array ("txtCalValue(3)").
QString controlName(const QWidget* w);

// Session 1 of the instrument at 1 of Program's line as a data file ("session.tvd" in the
// test's folder), for the File Display and the graph; empty when it cannot be written.
QString sessionFile(MenuProgram& program);

// The program as a keyboard user has it: the main window 1024 x 768 pixels in front, the
// instruments of the field line scanned, the first one selected and read. Time passing is the
// windows' own timers' ticks, run by the test: the Sensor window's 500 ms read of a selected node
// and its one-second live readings.
struct KeyboardProgram {
    MenuProgram program{Line::Field};
    KeyboardUser keys{program.main.get()};

    KeyboardProgram();
    Main& main() { return *program.main; }
    template <typename T = QWidget>
    static T* control(const QWidget* window, const QString& name)
    {
        return window ? window->findChild<T*>(name) : nullptr;
    }
    // The Sensor window's 500 ms timer fires: the node selected is read.
    void nodeReadTick();
    // The live readings' one-second timer fires Count times (while a run lasts).
    void readingTicks(int count);
    QString selectedNode();
    // The rows of readings in the Sensor window's grid (the empty row of a fresh grid counts not).
    int readingRows();
    // The addresses the line was asked since the last call (broadcasts left out).
    QList<int> asked();
    // A session of the instrument at 1 as a data file, for the File Display and the graph.
    QString sessionFile() { return apptest::sessionFile(program); }
};

// The program as a technician has it, for a scope: neither test nor factory mode, the password
// not given yet, so that the commands and overrides behind it ask for it.
class ServiceMode {
public:
    ServiceMode();
    ~ServiceMode();
    ServiceMode(const ServiceMode&) = delete;
    ServiceMode& operator=(const ServiceMode&) = delete;

private:
    bool test_, factory_, unlocked_;
};

// The instruments' nodes as the Sensor window's tree shows them (none without the window).
QStringList treeTexts();

// The controls Key (Tab) reaches from the focus, in order, until it comes back to where it
// started (at most Limit presses).
QStringList tabWalk(KeyboardUser& keys, QKeyCombination key = QKeyCombination(Qt::Key_Tab), int limit = 40);

// Tab until the control Name has the focus (at most Limit presses); false when it never does.
bool tabTo(KeyboardUser& keys, const QString& name, int limit = 40);

// The visible top-level window of that object name; null when none is shown.
QWidget* shownWindow(const QString& name);

}  // namespace apptest
