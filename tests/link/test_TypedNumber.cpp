// Numbers typed into boxes: read in the user's locale, else in the C notation, never a part of
// a number and never 0 for a text that is none.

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

// Each spelling under C, de_DE and fr_FR, worked from the rule: the locale first, then the C
// notation; a group mark only before exactly three digits, after one to three leading digits
// that do not start with 0.
TEST(TypedNumber, OneRuleForEverySpellingInEveryLocale)
{
    const std::optional<double> no;
    struct Case {
        QString text;
        std::optional<double> c, de, fr;
    };
    const std::vector<Case> cases = {
        {"0.203", 0.203, 0.203, 0.203},       // de: "0" groups nothing, so C reads it
        {"0,203", no, 0.203, 0.203},          // C: no group after a lone 0, and no decimal comma
        {"21.500", 21.5, 21500, 21.5},        // de: three digits after the group mark
        {"21,500", 21500, 21.5, 21.5},
        {"1.234,5", no, 1234.5, no},
        {"1,234.5", 1234.5, 1234.5, 1234.5},  // de and fr: not theirs, but plain C
        {"1 234,5", no, no, 1234.5},
        {QStringLiteral("1\u00A0234,5678"), no, no, 1234.5678},
        {QStringLiteral("1\u202F234,5678"), no, no, 1234.5678},
        {"1.234.567", no, 1234567, no},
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
        {"1e", no, no, no},
        {"-", no, no, no},
        {"", no, no, no},
        {"inf", no, no, no},
        {"nan", no, no, no},
    };
    const QLocale locales[] = {kC, kDe, kFr};
    for (const Case& c : cases) {
        const std::optional<double> expected[] = {c.c, c.de, c.fr};
        for (int l = 0; l < 3; ++l) {
            PinnedLocale pinned(locales[l]);
            const std::optional<double> got = TypedNumber::Parse(c.text);
            const std::string what = testsupport::LocaleName(locales[l]) + " \"" + c.text.toStdString() + '"';
            ASSERT_EQ(got.has_value(), expected[l].has_value()) << what;
            if (got)
                EXPECT_DOUBLE_EQ(*got, *expected[l]) << what;
        }
    }
}

TEST(TypedNumber, WhatABoxShowsReadsBackInEveryLocale)
{
    for (const QLocale& locale : testsupport::TypingLocales()) {
        PinnedLocale pinned(locale);
        for (const double value : {0.203, 1234.5678, -98765.4321, 100.0, 0.0001, 1999999999.0}) {
            for (const int decimals : {0, 2, 4}) {
                const QString shown = QLocale().toString(value, 'f', decimals);
                const std::optional<double> back = TypedNumber::Parse(shown);
                ASSERT_TRUE(back) << testsupport::LocaleName(locale) << " " << shown.toStdString();
                EXPECT_DOUBLE_EQ(*back, QString::number(value, 'f', decimals).toDouble())
                    << testsupport::LocaleName(locale) << " " << shown.toStdString();
            }
        }
    }
}

TEST(TypedNumber, WholeNumbersFractionsAndLeadingNumbers)
{
    {
        PinnedLocale pinned(kC);
        EXPECT_EQ(TypedNumber::Whole("12.5", 0, 100), 12);  // halves to even
        EXPECT_EQ(TypedNumber::Whole("13.5", 0, 100), 14);
        EXPECT_EQ(TypedNumber::Whole("101", 0, 100), std::nullopt);
        EXPECT_EQ(TypedNumber::Whole("1,000", 0, 65535), 1000);
        EXPECT_FALSE(TypedNumber::HasFraction("1,000"));
        EXPECT_TRUE(TypedNumber::HasFraction("12.5"));
        EXPECT_FALSE(TypedNumber::HasFraction("abc"));
        EXPECT_EQ(TypedNumber::Leading("12.5 psi"), 12.5);
        EXPECT_EQ(TypedNumber::Leading("  -3e2x"), -300);
        EXPECT_EQ(TypedNumber::Leading("1.2.3"), 1.2);
        EXPECT_EQ(TypedNumber::Leading("1,234.5 units"), 1234.5);
        EXPECT_EQ(TypedNumber::Leading("psi 12"), std::nullopt);
        EXPECT_EQ(TypedNumber::Leading("-"), std::nullopt);
        EXPECT_EQ(TypedNumber::Leading(""), std::nullopt);
    }
    {
        PinnedLocale pinned(kDe);
        EXPECT_TRUE(TypedNumber::HasFraction("12,5"));
        EXPECT_EQ(TypedNumber::Whole("12,5", 0, 100), 12);
        EXPECT_EQ(TypedNumber::Leading("1.234,5678 mV"), 1234.5678);
    }
    {
        PinnedLocale pinned(kFr);
        EXPECT_EQ(TypedNumber::Leading(QStringLiteral("1 234,5 \u00B5S/cm")), 1234.5);
    }
}

}  // namespace
