#include "platform/widgets/PrintDialog.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>

namespace platform {

namespace {
PrintDialog gSystemDialog;
PrintDialog* gDialog = &gSystemDialog;
}  // namespace

bool PrintDialog::choose(QPrinter& printer, const QString& title)
{
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowTitle(title);
    return dialog.exec() == QDialog::Accepted;
}

PrintDialog& printDialog() { return *gDialog; }

void setPrintDialog(PrintDialog* dialog) { gDialog = dialog ? dialog : &gSystemDialog; }

}  // namespace platform
