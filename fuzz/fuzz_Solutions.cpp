// Arbitrary bytes as a solutions table: every line after the header lands in exactly one group,
// whole and in order, and the group is found by its kind in any letter case.

#include "sensor/ReferenceFile.h"
#include "sensor/Solutions.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const SolutionTable table = Solutions::Parse(bytes);
    qsizetype total = 0;
    for (const QString& kind : table.kinds()) {
        const QStringList* group = table.group(kind);
        if (!group || group->isEmpty())
            __builtin_trap();
        const QString lower = kind.toLower();
        if (lower.toUpper() == kind && table.group(lower) != group)
            __builtin_trap();
        for (int n = 1; n <= group->size(); ++n) {
            if (table.line(kind, n) != group->at(n - 1))
                __builtin_trap();
            (void)table.name(kind, n);
        }
        total += group->size();
    }
    qsizetype expected = 0;
    const QStringList lines = ReferenceFile::SplitLines(ReferenceFile::Decode(bytes));
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines.at(i).trimmed().isEmpty())
            ++expected;
    if (total != expected)
        __builtin_trap();
    return 0;
}
