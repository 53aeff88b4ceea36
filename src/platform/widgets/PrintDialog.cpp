#include "platform/widgets/PrintDialog.h"

#include "platform/FileWrite.h"
#include "platform/Slot.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>

namespace platform {

namespace {
Slot<PrintDialog> gDialog;

// Qt's print dialog, on its Print button, tries the output file it was given by opening it for
// writing before it closes (and asks before an existing file is printed over). Opened for writing,
// a pipe holds the program until something reads it. So the button is routed through here: a
// name the program would not write (a pipe, a device, a folder, or a link to one) closes the
// dialog without that try, and the printout's own check (PrintOutput::open) then refuses it as
// every writer of the program does, before anything opens it. Any other name goes on to Qt's own
// checks through their slot (PrintDialog::checkSlot). A dialog without that slot (another Qt) is left wired
// as Qt wired it, so that it keeps its checks and its question before printing over a file.
void checkOutputFileFirst(QPrintDialog& dialog, const char* checkSlot)
{
    const QByteArray slot = QMetaObject::normalizedSignature(checkSlot);
    if (dialog.metaObject()->indexOfSlot(slot.constData()) < 0)
        return;
    auto* fileName = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
    if (!fileName || !buttons)
        return;
    if (!QObject::disconnect(buttons, &QDialogButtonBox::accepted, &dialog, nullptr))
        return;
    const QByteArray method = slot.left(slot.indexOf('('));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, fileName, method] {
        // The name is used only while the dialog prints into a file (a printer is chosen otherwise).
        const bool toFile = fileName->isEnabled() && !fileName->text().isEmpty();
        if (toFile && !WriteTargetRefusal(fileName->text()).isEmpty()) {
            dialog.accept();  // sets the printer up from the dialog; opens no file
            return;
        }
        QMetaObject::invokeMethod(&dialog, method.constData());
    });
}

// Once shown, the dialog's first control in its tab order that can be seen and used takes the
// focus (the printer list). The dialog itself may leave it on a control of its collapsed options
// (the tab of its Copies page), where no key the user presses shows anything.
void focusFirstShownControl(QDialog& dialog)
{
    QTimer::singleShot(0, &dialog, [&dialog] {
        for (QWidget* w = dialog.nextInFocusChain(); w && w != &dialog; w = w->nextInFocusChain())
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(Qt::TabFocusReason);
                return;
            }
    });
}
}  // namespace

bool PrintDialog::choose(QPrinter& printer, const QString& title)
{
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowTitle(title);
    checkOutputFileFirst(dialog, checkSlot());
    focusFirstShownControl(dialog);
    return dialog.exec() == QDialog::Accepted;
}

const char* PrintDialog::checkSlot() const { return "_q_checkFields()"; }

PrintDialog& printDialog() { return gDialog.get(); }

void setPrintDialog(PrintDialog* dialog) { gDialog.set(dialog); }

}  // namespace platform
