// Arbitrary bytes as "connections.inf": the table is parsed without a crash, every kept entry
// came from a line of at least four fields, no kept field holds a field or line separator (tab,
// CR, LF), and the dial check answers every connection, refusing any control character in the
// dial string or the modem initialisation string. The connection editor writes any such file
// back byte for byte when nothing is changed, keeps every line it does not list (and a leading
// byte-order mark) when all its rows are deleted, and its rows are the reader's table.

#include "link/Connections.h"
#include "sensorwindow/ConnectionEditor.h"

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

    const ConnectionEditor::Source source = ConnectionEditor::SourceOf(content);
    if (ConnectionEditor::FileText(source, source.rows) != content)
        __builtin_trap();  // a table left alone came back changed
    if (static_cast<int>(source.rows.size()) != table.Count())
        __builtin_trap();
    for (int i = 0; i < table.Count(); ++i)
        if (source.rows[static_cast<std::size_t>(i)].cells[ConnectionEditor::Name] != table[i + 1].Name)
            __builtin_trap();
    // The bytes of the lines the editor does not list, in the file's coding, behind its byte-order
    // mark; the emptied table holds them with their line ends (which no line's text holds).
    QByteArray unlisted = source.coding.mark ? QByteArrayLiteral("\xEF\xBB\xBF") : QByteArray();
    for (const Connections::FileLine& line : source.lines)
        if (!Connections::IsConnectionLine(line.text))
            unlisted += Connections::FileEncoding(line.text, {false, source.coding.utf8});
    QByteArray left = ConnectionEditor::FileText(source, {});
    left.replace('\r', QByteArray()).replace('\n', QByteArray());
    if (left != unlisted)
        __builtin_trap();  // deleting every connection lost or changed another line
    return 0;
}
