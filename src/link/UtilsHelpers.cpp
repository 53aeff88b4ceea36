/*
 * Converts paths, registers, file bytes and channel numbers, and checks typed numbers through
 * TypedNumber. The functions share no state; LeadingNumber does its own plain digit scan, while
 * ValidateNumeric also shows a warning.
 */
#include "link/UtilsHelpers.h"

#include "link/Numeric.h"
#include "link/TypedNumber.h"
#include "platform/Platform.h"

#include <QIODevice>

#include <cmath>

namespace Utils {

QString FileNameOf(const QString& path)
{
    // Without a separator both searches give -1, so mid(0) returns the whole path.
    const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

QString Hex2(int value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

qint64 WrapTick(qint64 value)
{
    return value % 2000000000;
}

int ToSigned16(qint64 word)
{
    return static_cast<qint16>(static_cast<quint16>(word & 0xFFFF));
}

int ReadFileWords(std::vector<qint32>& words, int count, QIODevice& file)
{
    if (count <= 0)
        return 0;
    if (words.size() < static_cast<std::size_t>(count))
        words.resize(static_cast<std::size_t>(count), 0);
    const QByteArray bytes = file.read(2 * static_cast<qint64>(count));
    // An odd last byte is dropped; a failed read gives an empty array and so 0 words.
    const int got = static_cast<int>(bytes.size() / 2);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (int i = 0; i < got; ++i)
        words[static_cast<std::size_t>(i)] = (data[2 * i] << 8) | data[2 * i + 1];
    return got;
}

QString ChannelLabel(int channel)
{
    // Integer division rounds toward zero, so negatives are handled apart: channel -1 gives pair
    // -1 and the label B0.
    const int pair = channel >= 0 ? channel / 2 : -((-channel + 1) / 2);  // rounded down
    return QString(channel % 2 == 0 ? QLatin1Char('A') : QLatin1Char('B')) + QString::number(pair + 1);
}

int LeadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    int value = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // The bound ends the scan after nine significant digits, at most 999999999, so the value
    // cannot overflow an int.
    while (i < text.size() && text[i].unicode() >= '0' && text[i].unicode() <= '9' && value < 100000000) {
        value = value * 10 + (text[i].unicode() - '0');
        ++i;
    }
    return negative ? -value : value;
}

bool IsNumericText(const QString& text) { return TypedNumber::IsNumber(text); }

// Cancel is set here but not cleared: if it arrives true, a good number still returns false. Parse
// also refuses texts with two readings, which IsNumericText accepts.
bool ValidateNumeric(const QString& text, bool& cancel)
{
    if (!TypedNumber::Parse(text)) {
        cancel = true;
        platform::prompts().warning(TypedNumber::Refusal(text, QStringLiteral("Must be a numeric value!")),
                                    platform::appTitle());
    }
    return !cancel;
}

}  // namespace Utils
