#pragma once

// What the user can do while a request on the line waits for its reply. The wait lets the
// window's events run in turns (platform::Clock::processEventsWhileWaiting), so that windows
// repaint and timers run whatever the time-out; of the user's input, the gate takes only what
// cannot start anything on the line or pull a window from under the operation that waits, and
// takes it now or never:
// - the menus open and are walked (by mouse and keys), but choosing an item is refused with the
//   busy beep (an open menu cannot wait);
// - a window marked as taking input while the line waits (an operation's own progress window,
//   whose Cancel the operation reads) takes its clicks, keys and closing; one marked as taking
//   its Stop takes only the clicks and keys of its Stop (or Cancel), Esc, Tab and Shift+Tab, and
//   its closing;
// - a window that came up during the wait (a box a timer showed) takes all of it, so that it
//   can be answered;
// - any other click, key or shortcut is refused with the busy beep: it is not kept for later,
//   where it would land on whatever stands in front then (a failure box, the same OK again). A
//   button let go of during the wait whose press came before it is let go of without a click;
// - the closing of any other window (its close button, Alt+F4) is told at once and done once the
//   program is back from the request under way and from what its end shows (a failure box):
//   no operation runs, no code of it lets events run, and no box that came up since is open.

#include <functional>
#include <initializer_list>

class QString;
class QWidget;

namespace widgets {

// Installs the gate on the running application; call once, after the QApplication is made.
void InstallWaitGate();

// Window takes its input while the line waits (its handlers expect to run then).
void TakeInputWhileLineWaits(QWidget* window);
// Of Window, only its Stops (its Stop or Cancel button, and what else stops what it runs), Esc, Tab
// and Shift+Tab, and its closing are taken while the line waits (their handlers stop the run: Modbus::CancelRun);
// the rest of its input is refused as any other window's.
void TakeStopWhileLineWaits(QWidget* window, std::initializer_list<QWidget*> stops);

// What the program says of a close put off by a wait, and what keeps it waiting: Tell(Window,
// false) at once when the close is asked, Tell(Window, true) once it was done; Busy() while an
// operation is under way (the close waits for its end). The main window installs them.
void OnPutOffCloses(std::function<void(QWidget*, bool)> tell, std::function<bool()> busy);

// The words that tell a close put off: "<Name> closes when the request under way ends."
QString PutOffCloseText(const QString& name);

}  // namespace widgets
