#pragma once

// A window wide enough for its frame to show its whole title. A frame draws the title between
// the window's icon on the left and its buttons on the right (close, and minimise and maximise
// where the window has them), and cuts a title that does not fit ("Quorv...Upload").

#include <Qt>

class QWidget;

namespace widgets {

// Flags, a window's, with its title bar's close button named and no minimise or maximise button.
// Told of no title-bar button at all, the window system draws its full set, minimise and maximise
// included: a window without those two names its close button, which does what Esc does.
Qt::WindowFlags WithoutMinMaxButtons(Qt::WindowFlags flags);

// The width Window needs for its frame to show its title whole: the title in the title font,
// bold as most frames draw it, beside the icon and the frame buttons, each about one and a half
// times as wide as the title bar is high, with a few pixels of padding at each end.
int TitleWidth(const QWidget* window);

// Widens Window to TitleWidth when it is narrower: now, when it is shown and whenever its title
// changes. A window whose width is fixed gets that fixed width.
void FitTitle(QWidget* window);

}  // namespace widgets
