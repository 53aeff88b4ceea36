/*
 * Packs schedule entries into words, keeps them framed by a header and an end tag in the store,
 * and moves that store to and from text files and the instrument. A word carries the minute in its
 * low 11 bits and two action bits for each switch at the top, so times are compared through
 * MinuteOf. Entries occupy index 1 to count; Add and Delete move the end tag along with them.
 * ParseFile works on a scratch array and copies it to the store only once the file is accepted.
 */
#include "radio/SwitchSchedule.h"

#include "link/TypedNumber.h"
#include "platform/Platform.h"
#include "sensor/RegisterMap.h"

#include <cmath>
#include <optional>
#include <utility>

namespace Schedule {

namespace {

// Equal to HeaderTag, so the header is the highest number a file can carry.
constexpr qint32 kLargestNumber = 63634;

qint32 actionBits(Action a, qint32 on, qint32 off)
{
    switch (a) {
    case Action::On:
        return on;
    case Action::Off:
        return off;
    case Action::NoChange:
        break;
    }
    return 0;
}

}  // namespace

qint32 MakeEntry(int minuteOfDay, Action switch1, Action switch2)
{
    // The fields do not overlap, so adding equals combining bits: 07:30 (450) with switch 1 on and
    // switch 2 off is 450 + 4096 + 32768 = 37314. The mask cuts a larger minute down without
    // notice, so the caller must pass 0 to 1439.
    return (minuteOfDay & MinuteMask) + actionBits(switch1, Switch1On, Switch1Off) +
           actionBits(switch2, Switch2On, Switch2Off);
}

QString TimeText(qint32 entry)
{
    const int m = MinuteOf(entry);
    return QStringLiteral("%1:%2").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
}

QString SwitchText(qint32 entry, int switchNo)
{
    // Any number other than 1 is taken as switch 2. If both bits of a switch are set, neither
    // comparison matches and the text is "Unchanged".
    const qint32 bits = entry & (switchNo == 1 ? Switch1Mask : Switch2Mask);
    if (bits == (switchNo == 1 ? Switch1On : Switch2On))
        return QStringLiteral("Turn ON");
    if (bits == (switchNo == 1 ? Switch1Off : Switch2Off))
        return QStringLiteral("Turn OFF");
    return QStringLiteral("Unchanged");
}

void Store::ClearSched()
{
    words[0] = HeaderTag;
    words[1] = EndTag;
    count = 0;
}

void Store::SortSched()
{
    // Starts at 1 and stops at count, so the tags stay in place. Minutes are compared, not words,
    // because the switch bits outweigh the time: 00:10 with switch 2 off (32778) is a larger word
    // than 23:00 with switch 1 on (5476).
    for (int i = 1; i < count; ++i)
        for (int j = i + 1; j <= count; ++j)
            if (MinuteOf(entry(j)) < MinuteOf(entry(i)))
                std::swap(words[static_cast<std::size_t>(i)], words[static_cast<std::size_t>(j)]);
}

Store::AddResult Store::Add(qint32 e)
{
    for (int i = 1; i <= count; ++i) {
        if (entry(i) == e)
            return AddResult::Unchanged;
        if (MinuteOf(entry(i)) == MinuteOf(e)) {
            // The minute stays the same, so the order holds without a new sort.
            words[static_cast<std::size_t>(i)] = e;
            return AddResult::Replaced;
        }
    }
    // Tested only after the search, so a full schedule can still have an entry replaced.
    if (count >= MaxEntries)
        return AddResult::Full;
    // The new entry overwrites the old end tag, which is written again one word further on. With
    // count at most 1439 here, the tag lands no higher than word 1441.
    words[static_cast<std::size_t>(count + 1)] = e;
    words[static_cast<std::size_t>(count + 2)] = EndTag;
    ++count;
    SortSched();
    return AddResult::Added;
}

void Store::Delete(int first, int last)
{
    if (first < 1 || last < first || last > count)
        return;
    const int gap = last - first + 1;
    // Runs to count + 1 so that the end tag moves down too: deleting 2 to 3 of 5 entries shifts
    // words 4, 5 and 6 to 2, 3 and 4, leaving count 3.
    for (int i = last + 1; i <= count + 1; ++i)
        words[static_cast<std::size_t>(i - gap)] = words[static_cast<std::size_t>(i)];
    count -= gap;
}

QByteArray ComposeFile(const Store& store)
{
    QByteArray out;
    // Includes both tags, so an empty schedule still makes a file of two lines, 63634 and 63488.
    for (int i = 0; i <= store.count + 1; ++i)
        out += ' ' + QByteArray::number(store.entry(i)) + " \r\n";
    return out;
}

FileVerdict ParseFile(const QByteArray& bytes, Store& store)
{
    std::array<qint32, Words> read{};
    int k = 0;
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    const auto separator = [](char c) { return c == ' ' || c == ',' || c == '\r' || c == '\n' || c == '\t'; };
    bool corrupt = false;
    while (k < Words) {
        while (i < n && separator(bytes[i]))
            ++i;
        if (i >= n)
            break;
        const qsizetype start = i;
        while (i < n && !separator(bytes[i]))
            ++i;
        const QByteArray field = bytes.mid(start, i - start);
        bool ok = false;
        const qlonglong v = field.toLongLong(&ok);
        if (!ok) {
            corrupt = true;
            break;
        }
        // A number out of range ends the reading without spoiling the file: 63634, 63488, 70000 is
        // accepted as an empty schedule, whereas a letter in place of 70000 makes it corrupt.
        if (v < 0 || v > kLargestNumber)
            break;
        read[static_cast<std::size_t>(k++)] = static_cast<qint32>(v);
    }
    if (k == 0)
        return corrupt ? FileVerdict::Corrupt : FileVerdict::Empty;
    // k is at least 1 here, so read[k - 1] exists.
    if (corrupt || read[0] != HeaderTag || k < 2 || read[static_cast<std::size_t>(k - 1)] != EndTag)
        return FileVerdict::Corrupt;
    for (int e = 1; e < k - 1; ++e) {
        const qint32 w = read[static_cast<std::size_t>(e)];
        // Both tags have bit 11 set themselves, so a second tag among the entries is refused as
        // well.
        if ((w & ReservedBit) != 0 || MinuteOf(w) >= MinutesPerDay)
            return FileVerdict::Corrupt;
    }
    for (int e = 0; e < k; ++e)
        store.words[static_cast<std::size_t>(e)] = read[static_cast<std::size_t>(e)];
    // k counts both tags; the largest k, 1442, gives 1440 entries.
    store.count = k - 2;
    return FileVerdict::Accepted;
}

bool UploadSched(int address, Store& store)
{
    RegisterWords block(Words, 0);
    const StatusCode rc = Modbus::ReadRegisters(address, RegisterMap::SwitchSchedule::Start, Words, block, QString());
    if (rc != stsOK) {
        platform::prompts().warning(QStringLiteral("Reading schedule failed"), QStringLiteral("Reading Schedule"));
        return false;
    }
    for (int i = 0; i < Words; ++i)
        store.words[static_cast<std::size_t>(i)] = block[static_cast<std::size_t>(i)];
    if (block[0] != HeaderTag)
        return false;
    for (int i = 1; i < Words; ++i) {
        // The first end tag decides, and words behind it are not looked at. Found at word 1 it
        // means an empty schedule.
        if (block[static_cast<std::size_t>(i)] == EndTag) {
            store.count = i - 1;
            return true;
        }
    }
    platform::prompts().warning(QStringLiteral("Schedule Data Invalid"), QStringLiteral("Reading Schedule"));
    return false;
}

bool DownloadSched(const Modbus::WritePermit& permit, const Store& store)
{
    const StatusCode rc = Modbus::WriteWords(permit, RegisterMap::SwitchSchedule::Start, Words,
                                             store.registerWords(), QString(), false);
    if (rc == stsOK)
        return true;
    // Restores the pointer before the message box appears, in case the caller had set a busy one.
    platform::desktop().setPointer(platform::Pointer::Default);
    platform::prompts().warning(QStringLiteral("Writing schedule failed"), QStringLiteral("Writing Schedule"));
    return false;
}

int MinuteOfDay(const QString& hourText, const QString& minuteText)
{
    // Read as every number box is: a text that is no whole number is no time ("x" is not 00).
    const std::optional<double> h = TypedNumber::Parse(hourText);
    const std::optional<double> m = TypedNumber::Parse(minuteText);
    // The null tests come first because the later ones dereference both values. "7" and "30" give
    // 450; "7.5" fails the floor comparison.
    if (!h || !m || *h != std::floor(*h) || *m != std::floor(*m) || *h < 0 || *h > 23 || *m < 0 || *m > 59)
        return -1;
    return static_cast<int>(*h) * 60 + static_cast<int>(*m);
}

bool AddAllowed(const QString& hourText, const QString& minuteText, Action switch1, Action switch2, int count)
{
    // Midnight is minute 0 and valid, hence >= 0; only -1 marks a bad time.
    return MinuteOfDay(hourText, minuteText) >= 0 && (switch1 != Action::NoChange || switch2 != Action::NoChange) &&
           count < MaxEntries;
}

}  // namespace Schedule
