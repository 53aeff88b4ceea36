#pragma once

// The upload of one session into a data file, as the upload window runs it: the choice of the
// target file (with its copies and the questions about files that exist), the recognition of an
// earlier upload of the same session, which the upload then appends to, and the session's start
// time read from the instrument.

#include <QString>

#include <functional>
#include <optional>

class CSensor;

namespace UploadSession {

// The save dialog's choices, in the order of their filter index.
enum Kind { DataFile = 1, CsvCopy = 2, WorkbookCopy = 3 };

const QString& DialogTitle();  // "Save Session Data to File"
// The save dialog's filter in the file dialog's form.
QString Filter();

// The start of session SessionIndex: the first record's time stamp, read from the instrument
// (two flash words at the session's address + 60). 0 when the read fails.
double ReadSessionStartDate(CSensor& sensor, int sessionIndex);

// Whether File holds an earlier upload of a session: it reads completely as a data file, has the
// serial number (and, when given, the description: exact, as the file's head holds it), the
// session name (blanks at either end not counted) and at least one record, and its first
// record's time stamp lies within a second of StartDate (never for a StartDate of 0). Records:
// the file's record count when it does (whole records: a part-record the file ends with, left
// by a copy or a write that stopped part-way, is not one), WholeBytes where its last whole
// record ends and PartBytes the length of that part-record.
struct EarlierUpload {
    bool found = false;
    qint32 records = 0;
    qint64 wholeBytes = 0;
    qint64 partBytes = 0;
};
EarlierUpload FindEarlierUpload(const QString& file, qint32 serial, const std::optional<QString>& description,
                                const QString& sessionName, double startDate);

// Why File cannot be replaced by a new file of Bytes: the new content is written beside it until
// it is whole, so its folder must take all of it (platform::FolderWriteError). The box's text,
// naming the file, the folder and the room; empty when the folder has the room.
QString ReplaceRoomRefusal(const QString& file, qint64 bytes);

// A name made safe as a file name: every character other than letters, digits, blank, "_", "."
// and "-" becomes "_", and so does a leading "."; at most MaxChars characters.
constexpr int MaxNameChars = 120;
QString SafeFileName(const QString& name, int maxChars = MaxNameChars);

// The chosen target.
struct Target {
    int kind = DataFile;
    QString base;   // the chosen path without its extension
    QString title;  // its file name part
    bool append = false;
    qint32 earlierCount = 0;  // records of the earlier upload (appending only)
    qint64 earlierBytes = -1; // where its last whole record ends (appending only)
    double startDate = 0;     // the session's start, 0 when it could not be read
    QString dataFile() const { return base + QStringLiteral(".tvd"); }
    // The copy the export writes (kind 2 or 3), empty for kind 1.
    QString copyFile() const;
};

// Splits a path chosen in the save dialog into the target's base path and title by its kind:
// the kind's own extension (".tvd", ".csv", ".xls" or ".xlsx") is taken off, compared in upper
// case.
Target TargetOf(const QString& chosen, int kind);

// What the upload window answers to the earlier-upload question for a base path; PartBytes is
// the length of a part-record the file ends with (0 for none), which an append cuts away.
enum class AppendAnswer { Append = 6, Replace = 7, Cancel = 2 };
using AppendQuestion = std::function<AppendAnswer(const QString& base, qint64 partBytes)>;

// Runs the file choice: the save dialog (offering the session's name, made safe, in the default
// data folder), the questions about the files a copy would replace (a No shows the dialog again
// as the user left it), the session's start time, and for a data file that exists the append
// question when it is an earlier upload or the replace question otherwise (Cancel in either
// starts again with the session's name). Nothing when the user cancelled the save dialog.
std::optional<Target> ChooseTarget(CSensor& sensor, int sessionIndex, const QString& sessionName,
                                   const AppendQuestion& askAppend);

}  // namespace UploadSession
