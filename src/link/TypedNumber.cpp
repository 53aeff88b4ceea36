#include "link/TypedNumber.h"

#include <QLocale>

#include <cmath>

namespace TypedNumber {

namespace {

// The longest run of characters Leading tries: far beyond any number a box holds, and it keeps
// the shrinking tries cheap for any text.
constexpr qsizetype kLongestNumber = 64;

// One way of writing numbers: its decimal mark, its group mark (any blank when it groups with
// one) and its minus sign besides '-'.
struct Notation {
    QString point;
    QString group;
    bool blankGroups = false;
    QString minus;
};

Notation localeNotation(const QLocale& locale)
{
    Notation n;
    n.point = locale.decimalPoint();
    n.group = locale.groupSeparator();
    n.blankGroups = n.group.size() == 1 && n.group.at(0).isSpace();
    n.minus = locale.negativeSign();
    return n;
}

Notation cNotation()
{
    return {QStringLiteral("."), QStringLiteral(","), false, QStringLiteral("-")};
}

bool same(const Notation& a, const Notation& b)
{
    return a.point == b.point && a.group == b.group && a.blankGroups == b.blankGroups && a.minus == b.minus;
}

// Reads a number written in one notation, the whole of Text (trimmed), into C notation for the
// conversion; nothing when Text is not one.
class Reader {
public:
    Reader(const QString& text, const Notation& n) : s_(text), n_(n) {}

    // True after a read that took a group mark.
    bool grouped() const { return grouped_; }
    // True after a read of a text that is written as a number in the notation but whose value a
    // double cannot hold ("1e400", "1e-400"): a number, but none the program can take.
    bool outOfReach() const { return outOfReach_; }

    std::optional<double> read()
    {
        QString c;
        if (at(QStringLiteral("-")) || (!n_.minus.isEmpty() && at(n_.minus)) || at(QString(QChar(0x2212))))
            c += QLatin1Char('-');
        else
            at(QStringLiteral("+"));

        // Whole part, with the groups it is written in.
        QString digits;
        QString group;
        int groups = 0;
        bool leadingGroupChecked = false;
        for (;;) {
            if (digit(group))
                continue;
            if (!groupMark())
                break;
            // The digits before the first mark: one to three, not starting with 0; after each
            // mark: exactly three.
            if (!leadingGroupChecked) {
                if (group.isEmpty() || group.size() > 3 || group.at(0) == QLatin1Char('0'))
                    return std::nullopt;
                leadingGroupChecked = true;
            } else if (group.size() != 3) {
                return std::nullopt;
            }
            digits += group;
            group.clear();
            ++groups;
        }
        if (groups > 0 && group.size() != 3)
            return std::nullopt;
        digits += group;
        grouped_ = groups > 0;

        QString fraction;
        const bool pointed = at(n_.point);
        if (pointed)
            while (digit(fraction)) {
            }
        if (digits.isEmpty() && fraction.isEmpty())
            return std::nullopt;
        c += digits.isEmpty() ? QStringLiteral("0") : digits;
        if (!fraction.isEmpty())
            c += QLatin1Char('.') + fraction;

        if (at(QStringLiteral("e")) || at(QStringLiteral("E"))) {
            QString exponent;
            if (at(QStringLiteral("-")) || (!n_.minus.isEmpty() && at(n_.minus)) || at(QString(QChar(0x2212))))
                exponent += QLatin1Char('-');
            else
                at(QStringLiteral("+"));
            QString expDigits;
            while (digit(expDigits)) {
            }
            if (expDigits.isEmpty())
                return std::nullopt;
            c += QLatin1Char('e') + exponent + expDigits;
        }
        if (pos_ != s_.size())
            return std::nullopt;
        bool ok = false;
        const double value = QLocale::c().toDouble(c, &ok);
        if (!ok || !std::isfinite(value)) {
            outOfReach_ = true;
            return std::nullopt;
        }
        return value;
    }

private:
    bool at(const QString& token)
    {
        if (token.isEmpty() || !QStringView(s_).mid(pos_).startsWith(token))
            return false;
        pos_ += token.size();
        return true;
    }
    bool digit(QString& into)
    {
        if (pos_ >= s_.size() || !s_.at(pos_).isDigit())
            return false;
        into += QChar(u'0' + s_.at(pos_).digitValue());
        ++pos_;
        return true;
    }
    bool groupMark()
    {
        if (n_.blankGroups && pos_ < s_.size() && s_.at(pos_).isSpace()) {
            ++pos_;
            return true;
        }
        return !n_.blankGroups && at(n_.group);
    }

    const QString s_;
    const Notation n_;
    qsizetype pos_ = 0;
    bool grouped_ = false;
    bool outOfReach_ = false;
};

// Text without the notation's group marks (any blank where it groups with one).
QString withoutGroups(const QString& text, const Notation& n)
{
    if (!n.blankGroups)
        return n.group.isEmpty() ? text : QString(text).remove(n.group);
    QString out;
    for (const QChar ch : text)
        if (!ch.isSpace())
            out += ch;
    return out;
}

// What a text holds: its one reading, or two that differ.
struct Readings {
    std::optional<double> one;
    bool two = false;
    bool outOfReach = false;  // without a reading: the text is a number no double holds
    QString grouped;  // with two: the text as the locale's grouped reading is typed without groups
    QString decimal;  // with two: the text as the C notation's decimal reading is typed in the locale
};

// The text read in the user's notation and in the C notation. The user's reading counts where
// only it succeeds, or where it took the decimal mark the user's locale writes ("1,413" under
// de_DE is 1.413, whatever a comma groups in the C notation). Where it took a group mark that the
// C notation reads as its decimal point ("1.413" under de_DE), the two readings stand side by
// side and neither is taken: a thousand times one or the other is no guess to make.
Readings read(const QString& text)
{
    Readings r;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return r;
    const Notation local = localeNotation(QLocale());
    const Notation c = cNotation();
    Reader localReader(trimmed, local);
    const std::optional<double> localValue = localReader.read();
    if (same(local, c)) {
        r.one = localValue;
        r.outOfReach = localReader.outOfReach();
        return r;
    }
    Reader cReader(trimmed, c);
    const std::optional<double> cValue = cReader.read();
    if (localValue && cValue && localReader.grouped() && *localValue != *cValue) {
        r.two = true;
        r.grouped = withoutGroups(trimmed, local);
        r.decimal = QString(trimmed).replace(c.point, local.point);
        return r;
    }
    r.one = localValue ? localValue : cValue;
    r.outOfReach = !r.one && (localReader.outOfReach() || cReader.outOfReach());
    return r;
}

}  // namespace

std::optional<double> Parse(const QString& text) { return read(text).one; }

QString TwoReadings(const QString& text)
{
    const Readings r = read(text);
    if (!r.two)
        return {};
    return QStringLiteral("\"%1\" can mean %2 or %3: type %2 or %3.").arg(text.trimmed(), r.grouped, r.decimal);
}

QString Refusal(const QString& text, const QString& otherwise)
{
    const QString two = TwoReadings(text);
    return two.isEmpty() ? otherwise : two;
}

bool IsNumber(const QString& text)
{
    const Readings r = read(text);
    return r.one || r.two;
}

QString Ungrouped(const QString& shown) { return withoutGroups(shown, localeNotation(QLocale())); }

std::optional<qint64> Whole(const QString& text, qint64 low, qint64 high)
{
    const std::optional<double> value = Parse(text);
    if (!value || *value != std::floor(*value))
        return std::nullopt;
    if (*value < static_cast<double>(low) || *value > static_cast<double>(high))
        return std::nullopt;
    return static_cast<qint64>(*value);
}

bool HasFraction(const QString& text)
{
    const std::optional<double> value = Parse(text);
    return value && *value != std::floor(*value);
}

std::optional<double> Leading(const QString& text, QString* twoReadings)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    const qsizetype end = std::min(text.size(), start + kLongestNumber);
    // The longest run that is a number wins; a run with two readings is no number, and none of
    // its parts is taken in its place ("1.413 psi" under de_DE is neither 1413 nor 1.41). Nor is
    // a part of a number too large or too small for a double ("1.23e400 psi" is not 1.23e40).
    for (qsizetype n = end - start; n > 0; --n) {
        const QString run = text.mid(start, n);
        const Readings r = read(run);
        if (r.one)
            return r.one;
        if (r.outOfReach)
            return std::nullopt;
        if (r.two) {
            if (twoReadings && twoReadings->isEmpty())
                *twoReadings = TwoReadings(run);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QString RefusalText(const QString& box, const QString& text, const QString& otherwise)
{
    const QString two = TwoReadings(text);
    if (!two.isEmpty())
        return box + QStringLiteral(": ") + two;
    return otherwise.isEmpty() ? box + QStringLiteral(" must be a number.") : otherwise;
}

QString WholeRefusalText(const QString& box, const QString& text, const QString& otherwise)
{
    const Readings r = read(text);
    if (r.two) {
        // Of the two readings only the grouped one can be whole where the other has a fraction
        // ("1.500" under de_DE: 1500 or 1,5): only that one is offered.
        const std::optional<double> decimal = read(r.decimal).one;
        if (decimal && *decimal != std::floor(*decimal))
            return box + QStringLiteral(": \"%1\" can mean %2 or %3, and the box takes a whole number: type %2.")
                             .arg(text.trimmed(), r.grouped, r.decimal);
        return box + QStringLiteral(": ") + TwoReadings(text);
    }
    if (!r.one)
        return otherwise.isEmpty() ? box + QStringLiteral(" must be a whole number.") : otherwise;
    if (*r.one != std::floor(*r.one))
        return box + QStringLiteral(" takes a whole number: \"%1\" is %2.")
                         .arg(text.trimmed(), QLocale().toString(*r.one, 'g', 15).remove(QLocale().groupSeparator()));
    return {};
}

QString WholeRefusalText(const QString& box, const QString& text, qint64 low, qint64 high, const QString& notNumber,
                         const QString& outOfRange)
{
    if (Whole(text, low, high))
        return {};
    const QString refused = WholeRefusalText(box, text, notNumber);
    return refused.isEmpty() ? outOfRange : refused;
}

}  // namespace TypedNumber
