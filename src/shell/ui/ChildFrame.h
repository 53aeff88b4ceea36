#pragma once

// A child window's frame in the main window's MDI area.

#include <QIcon>
#include <QWidget>

#include <functional>

class QMdiSubWindow;

namespace look {

// Puts Window into the main window's MDI area in a hidden frame that deletes itself (and the
// window) when closed, with Icon when it is not null. Activated runs when the frame becomes the
// active child window and Deactivated when it stops being it, once per change. Null when there
// is no main window. Flags, when given, are the frame's window flags in place of the usual ones.
QMdiSubWindow* AddChildFrame(QWidget* window, const QIcon& icon, std::function<void()> activated,
                             std::function<void()> deactivated, Qt::WindowFlags flags = {});

}  // namespace look
