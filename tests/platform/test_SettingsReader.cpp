// Reading the settings file: the whole text at once, so that every key is read where a save
// writes it; files in the toolkit's own form read as the toolkit reads them, and texts written by
// hand as they were written.

#include "platform/IniText.h"

#include "FileBytes.h"
#include "TestEnv.h"

#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::contents;

QByteArray utf16(const QString& text, bool bigEndian)
{
    QByteArray out;
    for (const QChar c : QChar(0xFEFF) + text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        out += bigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1} : QByteArray{&low, 1} + QByteArray{&high, 1};
    }
    return out;
}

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
    EXPECT_FALSE(ours.open);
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
        {"a folder with '\\' in it, the last line", "[Defaults]\nDefaultPath=C:\\Data\\\n",
         {{"Defaults/DefaultPath", "C:\\Data"}}},
        {"escapes of the toolkit's", "[D]\nA=x\\ty\\\\z\\x41\\101\\\"\\?\nB=\"  kept  \" \nC=a\\\nb\n",
         {{"D/A", "x\ty\\zAA\"?"}, {"D/B", "  kept  "}, {"D/C", "ab"}}},
        {"typed forms", "[D]\nA=@@at\nB=@Invalid()\nC=@ByteArray(xy)\nD=@Junk(\n",
         {{"D/A", "@at"}, {"D/B", {}}, {"D/C", "xy"}, {"D/D", "@Junk("}}},
        // A quotation mark never closed takes nothing after its line.
        {"a quote left open", "[Defaults]\nCompanyName=\"abc\n; note\n[Main]\nLeft=900\n",
         {{"Defaults/CompanyName", "abc"}, {"Main/Left", {}}}},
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

TEST(SettingsReader, AQuoteLeftOpenIsNamedWithItsSectionAndWhetherLinesFollowIt)
{
    struct Case {
        QByteArray text;
        const char* section;
        const char* name;
        bool isKey;
        bool linesAfter;
    };
    const Case cases[] = {
        {"[Defaults]\nCompanyName=\"abc\n; note\n[Main]\nLeft=900\n", "[Defaults]", "CompanyName", true, true},
        {"[COM]\r\nA=\"closed\r\nover a line\" x\r\nDevice1 = \"/dev/ttyUSB0\r\n\r\n", "[COM]", "Device1", true, false},
        {"Folder\\Name=\"x", "", "Folder\\Name", true, false},
        {"[Main]\nthe \"grey adapter\nLeft=1\n", "[Main]", "the \"grey adapter", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const platform::IniContent content = platform::ReadIniText(c.text);
        ASSERT_TRUE(content.open);
        EXPECT_EQ(content.open->section, QLatin1String(c.section));
        EXPECT_EQ(content.open->name, QLatin1String(c.name));
        EXPECT_EQ(content.open->isKey, c.isKey);
        EXPECT_EQ(content.open->linesAfter, c.linesAfter);
        // Nothing is written after it.
        EXPECT_FALSE(platform::EditedIniText(c.text, {{QStringLiteral("Main/Top"), QStringLiteral("1")}}));
    }
    // A quote closed on a later line is no quote left open.
    EXPECT_FALSE(platform::ReadIniText("[COM]\nA=\"closed\nover a line\"\nB=1\n").open);
}

TEST(SettingsReader, Utf16TextWithItsMarkReadsAsTheSameTextInUtf8)
{
    const QString text = QString::fromUtf8("; mine\r\n[Defaults]\r\nCompanyName=Z\xc3\xbcrich \xf0\x9f\x98\x80\r\n");
    const QByteArray expected = "\xEF\xBB\xBF" + text.toUtf8();
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const std::optional<QByteArray> utf8 = platform::Utf8FromUtf16(utf16(text, bigEndian));
        ASSERT_TRUE(utf8);
        EXPECT_EQ(*utf8, expected);
        EXPECT_EQ(platform::ReadIniText(*utf8).find(QStringLiteral("Defaults/CompanyName"))->toString(),
                  QString::fromUtf8("Z\xc3\xbcrich \xf0\x9f\x98\x80"));
    }
    // Text without the mark is not taken for UTF-16, nor is a UTF-8 text.
    EXPECT_FALSE(platform::Utf8FromUtf16(QByteArray("C\0o\0m\0", 6)));
    EXPECT_FALSE(platform::Utf8FromUtf16(expected));
}
