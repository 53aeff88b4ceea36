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
    // the window system's dialog: it closes, and the printout's own check (PrintOutput) refuses it.
    virtual bool choose(QPrinter& printer, const QString& title);
};

PrintDialog& printDialog();
// nullptr puts the dialog of the window system back. The caller keeps ownership.
void setPrintDialog(PrintDialog* dialog);

}  // namespace platform
