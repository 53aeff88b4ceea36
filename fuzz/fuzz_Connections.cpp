// Arbitrary bytes as "connections.inf": the table is parsed without a crash, every kept entry
// came from a line of at least four fields, and no kept field holds a control character.

#include "link/Connections.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ConnectionTable table = Connections::ParseConnections(content);
    if (table.Count() > content.count('\t') / 3)
        __builtin_trap();  // an entry without its three tabs
    for (int i = 1; i <= table.Count(); ++i) {
        const ConnectionEntry& e = table[i];
        if (Connections::HasControlCharacter(e.Name) || Connections::HasControlCharacter(e.Dial) ||
            Connections::HasControlCharacter(e.ModemInit))
            __builtin_trap();
    }
    return 0;
}
