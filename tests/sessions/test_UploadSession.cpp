// The upload's file choice against a simulated logger and files on disk: the target kinds and
// their extensions, the questions about files that exist, the recognition of an earlier upload
// (which then gets the append question) and names made safe.

#include "sessions/UploadSession.h"

#include "UploadFixture.h"
#include "TimeBound.h"

#include "link/Globals.h"

#include <QFileInfo>

using namespace uploadtest;
using namespace UploadSession;

namespace {

constexpr int kAddress = 5;

TEST(UploadTarget, TheKindsOwnExtensionIsTakenOff)
{
    struct Case {
        const char* chosen;
        int kind;
        const char* base;
        const char* title;
    };
    const Case cases[] = {
        {"/d/Lake.tvd", DataFile, "/d/Lake", "Lake"},
        {"/d/Lake.TVD", DataFile, "/d/Lake", "Lake"},
        {"/d/Lake", DataFile, "/d/Lake", "Lake"},
        {"/d/Lake.csv", CsvCopy, "/d/Lake", "Lake"},
        {"/d/Lake", CsvCopy, "/d/Lake", "Lake"},
        {"/d/Lake.tvd", CsvCopy, "/d/Lake.tvd", "Lake.tvd"},  // as typed: Lake.tvd.csv and Lake.tvd.tvd
        {"/d/Lake.xls", WorkbookCopy, "/d/Lake", "Lake"},
        {"/d/Lake.XLSX", WorkbookCopy, "/d/Lake", "Lake"},
    };
    for (const Case& c : cases) {
        const Target t = TargetOf(QString::fromLatin1(c.chosen), c.kind);
        EXPECT_EQ(t.base, QString::fromLatin1(c.base)) << c.chosen;
        EXPECT_EQ(t.title, QString::fromLatin1(c.title)) << c.chosen;
    }
    EXPECT_EQ(TargetOf(QStringLiteral("/d/L.csv"), CsvCopy).copyFile(), QStringLiteral("/d/L.csv"));
    EXPECT_EQ(TargetOf(QStringLiteral("/d/L"), WorkbookCopy).copyFile(), QStringLiteral("/d/L.xlsx"));
}

TEST(UploadTarget, NamesFromTheInstrumentAreMadeSafe)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Lake Erie-1.b_c", "Lake Erie-1.b_c"},
        {"../../etc/passwd", "_._.._etc_passwd"},
        {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
        {".hidden", "_hidden"},
        {"tab\tnew\nline", "tab_new_line"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(SafeFileName(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
    EXPECT_EQ(SafeFileName(QString(300, QLatin1Char('x'))).size(), MaxNameChars);
}

class Choose : public UploadTest {
protected:
    QStringList appendAsked;
    std::vector<qint64> partsAsked;  // the part-record the append question was told of
    AppendAnswer answer = AppendAnswer::Append;

    void SetUp() override
    {
        logger(kAddress, 12, 2, 40);
        gPrefs.gsDefaultPath = env.dir.path();
    }

    std::optional<Target> choose(int session = 2)
    {
        return ChooseTarget(sensor, session, sensor.Sessions().value(session - 1),
                            [this](const QString& base, qint64 partBytes) {
                                appendAsked << base;
                                partsAsked.push_back(partBytes);
                                return answer;
                            });
    }

    // Writes the upload of session n as a file, as an earlier upload would have left it.
    void earlierUpload(const QString& file, int n) { df::writeFile(file, expected(*inst, n).bytes()); }
};

TEST_F(Choose, AnEarlierUploadOfTheSessionGetsTheAppendQuestion)
{
    const QString base = path(QStringLiteral("Lake"));
    earlierUpload(base + QStringLiteral(".tvd"), 2);

    env.prompts.answerFiles({base + QStringLiteral(".tvd")}, DataFile);
    const auto t = choose();
    ASSERT_TRUE(t);
    EXPECT_EQ(appendAsked, QStringList{base});
    EXPECT_TRUE(t->append);
    EXPECT_EQ(t->earlierCount, 40);
    EXPECT_EQ(t->base, base);
    EXPECT_GT(t->startDate, 0);
    // The dialog offered the session's name in the default folder.
    ASSERT_EQ(env.prompts.fileDialogs.size(), 1u);
    EXPECT_EQ(env.prompts.fileDialogs[0].proposedName, QStringLiteral("Session 2"));
    EXPECT_EQ(env.prompts.fileDialogs[0].directory, env.dir.path());
    EXPECT_EQ(env.prompts.fileDialogs[0].title, QStringLiteral("Save Session Data to File"));

    // Replace: a full upload, no append.
    answer = AppendAnswer::Replace;
    env.prompts.answerFiles({base}, DataFile);
    const auto r = choose();
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->append);
    EXPECT_EQ(r->earlierCount, 0);

    // Cancel goes back to the dialog with the session's name; cancelling that ends the choice.
    answer = AppendAnswer::Cancel;
    env.prompts.fileDialogs.clear();
    env.prompts.answerFiles({base}, DataFile);
    EXPECT_FALSE(choose());
    ASSERT_EQ(env.prompts.fileDialogs.size(), 2u);
    EXPECT_EQ(env.prompts.fileDialogs[1].proposedName, QStringLiteral("Session 2"));
}

TEST_F(Choose, AnyOtherFileGetsThePlainReplaceQuestion)
{
    const QString base = path(QStringLiteral("Other"));
    // Another session of the same instrument, and a file that is no data file at all.
    earlierUpload(base + QStringLiteral(".tvd"), 1);
    env.prompts.answerFiles({base}, DataFile);
    env.prompts.answer(platform::Answer::OK);
    auto t = choose();
    ASSERT_TRUE(t);
    EXPECT_TRUE(appendAsked.isEmpty());
    EXPECT_FALSE(t->append);
    EXPECT_EQ(env.prompts.shown.back().text, QStringLiteral("Other.tvd already exists.\r\nDo you want to replace it?"));
    EXPECT_EQ(env.prompts.shown.back().icon, platform::Icon::Question);
    EXPECT_EQ(env.prompts.shown.back().buttons, platform::Buttons::OKCancel);

    df::writeFile(base + QStringLiteral(".tvd"), "not a data file");
    env.prompts.answerFiles({base}, DataFile);
    env.prompts.answer(platform::Answer::Cancel);
    env.prompts.fileDialogs.clear();
    EXPECT_FALSE(choose());
    EXPECT_EQ(env.prompts.fileDialogs.size(), 2u);
    EXPECT_TRUE(appendAsked.isEmpty());
}

TEST_F(Choose, TheSameSessionOnAnotherInstrumentOrWithoutAStartTimeIsNoEarlierUpload)
{
    const QString file = path(QStringLiteral("Lake.tvd"));
    earlierUpload(file, 2);
    const double start = ReadSessionStartDate(sensor, 2);
    ASSERT_GT(start, 0);
    EXPECT_TRUE(FindEarlierUpload(file, sensor.SerialNo(), sensor.Description(), QStringLiteral("Session 2"), start).found);
    EXPECT_FALSE(FindEarlierUpload(file, sensor.SerialNo() + 1, sensor.Description(), QStringLiteral("Session 2"), start).found);
    EXPECT_FALSE(FindEarlierUpload(file, sensor.SerialNo(), QStringLiteral("Other"), QStringLiteral("Session 2"), start).found);
    EXPECT_TRUE(FindEarlierUpload(file, sensor.SerialNo(), std::nullopt, QStringLiteral("Session 2"), start).found);
    EXPECT_FALSE(FindEarlierUpload(file, sensor.SerialNo(), std::nullopt, QStringLiteral("Session 2"), start + 2.0 / 86400).found);
    EXPECT_FALSE(FindEarlierUpload(file, sensor.SerialNo(), std::nullopt, QStringLiteral("Session 2"), 0).found);

    // The start time cannot be read: the existing file gets the replace question.
    inst->failPageRead((sensor.SessionAddress(2) + 60) / 4096, (sensor.SessionAddress(2) + 60) % 4096);
    EXPECT_EQ(ReadSessionStartDate(sensor, 2), 0);
    env.prompts.answerFiles({file}, DataFile);
    env.prompts.answer(platform::Answer::OK);
    const auto t = choose();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->startDate, 0);
    EXPECT_TRUE(appendAsked.isEmpty());
}

TEST_F(Choose, AnAppendStartsAtTheEndOfTheLastWholeRecord)
{
    // A running session uploaded at 40 records; ten more logged since.
    ASSERT_EQ(startLogging(*inst, QStringLiteral("Lake"), 40), 40);
    reread(kAddress);
    const QByteArray earlier = expected(*inst, 3).bytes();
    inst->logRecords(10);
    reread(kAddress);
    const df::TvdParts now = expected(*inst, 3);
    const qsizetype heads = now.head.size() + now.config.size() + now.session.size();
    const qsizetype recordBytes = 2 * inst->recordWords();
    ASSERT_EQ(now.records.size(), 50 * recordBytes);
    ASSERT_GT(125, recordBytes);  // the cut by 125 takes whole records and part of one

    // The file as a copy or a write that stopped part-way left it, cut by Cut bytes. The append
    // gives the earlier head (its record count untouched) and all 50 records, whole.
    struct Case {
        const char* what;
        qsizetype cut;
        bool earlierUpload;
    };
    const Case cases[] = {
        {"whole", 0, true},
        {"cut by 5", 5, true},
        {"cut by 125", 125, true},
        {"cut inside the head", earlier.size() - heads + 10, false},
    };
    const QString base = path(QStringLiteral("Lake"));
    const QString file = base + QStringLiteral(".tvd");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray cutFile = earlier.left(earlier.size() - c.cut);
        df::writeFile(file, cutFile);
        appendAsked.clear();
        partsAsked.clear();
        env.prompts.shown.clear();
        env.prompts.answerFiles({file}, DataFile);
        env.prompts.answer(platform::Answer::OK);  // a replace question, if one comes
        const auto t = choose(3);
        ASSERT_TRUE(t);

        DataFileWriter::SessionFileWriter writer(sensor, DataFileWriter::SmallBlockWords);
        DataFileWriter::Request r;
        r.sessionIndex = 3;
        r.sessionName = QStringLiteral("Lake");
        r.path = t->dataFile();
        r.append = t->append;
        r.earlierCount = t->earlierCount;
        r.earlierBytes = t->earlierBytes;
        r.interactive = true;
        const DataFileWriter::Result result = writer.Write(r);
        EXPECT_TRUE(result.ok());
        EXPECT_EQ(result.records, 50);

        if (c.earlierUpload) {
            const qsizetype whole = (cutFile.size() - heads) / recordBytes;
            EXPECT_EQ(partsAsked, std::vector<qint64>{(cutFile.size() - heads) % recordBytes});
            EXPECT_TRUE(t->append);
            EXPECT_EQ(t->earlierCount, whole);
            EXPECT_EQ(readAll(file), earlier.left(heads) + now.records);
        } else {
            // Not an earlier upload: the replace question, and the whole session anew.
            EXPECT_TRUE(appendAsked.isEmpty());
            EXPECT_FALSE(t->append);
            EXPECT_EQ(env.prompts.texts().constFirst(), QStringLiteral("Lake.tvd already exists.\r\nDo you want to replace it?"));
            EXPECT_EQ(readAll(file), now.bytes());
        }
        CSensor back;
        ASSERT_TRUE(back.ReadFile(file, true));
        EXPECT_EQ(back.RecordCount(), 50);
        EXPECT_EQ(back.CorruptAt(), 0);
    }
}

TEST_F(Choose, ACopyAsksForEachFileItWouldReplace)
{
    const QString base = path(QStringLiteral("Copy"));
    df::writeFile(base + QStringLiteral(".csv"), "a");
    df::writeFile(base + QStringLiteral(".tvd"), "b");

    // No to the first question: the dialog again, as the user left it.
    env.prompts.answerFiles({base}, CsvCopy);
    env.prompts.answer(platform::Answer::No);
    env.prompts.answerFiles({base + QStringLiteral(".csv")}, CsvCopy);
    env.prompts.answer(platform::Answer::Yes);
    env.prompts.answer(platform::Answer::Yes);
    const auto t = choose();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->kind, CsvCopy);
    EXPECT_EQ(t->base, base);
    ASSERT_EQ(env.prompts.fileDialogs.size(), 2u);
    EXPECT_EQ(env.prompts.fileDialogs[1].proposedName, base);
    EXPECT_EQ(env.prompts.fileDialogs[1].filterIndex, CsvCopy);
    EXPECT_EQ(env.prompts.texts(), (QStringList{QStringLiteral("Copy.csv already exists.\r\nDo you want to replace it?"),
                                                QStringLiteral("Copy.csv already exists.\r\nDo you want to replace it?"),
                                                QStringLiteral("Copy.tvd already exists.\r\nDo you want to replace it?")}));
    // A copy never appends.
    EXPECT_TRUE(appendAsked.isEmpty());
    EXPECT_FALSE(t->append);
}

// A name a pipe holds (the data file's, or its copy's) is refused at once, without a question
// about replacing it, before the instrument is asked for anything: the dialog comes back as the
// user left it, and the pipe stays a pipe.
TEST_F(Choose, ANameAPipeHoldsIsRefusedAtOnceWithoutTheReplaceQuestion)
{
    struct Case {
        const char* pipe;  // the file that is a pipe
        int kind;
    };
    for (const Case& c : {Case{"Pipe.tvd", DataFile}, Case{"Pipe.tvd", CsvCopy}, Case{"Pipe.csv", CsvCopy}}) {
        SCOPED_TRACE(std::string(c.pipe) + " " + std::to_string(c.kind));
        const QString base = path(QStringLiteral("Pipe"));
        const QString pipe = path(QLatin1String(c.pipe));
        ASSERT_TRUE(testsupport::MakeFifo(pipe));
        env.prompts.shown.clear();
        env.prompts.fileDialogs.clear();
        env.bus.clearRequests();
        env.prompts.answerFiles({base}, c.kind);
        EXPECT_FALSE(choose());
        EXPECT_EQ(env.prompts.texts(),
                  QStringList{QStringLiteral("\"%1\" is a pipe, not a regular file: nothing was written to it.").arg(pipe)});
        ASSERT_FALSE(env.prompts.shown.empty());
        EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Save Session Data to File"));
        ASSERT_EQ(env.prompts.fileDialogs.size(), 2u);
        EXPECT_EQ(env.prompts.fileDialogs[1].proposedName, base);
        EXPECT_EQ(env.prompts.fileDialogs[1].filterIndex, c.kind);
        EXPECT_TRUE(env.bus.requests().empty());
        EXPECT_TRUE(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile());
        EXPECT_TRUE(appendAsked.isEmpty());
        QFile::remove(pipe);
    }
}

}  // namespace
