// A window's frame kept wholly inside an area: moved by as little as possible, shrunk only when
// larger than the area.

#include "link/Placement.h"

#include <gtest/gtest.h>

namespace {

TEST(KeepWithin, MovesAndShrinksByAsLittleAsPossible)
{
    const QRect screen(0, 0, 1024, 740);  // a free area above a taskbar
    struct Case {
        const char* what;
        QRect frame;
        QRect expected;
    } cases[] = {
        {"inside stays", QRect(100, 100, 400, 300), QRect(100, 100, 400, 300)},
        {"below the bottom moves up", QRect(0, 600, 500, 200), QRect(0, 540, 500, 200)},
        {"past the right moves left", QRect(900, 10, 300, 100), QRect(724, 10, 300, 100)},
        {"above and left move in", QRect(-50, -20, 300, 100), QRect(0, 0, 300, 100)},
        {"taller than the area shrinks", QRect(10, 10, 300, 900), QRect(10, 0, 300, 740)},
        {"exactly the area stays", QRect(0, 0, 1024, 740), QRect(0, 0, 1024, 740)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Utils::KeepWithin(c.frame, screen), c.expected);
    }
    // An area off the origin (a second screen).
    EXPECT_EQ(Utils::KeepWithin(QRect(1000, 500, 200, 100), QRect(1024, 0, 800, 600)), QRect(1024, 500, 200, 100));
    // No area: nothing to keep within.
    EXPECT_EQ(Utils::KeepWithin(QRect(5, 5, 10, 10), QRect()), QRect(5, 5, 10, 10));
}

TEST(KeepWithin, TheTitleBarCountsAsPartOfTheWindow)
{
    // An inner area that fits only without its 30-pixel title bar and 4-pixel borders.
    const QMargins margins(4, 30, 4, 4);
    EXPECT_EQ(Utils::KeepInnerWithin(QRect(0, 10, 300, 200), margins, QRect(0, 0, 800, 600)),
              QRect(4, 30, 300, 200));
    EXPECT_EQ(Utils::KeepInnerWithin(QRect(4, 500, 300, 200), margins, QRect(0, 0, 800, 600)),
              QRect(4, 396, 300, 200));
}

}  // namespace
