/*
 * Writes RTF through RtfWriter and parses it back with ReadRtf, so that text, colours and font are
 * compared as a reader recovers them; only the escapes are checked as raw bytes.
 */
#include "link/Colors.h"
#include "link/RtfWriter.h"

#include "RtfRead.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

using testsupport::ReadRtf;
using testsupport::RtfRun;

namespace {

TEST(RtfWriter, ReadsBackTextColoursAndFont)
{
    RtfWriter w(QStringLiteral("Microsoft Sans Serif"), 9.75);
    w.Add(u"Version 1.0.0\r\n");
    w.Add(u"Query {7} \\ C:\\x\r\n", Colors::LogBlue);
    w.Add(u"  sent 8:\t07 03\r\n", Colors::LogDarkGreen);
    // This text and the next call's share one colour and must read back as a single run.
    w.Add(u"Caf\u00e9 \u20ac5 \U0001F600 \u0001end", Colors::LogRed);
    w.Add(u" more red\n", Colors::LogRed);
    w.Add(u"back to blue\r", Colors::LogBlue);
    // The CR that ended the previous call and this LF make one line end, which stays in the blue
    // run.
    w.Add(u"\nsame line end split over two calls");
    const QByteArray rtf = w.Finish();

    // Only ASCII in the file; every character beyond it as \uN?.
    for (const char c : rtf)
        ASSERT_TRUE(static_cast<unsigned char>(c) < 128) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\u8364?"));
    // RTF takes signed 16-bit numbers: 0xD83D is 55357 - 65536 = -10179, and 0xDE00 is 56832 -
    // 65536 = -8704.
    EXPECT_TRUE(rtf.contains("\\u-10179?\\u-8704?"));  // the surrogate pair of U+1F600

    const auto doc = ReadRtf(rtf);
    ASSERT_TRUE(doc.valid) << rtf.toStdString();
    EXPECT_EQ(doc.fontName, QStringLiteral("Microsoft Sans Serif"));
    // 9.75 points are 19.5 half points, rounded up to 20.
    EXPECT_EQ(doc.halfPoints, 20);
    // Colours stand in order of first use, once each, although blue and red come back later.
    EXPECT_EQ(doc.colourTable, (std::vector<std::uint32_t>{Colors::LogBlue, Colors::LogDarkGreen, Colors::LogRed}));
    const std::vector<RtfRun> expected{
        {QStringLiteral("Version 1.0.0\n"), std::nullopt},
        {QStringLiteral("Query {7} \\ C:\\x\n"), Colors::LogBlue},
        {QStringLiteral("  sent 8:\t07 03\n"), Colors::LogDarkGreen},
        {QStringLiteral(u"Caf\u00e9 \u20ac5 \U0001F600 \u0001end more red\n"), Colors::LogRed},
        {QStringLiteral("back to blue\n"), Colors::LogBlue},
        {QStringLiteral("same line end split over two calls"), std::nullopt},
    };
    EXPECT_EQ(doc.runs, expected) << rtf.toStdString();
}

TEST(RtfWriter, EmptyDocumentAndEscapedFontName)
{
    const auto empty = ReadRtf(RtfWriter(QStringLiteral("A{b}"), 12).Finish());
    ASSERT_TRUE(empty.valid);
    EXPECT_EQ(empty.fontName, QStringLiteral("A{b}"));
    EXPECT_EQ(empty.halfPoints, 24);
    EXPECT_TRUE(empty.runs.empty());
    // The space after \tab only ends the control word; it is not text.
    EXPECT_EQ(RtfEscape(u"a\\b{c}\td\u00ff"), QByteArray("a\\\\b\\{c\\}\\tab d\\u255?"));
}

}  // namespace
