#include "platform/widgets/PrintDialog.h"

#include "platform/Slot.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>

namespace platform {

namespace {
Slot<PrintDialog> gDialog;
}  // namespace

bool PrintDialog::choose(QPrinter& printer, const QString& title)
{
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowTitle(title);
    return dialog.exec() == QDialog::Accepted;
}

PrintDialog& printDialog() { return gDialog.get(); }

void setPrintDialog(PrintDialog* dialog) { gDialog.set(dialog); }

}  // namespace platform
