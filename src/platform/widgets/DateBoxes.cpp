/*
 * Tells a Tab key press from other events: true means forward, false back, nullopt no Tab move.
 */
#include "platform/widgets/DateBoxes.h"

#include <QKeyEvent>

namespace widgets {

std::optional<bool> TabDirection(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return std::nullopt;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return std::nullopt;
    // Qt commonly delivers Shift+Tab as Key_Backtab; the Shift test below covers a plain Key_Tab.
    if (key->key() == Qt::Key_Backtab)
        return false;
    if (key->key() == Qt::Key_Tab)
        return !(key->modifiers() & Qt::ShiftModifier);
    return std::nullopt;
}

}  // namespace widgets
