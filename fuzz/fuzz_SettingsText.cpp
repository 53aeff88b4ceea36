// Arbitrary bytes as the settings file, taken for text as the program takes them (UTF-16 with or
// without its mark, every byte that is no part of UTF-8 as Windows-1252, what is no text left
// out), with the keys a save sets (some the program saves, one named by the input). A text the
// change is written into reads back as the values given through the program's reader; and it
// takes the same change again without a byte changing. Where
// QSettings, which shares no code with the program, reads the text's lines as the program does
// (it continues a line ending in a '\' or leaving a quotation mark open, which the program reads
// on its own), it reads the changed keys as set and every other key as it read it before.

#include "platform/IniText.h"

#include <QFile>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

// What QSettings reads from Text, reading the whole file.
QVariantMap theirReading(const QByteArray& text)
{
    // QSettings reads a file, and keeps what it read by the file's name: a new name each time.
    static QTemporaryDir dir;
    static int n = 0;
    const QString file = dir.filePath(QString::number(n++) + QStringLiteral(".ini"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
            __builtin_trap();
    }
    QVariantMap read;
    {
        QSettings theirs(file, QSettings::IniFormat);
        for (const QString& key : theirs.allKeys())
            read.insert(key, theirs.value(key));
    }
    QFile::remove(file);
    return read;
}

// A key as QSettings names it: no '/' twice in a row, none first or last.
QString normalized(const QString& key)
{
    QString out;
    for (const QChar c : key) {
        if (c != QLatin1Char('/') || (!out.isEmpty() && out.back() != QLatin1Char('/')))
            out += c;
    }
    if (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const platform::Utf8Text decoded = platform::ToUtf8Text(bytes);
    const QByteArray& text = decoded.text;
    // What comes out is UTF-8 text, without a zero byte, that reads the same again; a text that
    // is all UTF-8 (and holds no zero byte) comes out byte for byte.
    if (!QByteArrayView(text).isValidUtf8() || text.contains('\0'))
        __builtin_trap();
    const platform::Utf8Text reread = platform::ToUtf8Text(text);
    if (reread.text != text || reread.damage != platform::TextDamage::None || !reread.ansiLines.isEmpty())
        __builtin_trap();
    if (QByteArrayView(bytes).isValidUtf8() && !bytes.contains('\0') && text != bytes)
        __builtin_trap();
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
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QVariant* read = ours.find(it.key());
        if (!read || *read != it.value())
            __builtin_trap();
    }

    if (!platform::ContinuesLines(text)) {
        // The lines changed and added continue nothing either.
        if (platform::ContinuesLines(*edited))
            __builtin_trap();
        const QVariantMap before = theirReading(text);
        const QVariantMap after = theirReading(*edited);
        QSet<QString> set;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            set.insert(normalized(it.key()));
            if (after.value(normalized(it.key())) != it.value())
                __builtin_trap();
        }
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!set.contains(normalized(it.key())) && after.value(it.key()) != it.value())
                __builtin_trap();
        }
    }

    const std::optional<QByteArray> again = platform::EditedIniText(*edited, values);
    if (!again || *again != *edited)
        __builtin_trap();
    return 0;
}
