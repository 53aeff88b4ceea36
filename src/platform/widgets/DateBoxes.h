#pragma once

// Date and time boxes that Tab leaves in one step. Qt's own box takes Tab to walk its sections
// (day, month, year, hours, minutes, seconds) and lets the focus go only from the last one, so a
// keyboard user tabbing through a dialog is held there six times. Here Tab and Shift+Tab move the
// focus on at once, as from any other box; within the box Left and Right move through the text
// (and so from section to section), Ctrl+Left and Ctrl+Right jump a section, Up and Down step the
// section the cursor is in, and digits typed fill it.

#include <QDateEdit>
#include <QDateTimeEdit>
#include <QTimeEdit>

#include <optional>

class QEvent;

namespace widgets {

// For a key press of Tab (true: forward) or Shift+Tab / Backtab (false) without Ctrl or Alt;
// nothing for any other event.
std::optional<bool> TabDirection(const QEvent* event);

template <class Box>
class TabLeaves : public Box {
public:
    using Box::Box;

protected:
    bool event(QEvent* e) override
    {
        // The focus moves as from any widget; where it has nowhere to go, the box keeps the key.
        if (const std::optional<bool> next = TabDirection(e); next && QWidget::focusNextPrevChild(*next))
            return true;
        return Box::event(e);
    }
};

using DateBox = TabLeaves<QDateEdit>;
using TimeBox = TabLeaves<QTimeEdit>;
using DateTimeBox = TabLeaves<QDateTimeEdit>;

}  // namespace widgets
