#pragma once

// A logging session as the instrument keeps it in flash, and the start block of the oldest
// instruments.
//
// A session starts at flash word address A: the mark (RegisterLong 1) at A, the 60-word header
// from A + 2, the records from A + 60 (the first record overlays header words 58 and 59, which
// are written as 0 and so end a session that has logged nothing). The header holds the name
// (first character of each pair in the high byte), ten phases of an interval and a record count
// (two-word values low word first), the event words and the delayed start.
//
// Model 1 below firmware 20 takes instead a 59-word start block written to the command register:
// a start flag, the name with the first character of each pair in the low byte, and every
// two-word value with its high part first.

#include "link/Modbus.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>

namespace SessionLayout {

constexpr int MaxPhases = 10;
constexpr int NameChars = 20;
constexpr int HeaderWords = 60;
constexpr int LegacyStartWords = 59;
constexpr int MarkWords = 2;
constexpr qint32 MarkValue = 1;
// From the session's address: where the header and the records begin.
constexpr int HeaderOffset = 2;
constexpr int RecordsOffset = 60;
// Model 1 from firmware 20 on (Firmware::KP40FixedSessionHeader) takes the header of a new
// session at this flash word address.
constexpr qint64 Model1HeaderAddress = 1024;

// An interval of days, hours, minutes and seconds, each one byte on the instrument: the high
// word days x 256 + hours, the low word minutes x 256 + seconds. Both 0: a continuous phase.
struct IntervalWords {
    quint16 low = 0;
    quint16 high = 0;
    bool continuous() const { return low == 0 && high == 0; }
    qint64 seconds() const { return qint64(high >> 8) * 86400 + qint64(high & 0xFF) * 3600 + (low >> 8) * 60 + (low & 0xFF); }
    bool operator==(const IntervalWords&) const = default;
};

struct Phase {
    IntervalWords interval;
    quint32 records = 0;  // 0 ends the phase table
    bool operator==(const Phase&) const = default;
};

// What a session header holds, in plain fields.
struct Header {
    QString name;  // packed blank-padded (or cut) to 20 characters
    std::array<Phase, MaxPhases> phases{};
    // Event processing: the trigger channel's parameter code (0: none), the trigger delta in
    // counts, the sampling interval and the record count of an event.
    quint16 eventParam = 0;
    qint16 eventDelta = 0;
    IntervalWords eventInterval;
    quint32 eventRecords = 0;
    // The delayed start: day of month, hour, minute, second (all 0: starts at once).
    quint16 delayedLow = 0;   // minute x 256 + second
    quint16 delayedHigh = 0;  // day x 256 + hour
    bool operator==(const Header&) const = default;

    // The leading phases with a record count (at most ten).
    int phasesInUse() const;
    // The delayed-start words of a start time (its month and year are not kept).
    void setDelayedStart(const QDateTime& start);
    bool delayed() const { return delayedLow != 0 || delayedHigh != 0; }
};

// The name packed into ten words, two characters a word, blank-padded or cut to 20 characters;
// the first character of each pair in the high byte (header) or in the low byte (start block).
// Characters outside Latin-1 are written as "?".
std::array<quint16, 10> PackName(const QString& name, bool firstInLowByte = false);
QString UnpackName(const RegisterWords& words, int index, bool firstInLowByte = false);

// The interval words of a number of seconds, kept within the longest interval the one-byte
// fields hold (99 days 23:59:59); 0 or less is a continuous phase.
IntervalWords IntervalFromSeconds(qint64 seconds);
// The interval of a text as an interval box reads it (PhaseTable::ParsePeriod: "dd/hh:mm:ss",
// but also "10", "1:30" or "2/" as typed, and 0 for a continuous phase), never by the positions
// of its characters, so a text the box has not rewritten yet gives what the box would show.
IntervalWords IntervalFromText(const QString& text);
// "dd/hh:mm:ss" of an interval (two digits each).
QString IntervalText(const IntervalWords& interval);

// The 60 header words (low word first for the two-word values; words 58 and 59 are 0).
RegisterWords EncodeHeader(const Header& header);
// The header from words (at least 58; missing words read as 0).
Header DecodeHeader(const RegisterWords& words);

// The 59-word start block: word 0 the start flag (1 when the header has a delayed start).
RegisterWords EncodeLegacyStart(const Header& header);
Header DecodeLegacyStart(const RegisterWords& words);

// The mark written at the session's address, as two words.
RegisterWords EncodeMark();

// How an instrument takes a new session.
enum class StartPath {
    NewLayout,    // header at the free pointer + 2, mark at the free pointer, start command
    Model1Fixed,  // model 1 from firmware 20: header at flash address 1024, start command
    Legacy,       // model 1 below firmware 20: the start block in the command register
};
StartPath StartPathFor(qint32 model, qint32 firmware);
// The flash word address the header goes to (the legacy path writes none: -1).
qint64 HeaderAddress(StartPath path, qint64 freePointer);

// A record whose second time word is 0 ends the session's records.
inline bool IsEndRecord(const RegisterWords& record, int index = 0)
{
    const std::size_t at = static_cast<std::size_t>(index) + 1;
    return at < record.size() && (record[at] & 0xFFFF) == 0;
}

}  // namespace SessionLayout
