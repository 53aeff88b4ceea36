// Arbitrary bytes as the settings file, with the keys a save sets (some the program saves, one
// named by the input). A text the change is written into reads back as the values given through
// the program's reader, and through QSettings reading the whole file, which shares no code with
// it; and it takes the same change again without a byte changing.

#include "platform/IniText.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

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

    const platform::IniContent ours = platform::ReadIniText(*edited);
    // QSettings reads a file, and keeps what it read by the file's name: a new name each time.
    static QTemporaryDir dir;
    static int n = 0;
    const QString file = dir.filePath(QString::number(n++) + QStringLiteral(".ini"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(*edited) != edited->size())
            __builtin_trap();
    }
    {
        QSettings theirs(file, QSettings::IniFormat);
        theirs.allKeys();  // the whole file, not only the section a key's name suggests
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const QVariant* read = ours.find(it.key());
            if (!read || *read != it.value() || theirs.value(it.key()) != it.value())
                __builtin_trap();
        }
    }
    QFile::remove(file);

    const std::optional<QByteArray> again = platform::EditedIniText(*edited, values);
    if (!again || *again != *edited)
        __builtin_trap();
    return 0;
}
