#pragma once

// Where a window may stand: wholly inside an area (the screen's free area for a top-level
// window, the main window's inner area for a child), frame and title bar included.

#include <QMargins>
#include <QRect>

namespace Utils {

// Frame moved (and, when larger than Area, shrunk) so that it lies wholly inside Area. A frame
// already inside stays where it is; one sticking out is moved by as little as possible.
QRect KeepWithin(QRect frame, const QRect& area);

// The frame of a window of Inner geometry with Margins (title bar and borders) around it,
// kept within Area, back as the inner geometry.
QRect KeepInnerWithin(const QRect& inner, const QMargins& margins, const QRect& area);

}  // namespace Utils
