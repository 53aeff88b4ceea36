#pragma once

// What the user can do while a request on the line waits for its reply. The wait lets the
// window's events run in turns (platform::Clock::processEventsWhileWaiting), so that windows
// repaint and timers run whatever the time-out; of the user's input, the gate takes at once only
// what cannot start anything on the line or pull a window from under the operation that waits:
// - the menus open and are walked (by mouse and keys), but choosing an item is refused with the
//   busy beep (an open menu cannot wait);
// - a window marked as taking input while the line waits (an operation's own progress window,
//   whose Cancel the operation reads) takes its clicks and keys;
// - a window that came up during the wait (a box a timer showed) takes all of it, so that it
//   can be answered;
// - any other click, key or shortcut, and the closing of any window but those that came up
//   during the wait, is put off: it comes, in its order, at the first turn of events that no wait
//   lets run (between the steps of the operation, or after it), as the user's input came before
//   waits let events run. There the program's busy guard refuses a command with its beep as
//   ever.

class QWidget;

namespace widgets {

// Installs the gate on the running application; call once, after the QApplication is made.
void InstallWaitGate();

// Window takes its input while the line waits (its handlers expect to run then).
void TakeInputWhileLineWaits(QWidget* window);

}  // namespace widgets
