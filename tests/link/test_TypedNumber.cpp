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

TEST(TypedNumber, ReadsTheLocaleThenTheCNotation)
{
    struct Case {
        QLocale locale;
        QString text;
        std::optional<double> value;
    };
    const std::vector<Case> cases = {
        {kC, "0.203", 0.203},
        {kC, " 7 ", 7},
        {kC, "1,000", 1000},
        {kC, "1,234.5678", 1234.5678},
        {kC, "-2.5e1", -25},
        {kC, "12,5", std::nullopt},  // a comma that groups nothing
        {kC, "abc", std::nullopt},
        {kC, "12abc", std::nullopt},
        {kC, "", std::nullopt},
        {kC, "inf", std::nullopt},
        {kC, "nan", std::nullopt},
        {kDe, "0,203", 0.203},
        {kDe, "1.234,5678", 1234.5678},
        {kDe, "12,5", 12.5},
        {kDe, "1,000", 1},
        {kDe, "1.000", 1000},
        {kDe, "12.5", 12.5},  // not German, but plain C
        {kDe, "1 234,5", std::nullopt},
        {kFr, "0,203", 0.203},
        {kFr, "1 234,5678", 1234.5678},
        {kFr, QStringLiteral("1\u00A0234,5678"), 1234.5678},
        {kFr, QStringLiteral("1\u202F234,5678"), 1234.5678},
        {kFr, "12.5", 12.5},
        {kFr, "12;5", std::nullopt},
    };
    for (const Case& c : cases) {
        PinnedLocale pinned(c.locale);
        const std::optional<double> got = TypedNumber::Parse(c.text);
        ASSERT_EQ(got.has_value(), c.value.has_value()) << testsupport::LocaleName(c.locale) << " \"" << c.text.toStdString() << '"';
        if (c.value) {
            EXPECT_DOUBLE_EQ(*got, *c.value) << testsupport::LocaleName(c.locale) << " \"" << c.text.toStdString() << '"';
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
