#pragma once

// Checks of a window's layout as the user sees it.

#include <QStringList>

class QWidget;

namespace testsupport {

// The texts under root that need more room than their control has, each as
// "name 'text' needs N px, has M": labels (a word-wrapped one by the lines it wraps into), push
// buttons, check boxes, radio buttons, group box titles, tab texts, and every cell and column
// heading of a table (as the style lays the text out). Also a control with a text that its
// parents cut off (it runs past a panel's or the window's edge; contents of a scrolling area
// excepted), and the title of root's frame (root a window, or a child window in the main
// window's area) that needs more than the title bar leaves beside the icon and the frame's
// buttons. Only controls visible within root are looked at. When root is a window and the tests
// run on a screen of a size that users have (QUORVEX_TEST_SCREEN, see test_main.cpp), also a
// window that (with a title bar and borders) is larger than the screen's free area.
//
// Tests that run these checks over windows are named "...InFull..." or "...EveryTextFits...":
// they run once more on a screen of 1280 x 800 (tests/CMakeLists.txt).
QStringList clippedTexts(QWidget* root);

// The same for a window as the user gets it: shown (not modally), its layouts settled.
QStringList clippedTextsWhenShown(QWidget* window);

// The texts under root that another control covers or that cover one, each as
// "name 'text' overlaps other 'its text'": the drawn text of a label, check box, radio button or
// push button against another such text or against a box, list or up-down. A control and one
// inside it do not count. Only controls visible within root are looked at.
QStringList overlappingTexts(QWidget* root);

}  // namespace testsupport
