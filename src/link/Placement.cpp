/*
 * Fits a rectangle into an area by first shrinking it to the area's size and then moving it; an
 * invalid area leaves it unchanged.
 */
#include "link/Placement.h"

#include <algorithm>

namespace Utils {

QRect KeepWithin(QRect frame, const QRect& area)
{
    if (!area.isValid())
        return frame;
    frame.setWidth(std::min(frame.width(), area.width()));
    frame.setHeight(std::min(frame.height(), area.height()));
    // QRect's right() is left + width - 1, hence the + 1: an area from 0 to 99 lets a frame 30
    // wide start at 70 at most. Shrinking first keeps the upper bound from falling below the
    // lower, which std::clamp requires.
    frame.moveLeft(std::clamp(frame.left(), area.left(), area.right() - frame.width() + 1));
    frame.moveTop(std::clamp(frame.top(), area.top(), area.bottom() - frame.height() + 1));
    return frame;
}

QRect KeepInnerWithin(const QRect& inner, const QMargins& margins, const QRect& area)
{
    const QRect frame = KeepWithin(inner.marginsAdded(margins), area);
    return frame.marginsRemoved(margins);
}

}  // namespace Utils
