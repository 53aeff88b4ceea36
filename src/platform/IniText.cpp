#include "platform/IniText.h"

#include <QDataStream>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QIODevice>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <compare>

namespace platform {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A key or a section name: letters, digits, '_', '-' and '.' as they are, '/' as '\', anything
// else as "%XX" or "%UXXXX".
void appendKey(const QString& key, QByteArray& out)
{
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == u'/') {
            out += '\\';
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
                   c == u'-' || c == u'.') {
            out += char(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += kHex[c / 16];
            out += kHex[c % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(c >> shift) & 0xF];
        }
    }
}

// A value's text: escapes for the control characters, '"' and '\', quotes around a text holding
// ';', ',' or '=' or starting or ending with a blank. Text is written as UTF-8, but for the
// "@ByteArray(", "@Variant(" and "@DateTime(" forms, whose bytes past 0x7E are escaped.
void appendText(const QString& text, QByteArray& out)
{
    const bool utf8 = !(text.startsWith(QLatin1String("@ByteArray(")) || text.startsWith(QLatin1String("@Variant(")) ||
                        text.startsWith(QLatin1String("@DateTime(")));
    const qsizetype start = out.size();
    bool quote = false;
    bool escapeHexDigit = false;  // after a "\x.." escape a hex digit would read as part of it
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u';' || c == u',' || c == u'=')
            quote = true;
        if (escapeHexDigit && isHexDigit(c)) {
            out += "\\x" + QByteArray::number(uint(c), 16);
            continue;
        }
        escapeHexDigit = false;
        switch (c) {
        case u'\0':
            out += "\\0";
            escapeHexDigit = true;
            break;
        case u'\a':
            out += "\\a";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        case u'\v':
            out += "\\v";
            break;
        case u'"':
        case u'\\':
            out += '\\';
            out += char(c);
            break;
        default:
            if (c <= 0x1F || (c >= 0x7F && !utf8)) {
                out += "\\x" + QByteArray::number(uint(c), 16);
                escapeHexDigit = true;
            } else if (utf8 && c >= 0x80) {
                const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
                out += text.mid(i, pair ? 2 : 1).toUtf8();
                i += pair ? 1 : 0;
            } else {
                out += char(c);
            }
        }
    }
    if (quote || (out.size() > start && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

QString variantText(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return QStringLiteral("@ByteArray(") + QLatin1String(bytes) + QLatin1Char(')');
    }
    case QMetaType::QKeySequence:
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        const QString text = value.toString();
        if (text.contains(QChar::Null))
            return QStringLiteral("@String(") + text + QLatin1Char(')');
        return text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    default: {
        const bool dateTime = value.metaType().id() == QMetaType::QDateTime;
        QByteArray bytes;
        {
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            stream << value;
        }
        return QLatin1String(dateTime ? "@DateTime(" : "@Variant(") + QLatin1String(bytes) + QLatin1Char(')');
    }
    }
}

void appendValue(const QVariant& value, QByteArray& out)
{
    const int type = value.metaType().id();
    if (type != QMetaType::QStringList && !(type == QMetaType::QVariantList && value.toList().size() != 1)) {
        appendText(variantText(value), out);
        return;
    }
    const QVariantList items = value.toList();
    if (items.isEmpty()) {
        out += "@Invalid()";  // an empty list reads back as one
        return;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ", ";
        appendText(variantText(items.at(i)), out);
    }
}

// A section's heading. The reader takes "[General]" (in any letter case) for the keys outside
// any section, so a section of that name is written with '%' before it.
void appendHeading(const QString& section, QByteArray& out)
{
    QByteArray name;
    appendKey(section, name);
    if (name.isEmpty())
        out += "[General]";
    else if (name.compare("general", Qt::CaseInsensitive) == 0)
        out += "[%" + name + ']';
    else
        out += '[' + name + ']';
}

}  // namespace

QByteArray IniText(const QVariantMap& values)
{
    QMap<QString, QMap<QString, QVariant>> sections;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        sections[slash < 0 ? QString() : it.key().left(slash)].insert(slash < 0 ? it.key() : it.key().mid(slash + 1),
                                                                     it.value());
    }
    QByteArray out;
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        if (section != sections.cbegin())
            out += '\n';
        appendHeading(section.key(), out);
        out += '\n';
        for (auto entry = section.value().cbegin(); entry != section.value().cend(); ++entry) {
            appendKey(entry.key(), out);
            out += '=';
            appendValue(entry.value(), out);
            out += '\n';
        }
    }
    return out;
}

namespace {

// The text as the settings reader takes it apart (QSettings::IniFormat, Qt 6, but for the lines a
// '\' or a quotation mark would continue): logical lines, section headings and keys with the names
// it decodes, so that a change lands on the very line whose value the reader returns.

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The reader skips these before a line; a line ends at an unquoted line end or ';'.
bool isLineBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
struct SpecialBytes {
    bool is[256] = {};
    constexpr SpecialBytes()
    {
        for (const char c : {'\n', '\r', '"', ';', '=', '\\'})
            is[static_cast<unsigned char>(c)] = true;
    }
};
constexpr SpecialBytes kSpecial;
bool isSpecial(char c) { return kSpecial.is[static_cast<unsigned char>(c)]; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

struct IniLine {
    qsizetype start = 0;
    qsizetype end = 0;      // past its last byte: at an unquoted line end or ';', or the text's end
    qsizetype equals = -1;  // the first unquoted '=', or -1
    bool continues = false;  // a reader continuing lines would take the next line into it
};

// The next logical line from Pos on: blanks and whole comment lines (';' first) are passed over, a
// '\' takes the character after it along, and a quoted part may hold ';' and '='. Unlike
// QSettings, no line runs on over a line end: a '\' before a line end (or at the text's end)
// escapes nothing and stays a character of the line, and a quotation mark that is not closed on
// its line is a character of it, the rest of the line read again as unquoted. False at the end of
// the text.
bool readLine(QByteArrayView text, qsizetype& pos, IniLine& line)
{
    const char* const data = text.data();
    const qsizetype size = text.size();
    bool inQuotes = false;
    bool continues = false;
    qsizetype equals = -1;
    qsizetype quote = -1;             // the quotation mark that opened the quoted part
    qsizetype equalsBeforeQuote = -1;  // what Equals was then
    qsizetype start = pos;
    while (start < size && isLineBlank(data[start]))
        ++start;
    qsizetype i = start;
    for (;;) {
        while (i < size && !isSpecial(data[i]))
            ++i;
        if (i == size || (inQuotes && isLineEnd(data[i]))) {
            if (!inQuotes)
                break;
            // No closing mark on this line: the mark is a character, and what follows it on the
            // line is read again (it holds no other mark, which would have closed this one).
            inQuotes = false;
            continues = true;
            i = quote + 1;
            equals = equalsBeforeQuote;
            continue;
        }
        const char c = data[i++];
        if (c == '=') {
            if (!inQuotes && equals == -1)
                equals = i - 1;
        } else if (isLineEnd(c)) {
            --i;
            break;
        } else if (c == '\\') {
            if (i < size && !isLineEnd(data[i]))
                ++i;
            else
                continues = true;
        } else if (c == '"') {
            if (!inQuotes) {
                quote = i - 1;
                equalsBeforeQuote = equals;
            }
            inQuotes = !inQuotes;
        } else if (i == start + 1) {  // ';' first: a comment, to the end of its line
            while (i < size && !isLineEnd(data[i]))
                ++i;
            while (i < size && isLineBlank(data[i]))
                ++i;
            start = i;
        } else if (!inQuotes) {  // ';' after something: the line ends before it
            --i;
            break;
        }
    }
    pos = i;
    line.start = start;
    line.end = i;
    line.equals = equals;
    line.continues = continues;
    return i > start;
}

// A section or key name as the reader decodes it: UTF-8, '\' for '/', "%XX" and "%UXXXX" for the
// character of that number (a '%' that starts no number stays).
QString decodedName(QByteArrayView name)
{
    const QString text = QString::fromUtf8(name);
    QString out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            out += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c != QLatin1Char('%') || i == size - 1) {
            out += c;
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        qsizetype digits = 2;
        if (text.at(first) == QLatin1Char('U')) {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const ushort code = first + digits <= size ? QStringView(text).mid(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        out += QChar(code);
        i = first + digits;
    }
    return out;
}

// What the reader puts before the keys of the section a heading line starts: "" for [General],
// otherwise the section's name and '/'.
QString sectionPrefix(QByteArrayView heading)
{
    qsizetype close = heading.indexOf(']');
    if (close < 0)
        close = heading.size();
    const QByteArrayView name = heading.first(close).sliced(1).trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return {};
    if (name.compare("%general", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(name.sliced(1)) + QLatin1Char('/');
    return decodedName(name) + QLatin1Char('/');
}

// A key as QSettings looks it up: no '/' twice in a row, none first or last.
QString normalizedKey(const QString& key)
{
    QString out;
    out.reserve(key.size());
    for (const QChar c : key) {
        if (c == QLatin1Char('/') && (out.isEmpty() || out.back() == QLatin1Char('/')))
            continue;
        out += c;
    }
    if (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

// Past the line end that follows Pos (the end of a logical line; a comment after it is passed
// too), or the text's end.
qsizetype pastLineEnd(QByteArrayView text, qsizetype pos)
{
    while (pos < text.size() && !isLineEnd(text[pos]))
        ++pos;
    if (pos < text.size())
        pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
    return pos;
}

// A value without the blanks before and after it.
std::pair<qsizetype, qsizetype> valueSpan(QByteArrayView text, const IniLine& line)
{
    qsizetype from = line.equals + 1;
    qsizetype to = line.end;
    while (from < to && (text[from] == ' ' || text[from] == '\t'))
        ++from;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t'))
        --to;
    return {from, to};
}

struct IniSetting {
    QString key;  // as QSettings names it: the section's prefix and the key
    qsizetype lineStart;
    qsizetype equals;
    qsizetype valueFrom;
    qsizetype valueTo;
};

struct IniBlock {
    QString prefix;           // the section's, as for IniSetting::key
    qsizetype contentEnd;     // past the line end after its last setting or other line (or its
                              // heading); -1 for the keys before any heading while there are none
};

struct ParsedIni {
    QList<IniSetting> settings;  // in the order of the text
    QList<IniBlock> blocks;
    bool continues = false;      // a line a reader continuing lines takes the next into
};

// The text as the program reads it: QSettings' lines, sections and keys, all of them in one pass
// (QSettings itself parses only the section it guesses holds a key, so it misses keys written
// with their section in their name, and a group's keys after a subgroup's section).
ParsedIni parse(QByteArrayView text)
{
    ParsedIni out;
    qsizetype pos = text.startsWith(kByteOrderMark) ? 3 : 0;
    out.blocks.append({QString(), -1});
    IniLine line;
    while (readLine(text, pos, line)) {
        out.continues = out.continues || line.continues;
        if (text[line.start] == '[') {
            const QByteArrayView heading = text.sliced(line.start, line.end - line.start).trimmed();
            out.blocks.append({sectionPrefix(heading), pastLineEnd(text, line.end)});
        } else {
            out.blocks.back().contentEnd = pastLineEnd(text, line.end);
            if (line.equals >= 0) {
                const auto [from, to] = valueSpan(text, line);
                out.settings.append(
                    {out.blocks.back().prefix + decodedName(text.sliced(line.start, line.equals - line.start).trimmed()),
                     line.start, line.equals, from, to});
            }
        }
    }
    return out;
}

int hexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// The quotation mark of a value that is never closed (the last of an odd number), or -1.
qsizetype unclosedQuote(QByteArrayView raw)
{
    qsizetype last = -1;
    bool open = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\') {
            ++i;
        } else if (raw[i] == '"') {
            open = !open;
            last = i;
        }
    }
    return open ? last : -1;
}

// A value's text as written: QSettings' escapes and quotes decoded, blanks before it and after it
// (outside quotes and escapes) left out. Unlike QSettings, which takes a ',' outside quotes for
// the end of an item of a list, a comma and the blanks around it stay as they are (a company
// name "Smith, Jones & Co" written without quotes), a '\' before a character that has no escape
// of that name stays with it (a folder "C:\Data"), so does one at the end ("C:\Data\"), and a
// quotation mark never closed is a character of the text ("5" Pipe").
QString unescapedValue(QByteArrayView raw)
{
    static constexpr char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'},  {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                                           {'v', '\v'}, {'"', '"'},  {'?', '?'},   {'\'', '\''}, {'\\', '\\'}};
    const qsizetype size = raw.size();
    const qsizetype literalQuote = unclosedQuote(raw);
    QString out;
    out.reserve(size);
    qsizetype i = 0;
    while (i < size && (raw[i] == ' ' || raw[i] == '\t'))
        ++i;
    qsizetype kept = 0;  // blanks before this are no trailing blanks
    bool inQuotes = false;
    while (i < size) {
        const char c = raw[i];
        if (c == '"' && i != literalQuote) {
            inQuotes = !inQuotes;
            ++i;
            kept = out.size();
            continue;
        }
        if (c != '\\') {
            qsizetype j = i + 1;
            while (j < size && raw[j] != '\\' && (raw[j] != '"' || j == literalQuote))
                ++j;
            out += QString::fromUtf8(raw.sliced(i, j - i));
            i = j;
            continue;
        }
        if (++i >= size) {
            out += QLatin1Char('\\');  // escapes nothing: it stays
            break;
        }
        const char e = raw[i++];
        const auto named = std::find_if(std::begin(kEscapes), std::end(kEscapes), [e](const char* x) { return x[0] == e; });
        if (named != std::end(kEscapes)) {
            out += QLatin1Char((*named)[1]);
        } else if (e == 'x') {
            if (i < size && isHexDigit(char16_t(uchar(raw[i])))) {
                char16_t value = 0;
                while (i < size && isHexDigit(char16_t(uchar(raw[i]))))
                    value = char16_t((value << 4) + hexValue(raw[i++]));
                out += QChar(value);
            }
        } else if (e >= '0' && e <= '7') {
            char16_t value = char16_t(e - '0');
            while (i < size && raw[i] >= '0' && raw[i] <= '7')
                value = char16_t((value << 3) + (raw[i++] - '0'));
            out += QChar(value);
        } else {
            out += QLatin1Char('\\');
            --i;  // the character after it is read as it is
        }
        kept = out.size();
    }
    if (!inQuotes) {
        qsizetype end = out.size();
        while (end > kept && (out.at(end - 1) == QLatin1Char(' ') || out.at(end - 1) == QLatin1Char('\t')))
            --end;
        out.truncate(end);
    }
    return out;
}

// The value a text stands for, as QSettings gives it: the "@Type(...)" forms the types they name,
// "@@" an '@' of the text, anything else the text.
QVariant typedValue(const QString& s)
{
    if (!s.startsWith(QLatin1Char('@')))
        return s;
    if (s.endsWith(QLatin1Char(')'))) {
        const auto numbers = [&](qsizetype open) {
            QList<int> out;
            for (const QStringView item : QStringView(s).sliced(open + 1).chopped(1).split(QLatin1Char(' ')))
                out.append(item.toInt());
            return out;
        };
        if (s.startsWith(QLatin1String("@ByteArray(")))
            return QStringView(s).sliced(11).chopped(1).toLatin1();
        if (s.startsWith(QLatin1String("@String(")))
            return s.sliced(8).chopped(1);
        if (s.startsWith(QLatin1String("@Variant(")) || s.startsWith(QLatin1String("@DateTime("))) {
            const bool dateTime = s.at(1) == QLatin1Char('D');
            QByteArray bytes = QStringView(s).sliced(dateTime ? 10 : 9).toLatin1();
            QDataStream stream(&bytes, QIODevice::ReadOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            QVariant value;
            stream >> value;
            return value;
        }
        if (s.startsWith(QLatin1String("@Rect("))) {
            if (const QList<int> n = numbers(5); n.size() == 4)
                return QRect(n[0], n[1], n[2], n[3]);
        } else if (s.startsWith(QLatin1String("@Size("))) {
            if (const QList<int> n = numbers(5); n.size() == 2)
                return QSize(n[0], n[1]);
        } else if (s.startsWith(QLatin1String("@Point("))) {
            if (const QList<int> n = numbers(6); n.size() == 2)
                return QPoint(n[0], n[1]);
        } else if (s == QLatin1String("@Invalid()")) {
            return {};
        }
    }
    if (s.startsWith(QLatin1String("@@")))
        return s.sliced(1);
    return s;
}

// The text's own line end (that of its first line), "\n" for a text of one line.
QByteArray lineEndOf(QByteArrayView text)
{
    const qsizetype n = text.indexOf('\n');
    if (n > 0 && text[n - 1] == '\r')
        return "\r\n";
    if (n < 0 && text.contains('\r'))
        return "\r";
    return "\n";
}

// Windows-1252 for the bytes 0x80 to 0x9F (0xA0 to 0xFF are the characters of those numbers); the
// five numbers it leaves free stand for the control characters of those numbers, as the
// desktop's own conversion gives them.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The character a byte stands for in Windows-1252, as UTF-8.
void appendWindows1252(unsigned char c, QByteArray& out)
{
    const char16_t u = c >= 0x80 && c < 0xA0 ? kWindows1252[c - 0x80] : char16_t(c);
    if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
    } else {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
    }
    out += char(0x80 | (u & 0x3F));
}

// How many bytes the UTF-8 sequence led by B takes (2 to 4), or 0 for a byte that leads none.
int utf8Length(unsigned char b)
{
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    return b >= 0xF0 && b <= 0xF4 ? 4 : 0;
}

// How many of the Left bytes at P make the start of a well-formed UTF-8 sequence led by P[0] (no
// overlong forms, no surrogates, nothing past U+10FFFF), at most its whole length; 0 where P[0]
// leads none.
int utf8WellFormed(const unsigned char* p, qsizetype left)
{
    const unsigned char b = p[0];
    const int n = utf8Length(b);
    if (n == 0)
        return 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b == 0xE0)
        low = 0xA0;
    else if (b == 0xED)
        high = 0x9F;
    else if (b == 0xF0)
        low = 0x90;
    else if (b == 0xF4)
        high = 0x8F;
    int k = 1;
    for (; k < n && k < left; ++k) {
        if (p[k] < low || p[k] > high)
            break;
        low = 0x80;
        high = 0xBF;
    }
    return k;
}

// The length of the well-formed UTF-8 sequence at P (of Left bytes), or 0 where none starts.
int utf8SequenceAt(const unsigned char* p, qsizetype left)
{
    const int n = utf8Length(p[0]);
    return n != 0 && utf8WellFormed(p, left) == n ? n : 0;
}

// Counts the lines of a text as the reader ends them ("\r\n", '\n' or '\r' alone), so that a place
// in it is told by the number of its line.
class LineCounter {
public:
    explicit LineCounter(QByteArrayView text) : text_(text) {}
    // The number (from 1) of the line that holds the byte at Pos; Pos never goes back.
    qsizetype lineAt(qsizetype pos)
    {
        for (; counted_ < pos; ++counted_) {
            const char c = text_[counted_];
            if (c == '\n' || (c == '\r' && (counted_ + 1 >= text_.size() || text_[counted_ + 1] != '\n')))
                ++line_;
        }
        return line_;
    }

private:
    QByteArrayView text_;
    qsizetype counted_ = 0;
    qsizetype line_ = 1;
};

// The text of bytes that are not all UTF-8. The model: the program writes UTF-8, and a hand in an
// 8-bit editor adds or changes lines in Windows-1252; such an editor keeps the UTF-8 bytes it does
// not understand as they were. So every well-formed UTF-8 sequence is taken as UTF-8, and only a
// byte that is no part of one as Windows-1252 (where an 8-bit text happens to form a UTF-8
// sequence, a capital with an accent followed by a typographic mark, it is read as UTF-8; such
// pairs are rare in words). Lines: the numbers of the lines holding a byte read as Windows-1252.
QByteArray utf8FromMixed(QByteArrayView bytes, QList<qsizetype>& lines)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    QByteArray out;
    out.reserve(size + size / 8);
    LineCounter counter(bytes);
    qsizetype i = 0;
    while (i < size) {
        qsizetype j = i;
        while (j < size && data[j] < 0x80)
            ++j;
        while (j < size) {
            const int n = data[j] < 0x80 ? 1 : utf8SequenceAt(data + j, size - j);
            if (n == 0)
                break;
            j += n;
        }
        out.append(bytes.sliced(i, j - i));
        if (j == size)
            break;
        appendWindows1252(data[j], out);
        const qsizetype line = counter.lineAt(j);
        if (lines.isEmpty() || lines.back() != line)
            lines.append(line);
        i = j + 1;
    }
    return out;
}

// How much of a text reads as a settings file, taken one way: first the lines (ended as the reader
// ends them) that have the file's shape (a heading, a setting or a comment), then the characters
// of the 7-bit range; both on the lines that hold nothing that is no text (a zero, a surrogate
// without its other half), for those are what a crash or a wrong reading leaves.
struct Shape {
    qsizetype lines = 0;
    qsizetype narrow = 0;
    friend auto operator<=>(const Shape&, const Shape&) = default;
};

class ShapeCount {
public:
    // The next character (a byte, or a UTF-16 unit); NoText: it is none.
    void add(char16_t c, bool noText)
    {
        if (c == u'\n' || c == u'\r') {
            endLine();
            return;
        }
        noText_ = noText_ || noText;
        if (!started_ && c != u' ' && c != u'\t') {
            started_ = true;
            shaped_ = c == u'[' || c == u';' || c == u'#';
        }
        shaped_ = shaped_ || c == u'=';
        narrow_ += c > 0 && c < 0x80 ? 1 : 0;
    }
    Shape total()
    {
        endLine();
        return total_;
    }

private:
    void endLine()
    {
        if (!noText_) {
            total_.lines += shaped_ ? 1 : 0;
            total_.narrow += narrow_;
        }
        noText_ = started_ = shaped_ = false;
        narrow_ = 0;
    }
    Shape total_;
    qsizetype narrow_ = 0;
    bool noText_ = false;
    bool started_ = false;
    bool shaped_ = false;
};

Shape eightBitShape(QByteArrayView bytes)
{
    ShapeCount count;
    for (const char c : bytes)
        count.add(char16_t(uchar(c)), c == 0);
    return count.total();
}

// A byte left over after the last unit is not looked at.
Shape utf16Shape(QByteArrayView bytes, QStringConverter::Encoding order)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype units = bytes.size() / 2;
    const auto unitAt = [&](qsizetype u) {
        return order == QStringConverter::Utf16LE ? char16_t(data[2 * u] | (data[2 * u + 1] << 8))
                                                  : char16_t((data[2 * u] << 8) | data[2 * u + 1]);
    };
    ShapeCount count;
    bool paired = false;  // the unit before was a high surrogate with its low one after it
    for (qsizetype u = 0; u < units; ++u) {
        const char16_t unit = unitAt(u);
        bool alone = false;
        if (QChar::isHighSurrogate(unit))
            alone = u + 1 == units || !QChar::isLowSurrogate(unitAt(u + 1));
        else if (QChar::isLowSurrogate(unit))
            alone = !paired;
        count.add(unit, unit == 0 || alone);
        paired = QChar::isHighSurrogate(unit) && !alone;
    }
    return count.total();
}

// The byte order in which Bytes, without a byte-order mark, read as UTF-16 text: the one in which
// more of them read as a settings file (ShapeCount) than in the other order and than as 8-bit
// text. The keys, sections, '=' and line ends of a settings file are characters of the 7-bit
// range, which UTF-16 writes with a zero byte in one place of each unit; so in the right order
// its lines have the file's shape, however many of its values' characters are past U+00FF (a
// company name in Chinese), while taken as 8-bit text each of its lines holds a zero byte. Text
// of any other kind, taken as UTF-16, has no such lines: where it holds no zero byte its units
// have no byte of value zero, so none is a line end, '[' or '=', and a block of zeros a crash
// left makes zero units, no text. A text cut in the middle of a character, or with a zeroed
// block after it or in it, is still that text: what is no text counts for nothing, and the
// lines that hold none count.
std::optional<QStringConverter::Encoding> unmarkedUtf16(QByteArrayView bytes)
{
    if (bytes.size() < 2 || !bytes.contains('\0'))
        return std::nullopt;
    const Shape little = utf16Shape(bytes, QStringConverter::Utf16LE);
    const Shape big = utf16Shape(bytes, QStringConverter::Utf16BE);
    if (little == big || std::max(little, big) <= eightBitShape(bytes))
        return std::nullopt;
    return little > big ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
}

// Where the whole lines of Text end: past its last line end, or its end when what follows that is
// blank.
qsizetype wholeLinesEnd(QByteArrayView text)
{
    for (qsizetype end = text.size(); end > 0 && !isLineEnd(text[end - 1]); --end) {
        if (isLineBlank(text[end - 1]))
            continue;
        while (end > 0 && !isLineEnd(text[end - 1]))
            --end;
        return end;
    }
    return text.size();
}

// Where the UTF-8 character starts that the end of Bytes cuts short (as a crash or a power cut
// leaves a file), or -1. The end holds the lead byte of a UTF-8 sequence and fewer of its bytes
// than it takes, each as the sequence would have it. A single such byte at the end is also the
// last letter of many 8-bit words ("Caf\xE9", "Wei\xDF"), which an old editor saves without a
// line end after it: it is taken for a cut only where the text before it is UTF-8 (it holds
// characters past the 7-bit range, or the UTF-8 mark, and no byte that is not UTF-8); a lead byte
// with a byte of its sequence after it ("\xE2\x82") ends no 8-bit word.
qsizetype cutCharacterAt(QByteArrayView bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype piece = 1; piece <= std::min<qsizetype>(3, size); ++piece) {
        const qsizetype at = size - piece;
        if (data[at] < 0x80)
            return -1;
        if (data[at] < 0xC0)
            continue;  // a byte inside a sequence: its lead is further back
        if (piece >= utf8Length(data[at]) || utf8WellFormed(data + at, piece) != piece)
            return -1;
        if (piece > 1)
            return at;
        const QByteArrayView before = bytes.first(at);
        const bool utf8 = std::any_of(before.begin(), before.end(), [](char c) { return uchar(c) >= 0x80; }) &&
                          before.isValidUtf8();
        return utf8 ? at : -1;
    }
    return -1;
}

// Whether a line holding bytes of value zero may have been, or held, a section heading. A zero
// stands for a byte that could have been anything, a line end too: a heading may have begun where
// the line begins or after a zero, unless the byte there (past blanks) is known and no '['.
bool mayHideHeading(QByteArrayView line)
{
    bool lineStart = true;
    for (const char c : line) {
        if (lineStart && (c == ' ' || c == '\t'))
            continue;
        if (lineStart && (c == '[' || c == '\0'))
            return true;
        lineStart = c == '\0';
    }
    return false;
}

// Text without the lines that hold a byte of value zero, nor the lines after one that may have
// been or held a heading (mayHideHeading), up to the next heading: they belong to no section the
// program can name. The line ends stay, so the lines after keep their numbers. Out: the numbers of
// the lines left out for want of their heading that are not blank, and whether every line left out
// lies after the lines kept.
QByteArray withoutZeroLines(QByteArrayView text, Utf8Text& out)
{
    QByteArray kept;
    kept.reserve(text.size());
    qsizetype start = 0;
    qsizetype number = 1;
    bool orphaned = false;  // since a line that cannot be read, no heading yet
    bool damaged = false;   // a line was left out
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !isLineEnd(text[end]))
            ++end;
        const QByteArrayView line = text.sliced(start, end - start);
        const QByteArrayView shown = line.trimmed();
        if (line.contains('\0')) {
            orphaned = orphaned || mayHideHeading(line);
            damaged = true;
        } else if (orphaned && !shown.startsWith('[')) {
            if (!shown.isEmpty())
                out.orphanLines.append(number);
        } else {
            orphaned = false;
            out.damageAtEnd = out.damageAtEnd && !(damaged && !shown.isEmpty());
            kept.append(line);
        }
        out.damageAtEnd = out.damageAtEnd && out.orphanLines.isEmpty();
        while (end < text.size() && isLineEnd(text[end])) {
            const bool pair = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
            kept.append(text.sliced(end, pair ? 2 : 1));
            end += pair ? 2 : 1;
            ++number;
        }
        start = end;
    }
    return kept;
}

}  // namespace

const QVariant* IniContent::find(const QString& key) const
{
    const auto it = values.constFind(normalizedKey(key));
    return it == values.cend() ? nullptr : &it.value();
}

namespace {

IniContent contentOf(QByteArrayView text, const ParsedIni& parsed)
{
    IniContent out;
    out.values.reserve(parsed.settings.size());
    for (const IniSetting& s : parsed.settings)
        out.values.insert(s.key, typedValue(unescapedValue(text.sliced(s.valueFrom, s.valueTo - s.valueFrom))));
    return out;
}

}  // namespace

IniContent ReadIniText(QByteArrayView text) { return contentOf(text, parse(text)); }

bool ContinuesLines(QByteArrayView text) { return parse(text).continues; }

namespace {

// UTF-16 text as UTF-8, its mark as UTF-8's. A byte left over after the last unit, or a last unit
// that begins a character and has no end, is a line cut short, as a crash leaves it: only the
// whole lines are kept. A last line that merely has no line end is whole: editors save UTF-16
// files so, and a file cut between two units cannot be told from one of them.
Utf8Text fromUtf16(QByteArrayView bytes, QStringConverter::Encoding order, bool marked)
{
    Utf8Text out;
    out.from = TextEncoding::Utf16;
    const qsizetype skip = marked ? 2 : 0;
    const qsizetype units = (bytes.size() - skip) / 2;
    const QByteArrayView body = bytes.sliced(skip, 2 * units);
    const bool halfCharacter =
        units > 0 && QChar::isHighSurrogate(order == QStringConverter::Utf16LE
                                                ? char16_t(quint8(body[2 * units - 2]) | (quint8(body[2 * units - 1]) << 8))
                                                : char16_t((quint8(body[2 * units - 2]) << 8) | quint8(body[2 * units - 1])));
    QStringDecoder decode(order);
    QByteArray text = QString(decode(body)).toUtf8();
    if (halfCharacter || skip + 2 * units < bytes.size()) {
        out.damage = TextDamage::CutShort;
        text.truncate(wholeLinesEnd(text));
    }
    out.text = marked ? kByteOrderMark + text : text;
    return out;
}

}  // namespace

Utf8Text ToUtf8Text(const QByteArray& bytes)
{
    Utf8Text out;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        out = fromUtf16(bytes, bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                        true);
    } else if (const auto order = unmarkedUtf16(bytes)) {
        out = fromUtf16(bytes, *order, false);
    } else {
        // Of a text whose end cuts a character, only the whole lines before it.
        const qsizetype cut = cutCharacterAt(bytes);
        const QByteArray whole = cut < 0 ? bytes : bytes.first(wholeLinesEnd(QByteArrayView(bytes).first(cut)));
        if (QByteArrayView(whole).isValidUtf8()) {
            out.text = whole;
        } else {
            out.text = utf8FromMixed(whole, out.ansiLines);
            out.from = out.ansiLines.isEmpty() ? TextEncoding::Utf8 : TextEncoding::Windows1252;
        }
        out.damage = cut < 0 ? TextDamage::None : TextDamage::CutShort;
    }
    if (out.text.contains('\0')) {
        out.damage = TextDamage::ZeroBytes;
        out.text = withoutZeroLines(out.text, out);
    }
    return out;
}

struct IniDocument::Lines : ParsedIni {};

IniDocument::IniDocument(QByteArray text) : text_(std::move(text)), lines_(std::make_unique<Lines>())
{
    static_cast<ParsedIni&>(*lines_) = parse(text_);
    content_ = contentOf(text_, *lines_);
}

IniDocument::~IniDocument() = default;

namespace {

// Values as they are written into the text, by the key QSettings looks up.
using WrittenValues = QHash<QString, QByteArray>;

// One change to the text: Removed bytes at At taken out and Inserted put in their place.
struct Edit {
    qsizetype at;
    qsizetype removed;
    QByteArray inserted;
    const IniSetting* replaces = nullptr;  // the setting whose value it replaces
    QString prefix = {};  // the section of the lines it adds, when they have no heading
    qsizetype adds = 0;   // the keys of the lines it adds
};

WrittenValues writtenValues(const QVariantMap& values)
{
    WrittenValues out;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString key = normalizedKey(it.key());
        if (key.isEmpty())
            continue;
        QByteArray value;
        appendValue(it.value(), value);
        out.insert(key, value);
    }
    return out;
}

// An edit for every line of a key the text holds (under any spelling the reader takes for it,
// every time it appears): the new value in place of the old. Found: the keys the text holds.
void replaceValues(const ParsedIni& before, const WrittenValues& wanted, QList<Edit>& edits, QSet<QString>& found)
{
    for (const IniSetting& s : before.settings) {
        if (const auto it = wanted.constFind(s.key); it != wanted.cend()) {
            edits.append({s.valueFrom, s.valueTo - s.valueFrom, it.value(), &s});
            found.insert(s.key);
        }
    }
}

// What goes before new sections at the end of Text: a blank line between them and what the text
// holds (nothing in a text of blanks), a line end first where its last line has none.
QByteArray newSectionsLead(QByteArrayView text, bool addedAtEnd, const QByteArray& endLast, const QByteArray& lineEnd)
{
    if (addedAtEnd)
        return lineEnd;  // after lines added at the end, each ended
    const QByteArrayView rest = text.sliced(text.startsWith(kByteOrderMark) ? 3 : 0);
    if (std::none_of(rest.begin(), rest.end(), [](char c) { return !isLineBlank(c); }))
        return {};
    QByteArray lead = endLast;
    QByteArray last = text.last(std::min<qsizetype>(4, text.size())).toByteArray() + lead;  // its last line end, and what is before it
    last.chop(last.endsWith("\r\n") ? 2 : 1);
    if (!isLineEnd(last.back()))
        lead += lineEnd;
    return lead;
}

// Edits adding the keys the text lacks: after the last line of the last block of their section,
// or in new sections (in order of their names) at the end, each line ended as the text's are.
void addMissingKeys(QByteArrayView text, const ParsedIni& before, const WrittenValues& wanted,
                    const QSet<QString>& found, QList<Edit>& edits)
{
    QMap<QString, QMap<QString, QByteArray>> added;  // by section
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        if (found.contains(it.key()))
            continue;
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        added[slash < 0 ? QString() : it.key().left(slash)].insert(slash < 0 ? it.key() : it.key().mid(slash + 1),
                                                                   it.value());
    }
    const QByteArray lineEnd = lineEndOf(text);
    const qsizetype body = text.startsWith(kByteOrderMark) ? 3 : 0;
    // A line end first where the text's last line has none.
    const QByteArray endLast = text.size() > body && !isLineEnd(text.back()) ? lineEnd : QByteArray();
    bool addedAtEnd = false;  // lines added after the text's last, each ended
    QByteArray newSections;
    qsizetype newKeys = 0;
    for (auto section = added.cbegin(); section != added.cend(); ++section) {
        QByteArray lines;
        for (auto entry = section.value().cbegin(); entry != section.value().cend(); ++entry) {
            appendKey(entry.key(), lines);
            lines += '=' + entry.value() + lineEnd;
        }
        const QString prefix = section.key().isEmpty() ? QString() : section.key() + QLatin1Char('/');
        const auto block = std::find_if(before.blocks.crbegin(), before.blocks.crend(), [&](const IniBlock& b) {
            return b.prefix == prefix && b.contentEnd >= 0;
        });
        if (block != before.blocks.crend()) {
            const bool atEnd = block->contentEnd == text.size();
            edits.append({block->contentEnd, 0, (atEnd ? endLast : QByteArray()) + lines, nullptr, prefix,
                          section.value().size()});
            addedAtEnd = addedAtEnd || atEnd;
            continue;
        }
        if (!newSections.isEmpty())
            newSections += lineEnd;
        appendHeading(section.key(), newSections);
        newSections += lineEnd + lines;
        newKeys += section.value().size();
    }
    if (!newSections.isEmpty())
        edits.append({text.size(), 0, newSectionsLead(text, addedAtEnd, endLast, lineEnd) + newSections, nullptr,
                      QString(), newKeys});
}

// Text with Edits (in the order of their places) made; Placed: where each edit's bytes start in it.
QByteArray applyEdits(QByteArrayView text, const QList<Edit>& edits, QList<qsizetype>& placed)
{
    QByteArray out;
    qsizetype grown = 0;
    for (const Edit& e : edits)
        grown += e.inserted.size() - e.removed;
    out.reserve(text.size() + grown);
    qsizetype copied = 0;
    placed.reserve(edits.size());
    for (const Edit& e : edits) {
        out.append(text.sliced(copied, e.at - copied));
        placed.append(out.size());
        out += e.inserted;
        copied = e.at + e.removed;
    }
    out.append(text.sliced(copied));
    return out;
}

// Whether the lines changed and added read back, where they stand in Out, as what they were
// written for. Each line reads on its own, so only they are read again: a changed line must hold
// its key and the new value, whole; the lines added, the keys they were added for with their
// values.
bool editsReadBack(const QByteArray& out, const QList<Edit>& edits, const QList<qsizetype>& placed,
                   const WrittenValues& wanted, const QSet<QString>& found)
{
    for (qsizetype n = 0; n < edits.size(); ++n) {
        const Edit& e = edits.at(n);
        const qsizetype at = placed.at(n);
        if (e.replaces) {
            const qsizetype shift = at - e.replaces->valueFrom;
            qsizetype pos = e.replaces->lineStart + shift;
            IniLine line;
            if (!readLine(out, pos, line) || line.start != e.replaces->lineStart + shift ||
                line.equals != e.replaces->equals + shift || valueSpan(out, line) != std::pair(at, at + e.inserted.size()))
                return false;
            continue;
        }
        const ParsedIni lines = parse(e.inserted);
        QSet<QString> keys;
        for (const IniSetting& s : lines.settings) {
            const auto it = wanted.constFind(normalizedKey(e.prefix + s.key));
            if (it == wanted.cend() || found.contains(it.key()) ||
                e.inserted.sliced(s.valueFrom, s.valueTo - s.valueFrom) != it.value())
                return false;
            keys.insert(it.key());
        }
        if (lines.continues || keys.size() != e.adds)
            return false;
    }
    return true;
}

}  // namespace

bool IniDocument::set(const QVariantMap& values)
{
    if (!lines_) {
        lines_ = std::make_unique<Lines>();
        static_cast<ParsedIni&>(*lines_) = parse(text_);
    }
    const WrittenValues wanted = writtenValues(values);
    QList<Edit> edits;
    QSet<QString> found;
    replaceValues(*lines_, wanted, edits, found);
    addMissingKeys(text_, *lines_, wanted, found, edits);
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
    QList<qsizetype> placed;
    QByteArray out = applyEdits(text_, edits, placed);
    if (!editsReadBack(out, edits, placed, wanted, found))
        return false;

    text_ = std::move(out);
    lines_.reset();
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        content_.values.insert(it.key(), typedValue(unescapedValue(it.value())));
    return true;
}

std::optional<QByteArray> EditedIniText(const QByteArray& text, const QVariantMap& values)
{
    IniDocument document(text);
    if (!document.set(values))
        return std::nullopt;
    return document.text();
}

}  // namespace platform
