#pragma once

// A printout into a file (a PDF chosen in the print dialog) is written as every other file the
// program writes: into a working file beside the chosen one, which takes its place only when the
// printout is complete. A printout that fails, is stopped, or is killed with the program leaves
// the chosen file as it was and no working file (see platform::SaveFileByName). A printout on
// paper passes through untouched.

#include "platform/FileWrite.h"

#include <QString>

#include <optional>

class QPrinter;

namespace platform {

class PrintOutput {
public:
    explicit PrintOutput(QPrinter& printer);
    // Without a commit the working file goes; the printer gets its file name back either way.
    ~PrintOutput();
    PrintOutput(const PrintOutput&) = delete;
    PrintOutput& operator=(const PrintOutput&) = delete;

    // Before painting starts: points a printer that prints into a file at the working file. False
    // with a reason that names the file (one that is not a regular file is refused).
    bool open(QString& error);
    // After painting ended well: the printout takes the chosen file's place, when the file the
    // printer's engine left is a whole PDF and the system reports no failure on it. The engine
    // does not pass on a write the system refused (its painting still ends well), so the file it
    // leaves is what is judged. False with a reason that names the file; the file then keeps what
    // it held.
    bool commit(QString& error);
    // After the printer reported a failure (painting did not begin, a page was refused, or the
    // end failed): the one message to show. A printout into a file names the file and the
    // system's reason, and the file keeps what it held; a printout on paper gets PrinterFailure.
    QString failure(const QString& printerFailure);
    // After painting, the two above as one step: Printed tells whether the printer reported no
    // failure. Empty when the printout is in place (or on paper); otherwise the one message to
    // show, as commit or failure gives it.
    QString finish(bool printed, const QString& printerFailure);

private:
    void restore();

    QPrinter& printer_;
    QString target_;
    std::optional<SaveFileByName> file_;
};

}  // namespace platform
