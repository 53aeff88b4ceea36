/*
 * Estimates how many bytes the system can still hand out. /proc/meminfo is tried first, then the
 * count of free physical pages, and the largest quint64 stands for unknown. memory() gives callers
 * whichever object the slot holds.
 */
#include "platform/Memory.h"

#include "platform/Slot.h"

#include <QFile>

#include <limits>

#include <unistd.h>

namespace platform {

namespace {
Slot<Memory, SystemMemory> gMemory;

// "MemAvailable:   12345678 kB" of /proc/meminfo, in bytes; 0 when the line is missing.
quint64 memAvailable()
{
    QFile info(QStringLiteral("/proc/meminfo"));
    if (!info.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (int lines = 0; lines < 64 && !info.atEnd(); ++lines) {
        const QByteArray line = info.readLine(256);
        if (!line.startsWith("MemAvailable:"))
            continue;
        bool ok = false;
        // The label is 13 characters long: "MemAvailable:   2048 kB" leaves "2048", and 2048 *
        // 1024 gives 2097152 bytes.
        const QByteArray number = line.mid(13).trimmed().split(' ').value(0);
        const quint64 kib = number.toULongLong(&ok);
        return ok ? kib * 1024 : 0;
    }
    return 0;
}
}  // namespace

quint64 SystemMemory::availableBytes()
{
    if (const quint64 available = memAvailable())
        return available;
#if defined(_SC_AVPHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf answers -1 when it cannot tell, which would pass for a huge amount once converted to
    // unsigned.
    if (pages > 0 && pageSize > 0)
        return quint64(pages) * quint64(pageSize);
#endif
    return std::numeric_limits<quint64>::max();
}

Memory& memory() { return gMemory.get(); }

void setMemory(Memory* memory) { gMemory.set(memory); }

}  // namespace platform
