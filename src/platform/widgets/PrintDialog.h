#pragma once

// The printer dialog as a seam: the program shows it through this one object, so a test can
// answer it (and print into a PDF file) without a printer or a screen.

#include <QString>

class QPrinter;

namespace platform {

class PrintDialog {
public:
    virtual ~PrintDialog() = default;
    // Shows the printer dialog titled Title for Printer (already set to the program's current
    // printer). False when the user cancelled; true when Printer is set up to print on. A file to
    // print into that the program does not write (a pipe, a device, a folder) is never opened by
    // the window system's dialog: it closes, and the printout's own check (PrintOutput) refuses it
    // (where the dialog has its check slot, see checkSlot).
    virtual bool choose(QPrinter& printer, const QString& title);

protected:
    // The slot of the window system's dialog that checks its fields (and asks before a file is
    // printed over) on its Print button. choose routes the button through the program's own check
    // of the file only when the dialog has this slot; without it the dialog keeps its own wiring.
    virtual const char* checkSlot() const;
};

PrintDialog& printDialog();
// nullptr puts the dialog of the window system back. The caller keeps ownership.
void setPrintDialog(PrintDialog* dialog);

}  // namespace platform
