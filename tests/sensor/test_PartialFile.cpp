// A data file that holds fewer records than its session, told in one way wherever it is told: the
// whole records of how many, and what completes it; counts grouped as the desktop groups them
// (C and English "20,000", German "20.000", French "20 000"), and the cause of a stop in words.
// The same text when a cut file is opened, under each desktop language.

#include "ChannelFixture.h"

#include "DataFiles.h"
#include "Flash.h"
#include "Locales.h"
#include "sensor/PartialFile.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using PartialFile::Held;
using PartialFile::Next;

// The desktop's group separator in each language of the tests.
QString grouped20000(const QLocale& locale)
{
    if (locale.language() == QLocale::German)
        return QStringLiteral("20.000");
    if (locale.language() == QLocale::French)
        return QStringLiteral("20\u202F000");
    return QStringLiteral("20,000");
}

}  // namespace

TEST(PartialFileText, CountsOfHowManyAndWhatToDoInEveryDesktopLanguage)
{
    for (const QLocale& locale : testsupport::TypingLocales()) {
        SCOPED_TRACE(testsupport::LocaleName(locale));
        const testsupport::PinnedLocale pinned(locale);
        const QString total = grouped20000(locale);
        const QString seven = locale.language() == QLocale::German   ? QStringLiteral("7.002")
                              : locale.language() == QLocale::French ? QStringLiteral("7\u202F002")
                                                                     : QStringLiteral("7,002");
        EXPECT_EQ(PartialFile::Grouped(20000), total);
        struct Case {
            const char* name;
            Held held;
            Next next;
            QString text;
        };
        const Case cases[] = {
            {"at a record boundary", {7002, 20000, 0}, Next::Append,
             QStringLiteral("\"Lake.tvd\" holds %1 whole records of the session's %2. To add the rest, upload the "
                            "session again into this file and choose Append.")
                 .arg(seven, total)},
            {"inside a record", {7002, 20000, 3}, Next::Append,
             QStringLiteral("\"Lake.tvd\" holds %1 whole records of the session's %2, and 3 bytes of the next, which "
                            "are not read. To add the rest, upload the session again into this file and choose "
                            "Append.")
                 .arg(seven, total)},
            {"one record and one byte", {1, 20000, 1}, Next::Append,
             QStringLiteral("\"Lake.tvd\" holds 1 whole record of the session's %1, and 1 byte of the next, which is "
                            "not read. To add the rest, upload the session again into this file and choose Append.")
                 .arg(total)},
            // Append goes on from a record: a file without one is written anew.
            {"no record", {0, 20000, 0}, Next::Append,
             QStringLiteral("\"Lake.tvd\" holds no whole record of the session's %1. Upload the session again into "
                            "this file: it is written anew.")
                 .arg(total)},
            // An old layout's file names no count of its session.
            {"its session's count not known", {7002, 0, 5}, Next::Append,
             QStringLiteral("\"Lake.tvd\" holds %1 whole records, and 5 bytes of the next, which are not read. To "
                            "complete it, upload the session again into this file and choose Append.")
                 .arg(seven)},
            {"a batch row", {7002, 20000, 0}, Next::BatchAgain,
             QStringLiteral("\"Lake.tvd\" holds %1 whole records of the session's %2. Run the batch upload again: it "
                            "appends the rest to this file.")
                 .arg(seven, total)},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(PartialFile::Text(QStringLiteral("\"Lake.tvd\""), c.held, c.next), c.text);
        }
        EXPECT_EQ(PartialFile::Count({7002, 20000, 0}), seven + QStringLiteral(" of ") + total);
        EXPECT_EQ(PartialFile::Count({7002, 0, 0}), seven);
    }
}

TEST(PartialFileText, WhyReadingStoppedIsToldInWordsNotAsAStatusCode)
{
    const std::pair<StatusCode, const char*> cases[] = {
        {stsCommFailure, "no reply came from the sensor"},
        {stsErrorResponse, "the sensor refused a request"},
        {stsCRCError, "a reply came damaged or did not fit the request"},
        {stsUnmatchedResponse, "a reply came damaged or did not fit the request"},
        {stsException, "the port failed"},
        {stsUnknownError, "a read failed"},
    };
    for (const auto& [code, words] : cases) {
        EXPECT_EQ(PartialFile::StoppedWords(code, false), QLatin1String(words)) << code;
        EXPECT_FALSE(PartialFile::StoppedWords(code, false).contains(QLatin1String("**")));
    }
    EXPECT_EQ(PartialFile::StoppedWords(stsException, true),
              QStringLiteral("the port was lost (the adapter pulled out or the line cut)"));
}

// Opening a file an upload left short says so in the same words, its counts in the desktop's form.
class PartialFileOpened : public sensortest::ChannelTest {};

TEST_F(PartialFileOpened, ACutFileOpenedSaysWhatItHoldsInTheDesktopsForm)
{
    int address = 10;
    for (const QLocale& locale : testsupport::TypingLocales()) {
        SCOPED_TRACE(testsupport::LocaleName(locale));
        const testsupport::PinnedLocale pinned(locale);
        env.prompts.shown.clear();
        sim::LoggingInstrument& inst = sim::addLogger(env.bus, ++address, 12, 1, 30);
        namespace df = testsupport::datafiles;
        df::TvdParts parts = df::fromLogger(inst, 1);
        df::TextHead head = df::headOf(inst, 1);
        head.records = 20000;
        parts.head = df::textHead(head);
        const qsizetype recordBytes = parts.records.size() / 30;
        parts.records.chop(recordBytes * 20 - 3);  // 10 whole records and 3 bytes of the eleventh
        CSensor read;
        ASSERT_TRUE(read.ReadFile(df::writeFile(QDir(env.dir.path()).filePath(QStringLiteral("cut.tvd")), parts.bytes())));
        EXPECT_EQ(read.RecordCount(), 10);
        EXPECT_EQ(env.prompts.texts(),
                  QStringList{QStringLiteral("Selected File holds 10 whole records of the session's %1, and 3 bytes of "
                                             "the next, which are not read. To add the rest, upload the session again "
                                             "into this file and choose Append.")
                                  .arg(grouped20000(locale))});
    }
}
