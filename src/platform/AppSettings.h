#pragma once

// The per-user settings store (platform::places().settingsPath(): INI, one group per section).
// Values are texts: numbers as decimal text, flags as "True" or "False".
//
// The file is read whole (platform::ReadIniText) by the same reading a save finds its lines with,
// so a key is read on the line a save writes it to; it is read again when it has changed. Every
// line is read on its own: a '\' at the end of a line is a character of its value, and so is a
// quotation mark not closed on its line. Every run of bytes that is valid UTF-8 is read as UTF-8,
// only the bytes that are no part of one as Windows-1252 text, and UTF-16 text (with its byte-order
// mark or without it) as such (platform::ToUtf8Text); what is no text (lines holding zero bytes, a
// line whose last character a cut split in two) is not read.
// A save reads the settings file once, writes the new values into its text (every other line
// stays as it is: comments, lines that are no setting, a byte-order mark, the line ends) and
// writes the whole file anew as every other file is written (platform::SaveWholeFile), so a save
// that fails (a full disk, a folder that cannot be written) or is killed leaves the file as it was
// and nothing beside it; what it wrote is what the next lookup finds. A save of values the file
// already holds writes nothing, and returns at once when the file has not changed since it was
// read. A file whose text cannot take the change (bytes that are no text or a line cut short, as
// a crash can leave) is kept unchanged beside it under a new name, told once, and written anew
// with what could be read as text; so is a file of UTF-16 text or with bytes read as
// Windows-1252, which is written as UTF-8 (the box names the lines of Windows-1252 text). Saves of
// several copies of the program on one settings file take turns, so none drops what another saved;
// a file another program (an editor) saved between a save's read and its replace is read again
// and the values written into what it saved, so neither change is lost. Nor is a save made from a
// moment of another program's write: a file that another program holds open for writing (the
// system tells so on local disks), or that changes while it is read, or is empty where the program
// saw it hold text (cut to be written anew, also by a program that writes it through opens of its
// own later), or that the program's own looks saw written in place to another size, or shorter
// than it saw it, less than six seconds ago (another program may be writing it in pieces; the
// file's time stamps are never held against this computer's clock), or (where the system cannot
// tell) has changed within the last moments, is
// read again after a pause, for at most three quarters of a second; then the change is held and
// told, and tried again with the next save and at the end (SaveAtEnd). A file another copy of the
// program saved (marked so, where the file system keeps extended attributes) is taken at once.
// A program that pauses longer than six seconds while it writes the file cannot be told from one
// that is done. An empty file is never taken for the file it was. An
// editor that writes the file in place keeps writing the file it opened: where the system swaps two
// files' names in one step, the file it was writing is put back in place when it wrote after the
// save's read. A settings file the user made read-only is never replaced.

#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace AppSettings {

bool Contains(const QString& section, const QString& key);
// The stored text, or defaultValue when the key is absent.
QString GetText(const QString& section, const QString& key, const QString& defaultValue = {});

// Saves Value under Section/Key; true when the settings file holds it. A failed save is told in a
// warning that names the settings file and the system's reason, once until a save succeeds again,
// so a run of failing saves shows one box. The value then holds for the rest of the run (the
// readers here get it) and is saved along with the next setting that can be saved, and once more
// as the program ends (SaveAtEnd).
bool SaveText(const QString& section, const QString& key, const QString& value);
// Several keys of one section in one save, by the same rules: a dialog's OK that stores many
// settings reads and writes the file once, and its settings are in the file together or not at
// all.
bool SaveTexts(const QString& section, const QList<std::pair<QString, QString>>& values);

// Why a save failed: the settings file and the system's reason.
struct Failure {
    QString file;
    QString reason;
};
// The same save for a caller that tells the user itself and must not act on a value that was not
// kept: a failure is not told here and the value is not held; false with the file and the reason.
bool TrySaveText(const QString& section, const QString& key, const QString& value, Failure* failure);

// The warning that tells a failed save.
QString SaveFailureText(const Failure& failure);

// "True" or "False" in any letter case; anything else (or nothing) gives defaultValue.
bool GetBool(const QString& section, const QString& key, bool defaultValue);
bool SaveBool(const QString& section, const QString& key, bool value);

// A whole decimal number within -32768 to 32767 (blanks around it allowed); anything else (or
// nothing) gives defaultValue.
int GetInt16(const QString& section, const QString& key, int defaultValue);

// A stored text as a message or a panel shows it: whole when it is short, otherwise its first 60
// characters and "…" (a text edited in by hand may be a line of millions of characters, which
// no window shows and which takes long to lay out).
QString Excerpt(const QString& text);

// "True" / "False".
QString BoolText(bool value);

// The reason a held save gives when another program was writing the settings file, or changed it
// moments ago (the program's own looks saw it change less than the settling time ago).
QString StillWritingText();

// The program ends. From BeginEnd on, a save that fails is held without a box (the windows save
// their places as they close); SaveAtEnd then saves the values held once more, waiting for
// another program to finish writing the file (up to twice the settling time: a writer's pause
// and the settling after its last piece), and tells what still cannot be saved in one box, which
// says that the program ends without it. True when nothing stays unsaved. While it waits, Waiting
// is called every quarter of a second with what it waits for (EndWaitText), and a false answer
// ends the wait (the box then follows).
using EndWait = std::function<bool(const QString& text)>;
void BeginEnd();
bool SaveAtEnd(const EndWait& waiting = {});
// "Saving the settings changed in this run into the file <File> ... (at most <LeftMs> seconds
// more)".
QString EndWaitText(const QString& file, qint64 leftMs);

// A look at the settings file (its status only, nothing read): the shell looks every second, so
// that a file another program changed is seen changing near the time it did, and one that has
// stayed so since is taken by a save at once.
void Look();

// Tests make the system refuse every read lease on the settings file, as a network share does
// (EINVAL), so that saves judge the file as they must where the system cannot tell whether
// another program holds it open for writing. Off by default.
void SetLeasesRefused(bool refused);
// Tests that let another program write in real time shorten the settling time (6000 ms); 0 puts
// it back.
void SetSettleMs(qint64 ms);
// Tests that put settings into the file as a run before this one left them (not as another
// program writing it meanwhile) start the program's looks at it afresh, as a start does.
void ForgetLooks();

}  // namespace AppSettings
