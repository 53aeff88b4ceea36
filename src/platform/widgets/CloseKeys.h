#pragma once

// The keys that close a window (Ctrl+F4, Ctrl+W, and the main window's Ctrl+X) close one window
// per press. Held down, a key comes again and again (the system repeats it; so does a key that a
// program sent to a window and whose release the window never got): each time it would close the
// window now in front, after the one meant, the windows behind it one by one. A press of one of
// these keys is taken for such a repeat, and does nothing, when the system says it is one, or when
// it comes within a few milliseconds of that key's last press or release (a repeat the system did
// not mark: its release and press come together). A press after a release does what it does.

namespace widgets {

// Installs the rule on the running application; call once, after the QApplication is made.
void InstallCloseKeys();

}  // namespace widgets
