#include "link/TypedNumber.h"

#include "link/Numeric.h"

#include <QLocale>

#include <cmath>

namespace TypedNumber {

namespace {

// The longest run of characters Leading tries: far beyond any number a box holds, and it keeps
// the shrinking tries cheap for any text.
constexpr qsizetype kLongestNumber = 64;

bool blank(QChar c) { return c.isSpace(); }

// The locale groups its digits with a blank (fr_FR's narrow no-break space, for one).
bool groupsWithBlank(const QLocale& locale)
{
    const QString group = locale.groupSeparator();
    return group.size() == 1 && blank(group.at(0));
}

// The text with every blank turned into the locale's own group mark, for a locale that groups
// with one: a user types an ordinary space where the locale shows a no-break one.
QString localeBlanks(const QString& text, const QLocale& locale)
{
    if (!groupsWithBlank(locale))
        return text;
    const QChar group = locale.groupSeparator().at(0);
    QString t = text;
    for (QChar& c : t)
        if (blank(c))
            c = group;
    return t;
}

bool numberChar(QChar c, const QLocale& locale)
{
    if (c.unicode() < 128) {
        const char a = static_cast<char>(c.unicode());
        if ((a >= '0' && a <= '9') || a == '+' || a == '-' || a == '.' || a == ',' || a == 'e' || a == 'E')
            return true;
    }
    if (blank(c))
        return groupsWithBlank(locale);
    return locale.decimalPoint().contains(c) || locale.groupSeparator().contains(c) || locale.negativeSign().contains(c) ||
           locale.positiveSign().contains(c) || locale.exponential().contains(c);
}

// The text read in Locale, else in C (the C notation). Blanks typed for the locale's group mark
// count as it only where Locale takes groups at all.
std::optional<double> parse(const QString& text, const QLocale& locale, const QLocale& c, bool grouped)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    double value = locale.toDouble(grouped ? localeBlanks(trimmed, locale) : trimmed, &ok);
    if (!ok)
        value = c.toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Locale reading numbers without digit grouping.
QLocale ungrouped(QLocale locale)
{
    locale.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    return locale;
}

}  // namespace

std::optional<double> Parse(const QString& text) { return parse(text, QLocale(), QLocale::c(), true); }

std::optional<double> Ungrouped(const QString& text)
{
    return parse(text, ungrouped(QLocale()), ungrouped(QLocale::c()), false);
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
    const QLocale locale;
    qsizetype start = 0;
    while (start < text.size() && blank(text.at(start)))
        ++start;
    qsizetype end = start;
    while (end < text.size() && end - start < kLongestNumber && numberChar(text.at(end), locale))
        ++end;
    for (qsizetype n = end - start; n > 0; --n)
        if (const std::optional<double> value = Parse(text.mid(start, n)))
            return value;
    return std::nullopt;
}

}  // namespace TypedNumber
