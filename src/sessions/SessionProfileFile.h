#pragma once

// The session profile file (".tvp"): the session name, the phase table and the delayed start,
// 13 lines of Latin-1 text ending in CR LF.
//
//   1  the session name
//   2  phase count, event flag, delayed-start flag (print zones of 14 characters)
//   3  second, minute, hour, day, month, year of the start-time picker
//   4-13  the ten phases: period text, ",", records text ("Continuous," for a continuous phase)
//   what follows the tenth phase line is no part of the profile; it is kept and written back
//   after the phases as it stood
//
// The reader takes the file as a stream of fields: a number after blanks and line ends, up to
// a blank, a comma or a line end; a text without its leading blanks up to a comma or a line end,
// or between double quotes.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>

class PhaseTable;

struct SessionProfileData {
    QString name;
    int phaseCount = 1;
    int eventFlag = 0;
    int delayedFlag = 0;
    // The picker's fields.
    int second = 0, minute = 0, hour = 0, day = 1, month = 1, year = 2000;
    struct PhaseLine {
        QString period;
        QString records;
    };
    std::array<PhaseLine, 10> phases{};
    // The bytes after the tenth phase line (from its comma when more fields follow on that line),
    // written back after the phases byte for byte.
    QByteArray rest;
};

namespace SessionProfileFile {

// How far a read got: the parts of the data that were filled in.
enum class Stage { Nothing, Name, Flags, StartTime, Phases };
struct ReadResult {
    bool ok = false;
    Stage stage = Stage::Nothing;  // the last part read whole
    int phasesRead = 0;            // phase lines read whole
};

// The header as a window holds it: the name, the phase count, no event processing, the
// delayed-start flag and the start-time picker's fields.
void SetHeader(SessionProfileData& data, const QString& name, int phaseCount, bool delayed, const QDateTime& start);
// The start-time picker's date and time of the header.
QDateTime StartTime(const SessionProfileData& data);

// The phase lines of the Session window: a period not beginning with "C" and its records, or
// "Continuous," and the records; rows after the phases as their boxes hold them.
void PhasesFromSessionTable(const PhaseTable& table, SessionProfileData& data);
// The batch window's: a continuous phase keeps twice its duration in seconds as its records;
// rows after the phases are "00/00:01:00,0".
void PhasesFromBatchTable(const PhaseTable& table, SessionProfileData& data);

// The file's bytes. A text that holds a comma or a line end is written between double quotes,
// so that it reads back as it stands.
QByteArray Compose(const SessionProfileData& data);
// Written whole or not at all (a failure leaves an existing file as it was). False with a reason
// in error when it cannot be written.
bool Write(const QString& path, const SessionProfileData& data, QString* error = nullptr);

// Reads the fields in file order into data, as far as they go. Refused (ok false): the file ends
// early, a number field that is no whole number, a phase count outside 1 to 10, a name longer
// than 20 characters, a flag other than 0, 1 or 2, a start time that is no date and time.
ReadResult Parse(const QByteArray& bytes, SessionProfileData& data);
// A profile is a few hundred bytes (13 short lines); a file larger than this is no profile.
inline constexpr qint64 MaxFileBytes = 64 * 1024;
// The file at path; a file that cannot be opened, that is no regular file (a pipe, a device) or
// that is larger than MaxFileBytes is refused with nothing read.
ReadResult Read(const QString& path, SessionProfileData& data);

}  // namespace SessionProfileFile
