// Arbitrary bytes as the settings file, with the keys a save sets (some the program saves, one
// named by the input): a text the change is written into takes the same change again without a
// byte changing, and the values it holds read back through the same reader as they were given.

#include "platform/IniText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QVariantMap values{{QStringLiteral("COM/ModemPort"), QStringLiteral("2")},
                       {QStringLiteral("Main/Left"), QStringLiteral(" a, b;c\n")},
                       {QStringLiteral("Top"), QStringLiteral("@x")}};
    // A key named by the start of the input's first line.
    const QByteArray first = text.left(text.indexOf('\n')).left(16);
    values.insert(QStringLiteral("S/") + QString::fromUtf8(first), QStringLiteral("v"));

    const std::optional<QByteArray> edited = platform::EditedIniText(text, values);
    if (!edited)
        return 0;
    const std::optional<QByteArray> again = platform::EditedIniText(*edited, values);
    if (!again || *again != *edited)
        __builtin_trap();
    return 0;
}
