#pragma once

// Enter on the program's push buttons, alike in every window, dialog and message box:
// - Enter (either key, without Ctrl, Alt or Shift) on a push button that has the focus presses
//   that button, as a click does, whatever the window's default button is and whether or not the
//   window is a dialog;
// - in a dialog with a default button, a push button that takes the focus is the default while it
//   keeps it (it shows the default frame), and the dialog's own default comes back once the focus
//   moves on to a box or a list, where Enter presses that default.
// A dialog without a default button gets none: Enter in its boxes presses nothing.
// Check and option boxes drawn as buttons (checkable push buttons) are boxes, not buttons: Enter
// on them is the dialog's, as in any check box; Space switches them.
// The button and a filter on it see the key first: a window that takes Enter on its button for
// something of its own keeps it.

namespace widgets {

// Installs the rules above on the running application; call once, after the QApplication is made.
void InstallButtonKeys();

}  // namespace widgets
