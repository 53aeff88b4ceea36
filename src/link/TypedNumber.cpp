#include "link/TypedNumber.h"

#include "link/Numeric.h"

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
        if (!ok || !std::isfinite(value))
            return std::nullopt;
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
};

}  // namespace

namespace {

// The text read in the user's notation, else in the C notation where that is another one.
std::optional<double> readEither(const QString& text, const Notation& local, const Notation& c)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (const std::optional<double> value = Reader(trimmed, local).read())
        return value;
    if (same(local, c))
        return std::nullopt;
    return Reader(trimmed, c).read();
}

}  // namespace

std::optional<double> Parse(const QString& text) { return readEither(text, localeNotation(QLocale()), cNotation()); }

std::optional<double> ParsePointDecimals(const QString& text)
{
    const Notation local = localeNotation(QLocale());
    // A group mark that is a period or the locale's decimal mark groups nothing here.
    const auto decimalsOnly = [&local](Notation n) {
        if (n.group == QLatin1String(".") || n.group == local.point) {
            n.group.clear();
            n.blankGroups = false;
        }
        return n;
    };
    return readEither(text, decimalsOnly(local), decimalsOnly(cNotation()));
}

std::optional<qint64> Whole(const QString& text, qint64 low, qint64 high)
{
    const std::optional<double> value = Parse(text);
    if (!value)
        return std::nullopt;
    const double rounded = Numeric::RoundEven(*value);
    if (rounded < static_cast<double>(low) || rounded > static_cast<double>(high))
        return std::nullopt;
    return static_cast<qint64>(rounded);
}

bool HasFraction(const QString& text)
{
    const std::optional<double> value = Parse(text);
    return value && *value != std::floor(*value);
}

std::optional<double> Leading(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    const qsizetype end = std::min(text.size(), start + kLongestNumber);
    for (qsizetype n = end - start; n > 0; --n)
        if (const std::optional<double> value = Parse(text.mid(start, n)))
            return value;
    return std::nullopt;
}

QString RefusalText(const QString& box) { return box + QStringLiteral(" must be a number."); }

}  // namespace TypedNumber
