// Arbitrary bytes as the 1-Wire ID list file: the lines read are written back and read again
// alike, and inserting IDs (taken from the input itself) keeps the header first, lists every ID,
// adds to a sorted list just the IDs it lacks and keeps it sorted, and a second insert of the
// same IDs changes nothing.

#include "settings/OneWireTable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = OneWire::ParseList(bytes);
    // No line keeps its line end; the text written back reads the same.
    for (const QString& line : lines)
        if (line.contains(QLatin1Char('\n')))
            __builtin_trap();
    if (OneWire::ParseList(OneWire::ComposeList(lines)) != lines)
        __builtin_trap();

    // IDs to insert: 16-character pieces of the input, and the list's own last line.
    QStringList ids;
    const QString text = QString::fromLatin1(bytes);
    for (qsizetype at = 0; at + 16 <= text.size() && ids.size() < 4; at += 23)
        ids << text.mid(at, 16);
    if (!lines.isEmpty())
        ids << lines.last();
    const QStringList rest = lines.mid(1);
    const bool sorted = std::is_sorted(rest.begin(), rest.end());

    QStringList after = lines;
    const bool changed = OneWire::InsertIds(after, ids);
    if (after.isEmpty() || (!lines.isEmpty() && after.first() != lines.first()))
        __builtin_trap();
    if (lines.isEmpty() && after.first() != QLatin1String(OneWire::kListHeader))
        __builtin_trap();
    QStringList added;
    for (const QString& id : ids) {
        if (!after.mid(1).contains(id))
            __builtin_trap();
        if (!rest.contains(id) && !added.contains(id))
            added << id;
    }
    // A sorted list gets exactly the IDs it lacked and stays sorted. (In a list sorted by hand
    // otherwise, an ID goes before the first line greater than it, as the window has always done,
    // even when it is listed further down.)
    const qsizetype header = lines.isEmpty() ? 1 : 0;
    if (after.size() < lines.size() + header || changed != (after.size() > lines.size() + header))
        __builtin_trap();
    const QStringList afterRest = after.mid(1);
    if (sorted && (after.size() != lines.size() + header + added.size() || !std::is_sorted(afterRest.begin(), afterRest.end())))
        __builtin_trap();
    QStringList again = after;
    if (OneWire::InsertIds(again, ids) || again != after)
        __builtin_trap();
    return 0;
}
