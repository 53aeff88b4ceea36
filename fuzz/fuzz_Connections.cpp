// Arbitrary bytes as "connections.inf": the table is parsed without a crash, every kept entry
// came from a line of at least four fields, no kept field holds a field or line separator (tab,
// CR, LF), and the dial check answers every connection, refusing any control character in the
// dial string or the modem initialisation string.

#include "link/Connections.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ConnectionTable table = Connections::ParseConnections(content);
    if (table.Count() > content.count('\t') / 3)
        __builtin_trap();  // an entry without its three tabs
    const auto splits = [](const QString& field) {
        return field.contains(QLatin1Char('\t')) || field.contains(QLatin1Char('\r')) ||
               field.contains(QLatin1Char('\n'));
    };
    for (int i = 1; i <= table.Count(); ++i) {
        const ConnectionEntry& e = table[i];
        if (splits(e.Name) || splits(e.Dial) || splits(e.ModemInit))
            __builtin_trap();
        if ((Connections::HasControlCharacter(e.Dial) || Connections::HasControlCharacter(e.ModemInit)) &&
            Connections::DialRefusal(e).isEmpty())
            __builtin_trap();  // a control character would reach the modem's command line
    }
    return 0;
}
