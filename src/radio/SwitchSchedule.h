#pragma once

// A switch controller's schedule: at fixed minutes of the day the unit turns its two switches on
// or off by itself. The schedule lives in 1442 holding registers from 0x0400 (a header tag, the
// entries in ascending order of minute, an end tag) and in ".sch" text files, one word a line.
// This file holds the store the scheduler window edits, its file format and its transfer to and
// from the instrument, without widgets.

#include "link/Modbus.h"

#include <QByteArray>
#include <QString>

#include <array>

namespace Schedule {

constexpr qint32 HeaderTag = 0xF892;  // 63634
constexpr qint32 EndTag = 0xF800;     // 63488
constexpr int Words = 1442;           // header, up to 1440 entries, end tag
constexpr int MaxEntries = 1440;
constexpr int MinutesPerDay = 1440;

// One entry word.
constexpr qint32 MinuteMask = 0x07FF;
constexpr qint32 ReservedBit = 0x0800;
constexpr qint32 Switch1Mask = 0x3000;
constexpr qint32 Switch1On = 0x1000;
constexpr qint32 Switch1Off = 0x2000;
constexpr qint32 Switch2Mask = 0xC000;
constexpr qint32 Switch2On = 0x4000;
constexpr qint32 Switch2Off = 0x8000;

enum class Action { NoChange, On, Off };

constexpr int MinuteOf(qint32 entry) { return entry & MinuteMask; }
qint32 MakeEntry(int minuteOfDay, Action switch1, Action switch2);
// "HH:MM" of the entry's minute of day.
QString TimeText(qint32 entry);
// "Turn ON", "Turn OFF" or "Unchanged" for switch 1 or 2.
QString SwitchText(qint32 entry, int switchNo);

// The window's store: words 0 .. count + 1 are the schedule (header, entries, end tag); words
// after the end tag up to 1441 keep what they held and go to the instrument with the rest.
class Store {
public:
    Store() { ClearSched(); }

    std::array<qint32, Words + 1> words{};
    int count = 0;

    // Header at word 0, end tag at word 1, no entries; the other words keep their values.
    void ClearSched();
    // Entries 1 to count by minute (an exchange sort that never swaps equal minutes).
    void SortSched();

    enum class AddResult { Unchanged, Replaced, Added, Full };
    // An identical entry changes nothing; an entry for a minute already present replaces it
    // (the first one found); otherwise the entry is appended and the schedule sorted. Full when
    // the schedule already holds 1440 entries and the minute is new.
    AddResult Add(qint32 entry);
    // Removes entries First to Last (1 <= First <= Last <= count); other ranges do nothing.
    void Delete(int first, int last);

    qint32 entry(int i) const { return words[static_cast<std::size_t>(i)]; }
    RegisterWords registerWords() const { return RegisterWords(words.begin(), words.begin() + Words); }
};

// ---- The ".sch" file ----

// Words 0 to count + 1, one a line: a blank, the decimal digits, a blank, CR LF.
QByteArray ComposeFile(const Store& store);

enum class FileVerdict {
    Accepted,
    Corrupt,  // the numbers do not make a schedule
    Empty,    // no number at all, or the first one lies outside 0 to 63634
};
// Reads numbers separated by blanks, commas or line ends: at most 1442, stopping before the first
// one outside 0 to 63634. The file is accepted when the first is the header tag, the last one
// read is the end tag, and every entry between them is one the editor could have made (minute
// at most 1439, bit 11 clear). A field that is not a decimal number makes the file corrupt. Only
// an accepted file changes Store (words 0 to count + 1 and count).
FileVerdict ParseFile(const QByteArray& bytes, Store& store);

// ---- The instrument ----

// Reads the 1442 registers from 0x0400 at Address into the store. A failed read shows "Reading
// schedule failed"; a block whose end tag is missing "Schedule Data Invalid"; a wrong header tag
// fails silently. True when a schedule was read (count set).
bool UploadSched(int address, Store& store);
// Writes store words 0 to 1441 to the 1442 registers from 0x0400 at Address (the link shows its
// own failure box, then "Writing schedule failed"). True on success.
bool DownloadSched(const Modbus::WritePermit& permit, const Store& store);

// ---- The editor's time boxes ----

// The minute of day of an hour and a minute typed into the boxes (each a whole number, read as
// every number box is); -1 when either is no whole number or the time is not within 00:00 to
// 23:59.
int MinuteOfDay(const QString& hourText, const QString& minuteText);
// Add is offered when the time is valid, at least one switch has an action and the schedule has
// room.
bool AddAllowed(const QString& hourText, const QString& minuteText, Action switch1, Action switch2, int count);

}  // namespace Schedule
