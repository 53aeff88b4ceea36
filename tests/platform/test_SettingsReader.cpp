// Reading the settings file: the whole text at once, so that every key is read where a save
// writes it; files in the toolkit's own form read as the toolkit reads them, texts written by
// hand as they were written, each line on its own, and bytes in the encoding an editor saved.

#include "platform/IniText.h"

#include "CutSettingsFile.h"
#include "FileBytes.h"
#include "TestEnv.h"

#include <QDateTime>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::contents;
using testsupport::utf16;

}  // namespace

TEST(SettingsReader, AFileTheToolkitWroteReadsAsTheToolkitReadsIt)
{
    const QVariantMap written{
        {QStringLiteral("Defaults/CompanyName"), QStringLiteral("Smith, Jones & Co")},
        {QStringLiteral("Defaults/Padded"), QStringLiteral("  both ends  ")},
        {QStringLiteral("Defaults/Marks"), QStringLiteral("a;b=c \"q\" \\ back")},
        {QStringLiteral("Defaults/Controls"), QStringLiteral("tab\there\nline\r\x01") + QStringLiteral("1f")},
        {QStringLiteral("Defaults/Wide"), QString::fromUtf8("Z\xc3\xbcrich \xe2\x82\xac \xf0\x9f\x98\x80")},
        {QStringLiteral("Defaults/At"), QStringLiteral("@home")},
        {QStringLiteral("Defaults/Empty"), QString()},
        {QStringLiteral("Data/Bytes"), QByteArray("ab\0c\xff", 5)},
        {QStringLiteral("Data/Box"), QRect(1, -2, 3, 4)},
        {QStringLiteral("Data/Size"), QSize(5, 6)},
        {QStringLiteral("Data/Point"), QPoint(-7, 8)},
        {QStringLiteral("Data/When"), QDateTime(QDate(2024, 2, 29), QTime(13, 5, 7), Qt::UTC)},
        {QStringLiteral("Data/Number"), 42},
        {QStringLiteral("Data/Nothing"), QVariant()},
        {QStringLiteral("Top"), QStringLiteral("outside any section")},
        {QStringLiteral("General/Name"), QStringLiteral("a section named like that place")},
        {QStringLiteral("Odd Section/Key%/Sub"), QStringLiteral("v")},
        {QStringLiteral("Main/Left"), QStringLiteral("1800")},
        {QStringLiteral("Main/Child/Left"), QStringLiteral("15")},
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("theirs.ini"));
    {
        QSettings theirs(file, QSettings::IniFormat);
        for (auto it = written.cbegin(); it != written.cend(); ++it)
            theirs.setValue(it.key(), it.value());
        theirs.sync();
        ASSERT_EQ(theirs.status(), QSettings::NoError);
    }
    QSettings theirs(file, QSettings::IniFormat);
    const platform::IniContent ours = platform::ReadIniText(contents(file));
    QStringList keys = ours.values.keys();
    keys.sort();
    EXPECT_EQ(keys, theirs.allKeys());
    for (const QString& key : theirs.allKeys()) {
        SCOPED_TRACE(key.toStdString());
        ASSERT_TRUE(ours.find(key));
        EXPECT_EQ(*ours.find(key), theirs.value(key));
    }
    EXPECT_FALSE(platform::ContinuesLines(contents(file)));
}

TEST(SettingsReader, EveryKeyIsReadWhereverTheFilePutsItAndATextAsItIsWritten)
{
    struct Case {
        const char* name;
        QByteArray text;
        QList<std::pair<QString, QString>> read;  // key and text; a null text: the key is absent
    };
    const Case cases[] = {
        // QSettings finds none of these when it looks the key up, for it parses only the section
        // whose name the key starts with.
        {"keys with their section in their name, before any heading",
         "Defaults\\CompanyName=Hand Written\n[Main]\nTop=1\n",
         {{"Defaults/CompanyName", "Hand Written"}, {"Main/Top", "1"}}},
        {"the same under [General]", "[General]\nMain\\Left=3000\n", {{"Main/Left", "3000"}, {"Left", {}}}},
        {"a subgroup's section before its group's", "[Main\\Child]\nLeft=1\n[Main]\nLeft=2\n",
         {{"Main/Left", "2"}, {"Main/Child/Left", "1"}}},
        {"a key met twice, the later counts", "[Main]\nLeft=1\n[General]\nMain\\Left=2\n", {{"Main/Left", "2"}}},
        // Texts as the user wrote them.
        {"commas without quotes", "[Defaults]\nCompanyName=Smith, Jones & Co\nList= a , \"b,c\" ,d \n",
         {{"Defaults/CompanyName", "Smith, Jones & Co"}, {"Defaults/List", "a , b,c ,d"}}},
        // Every line is read on its own: a '\' at a line's end and a quotation mark not closed on
        // its line are characters of the text (QSettings takes the next line into the value).
        {"a folder with '\\' at its end, the last line", "[Defaults]\nDefaultPath=C:\\Data\\\n",
         {{"Defaults/DefaultPath", "C:\\Data\\"}}},
        {"the same before a heading and before a key, CRLF",
         "[Defaults]\r\nDefaultPath=C:\\Data\\\r\n[COM]\r\nDevice1=/dev/ttyUSB0\r\n[Main]\r\nOld=C:\\\r\nLeft=1\r\n",
         {{"Defaults/DefaultPath", "C:\\Data\\"}, {"COM/Device1", "/dev/ttyUSB0"}, {"Defaults/Device1", {}},
          {"Main/Old", "C:\\"}, {"Main/Left", "1"}}},
        {"an inch mark", "[Defaults]\nCompanyName=5\" Pipe & Valve Co\nDefaultPath=/data\n",
         {{"Defaults/CompanyName", "5\" Pipe & Valve Co"}, {"Defaults/DefaultPath", "/data"}}},
        {"an unclosed mark after a quoted part, before a comment, at the end of the text",
         "[D]\nA=\"10, 12\" 5\" pipe\nB=12\" pipe ; note\nC= x\"",
         {{"D/A", "10, 12 5\" pipe"}, {"D/B", "12\" pipe"}, {"D/C", "x\""}}},
        {"a mark not closed before '=' and in a line that is no setting",
         "[Main]\nthe \"grey adapter\nWidth\"=2\nLeft=1\n", {{"Main/Width\"", "2"}, {"Main/Left", "1"}}},
        {"escapes of the toolkit's", "[D]\nA=x\\ty\\\\z\\x41\\101\\\"\\?\nB=\"  kept  \" \nC=a\\\\\nD=a\\\nb\n",
         {{"D/A", "x\ty\\zAA\"?"}, {"D/B", "  kept  "}, {"D/C", "a\\"}, {"D/D", "a\\"}}},
        {"typed forms", "[D]\nA=@@at\nB=@Invalid()\nC=@ByteArray(xy)\nD=@Junk(\n",
         {{"D/A", "@at"}, {"D/B", {}}, {"D/C", "xy"}, {"D/D", "@Junk("}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::IniContent content = platform::ReadIniText(c.text);
        for (const auto& [key, text] : c.read) {
            SCOPED_TRACE(key.toStdString());
            const QVariant* value = content.find(key);
            if (text.isNull()) {
                EXPECT_TRUE(!value || !value->isValid());
            } else {
                ASSERT_TRUE(value);
                EXPECT_EQ(value->toString(), text);
            }
        }
    }
}

TEST(SettingsReader, TheLinesAReaderContinuingLinesReadsOtherwiseAreTold)
{
    struct Case {
        QByteArray text;
        bool continues;
    };
    const Case cases[] = {
        {"[Defaults]\nDefaultPath=C:\\Data\\\n[COM]\n", true},
        {"[COM]\nDevice1=/dev/ttyUSB0\\", true},
        {"[Main\\]\\\r\nLeft=1\r\n", true},
        {"[Defaults]\nCompanyName=5\" Pipe\n", true},
        {"[Main]\nthe \"grey adapter", true},
        // Escaped, closed or in a comment: read alike.
        {"[Defaults]\nDefaultPath=C:\\\\Data\\\\\n[COM]\n", false},
        {"[Defaults]\nCompanyName=\"a;b\" \\\"q\\\" x\n", false},
        {"; C:\\\n; 5\" Pipe\n[Main]\nLeft=1 ; 5\" \\\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(platform::ContinuesLines(c.text), c.continues);
    }
}

TEST(SettingsReader, BytesOfEveryEncodingAnEditorSavesAreTakenForTheirText)
{
    const QString text = QString::fromUtf8("; mine\r\n[Defaults]\r\nCompanyName=M\xc3\xbcller & S\xc3\xb8hne Caf\xc3\xa9 "
                                           "\xc2\xb0""C \xe2\x82\xac\r\n");
    const QByteArray utf8 = text.toUtf8();
    const QByteArray ansi = "; mine\r\n[Defaults]\r\nCompanyName=M\xfcller & S\xf8hne Caf\xe9 \xb0""C \x80\r\n";
    // Characters whose codes are multiples of 256: a zero byte at the other place of a unit.
    const QString wide = QString::fromUtf8("[Defaults]\r\nCompanyName=Chen \xe4\xb8\x80\xe3\x80\x80\xc4\x80 Trading\r\n"
                                           "DefaultPath=/data\r\n");
    // The program's UTF-8 lines, and a hand's line from an 8-bit editor among them; the same line
    // with a UTF-8 letter the editor kept and an 8-bit one it added.
    const QByteArray program = "[Defaults]\nCompanyName=M\xc3\xbcller Messtechnik\nDefaultPath=/home/u/Me\xc3\x9f" "daten\n";
    const QByteArray mixedText = "[Defaults]\nCompanyName=M\xc3\xbcller Messtechnik\nDefaultPath=/home/u/Me\xc3\x9f"
                                 "daten\n; Notiz: Caf\xc3\xa9\n";
    // A company name in Chinese: most characters of the file are past U+00FF.
    const QString chinese = QString::fromUtf8(
        "[Defaults]\r\nCompanyName="
        "\xe4\xb8\x8a\xe6\xb5\xb7\xe7\xb2\xbe\xe5\xaf\x86\xe4\xbb\xaa\xe5\x99\xa8"
        "\xe4\xbb\xaa\xe8\xa1\xa8\xe6\x9c\x89\xe9\x99\x90\xe5\x85\xac\xe5\x8f\xb8"
        "\xe7\x8e\xaf\xe5\xa2\x83\xe7\x9b\x91\xe6\xb5\x8b\xe6\x8a\x80\xe6\x9c\xaf"
        "\xe6\x9c\x8d\xe5\x8a\xa1\xe4\xb8\xad\xe5\xbf\x83\xe7\xac\xac\xe4\xb8\x80"
        "\xe5\x88\x86\xe9\x83\xa8\xe5\x8d\x8e\xe4\xb8\x9c\xe5\x8c\xba\xe5\x9f\x9f"
        "\xe9\x94\x80\xe5\x94\xae\xe4\xb8\x8e\xe5\x94\xae\xe5\x90\x8e\xe7\xbb\xb4"
        "\xe4\xbf\xae\xe7\xab\x99"
        "\r\n");
    using platform::TextDamage;
    using platform::TextEncoding;
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray text;
        TextEncoding from;
        QList<qsizetype> ansiLines = {};
        TextDamage damage = TextDamage::None;
    };
    const QByteArray cutUtf16 = utf16(text, false, true);
    const Case cases[] = {
        {"UTF-16, little-endian, with its mark", utf16(text, false, true), "\xEF\xBB\xBF" + utf8, TextEncoding::Utf16},
        {"UTF-16, big-endian, with its mark", utf16(text, true, true), "\xEF\xBB\xBF" + utf8, TextEncoding::Utf16},
        {"UTF-16, little-endian, without it", utf16(text, false, false), utf8, TextEncoding::Utf16},
        {"UTF-16, big-endian, without it", utf16(text, true, false), utf8, TextEncoding::Utf16},
        {"UTF-16, little-endian, without it, U+4E00, U+3000 and U+0100", utf16(wide, false, false), wide.toUtf8(),
         TextEncoding::Utf16},
        {"UTF-16, big-endian, without it, U+4E00, U+3000 and U+0100", utf16(wide, true, false), wide.toUtf8(),
         TextEncoding::Utf16},
        {"UTF-16 cut in the middle of a unit of its last line", cutUtf16.left(cutUtf16.size() - 9), "\xEF\xBB\xBF; mine\r\n[Defaults]\r\n",
         TextEncoding::Utf16, {}, TextDamage::CutShort},
        // As editors save UTF-16: a last line without its end is whole.
        {"UTF-16 whose last line has no end", utf16(QStringLiteral("[Defaults]\r\nCompanyName=M"), false, true),
         "\xEF\xBB\xBF[Defaults]\r\nCompanyName=M", TextEncoding::Utf16},
        {"UTF-16 cut in the middle of a character of two units",
         utf16(QStringLiteral("[Defaults]\r\nCompanyName=M") + QChar(0xD83D), false, true), "\xEF\xBB\xBF[Defaults]\r\n",
         TextEncoding::Utf16, {}, TextDamage::CutShort},
        {"UTF-16 without its mark cut to an odd length", utf16(wide, false, false).chopped(1),
         "[Defaults]\r\nCompanyName=Chen \xe4\xb8\x80\xe3\x80\x80\xc4\x80 Trading\r\nDefaultPath=/data\r",
         TextEncoding::Utf16, {}, TextDamage::CutShort},
        // Cut in the middle of a character of two units, and a byte earlier.
        {"UTF-16 without its mark cut between the units of a character",
         utf16(wide + QStringLiteral("Note=\U0001F600"), false, false).chopped(2), wide.toUtf8(), TextEncoding::Utf16, {},
         TextDamage::CutShort},
        {"UTF-16 without its mark cut in the first unit of a character",
         utf16(wide + QStringLiteral("Note=\U0001F600"), true, false).chopped(3), wide.toUtf8(), TextEncoding::Utf16, {},
         TextDamage::CutShort},
        // Without its mark, however few of its characters are of the 8-bit range.
        {"UTF-16, little-endian, without its mark, mostly Chinese", utf16(chinese, false, false), chinese.toUtf8(),
         TextEncoding::Utf16},
        {"UTF-16, big-endian, without its mark, mostly Chinese", utf16(chinese, true, false), chinese.toUtf8(),
         TextEncoding::Utf16},
        {"UTF-16 with blanks after its last line end", utf16(QStringLiteral("[D]\nA=1\n  "), true, true),
         "\xEF\xBB\xBF[D]\nA=1\n  ", TextEncoding::Utf16},
        {"Windows-1252", ansi, utf8, TextEncoding::Windows1252, {3}},
        {"Windows-1252 with the numbers it leaves free", "A=\x81\x8d\x8f\x90\x9d\n",
         "A=\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d\n", TextEncoding::Windows1252, {1}},
        {"UTF-8 lines and one of Windows-1252", program + "; Notiz: Caf\xe9\n", mixedText, TextEncoding::Windows1252, {4}},
        {"a line of both", "[D]\r\nA=M\xc3\xbcller Me\xdftechnik\r\r\nB=\xe9\n\xe9", "[D]\r\nA=M\xc3\xbcller Me\xc3\x9ftechnik\r\r\nB=\xc3\xa9\n\xc3\xa9",
         TextEncoding::Windows1252, {2, 4, 5}},
        {"bytes that start UTF-8 and do not go on", "A=\xe2\x82 \xf0\x9f\x98\n\xed\xa0\x80\xc0\xaf",
         "A=\xc3\xa2\xe2\x80\x9a \xc3\xb0\xc5\xb8\xcb\x9c\n\xc3\xad\xc2\xa0\xe2\x82\xac\xc3\x80\xc2\xaf",
         TextEncoding::Windows1252, {1, 2}},
        {"UTF-8", utf8, utf8, TextEncoding::Utf8},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8, "\xEF\xBB\xBF" + utf8, TextEncoding::Utf8},
        {"UTF-8 without a line end at its end", program.chopped(1), program.chopped(1), TextEncoding::Utf8},
        // A UTF-8 character cut by the end: only the whole lines, nothing of the half character.
        {"UTF-8 cut after the first byte of a character", program.chopped(7), "[Defaults]\nCompanyName=M\xc3\xbcller Messtechnik\n",
         TextEncoding::Utf8, {}, TextDamage::CutShort},
        {"UTF-8 of 7-bit text cut after two bytes of three", "[Defaults]\r\nCompanyName=Acme\r\nDefaultPath=/srv/5\xe2\x82",
         "[Defaults]\r\nCompanyName=Acme\r\n", TextEncoding::Utf8, {}, TextDamage::CutShort},
        {"UTF-8 with its mark cut after the first byte of four", "\xEF\xBB\xBF[D]\nA=1\nB=\xf0",
         "\xEF\xBB\xBF[D]\nA=1\n", TextEncoding::Utf8, {}, TextDamage::CutShort},
        // A last 8-bit letter that would lead a UTF-8 character, as an old editor saves it.
        {"Windows-1252 of one letter past the 7-bit range, at the end", "[Defaults]\r\nCompanyName=Le Caf\xe9",
         "[Defaults]\r\nCompanyName=Le Caf\xc3\xa9", TextEncoding::Windows1252, {2}},
        {"Windows-1252 lines ending in such a letter", "[D]\r\nA=\xc4rger\r\nB=Wei\xdf", "[D]\r\nA=\xc3\x84rger\r\nB=Wei\xc3\x9f",
         TextEncoding::Windows1252, {2, 3}},
        // Zero bytes where UTF-16 has none: what is no text is left out.
        {"zero bytes", QByteArray(4096, '\0'), "", TextEncoding::Utf8, {}, TextDamage::ZeroBytes},
        {"text cut short by zero bytes", "[COM]\nA=1\n" + QByteArray(100, '\0'), "[COM]\nA=1\n", TextEncoding::Utf8,
         {}, TextDamage::ZeroBytes},
        {"a zero byte in a text", QByteArray("[COM]\nA=1\0\nB=2", 14), "[COM]\n\nB=2", TextEncoding::Utf8, {},
         TextDamage::ZeroBytes},
        // A block a crash zeroed after a UTF-16 text without its mark: the text is read, the zeros left out.
        {"UTF-16, little-endian, without its mark, a zeroed block after it", utf16(text, false, false) + QByteArray(4096, '\0'),
         utf8, TextEncoding::Utf16, {}, TextDamage::ZeroBytes},
        {"UTF-16, big-endian, without its mark, a zeroed block after it", utf16(wide, true, false) + QByteArray(4096, '\0'),
         wide.toUtf8(), TextEncoding::Utf16, {}, TextDamage::ZeroBytes},
        {"UTF-8 of an odd length, a zeroed block after it", "[COM]\nA=12\n" + QByteArray(4096, '\0'), "[COM]\nA=12\n",
         TextEncoding::Utf8, {}, TextDamage::ZeroBytes},
        // Three zero units may have been a heading "[X]": the line after them belongs to no section.
        {"UTF-16 holding zero units", utf16(QStringLiteral("[COM]\nA=1\n") + QString(3, QChar(0)) + QStringLiteral("\nB=2\n"), false, false),
         "[COM]\nA=1\n\n\n", TextEncoding::Utf16, {}, TextDamage::ZeroBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::Utf8Text got = platform::ToUtf8Text(c.bytes);
        EXPECT_TRUE(got.text == c.text) << got.text.toHex(' ').toStdString();
        EXPECT_EQ(got.from, c.from);
        EXPECT_EQ(got.ansiLines, c.ansiLines);
        EXPECT_EQ(got.damage, c.damage);
        // What came out is text that reads the same again.
        const platform::Utf8Text again = platform::ToUtf8Text(got.text);
        EXPECT_TRUE(again.text == got.text);
        EXPECT_EQ(again.damage, TextDamage::None);
    }
}

TEST(SettingsReader, ALineThatMayHaveBeenAHeadingEndsItsSectionUntilTheNextHeading)
{
    const QByteArray zeros8(8, '\0');
    struct Case {
        const char* name;
        QByteArray bytes;
        QMap<QString, QString> read;      // every setting read
        QList<qsizetype> orphanLines;     // left out for want of their heading
        bool damageAtEnd;
    };
    const Case cases[] = {
        // "[Custom]" overwritten with zero bytes.
        {"a zeroed heading", "[Defaults]\nCompanyName=M\xc3\xbcller\n" + zeros8 + "\nMyKey=hello world\nLast=Gr\xc3\xb6\xc3\x9f" "e\n",
         {{"Defaults/CompanyName", QString::fromUtf8("M\xc3\xbcller")}}, {4, 5}, false},
        // Keys named alike in two sections: the second's never take the first's place.
        {"keys named alike after a zeroed heading",
         "[Main]\r\nLeft=100\r\nTop=50\r\n" + QByteArray(6, '\0') + "\r\nLeft=200\r\n\r\n; pos\r\nTop=60\r\n[COM]\r\nDevice1=/dev/x\r\n",
         {{"Main/Left", "100"}, {"Main/Top", "50"}, {"COM/Device1", "/dev/x"}}, {5, 7, 8}, false},
        // A zero where a line end was: the heading after it is on the line that cannot be read.
        {"a zeroed line end before a heading", QByteArray("[Main]\nLeft=100\0[Data]\nLeft=200\n[COM]\nA=1\n", 42),
         {{"COM/A", "1"}}, {3}, false},
        {"a zeroed heading followed by one that reads", "[Main]\nLeft=1\n" + zeros8 + "\n[Data]\nLeft=2\n",
         {{"Main/Left", "1"}, {"Data/Left", "2"}}, {}, false},
        // One zero, then the line's end: no heading fits there, the section goes on.
        {"a zero at the end of a setting", QByteArray("[Main]\nLeft=100\0\nTop=50\n", 24), {{"Main/Top", "50"}}, {},
         false},
        {"zeros after the last line", "[Main]\nLeft=100\n" + QByteArray(512, '\0'), {{"Main/Left", "100"}}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::Utf8Text got = platform::ToUtf8Text(c.bytes);
        ASSERT_EQ(got.damage, platform::TextDamage::ZeroBytes);
        QMap<QString, QString> read;
        const platform::IniContent content = platform::ReadIniText(got.text);
        for (auto it = content.values.cbegin(); it != content.values.cend(); ++it)
            read.insert(it.key(), it.value().toString());
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(got.orphanLines, c.orphanLines);
        EXPECT_EQ(got.damageAtEnd, c.damageAtEnd);
    }
}

TEST(SettingsReader, ALongFileOfAnsiLinesAmongUtf8OnesNamesTheLinesWhereTheyAre)
{
    QByteArray bytes;
    QList<qsizetype> expected;
    for (int n = 1; n <= 5000; ++n) {
        if (n % 3 == 0) {
            bytes += "Key" + QByteArray::number(n) + "=Caf\xe9\r\n";
            expected << n;
        } else {
            bytes += "Key" + QByteArray::number(n) + "=Caf\xc3\xa9\r\n";
        }
    }
    const platform::Utf8Text got = platform::ToUtf8Text(bytes);
    EXPECT_EQ(got.ansiLines, expected);
    const platform::IniContent content = platform::ReadIniText(got.text);
    EXPECT_EQ(content.find(QStringLiteral("Key3"))->toString(), QString::fromUtf8("Caf\xc3\xa9"));
    EXPECT_EQ(content.find(QStringLiteral("Key4999"))->toString(), QString::fromUtf8("Caf\xc3\xa9"));
}

TEST(SettingsReader, AFileCutAtAnyByteOfItsLastLinesKeepsItsWholeLinesAndNoHalfCharacter)
{
    for (const platformtest::CutEncoding& e : platformtest::kCutEncodings) {
        const platformtest::CutSettingsFile whole(e);
        for (qsizetype at = whole.lastLines(); at <= whole.size(); ++at) {
            SCOPED_TRACE(std::string(e.name) + ", cut at " + std::to_string(at) + " of " + std::to_string(whole.size()));
            const platformtest::CutFile cut = whole.cutAt(at);
            const platform::Utf8Text got = platform::ToUtf8Text(cut.bytes);
            EXPECT_EQ(got.damage, cut.inCharacter ? platform::TextDamage::CutShort : platform::TextDamage::None);
            EXPECT_EQ(got.from, e.utf16 ? platform::TextEncoding::Utf16 : platform::TextEncoding::Utf8);
            const QByteArray mark = e.mark.isEmpty() ? QByteArray() : QByteArray("\xEF\xBB\xBF");
            EXPECT_TRUE(got.text == mark + cut.read.toUtf8()) << got.text.toStdString();
        }
    }
}
