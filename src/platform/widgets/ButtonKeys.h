#pragma once

// Enter on the program's push buttons, alike in every window, dialog and message box:
// - Enter (either key, without Ctrl, Alt or Shift) on a push button that has the focus presses
//   that button, as a click does, whatever the window's default button is and whether or not the
//   window is a dialog;
// - in a dialog with a default button, a push button that takes the focus is the default while it
//   keeps it (it shows the default frame), and the dialog's own default comes back once the focus
//   moves on to a box or a list, where Enter presses that default;
// - in a window that is not a dialog (a child window of the main window, a tool window) Enter that
//   the control with the focus leaves alone (a text, number or date box, a closed drop-down list, a
//   check box) presses the window's default button, when it has one that is shown and enabled;
//   grids, lists and multi-line text boxes keep Enter to themselves there.
// A dialog without a default button gets none: Enter in its boxes presses nothing.
// Check and option boxes drawn as buttons (checkable push buttons) are boxes, not buttons: Enter
// on them is the window's, as in any check box; Space switches them.
// The button and a filter on it see the key first: a window that takes Enter on its button for
// something of its own keeps it.

class QWidget;

namespace widgets {

// Installs the rules above on the running application; call once, after the QApplication is made.
void InstallButtonKeys();

// The window W is a control of, whose default button Enter presses: the nearest of W and its
// ancestors that is a window of its own (a dialog, a tool window, the main window) or a child
// window of the main window (the widget a QMdiSubWindow holds). Null for null.
QWidget* OwnerWindow(QWidget* w);

}  // namespace widgets
