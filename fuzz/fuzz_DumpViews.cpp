// Arbitrary configuration blocks through the dump's decoded views: a block comes from an
// instrument or a data file, so its header may point anywhere, give any sizes and any channel
// count. Every view is built to its end without reading outside the words.

#include "diagnostics/DumpViews.h"
#include "link/Modbus.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int channels = data[0] % 34;
    const QByteArray text(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    RegisterWords words(static_cast<std::size_t>(text.size() / 2), 0);
    Modbus::BytesToWords(text, words);
    diagnostics::StatusWords status;
    status.ok = (data[0] & 0x80) != 0;
    status.words = RegisterWords(10, 0);
    for (std::size_t k = 0; k < 10 && k < words.size(); ++k)
        status.words[k] = words[k];
    (void)diagnostics::FunctionView(words, text, channels, &status);
    (void)diagnostics::LegacyFunctionView(words, text);
    (void)diagnostics::CopyText(diagnostics::HexView(words));
    return 0;
}
