/*
 * Builds both buttons under Parent, which deletes them as its children, so the returned pointers
 * are valid no longer than Parent is.
 */
#include "platform/widgets/DialogButtons.h"

#include <QPushButton>

namespace widgets {

OkCancel MakeOkCancel(QWidget* parent)
{
    OkCancel buttons;
    buttons.ok = new QPushButton(QStringLiteral("OK"), parent);
    buttons.ok->setObjectName(QStringLiteral("cmdOK"));
    buttons.ok->setDefault(true);
    buttons.cancel = new QPushButton(QStringLiteral("Cancel"), parent);
    buttons.cancel->setObjectName(QStringLiteral("cmdCancel"));
    return buttons;
}

}  // namespace widgets
