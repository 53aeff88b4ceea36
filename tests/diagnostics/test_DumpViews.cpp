// The configuration dump's views as tables: raw words, the decoded new-layout block with its
// status part, the old layout's block, and the clipboard text; and the status block's read.

#include "diagnostics/DumpViews.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/UtilsFormats.h"

#include "Crc.h"
#include "Profiles.h"
#include "TestEnv.h"

#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace diagnostics;

namespace {

// Each row as its cells joined by "|"; a separator row as "---".
QStringList lines(const DumpTable& table)
{
    QStringList out;
    for (const DumpRow& row : table.rows)
        out << (row.separator ? QStringLiteral("---") : row.cells.join(QLatin1Char('|')));
    return out;
}

// Packs two characters into a word, the first in the high byte, so "Ta" becomes 0x5461. Text
// longer than the field is cut and shorter text is filled with spaces. The caller must keep at +
// words within the block, because the indexing is unchecked.
void putText(RegisterWords& w, int at, const QByteArray& text, int words)
{
    // Cutting first keeps the fill length in the next step from going negative: "Level" in 4 words
    // keeps 5 bytes and gains 3 spaces.
    QByteArray bytes = text.left(2 * words);
    bytes.append(QByteArray(2 * words - bytes.size(), ' '));
    for (int i = 0; i < words; ++i)
        w[std::size_t(at + i)] = (quint8(bytes.at(2 * i)) << 8) | quint8(bytes.at(2 * i + 1));
}

// Reverses the packing of putText, high byte first, because the function views take the block's
// characters as a second argument beside its words. The two must come from the same block, so
// tests that change the words call this again afterwards.
QByteArray textOf(const RegisterWords& w)
{
    QByteArray out;
    for (const qint32 word : w) {
        out.append(char((word >> 8) & 0xFF));
        out.append(char(word & 0xFF));
    }
    return out;
}

// A two-channel new-layout block of 124 words in the usual arrangement: spare words 40 to 47,
// the name at 48 (12 words), channel information at 60, advanced calibration at 68 (32 words:
// 8 items a channel), field calibration at 100 (12 words), channel descriptions at 112 (4 words
// a channel) and comments at 120 (2 words a channel), no user units.
RegisterWords sampleBlock()
{
    RegisterWords w(124, 0);
    // Takes address and value pairs. Two-word header numbers hold their low half first: words 4
    // and 5, 0xE240 and 1, make 0x1E240 = 123456, the serial number the golden list expects.
    auto set = [&](std::initializer_list<std::pair<int, int>> pairs) {
        for (const auto& [k, v] : pairs)
            w[std::size_t(k)] = v;
    };
    set({{0, 124}, {1, 4}, {2, 0xB5E2}, {3, 0x92C6}, {4, 0xE240}, {5, 1}, {6, 5}, {7, 64}, {8, 0x0203}, {9, 2},
         {10, 3}, {12, 0x1000}, {14, 0x2000}, {16, 60}, {18, 1000}, {19, 3}, {20, 12}, {21, 48}, {22, 32},
         {23, 68}, {26, 12}, {27, 100}, {30, 8}, {31, 112}, {32, 4}, {33, 120}, {36, 0x0102}, {37, 7}});
    for (int k = 40; k < 47; ++k)
        w[std::size_t(k)] = k - 39;
    // The spare rows in the golden list stop at word 46, so this 99 would show up if the view ran
    // one word too far.
    w[47] = 99;
    // The two leading spaces check the trimming: the view must show "Tank 3" with len=6, not 8.
    putText(w, 48, "  Tank 3", 12);
    set({{60, 0x0101}, {61, 1000}, {62, 0}, {63, 5}, {64, 0x0102}, {65, 2000}, {66, 3}, {67, 4}});
    const double items[] = {1.5, -2, 0.125, 100, 3, 4, 5};
    // Item 0 of each channel stays zero and is shown as "unknown". A channel takes 8 items of 2
    // words, so channel 1 starts at 84 (0x54), and its doubled values tell its rows from those of
    // channel 0.
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 1; k <= 7; ++k)
            Utils::EncodeSensorFloat(w, 68 + 16 * ch + 2 * k, items[k - 1] * (ch + 1));
    // Three items of 2 words for each channel, the first left zero again. Channel 1 starts at word
    // 106, which is row 6A.
    for (int ch = 0; ch < 2; ++ch) {
        Utils::EncodeSensorFloat(w, 100 + 6 * ch + 2, 1);
        Utils::EncodeSensorFloat(w, 100 + 6 * ch + 4, 0.25 * ch);
    }
    putText(w, 112, "Level", 4);
    putText(w, 116, "Temp", 4);
    putText(w, 120, "c0", 2);
    putText(w, 122, "c1", 2);
    return w;
}

}  // namespace

TEST(DumpWords, HexAndDecimalRowsWithTheirCharacters)
{
    // 33 words fill four rows of eight and leave one word for a fifth. The filler 0x2020 is two
    // spaces, so it also checks that spaces are kept in the character column.
    RegisterWords words(33, 0x2020);
    words[0] = 0x4142;
    words[1] = 0x41C2;
    // The byte 0x0A is a control character and shows as "-", while 0x41 shows as "A". The word
    // itself loses its leading zero and reads A41.
    words[2] = 0x0A41;
    words[3] = 0x001F;
    words[32] = 0x4142;
    const DumpTable hex = HexView(words);
    ASSERT_EQ(hex.rows.size(), 5u);
    EXPECT_EQ(hex.headings.join(QLatin1Char('|')), QStringLiteral("Addr|0|1|2|3|4|5|6|7|Ascii"));
    // One character for each of the ten columns: nine aligned right, and the character column
    // aligned left.
    EXPECT_EQ(hex.alignments, QStringLiteral(">>>>>>>>><"));
    EXPECT_EQ(hex.widthSamples.at(1), QStringLiteral("0   "));
    EXPECT_EQ(lines(hex).at(0),
              QStringLiteral("0|4142|41C2|A41|1F|2020|2020|2020|2020|AB") + QChar(u'A') + QChar(0xC2) +
                  QStringLiteral("-A--") + QString(8, QLatin1Char(' ')));
    // Row addresses are hexadecimal, so word 32 is row 20. The seven missing words leave empty
    // cells, and the character cell holds just the two characters present.
    EXPECT_EQ(lines(hex).at(4), QStringLiteral("20|4142||||||||AB"));
    EXPECT_EQ(lines(hex).at(1).section(QLatin1Char('|'), 0, 0), QStringLiteral("8"));
    EXPECT_EQ(lines(hex).at(2).section(QLatin1Char('|'), 0, 0), QStringLiteral("10"));

    const DumpTable dec = DecimalView(words);
    EXPECT_EQ(lines(dec).at(0).section(QLatin1Char('|'), 0, 4), QStringLiteral("0|16706|16834|2625|31"));
    // Five characters here against four in the hex view, matching the longest 16-bit values, 65535
    // and FFFF.
    EXPECT_EQ(dec.widthSamples.at(1), QStringLiteral("0    "));
    EXPECT_EQ(lines(dec).at(4), QStringLiteral("20|16706||||||||AB"));
}

TEST(DumpWords, EmptyBlockGivesOneEmptyRow)
{
    for (const DumpTable& t : {HexView({}), DecimalView({})}) {
        ASSERT_EQ(t.rows.size(), 1u);
        // Even the address cell is empty, so a table without words still has its full ten columns.
        EXPECT_EQ(t.rows[0].cells, QStringList(10, QString()));
    }
}

TEST(DumpCopy, QuotesTextAndLeavesNumbersBare)
{
    // A default-constructed QLocale copies the current default, so it must be taken before
    // setDefault. The default is shared by the whole process and is put back before the check, so
    // later tests don't inherit it.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Three hex words that differ as text: 1F is no number and gets quotes, while 10 and 1E5 read
    // as numbers and stay bare. The address cell and the empty cells are quoted too.
    const DumpTable t = HexView({0x1F, 0x10, 0x1E5});
    const QString copy = CopyText(t);
    QLocale::setDefault(saved);
    // The character \x01 is a placeholder that replace() turns into U+00E5, the character of the
    // low byte of 0x01E5. The five dashes before it stand for the other, unprintable bytes.
    EXPECT_EQ(copy, QStringLiteral("\r\n\"Addr\"\t0\t1\t2\t3\t4\t5\t6\t7\t\"Ascii\""
                                   "\r\n\"0\"\t\"1F\"\t10\t1E5\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"-----\x01\"")
                        .replace(QChar(1), QChar(0xE5)));
}

TEST(DumpFunction, SampleBlockGolden)
{
    const RegisterWords w = sampleBlock();
    StatusWords status;
    status.ok = true;
    // Status numbers of two words hold their high half first, the reverse of the block's header:
    // 0x0001 and 0x2345 make 0x12345 = 74565. Battery 150 between 100 and 200 gives (150 - 100) /
    // (200 - 100) = 50%.
    status.words = {0x0001, 0x2345, 0x000B, 150, 200, 100, 0x0203, 60, 0, 42};
    const DumpTable t = FunctionView(w, textOf(w), 2, &status);
    EXPECT_EQ(t.columnCount(), 6);
    EXPECT_EQ(t.fixedColumns, 2);
    EXPECT_TRUE(t.mergeLabels);
    // Shares per channel are derived from the sizes: 32 words / 2 channels / 2 words an item = 8
    // ea, and 8 words x 2 characters / 2 channels = 8 chr ea. Init Version joins the bytes of
    // 0x0102 and the next word, 7, into 1.2.7.
    const QStringList expected = {
        "0|TotalConfigSize|124|0x7C",
        "1|FWData_Size|4",
        "2|MAGIC|0x92C6B5E2",
        "4|Serial Number|123456",
        "6|Sensor Code|5",
        "7|Flashsize |64|128 kb",
        "8|FirmwareRev |515",
        "9|ChannelCount |2",
        "A|ChannelsUsedMask |0x3",
        "C|SessionMapAddr |0x1000",
        "E|StartOfData |0x2000",
        "10|ChannelInfoAddr |0x3C",
        "12|ContinuousInterval |1000",
        "13|Interface Version |3",
        "14|Description Size |12",
        "15|Description Addr |0x30",
        "16|AdvancedCal Size |32|8 ea",
        "17|AdvancedCal Addr |0x44",
        "18|AdvancedCal Date |unknown|0x0",
        "1A|FieldCal Size |12|3 ea",
        "1B|FieldCal Addr |0x64",
        "1C|FieldCal Date |unknown|0x0",
        "1E|Ch Desc Size |8|8 chr ea",
        "1F|Ch Desc Addr |0x70",
        "20|Ch Comment Size |4|4 chr ea",
        "21|Ch Comment Addr |0x78",
        "22|Ch UUnits Size |0|0 chr ea",
        "23|Ch UUnits Addr |0x0",
        "24|Init Version |1.2.7",
        "26|Init Date |unknown|0x0",
        "28|Spare|1|2|3|4",
        "2C|Spare|5|6|7",
        "---",
        "30|Description|Tank 3|len=6",
        "3C|PIB 0|0x101|0x3E8|0|5",
        "40|PIB 1|0x102|0x7D0|3|4",
        "44|Adv Cal 0|unknown|1.5|-2|0.125",
        "4C|Adv Cal 0|100|3|4|5",
        "54|Adv Cal 1|unknown|3|-4|0.25",
        "5C|Adv Cal 1|200|6|8|10",
        "64|Field Cal 0|unknown|1|0",
        "6A|Field Cal 1|unknown|1|0.25",
        "70|Channel Desc|Level|Temp",
        "78|Channel Comment|c0|c1",
        "---",
        "7C|EOD",
        "---",
        "---",
        "|SENSOR STATUS",
        "0|ulFreePointer |0x12345|74565",
        "2|uwmStatus |0xB|11|Battery|Pending",
        "3|uwBattery|0x96|150|50%",
        "4|uwBatteryMax|0xC8|200",
        "5|uwBatteryMin|0x64|100",
        "6|uwFWVersion|0x203|515",
        "7|uwCurPhase|0x3C|60",
        "8|ulNumRecs |0x2A|42",
    };
    // Compares the complete list, so a changed order, an extra row or a lost trailing space in a
    // label fails here.
    EXPECT_EQ(lines(t), expected);
}

TEST(DumpFunction, StatusWordsTable)
{
    struct Case {
        int bits, battery, high, low;
        const char* status;
        const char* percent;
    };
    // The percentage is held between 0 and 100: 90 lies below the low limit and gives 0%, and 250
    // lies above the high one and gives 100%.
    const Case cases[] = {
        {0x000B, 150, 200, 100, "Battery|Pending", "50%"},
        {0x0001, 100, 200, 100, "Aux Pwr|Active", "0%"},
        {0x0005, 250, 200, 100, "Aux Pwr|Paused", "100%"},
        {0x0000, 90, 200, 100, "Aux Pwr|Inactive", "0%"},
        {0x000E, 150, 120, 120, "Battery|Inactive", "n/a"},  // equal limits: no division
    };
    const RegisterWords w = sampleBlock();
    for (const Case& c : cases) {
        StatusWords s;
        s.ok = true;
        // The positions follow the status rows: bits at word 2, then battery, high limit and low
        // limit at 3 to 5.
        s.words = {0, 0, c.bits, c.battery, c.high, c.low, 0, 0, 0, 0};
        const QStringList got = lines(FunctionView(w, textOf(w), 2, &s));
        EXPECT_TRUE(got.contains(QStringLiteral("2|uwmStatus |0x") + QString::number(c.bits, 16).toUpper() +
                                 QLatin1Char('|') + QString::number(c.bits) + QLatin1Char('|') + QLatin1String(c.status)))
            << c.bits;
        EXPECT_TRUE(got.contains(QStringLiteral("3|uwBattery|0x%1|%2|%3")
                                     .arg(QString::number(c.battery, 16).toUpper())
                                     .arg(c.battery)
                                     .arg(QLatin1String(c.percent))))
            << c.battery;
    }
}

TEST(DumpFunction, DataFileAndFailedStatusRead)
{
    const RegisterWords w = sampleBlock();
    // A null status means there is no live instrument, so the view ends at EOD without a status
    // section. A status that is present but not ok, as below, keeps the section and shows its rows
    // as n/a.
    const QStringList file = lines(FunctionView(w, textOf(w), 2, nullptr));
    EXPECT_EQ(file.last(), QStringLiteral("7C|EOD"));
    EXPECT_FALSE(file.contains(QStringLiteral("|SENSOR STATUS")));

    StatusWords failed;  // not read
    const QStringList live = lines(FunctionView(w, textOf(w), 2, &failed));
    EXPECT_EQ(live.mid(live.indexOf(QStringLiteral("|SENSOR STATUS")) + 1),
              (QStringList{"0|ulFreePointer |n/a", "2|uwmStatus |n/a", "3|uwBattery|n/a", "4|uwBatteryMax|n/a",
                           "5|uwBatteryMin|n/a", "6|uwFWVersion|n/a", "7|uwCurPhase|n/a", "8|ulNumRecs |n/a"}));
}

TEST(DumpFunction, RadioModelWithoutChannelsRunsToItsEnd)
{
    // A radio box: an old-layout block of 128 words whose words mean nothing to this view, and
    // no channels to share the blocks among.
    RegisterWords w(128, 0);
    w[0] = 128;
    // Sizes above zero with zero channels: the share per channel would divide by zero, so the view
    // must answer n/a.
    w[22] = 16;
    w[30] = 8;
    const QStringList got = lines(FunctionView(w, textOf(w), 0, nullptr));
    EXPECT_TRUE(got.contains(QStringLiteral("16|AdvancedCal Size |16|n/a")));
    EXPECT_TRUE(got.contains(QStringLiteral("1E|Ch Desc Size |8|n/a")));
    for (const QString& line : got)
        EXPECT_FALSE(line.contains(QLatin1String("PIB")) || line.contains(QLatin1String("Cal 0")) ||
                     line.contains(QLatin1String("Channel Desc")))
            << line.toStdString();
    EXPECT_EQ(got.last(), QStringLiteral("80|EOD"));
}

TEST(DumpFunction, ShortOrCorruptBlockStaysInsideTheWords)
{
    // Only the first 20 words: the later header fields show "-", no block is read beyond.
    RegisterWords w = sampleBlock();
    // Word 0 survives the cut and still says 124, which is why the last row remains 7C although 20
    // words are left.
    w.resize(20);
    QStringList got = lines(FunctionView(w, textOf(w), 2, nullptr));
    EXPECT_TRUE(got.contains(QStringLiteral("16|AdvancedCal Size |-|-")));
    EXPECT_TRUE(got.contains(QStringLiteral("18|AdvancedCal Date |-|-")));
    EXPECT_TRUE(got.contains(QStringLiteral("24|Init Version |-")));
    EXPECT_EQ(got.mid(got.size() - 2), (QStringList{"---", "7C|EOD"}));

    // Addresses beyond the block and huge sizes: the rows that would lie outside are left out.
    w = sampleBlock();
    // Address 0xFFF0 plus size 0xFFFF also exceeds 16 bits, so the bounds check must hold for the
    // sum and not just for the start.
    w[23] = 0xFFF0;
    w[22] = 0xFFFF;
    w[21] = 0x7000;
    w[31] = 0xFFFF;
    got = lines(FunctionView(w, textOf(w), 2, nullptr));
    // The description differs from the channel blocks: its row stays, at the address the header
    // gives, with "-" as its text.
    EXPECT_TRUE(got.contains(QStringLiteral("7000|Description|-")));
    for (const QString& line : got)
        EXPECT_FALSE(line.contains(QLatin1String("Adv Cal")) || line.contains(QLatin1String("Channel Desc")))
            << line.toStdString();
    EXPECT_EQ(got.last(), QStringLiteral("7C|EOD"));

    // Nothing loaded at all (a failed header read).
    got = lines(FunctionView({}, {}, 2, nullptr));
    EXPECT_EQ(got.first(), QStringLiteral("0|TotalConfigSize|-|-"));
    // Without a word 0 the total size counts as zero, so EOD stands at address 0.
    EXPECT_EQ(got.last(), QStringLiteral("0|EOD"));
}

TEST(DumpRowForm, RowAndWordPair)
{
    // Each cell, the last included, is followed by a tab, and the address is upper-case hex.
    EXPECT_EQ(FormatRow(0x1A, QStringLiteral("FieldCal Size "), {QStringLiteral("12"), QStringLiteral("3 ea")}),
              QStringLiteral("1A\tFieldCal Size \t12\t3 ea\t"));
    EXPECT_EQ(FormatRow(0x80, QStringLiteral("EOD"), {}), QStringLiteral("80\tEOD\t"));
    // Unlike the cells of the hex view, a pair keeps four digits a word. If the second word is
    // missing the result is empty.
    EXPECT_EQ(FormatWordPair({0x12, 0xABCD}, 0), QStringLiteral("0012-ABCD"));
    EXPECT_EQ(FormatWordPair({0x12}, 0), QString());
}

TEST(DumpLegacy, ZeroBlockGolden)
{
    const RegisterWords w(128, 0);
    const DumpTable t = LegacyFunctionView(w, textOf(w));
    EXPECT_EQ(t.headings.join(QLatin1Char('|')), QStringLiteral("Addr|Description|0|1|2|3"));
    const QStringList got = lines(t);
    QStringList expected;
    // Ten rows of 3 words cover words 0 to 29, and the n/a row at 1E takes the remaining two
    // before the calibration starts at 0x20.
    for (int j = 0; j < 10; ++j)
        expected << QStringLiteral("%1|PIB (%2)|0|0|0").arg(QString::number(3 * j, 16).toUpper()).arg(j);
    expected << QStringLiteral("1E|n/a|0|0");
    const char* calLabels[] = {"A Cal-m(0)", "A Cal-b(0)", "A Cal-m(1)", "A Cal-b(1)", "A Cal-m(2)", "A Cal-b(2)"};
    // Each group of 8 words holds four floating-point values and gives two rows at the same
    // address: the raw word pairs, then the decoded values. Six groups run from 0x20 to 0x4F.
    for (int j = 0; j < 6; ++j) {
        const QString a = QString::number(0x20 + 8 * j, 16).toUpper();
        expected << a + QLatin1Char('|') + QLatin1String(calLabels[j]) + QStringLiteral("|0000-0000|0000-0000|0000-0000|0000-0000");
        expected << a + QLatin1Char('|') + QLatin1String(calLabels[j]) + QStringLiteral("|0|0|0|0");
    }
    // The 24 name characters are split into two cells of 12. Zero characters are not trimmed as
    // spaces are, hence len=24 for an all-zero name.
    expected << "50|Ranges|0|0"
             << "52|??|0|0|0|0"
             << "56|??|0|0|0|0"
             << QStringLiteral("60|Description|") + QChar(0) + QString(11, QChar(0)) + QStringLiteral("|") +
                    QString(12, QChar(0)) + QStringLiteral("|len=24");
    for (int j = 0; j < 3; ++j) {
        const QString a = QString::number(0x6C + 4 * j, 16).toUpper();
        expected << a + QStringLiteral("|F Cal(%1)|0000-0000|0000-0000").arg(j);
        expected << a + QStringLiteral("|F Cal(%1)|0|0").arg(j);
    }
    // The date and serial number rows both start at word 0x78. The three sensor pairs fill 7A to
    // 7F, which brings the view to its end at 80.
    expected << "78|F Cal Date|unknown|unknown"
             << "78|Serial number|0"
             << "7A|Sensor|0000-0000|0000-0000|0000-0000"
             << "---"
             << "80|EOD";
    EXPECT_EQ(got, expected);
}

TEST(DumpLegacy, ValuesNameSerialAndShortBlock)
{
    RegisterWords w(128, 0);
    // The offset of 2 words selects the second value of the row at 0x28, so 2.5 must appear in the
    // second value column.
    Utils::EncodeSensorFloat(w, 0x28 + 2, 2.5);
    putText(w, 96, "Tank 3", 12);
    // The old layout holds the serial number high half first: 0x80010002 = 2147549186. That is
    // beyond a signed 32-bit number, so it must be treated as unsigned.
    w[120] = 0x8001;
    w[121] = 0x0002;
    QStringList got = lines(LegacyFunctionView(w, textOf(w)));
    // The pair in column 3 of the first row is the raw form of the value in column 3 below it.
    QString pairRow;
    // The four zeros in the prefix pick the raw row; the decoded row at the same address starts
    // its values with a single 0.
    for (const QString& line : got)
        if (pairRow.isEmpty() && line.startsWith(QLatin1String("28|A Cal-b(0)|0000")))
            pairRow = line;
    RegisterWords raw = {w[0x2A], w[0x2B]};
    EXPECT_EQ(pairRow.section(QLatin1Char('|'), 3, 3), FormatWordPair(raw, 0));
    EXPECT_TRUE(got.contains(QStringLiteral("28|A Cal-b(0)|0|2.5|0|0")));
    EXPECT_TRUE(got.contains(QStringLiteral("60|Description|Tank 3||len=6")));
    EXPECT_TRUE(got.contains(QStringLiteral("78|Serial number|2147549186")));

    // A short block: the missing words are empty cells, the view still ends with EOD.
    w.resize(40);
    got = lines(LegacyFunctionView(w, textOf(w)));
    EXPECT_TRUE(got.contains(QStringLiteral("50|Ranges||")));
    EXPECT_TRUE(got.contains(QStringLiteral("78|Serial number|")));
    EXPECT_TRUE(got.contains(QStringLiteral("6C|F Cal(0)||")));
    EXPECT_TRUE(got.contains(QStringLiteral("60|Description|||len=0")));
    EXPECT_EQ(got.last(), QStringLiteral("80|EOD"));
}

TEST(DumpNumbers, ShortestSingle)
{
    EXPECT_EQ(ShortestSingle(0.1), QStringLiteral("0.1"));
    // Seven digits are enough to get the same single-precision number back; the double's further
    // digits must not appear.
    EXPECT_EQ(ShortestSingle(1.0 / 3), QStringLiteral("0.3333333"));
    EXPECT_EQ(ShortestSingle(-2), QStringLiteral("-2"));
    // Large powers take a capital E and a signed exponent, whereas 1234567 below stays in plain
    // digits.
    EXPECT_EQ(ShortestSingle(1e10), QStringLiteral("1E+10"));
    EXPECT_EQ(ShortestSingle(100), QStringLiteral("100"));
    EXPECT_EQ(ShortestSingle(1234567), QStringLiteral("1234567"));
    EXPECT_EQ(ShortestSingle(0.000125), QStringLiteral("0.000125"));
    EXPECT_EQ(ShortestSingle(0), QStringLiteral("0"));
}

TEST(DumpStatus, TheStatusBlockIsReadAfreshInOneRequest)
{
    testsupport::SimEnv env;
    // Without retries a single lost reply decides the read, which the failure case below relies
    // on.
    gComm.giRetries = 0;
    sim::ModelInstrument& inst = static_cast<sim::ModelInstrument&>(env.bus.add(sim::makeInstrument(6, 5)));
    const StatusWords status = ReadStatusWords(6);
    EXPECT_TRUE(status.ok);
    const std::vector<std::uint16_t> block = inst.statusBlock();
    EXPECT_EQ(status.words, RegisterWords(block.begin(), block.end()));
    // A Modbus read for address 6: function 03, start 0xFF00, 0x000A = 10 registers, followed by
    // the checksum that withCrc adds.
    EXPECT_EQ(env.takeRequests().last(), testsupport::hex(sim::withCrc(QByteArray::fromHex("0603FF00000A"))));

    // A failed read gives ten zeros and no message: the view shows "n/a".
    env.bus.pushFault(6, sim::Fault{sim::Fault::NoReply, 0, 1, {}});
    const StatusWords failed = ReadStatusWords(6);
    EXPECT_FALSE(failed.ok);
    // The list keeps its length of ten on failure, so a caller must look at ok to tell these zeros
    // from real ones.
    EXPECT_EQ(failed.words, RegisterWords(10, 0));
    EXPECT_TRUE(env.prompts.shown.empty());
}
