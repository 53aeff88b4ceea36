#pragma once

// A data file that holds fewer whole records than its session, told the same way wherever it is
// told (opening the file, an upload that stopped after a Cancel, a failed read or a lost port, a
// batch upload's row and its tool tip): how many whole records of how many, and what completes
// it. Numbers are grouped as the desktop groups them.

#include "link/STS.h"

#include <QString>
#include <QtGlobal>

namespace PartialFile {

// A count as the desktop groups it: "20,000" (English, and the C locale), "20.000" (German),
// "20 000" (French, with the narrow no-break space).
QString Grouped(qint64 value);

// What a file holds.
struct Held {
    qint64 whole = 0;      // whole records
    qint64 total = 0;      // the session's records (as the file's head or the upload knows them; 0: not known)
    qint64 partBytes = 0;  // bytes of a record cut short after the whole ones
};

// What completes the file.
enum class Next {
    Append,      // the user uploads the session again into the file and chooses Append
    BatchAgain,  // the batch upload, run again, appends the rest to its file
};

// "<Subject> holds 7,002 whole records of the session's 20,000[, and 3 bytes of the next, which
// are not read]. To add the rest, upload the session again into this file and choose Append."
// (A file without a whole record: "holds no whole record of the session's 20,000 ... Upload the
// session again into this file: it is written anew", as Append needs a record to go on from.)
QString Text(const QString& subject, const Held& held, Next next);

// The counts as a status column shows them: "7,002 of 20,000" ("7,002" when the session's count
// is not known).
QString Count(const Held& held);

// Why reading an instrument stopped, in words (never a bare status code): "the port was lost",
// "no reply came", ...
QString StoppedWords(StatusCode code, bool portLost);

}  // namespace PartialFile
