/*
 * Turns the bytes of a comma-separated reference file into checked records and keyed tables.
 * LoadKeyedTable drives the work: ReadBytes fetches the file, then the caller's parser usually
 * runs ForEachRecord, which decodes the text, splits it into lines and fields and passes each
 * record to a callback. The callback converts fields with Int16Field or SingleField and stores
 * texts with AddKeyed. The first failure stops the chain, and its description travels back through
 * the error pointer to the single error box in LoadKeyedTable.
 */
#include "sensor/ReferenceFile.h"

#include "link/Numeric.h"
#include "platform/FileKind.h"
#include "platform/Platform.h"
#include "sensor/KeyedTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>

#include <cfloat>
#include <cmath>

namespace ReferenceFile {

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five unassigned bytes keep their
// Latin-1 (control) meaning.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

QString DecodeCp1252(const QByteArray& bytes)
{
    // The string starts uninitialised and the loop fills every position, since one byte gives
    // exactly one character. Byte 0x80 takes table entry 0, U+20AC, while 0xB0 lies outside the
    // table's range and becomes U+00B0, the degree sign.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b <= 0x9F) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

bool IsAscii(const QByteArray& bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The system's reasons come without a full stop, ours with one.
QString withStop(QString reason)
{
    if (!reason.endsWith(QLatin1Char('.')))
        reason += QLatin1Char('.');
    return reason;
}

}  // namespace

QString Decode(const QByteArray& bytes)
{
    if (IsAscii(bytes))
        return QString::fromLatin1(bytes);
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // later call. A lone 0xB0 is invalid UTF-8 as well, so such a text falls through to
    // Windows-1252.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    return DecodeCp1252(bytes);
}

QStringList SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines << text.mid(start, i - start);
            // CR LF must count as one line end; otherwise the LF would add an empty line and shift
            // the line numbers in error messages. In "a\r\nb" the CR at index 1 closes "a", i
            // moves on to 2 and the next line starts at 3.
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

bool ReadBytes(const QString& fileName, QByteArray* bytes, QString* error)
{
    const QString path = QDir(platform::places().programDir()).filePath(fileName);
    platform::FileReadError refused;
    if (platform::ReadWholeFile(path, kMaxFileSize, *bytes, &refused))
        return true;
    *error = ReadFailureText(path, refused, kMaxFileSize);
    return false;
}

QString ReadFailureText(const QString& path, const platform::FileReadError& refused, qint64 maxBytes)
{
    const QString shown = QDir::toNativeSeparators(path);
    switch (refused.refusal) {
    case platform::ReadRefusal::TooLarge:
        // The size is asked for again here and serves the message alone; the refusal itself was
        // decided during the read.
        return QStringLiteral("The file %1 could not be read: it holds %2 bytes, more than the %3 bytes a table may hold.")
            .arg(shown, QLocale().toString(QFileInfo(path).size()), QLocale().toString(maxBytes));
    case platform::ReadRefusal::CannotRead:
        return QStringLiteral("The file %1 could not be read: %2").arg(shown, withStop(refused.reason));
    default:
        // A path that exists but is no regular file, such as a folder, is described by its kind,
        // which tells the user more than the system's reason.
        if (!platform::IsRegularOrMissing(path))
            return QStringLiteral("The file %1 could not be opened: it is %2, not a regular file.")
                .arg(shown, platform::NotRegularKind(path));
        return QStringLiteral("The file %1 could not be opened: %2").arg(shown, withStop(refused.reason));
    }
}

// Each pass takes one field and stops at its comma or at the end of the line. The line a, "x,y" z,
// gives three fields: a, then x,y with the z dropped, then an empty one, because stepping over the
// last comma leaves one more pass to run. An empty line gives one empty field.
QStringList SplitRecord(const QString& line)
{
    QStringList fields;
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (true) {
        while (i < n && (line.at(i) == u' ' || line.at(i) == u'\t'))
            ++i;
        QString field;
        if (i < n && line.at(i) == u'"') {
            const qsizetype close = line.indexOf(u'"', i + 1);
            // Without a closing quote the field runs to the end of the line.
            const qsizetype end = close < 0 ? n : close;
            field = line.mid(i + 1, end - i - 1);
            i = close < 0 ? n : close + 1;
            while (i < n && line.at(i) != u',')
                ++i;
        } else {
            const qsizetype comma = line.indexOf(u',', i);
            const qsizetype end = comma < 0 ? n : comma;
            field = line.mid(i, end - i).trimmed();
            i = end;
        }
        fields << field;
        if (i >= n)
            break;
        ++i;  // the comma
    }
    return fields;
}

double LeadingNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype digitsStart = i;
    // QChar::isDigit also accepts digits of other scripts, so the second test keeps the scan to
    // ASCII 0 to 9.
    while (i < n && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    qsizetype digits = i - digitsStart;
    if (i < n && text[i] == u'.') {
        ++i;
        const qsizetype fracStart = i;
        while (i < n && text[i].isDigit() && text[i].unicode() < 128)
            ++i;
        digits += i - fracStart;
    }
    // A sign or a point alone is no number, while ".5" and "5." each have a digit and go on.
    if (digits == 0)
        return 0;
    qsizetype end = i;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == u'+' || text[j] == u'-'))
            ++j;
        const qsizetype expStart = j;
        while (j < n && text[j].isDigit() && text[j].unicode() < 128)
            ++j;
        // The exponent counts only if it has a digit. In "1.5e+ x" none follows the sign, so end
        // stays before the "e" and the result is 1.5.
        if (j > expStart)
            end = j;
    }
    bool ok = false;
    const QString number = text.mid(start, end - start).toString();
    const double value = number.toDouble(&ok);
    if (ok)
        return value;
    // Out of the range of a double: an exponent too small gives 0, too large an infinity (which
    // the callers refuse as a value that does not fit).
    const qsizetype e = number.indexOf(u'e', 0, Qt::CaseInsensitive);
    // The text is well formed by now, so a failed conversion means the range was exceeded:
    // "1e-400" gives 0 and "-1e400" minus infinity.
    if (e >= 0 && e + 1 < number.size() && number.at(e + 1) == u'-')
        return 0;
    return number.startsWith(u'-') ? -HUGE_VAL : HUGE_VAL;
}

bool FieldNumber(const QString& field, double* value)
{
    if (field.isEmpty()) {
        *value = 0;
        return true;
    }
    bool ok = false;
    const double v = field.toDouble(&ok);  // C locale: "." is the decimal point
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

bool ForEachRecord(const QByteArray& bytes, int fieldCount,
                   const std::function<bool(const QStringList& fields, int line, QString* error)>& onRecord,
                   QString* error)
{
    const QStringList lines = SplitLines(Decode(bytes));
    if (lines.isEmpty()) {
        *error = QStringLiteral("The file is empty.");
        return false;
    }
    // The header line is skipped without a look at its content, so a file with a header alone
    // succeeds with no records.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines.at(i).trimmed().isEmpty())
            continue;
        const int line = static_cast<int>(i + 1);
        const QStringList fields = SplitRecord(lines.at(i));
        if (fields.size() != fieldCount) {
            *error = QStringLiteral("Line %1 has %2 fields; a record has %3.").arg(line).arg(fields.size()).arg(fieldCount);
            return false;
        }
        // Records before the failing one have already been handed over, so a caller must discard
        // what it collected when the result is false.
        if (!onRecord(fields, line, error))
            return false;
    }
    return true;
}

namespace {
// The name and the field's text go in through one two-argument arg call, so a "%4" inside the
// field is not taken for a place marker. The field number is shown counted from 1.
bool NumberField(const QStringList& fields, int index, const char* name, int line, double* out, QString* error)
{
    if (FieldNumber(fields.at(index), out))
        return true;
    *error = QStringLiteral("Line %1, field %2 (%3): \"%4\" is not a number.")
                 .arg(line)
                 .arg(index + 1)
                 .arg(QLatin1String(name), fields.at(index));
    return false;
}

void DoesNotFit(const QStringList& fields, int index, const char* name, int line, const char* what, QString* error)
{
    *error = QStringLiteral("Line %1, field %2 (%3): %4 does not fit %5.")
                 .arg(line)
                 .arg(index + 1)
                 .arg(QLatin1String(name), fields.at(index), QLatin1String(what));
}
}  // namespace

bool Int16Field(const QStringList& fields, int index, const char* name, int line, qint16* out, QString* error)
{
    double v = 0;
    if (!NumberField(fields, index, name, line, &v, error))
        return false;
    // Rounding comes before the range test, so 32767.4 becomes 32767 and fits, while 32767.5 goes
    // to the even 32768 and is refused. The test must precede the cast, because converting a
    // double outside the target's range is undefined.
    v = Numeric::RoundEven(v);
    if (v < -32768 || v > 32767) {
        DoesNotFit(fields, index, name, line, "a 16-bit number", error);
        return false;
    }
    *out = static_cast<qint16>(v);
    return true;
}

bool SingleField(const QStringList& fields, int index, const char* name, int line, float* out, QString* error)
{
    double v = 0;
    if (!NumberField(fields, index, name, line, &v, error))
        return false;
    // Only magnitude is tested here; digits beyond single precision are lost in the cast without
    // an error.
    if (std::fabs(v) > FLT_MAX) {
        DoesNotFit(fields, index, name, line, "a single-precision number", error);
        return false;
    }
    *out = static_cast<float>(v);
    return true;
}

bool AddKeyed(KeyedTexts* table, const QString& key, const QString& text, int line, QString* error)
{
    if (table->add(key, text))
        return true;
    *error = QStringLiteral("Line %1: the key \"%2\" is already in the table.").arg(line).arg(key);
    return false;
}

bool LoadKeyedTable(const char* fileName, const char* errorTitle, KeyedTexts* target, const KeyedParser& parse)
{
    QByteArray bytes;
    QString error;
    KeyedTexts table;
    // The parser runs only after a successful read, and *target is replaced only after both steps,
    // so a failure at a late line discards just the local table.
    if (ReadBytes(QString::fromLatin1(fileName), &bytes, &error) && parse(bytes, &table, &error)) {
        *target = std::move(table);
        return true;
    }
    platform::prompts().critical(QLatin1String(errorTitle) + u'\n' + error, platform::appTitle());
    return false;
}

}  // namespace ReferenceFile
