// Numbers typed into boxes: read in the user's locale and in the C notation, never a part of a
// number, never 0 for a text that is none, and never a guess between two readings.

#include "link/TypedNumber.h"

#include "Locales.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using testsupport::PinnedLocale;

namespace {

const QLocale kC = QLocale::c();
const QLocale kDe(QLocale::German, QLocale::Germany);
const QLocale kFr(QLocale::French, QLocale::France);

// What a text holds in one locale: no number, one number, or two readings.
struct Holds {
    Holds(std::nullopt_t) {}
    Holds(double v) : value(v) {}
    static Holds Two()
    {
        Holds h(std::nullopt);
        h.two = true;
        return h;
    }
    std::optional<double> value;
    bool two = false;
};

// Each spelling under C, de_DE and fr_FR, worked from the rule: a group mark only before exactly
// three digits, after one to three leading digits that do not start with 0; the locale's reading
// where it is the only one or took the locale's decimal mark, else the C reading; two readings
// where the locale took a group mark that the C notation reads as its decimal point.
TEST(TypedNumber, OneRuleForEverySpellingInEveryLocale)
{
    const Holds no = std::nullopt;
    const Holds two = Holds::Two();
    struct Case {
        QString text;
        Holds c, de, fr;
    };
    const std::vector<Case> cases = {
        {"0.203", 0.203, 0.203, 0.203},       // de: "0" groups nothing, so C reads it
        {"0,203", no, 0.203, 0.203},          // C: no group after a lone 0, and no decimal comma
        {"21.500", 21.5, two, 21.5},          // de: 21500 or 21.5
        {"1.413", 1.413, two, 1.413},
        {"-1.413", -1.413, two, -1.413},
        {"7.000", 7, two, 7},
        {"1.413e3", 1413, two, 1413},
        {"1413", 1413, 1413, 1413},
        {"1,413", 1413, 1.413, 1.413},        // de and fr: their own decimal mark
        {"21,500", 21500, 21.5, 21.5},
        {"2.5", 2.5, 2.5, 2.5},               // de: no group before one digit
        {"2,5", no, 2.5, 2.5},
        {"1.234,5", no, 1234.5, no},          // de: the decimal comma settles it
        {"1,234.5", 1234.5, 1234.5, 1234.5},  // de and fr: not theirs, but plain C
        {"1 234,5", no, no, 1234.5},
        {"1 413", no, no, 1413},
        {QStringLiteral("1\u00A0234,5678"), no, no, 1234.5678},
        {QStringLiteral("1\u202F234,5678"), no, no, 1234.5678},
        {"1.234.567", no, 1234567, no},       // de: two group marks are no C number
        {"1,234,567", 1234567, 1234567, 1234567},  // de and fr: plain C
        {"12,5", no, 12.5, 12.5},
        {"12.5", 12.5, 12.5, 12.5},
        {"1.2345", 1.2345, 1.2345, 1.2345},   // de: four digits after the mark group nothing
        {"1.23", 1.23, 1.23, 1.23},
        {"1234.", 1234, 1234, 1234},
        {",5", no, 0.5, 0.5},
        {".5", 0.5, 0.5, 0.5},
        {" 7 ", 7, 7, 7},
        {"-2.5e1", -25, -25, -25},
        {"-2,5e1", no, -25, -25},
        {"1,0000", no, 1, 1},
        {"1,23,456", no, no, no},
        {"12;5", no, no, no},
        {"abc", no, no, no},
        {"12abc", no, no, no},
        {"1.413abc", no, no, no},
        {"1e", no, no, no},
        {"-", no, no, no},
        {"", no, no, no},
        {"inf", no, no, no},
        {"nan", no, no, no},
    };
    const QLocale locales[] = {kC, kDe, kFr};
    for (const Case& c : cases) {
        const Holds expected[] = {c.c, c.de, c.fr};
        for (int l = 0; l < 3; ++l) {
            PinnedLocale pinned(locales[l]);
            const std::string what = testsupport::LocaleName(locales[l]) + " \"" + c.text.toStdString() + '"';
            const std::optional<double> got = TypedNumber::Parse(c.text);
            ASSERT_EQ(got.has_value(), expected[l].value.has_value()) << what;
            if (got)
                EXPECT_DOUBLE_EQ(*got, *expected[l].value) << what;
            EXPECT_EQ(!TypedNumber::TwoReadings(c.text).isEmpty(), expected[l].two) << what;
        }
    }
}

// The refusal names both readings and how to type each, in the locale's notation, and what the
// refusal offers reads back as the reading it names.
TEST(TypedNumber, TwoReadingsAreNamedWithHowToTypeEach)
{
    PinnedLocale pinned(kDe);
    struct Case {
        const char* text;
        const char* refusal;
        double grouped, decimal;
    } const cases[] = {
        {"1.413", "\"1.413\" can mean 1413 or 1,413: type 1413 or 1,413.", 1413, 1.413},
        {" 12.500 ", "\"12.500\" can mean 12500 or 12,500: type 12500 or 12,500.", 12500, 12.5},
        {"-7.000", "\"-7.000\" can mean -7000 or -7,000: type -7000 or -7,000.", -7000, -7},
    };
    for (const Case& c : cases) {
        const QString refusal = QString::fromUtf8(c.refusal);
        EXPECT_EQ(TypedNumber::TwoReadings(QString::fromUtf8(c.text)), refusal);
        EXPECT_EQ(TypedNumber::Refusal(QString::fromUtf8(c.text), QStringLiteral("Must be numeric!")), refusal);
        const QStringList offered = refusal.section(QStringLiteral(": type "), 1).chopped(1).split(QStringLiteral(" or "));
        ASSERT_EQ(offered.size(), 2) << c.text;
        EXPECT_EQ(TypedNumber::Parse(offered[0]), c.grouped) << c.text;
        EXPECT_EQ(TypedNumber::Parse(offered[1]), c.decimal) << c.text;
    }
    EXPECT_EQ(TypedNumber::RefusalText(QStringLiteral("Max"), QStringLiteral("1.000")),
              QStringLiteral("Max: \"1.000\" can mean 1000 or 1,000: type 1000 or 1,000."));
    EXPECT_EQ(TypedNumber::RefusalText(QStringLiteral("Max"), QStringLiteral("x")), QStringLiteral("Max must be a number."));
    // A number the program shows grouped still counts as a number where a text is only shown.
    EXPECT_TRUE(TypedNumber::IsNumber(QStringLiteral("1.000")));
    EXPECT_FALSE(TypedNumber::IsNumber(QStringLiteral("1.000x")));
}

// What the program puts into a box reads back as itself in every locale: numbers without digit
// grouping, grouped numbers with their decimals, and what Ungrouped makes of any grouped number.
TEST(TypedNumber, WhatABoxShowsReadsBackInEveryLocale)
{
    for (const QLocale& locale : testsupport::TypingLocales()) {
        PinnedLocale pinned(locale);
        QLocale plain;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        for (const double value : {0.203, 1234.5678, -98765.4321, 100.0, 0.0001, 1413.0, 12500.0, 1999999999.0}) {
            for (const int decimals : {0, 2, 4}) {
                const double expected = QString::number(value, 'f', decimals).toDouble();
                const QString grouped = QLocale().toString(value, 'f', decimals);
                QStringList texts = {plain.toString(value, 'f', decimals), TypedNumber::Ungrouped(grouped)};
                if (decimals > 0)
                    texts << grouped;
                for (const QString& shown : texts) {
                    const std::optional<double> back = TypedNumber::Parse(shown);
                    ASSERT_TRUE(back) << testsupport::LocaleName(locale) << " " << shown.toStdString();
                    EXPECT_DOUBLE_EQ(*back, expected) << testsupport::LocaleName(locale) << " " << shown.toStdString();
                }
            }
        }
    }
}

TEST(TypedNumber, WholeNumbersFractionsAndLeadingNumbers)
{
    {
        PinnedLocale pinned(kC);
        // A fraction is never rounded into a whole number.
        EXPECT_EQ(TypedNumber::Whole("12.5", 0, 100), std::nullopt);
        EXPECT_EQ(TypedNumber::Whole("12.0000001", 0, 100), std::nullopt);
        EXPECT_EQ(TypedNumber::Whole("12.0", 0, 100), 12);
        EXPECT_EQ(TypedNumber::Whole("1.5e1", 0, 100), 15);
        EXPECT_EQ(TypedNumber::Whole("101", 0, 100), std::nullopt);
        EXPECT_EQ(TypedNumber::Whole("-1", 0, 100), std::nullopt);
        EXPECT_EQ(TypedNumber::Whole("1,000", 0, 65535), 1000);
        EXPECT_FALSE(TypedNumber::HasFraction("1,000"));
        EXPECT_TRUE(TypedNumber::HasFraction("12.5"));
        EXPECT_FALSE(TypedNumber::HasFraction("abc"));
        EXPECT_EQ(TypedNumber::Leading("12.5 psi"), 12.5);
        EXPECT_EQ(TypedNumber::Leading("  -3e2x"), -300);
        EXPECT_EQ(TypedNumber::Leading("1.2.3"), 1.2);
        EXPECT_EQ(TypedNumber::Leading("1,234.5 units"), 1234.5);
        EXPECT_EQ(TypedNumber::Leading("psi 12"), std::nullopt);
        // A number beyond a double is none, and no shorter part of it is taken in its place.
        EXPECT_EQ(TypedNumber::Leading("1.23e400 psi"), std::nullopt);
        EXPECT_EQ(TypedNumber::Leading("-1.23e400"), std::nullopt);
        EXPECT_EQ(TypedNumber::Leading("1.23e-400 psi"), std::nullopt);
        EXPECT_EQ(TypedNumber::Leading("1.23e300 psi"), 1.23e300);
        EXPECT_EQ(TypedNumber::Leading("1.23e4x00"), 12300);
        EXPECT_EQ(TypedNumber::Leading("-"), std::nullopt);
        EXPECT_EQ(TypedNumber::Leading(""), std::nullopt);
    }
    {
        PinnedLocale pinned(kDe);
        EXPECT_TRUE(TypedNumber::HasFraction("12,5"));
        EXPECT_EQ(TypedNumber::Whole("12,5", 0, 100), std::nullopt);
        EXPECT_EQ(TypedNumber::Whole("1.000.000", 0, 9999999), 1000000);
        EXPECT_EQ(TypedNumber::Leading("1.234,5678 mV"), 1234.5678);
        EXPECT_EQ(TypedNumber::Leading("1,23e400 mV"), std::nullopt);
    }
    {
        PinnedLocale pinned(kFr);
        EXPECT_EQ(TypedNumber::Leading(QStringLiteral("1 234,5 \u00B5S/cm")), 1234.5);
    }
    {
        // A number with two readings at the start is none, and no part of it is taken.
        PinnedLocale pinned(kDe);
        QString two;
        EXPECT_EQ(TypedNumber::Leading(QStringLiteral("1.413 psi"), &two), std::nullopt);
        EXPECT_EQ(two, QStringLiteral("\"1.413\" can mean 1413 or 1,413: type 1413 or 1,413."));
        EXPECT_EQ(TypedNumber::Whole(QStringLiteral("1.000"), 0, 65535), std::nullopt);
        EXPECT_FALSE(TypedNumber::HasFraction(QStringLiteral("1.500")));
    }
}

// A box of whole numbers refuses a fraction by its caption instead of rounding it; a whole number
// passes however it is written.
TEST(TypedNumber, AWholeNumberBoxRefusesAFractionByItsName)
{
    struct Case {
        const QLocale& locale;
        const char* text;
        const char* refusal;  // empty: taken
    } cases[] = {
        {kFr, "1.500", "# Records takes a whole number: \"1.500\" is 1,5."},
        {kFr, "1 500", ""},
        {kFr, "2,5", "# Records takes a whole number: \"2,5\" is 2,5."},
        {kDe, "10,5", "# Records takes a whole number: \"10,5\" is 10,5."},
        {kDe, "1.500", "# Records: \"1.500\" can mean 1500 or 1,500, and the box takes a whole number: type 1500."},
        {kDe, "1500", ""},
        {kC, "1,500", ""},
        {kC, "12.5", "# Records takes a whole number: \"12.5\" is 12.5."},
        {kC, "abc", "# Records must be a whole number."},
        {kC, "", "# Records must be a whole number."},
        {kC, "1e400", "# Records must be a whole number."},
    };
    for (const Case& c : cases) {
        PinnedLocale pinned(c.locale);
        EXPECT_EQ(TypedNumber::WholeRefusalText(QStringLiteral("# Records"), QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.refusal))
            << c.locale.name().toStdString() << " " << c.text;
    }
    // A box with words of its own for a text that is no number keeps them; the other refusals
    // still name the box.
    PinnedLocale pinned(kDe);
    const QString own = QStringLiteral("Scale must be numeric");
    EXPECT_EQ(TypedNumber::WholeRefusalText("Scale", "abc", own), own);
    EXPECT_EQ(TypedNumber::WholeRefusalText("Scale", "7,5", own), QStringLiteral("Scale takes a whole number: \"7,5\" is 7,5."));
    EXPECT_EQ(TypedNumber::WholeRefusalText("Scale", "1.000", own),
              QStringLiteral("Scale: \"1.000\" can mean 1000 or 1,000: type 1000 or 1,000."));
    EXPECT_EQ(TypedNumber::RefusalText("Max", "abc", own), own);
    EXPECT_EQ(TypedNumber::RefusalText("Max", "1.000", own),
              QStringLiteral("Max: \"1.000\" can mean 1000 or 1,000: type 1000 or 1,000."));
}

}  // namespace
