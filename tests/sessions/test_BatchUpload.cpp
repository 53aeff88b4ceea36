// The batch upload over simulated loggers into a folder: one file per instrument named from its
// description, session and serial number, a second run that appends, and the rows that are
// skipped or fail with their status texts.

#include "sessions/BatchUpload.h"

#include "UploadFixture.h"

#include "link/Globals.h"
#include "link/STS.h"
#include "sensor/CSensor.h"

#include <QDir>
#include <QFileInfo>

using namespace uploadtest;
using sessions::BatchRow;

namespace {

class RecordingView : public sessions::BatchView {
public:
    std::vector<int> changed;
    QStringList progress;
    void RowChanged(int row) override { changed.push_back(row); }
    void Progress(const QString& text) override { progress << text; }
    bool Cancelled() override { return false; }
};

BatchRow row(int address, int model, int sessions, const QString& description, bool checked = true)
{
    BatchRow r;
    r.checked = checked;
    r.address = address;
    r.model = model;
    r.sessions = sessions;
    r.text = QStringLiteral("KP44: ") + description;
    return r;
}

class Batch : public UploadTest {
protected:
    RecordingView view;
    QString folder;

    void SetUp() override { folder = env.dir.path(); }

    sim::LoggingInstrument& add(int address, int sessions, int records, const QString& description)
    {
        sim::ProfileOptions o;
        o.description = description;
        return sim::addLogger(env.bus, address, 12, sessions, records, o);
    }

    void run(std::vector<BatchRow>& rows)
    {
        QString f = folder;
        BatchUpload::UploadSelectedSensors(f, rows, view);
        EXPECT_TRUE(f.endsWith(QLatin1Char('/')));
    }

    QString file(const QString& description, const QString& session, int serial) const
    {
        return QDir(folder).filePath(QStringLiteral("%1_%2_%3.tvd").arg(description, session).arg(serial));
    }
};

TEST_F(Batch, TwoInstrumentsIntoTwoFilesThenASecondRunAppends)
{
    // A's last session is still logging.
    sim::LoggingInstrument& a = add(3, 1, 25, QStringLiteral("Well A"));
    ASSERT_EQ(startLogging(a, QStringLiteral("Session 2"), 25), 25);
    sim::LoggingInstrument& b = add(4, 1, 10, QStringLiteral("Well B"));
    std::vector<BatchRow> rows{row(3, 12, 2, QStringLiteral("Well A")), row(4, 12, 1, QStringLiteral("Well B"))};
    run(rows);
    EXPECT_EQ(rows[0].status, QStringLiteral("Session Uploaded"));
    EXPECT_EQ(rows[1].status, QStringLiteral("Session Uploaded"));
    EXPECT_FALSE(rows[0].red || rows[1].red);
    EXPECT_EQ(view.progress, (QStringList{QStringLiteral("Uploading KP44: Well A..."), QStringLiteral("Uploading KP44: Well B...")}));

    // The last session of each, as an upload writes it.
    const QString fa = file(QStringLiteral("Well A"), QStringLiteral("Session 2"), 10003);
    const QString fb = file(QStringLiteral("Well B"), QStringLiteral("Session 1"), 10004);
    EXPECT_EQ(readAll(fa), expected(a, 2).bytes());
    EXPECT_EQ(readAll(fb), expected(b, 1).bytes());

    // A logs on, B does not: A's file gets the new records only, and B's row says that its file
    // already held them all.
    const QByteArray before = readAll(fa);
    a.logRecords(7);
    run(rows);
    EXPECT_EQ(rows[0].status, QStringLiteral("Session Uploaded"));
    EXPECT_EQ(rows[1].status, QStringLiteral("Already Uploaded, no new records"));
    EXPECT_FALSE(rows[0].red || rows[1].red);
    EXPECT_EQ(readAll(fa), before + expected(a, 2).records.mid(25 * 2 * a.recordWords()));
    EXPECT_EQ(readAll(fb), expected(b, 1).bytes());
}

TEST_F(Batch, TheNewestSessionsEndAtTheirFreePointersOnBothLayouts)
{
    // A model 1 and a KP44, each with its newest session still logging and erased flash behind it.
    sim::LoggingInstrument& old = sim::addLogger(env.bus, 3, 1, 1, 12, {.firmware = 20, .description = QStringLiteral("Old"), .serial = 0});
    sim::LoggingInstrument& kp = add(4, 2, 9, QStringLiteral("New"));
    std::vector<BatchRow> rows{row(3, 1, 2, QStringLiteral("Old")), row(4, 12, 3, QStringLiteral("New"))};
    rows[0].text = QStringLiteral("KP40: Old");
    for (sim::LoggingInstrument* i : {&old, &kp}) {
        ASSERT_EQ(startLogging(*i, QStringLiteral("Now"), 17), 17);
        ASSERT_EQ(i->flash(i->freePointer(), 4), std::vector<std::uint16_t>(4, 0xFFFF));
        i->flashReads.clear();
    }
    env.bus.clearRequests();
    run(rows);
    const std::vector<sim::LoggedRequest> log = env.bus.requests();
    EXPECT_EQ(rows[0].status, QStringLiteral("Session Uploaded"));
    EXPECT_EQ(rows[1].status, QStringLiteral("Session Uploaded"));
    // Exactly the newest session's 17 records, and no read from the free pointer on.
    const std::pair<sim::LoggingInstrument*, QString> files[] = {{&old, file(QStringLiteral("Old"), QStringLiteral("Now"), 10003)},
                                                                 {&kp, file(QStringLiteral("New"), QStringLiteral("Now"), 10004)}};
    for (const auto& [i, name] : files) {
        const df::TvdParts want = expected(*i, i->model() == 1 ? 2 : 3);
        EXPECT_EQ(want.records.size(), 17 * 2 * i->recordWords());
        EXPECT_EQ(readAll(name), want.bytes()) << name.toStdString();
        for (const WireRead& r : flashReadsOnTheWire(log, i->address(), i->pageWords()))
            if (r.startsBlock) {
                EXPECT_LT(r.address, i->freePointer()) << name.toStdString();
            }
        for (const auto& r : i->flashReads)
            EXPECT_FALSE(r.refused) << name.toStdString();
    }
}

TEST_F(Batch, TheFileIsNamedAfterTheInstrumentsOwnDescriptionAndOpensAgain)
{
    // After a repeated scan the list shows the tree's text with its hit count.
    add(3, 1, 6, QStringLiteral("Well A"));
    std::vector<BatchRow> rows{row(3, 12, 1, QStringLiteral("Well A (1/2)"))};
    run(rows);
    EXPECT_EQ(rows[0].status, QStringLiteral("Session Uploaded"));
    const QString made = file(QStringLiteral("Well A"), QStringLiteral("Session 1"), 10003);
    ASSERT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(made).fileName()});
    EXPECT_EQ(readAll(made).split('\n').value(2), "Well A\r");
    // The File Display window's read, with its messages on.
    CSensor back;
    ASSERT_TRUE(back.ReadFile(made, false));
    EXPECT_EQ(back.RecordCount(), 6);
    EXPECT_TRUE(env.prompts.shown.empty());
}

TEST_F(Batch, ASessionNamedWithALeadingBlankAppendsToItsEarlierUpload)
{
    sim::LoggingInstrument& i = add(3, 0, 0, QStringLiteral("Well"));
    ASSERT_EQ(startLogging(i, QStringLiteral(" Lake"), 8), 8);
    std::vector<BatchRow> rows{row(3, 12, 1, QStringLiteral("Well"))};
    run(rows);
    ASSERT_EQ(rows[0].status, QStringLiteral("Session Uploaded"));
    const QString made = file(QStringLiteral("Well"), QStringLiteral("Lake"), 10003);
    const QByteArray first = readAll(made);
    ASSERT_EQ(first, expected(i, 1).bytes());

    i.logRecords(5);
    run(rows);
    EXPECT_EQ(rows[0].status, QStringLiteral("Session Uploaded"));
    EXPECT_FALSE(rows[0].red);
    EXPECT_EQ(readAll(made), first + expected(i, 1).records.mid(8 * 2 * i.recordWords()));
}

TEST_F(Batch, AnAppendOntoAFileEndingInsideARecordStartsAtItsLastWholeRecord)
{
    sim::LoggingInstrument& i = add(3, 0, 0, QStringLiteral("Well"));
    ASSERT_EQ(startLogging(i, QStringLiteral("Lake"), 40), 40);
    std::vector<BatchRow> rows{row(3, 12, 1, QStringLiteral("Well"))};
    run(rows);
    ASSERT_EQ(rows[0].status, QStringLiteral("Session Uploaded"));
    const QString made = file(QStringLiteral("Well"), QStringLiteral("Lake"), 10003);
    const QByteArray earlier = readAll(made);
    i.logRecords(10);
    const df::TvdParts now = expected(i, 1);
    const qsizetype heads = now.head.size() + now.config.size() + now.session.size();

    // The earlier upload cut by Cut bytes; one cut inside its head is no earlier upload.
    const std::pair<qsizetype, bool> cases[] = {{0, true}, {5, true}, {125, true}, {earlier.size() - heads + 10, false}};
    for (const auto& [cut, appended] : cases) {
        SCOPED_TRACE(cut);
        const QByteArray cutFile = earlier.left(earlier.size() - cut);
        df::writeFile(made, cutFile);
        rows[0].status.clear();
        rows[0].red = false;
        run(rows);
        if (appended) {
            EXPECT_EQ(rows[0].status, QStringLiteral("Session Uploaded"));
            EXPECT_EQ(readAll(made), earlier.left(heads) + now.records);
        } else {
            EXPECT_EQ(rows[0].status, QStringLiteral("Skipped: move away the file of its name"));
            EXPECT_EQ(readAll(made), cutFile);
        }
    }
}

// A row whose count says none (the Sensor window read it from another instrument at the address,
// or did not read the list at all) is read before its sessions are judged: the instrument's own
// last session is uploaded. An instrument that holds none is told so after that read.
TEST_F(Batch, ARowIsReadBeforeItsSessionsAreJudged)
{
    add(3, 1, 12, QStringLiteral("Pier"));
    add(4, 0, 0, QStringLiteral("Empty"));
    std::vector<BatchRow> rows{row(3, 12, 0, QStringLiteral("Pier")), row(4, 12, 0, QStringLiteral("Empty"))};
    rows[0].sessionsRead = false;
    env.bus.clearRequests();
    run(rows);
    EXPECT_EQ(rows[0].status, QStringLiteral("Session Uploaded")) << rows[0].statusTip.toStdString();
    EXPECT_EQ(rows[0].sessions, 1);
    EXPECT_TRUE(rows[0].sessionsRead);
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("Pier"), QStringLiteral("Session 1"), 10003)));
    EXPECT_EQ(rows[1].status, QStringLiteral("No sessions on sensor"));
    EXPECT_TRUE(rows[1].red);
    int asked = 0;
    for (const auto& r : env.bus.requests())
        asked += r.address() == 4 ? 1 : 0;
    EXPECT_GT(asked, 0) << "the row listed with no sessions is read";
}

TEST_F(Batch, SkippedAndFailedRowsSayWhyInRed)
{
    add(3, 1, 5, QStringLiteral("Dup"));
    add(4, 0, 0, QStringLiteral("Empty"));
    sim::LoggingInstrument& bad = add(6, 1, 80, QStringLiteral("Bad"));
    // Another instrument's file under the name the first one would get.
    const QString dup = file(QStringLiteral("Dup"), QStringLiteral("Session 1"), 10003);
    df::writeFile(dup, "someone else's file");
    const qint64 fail = bad.sessionAddress(1) + 60 + 130;
    bad.failPageRead(fail / 4096, fail % 4096);

    std::vector<BatchRow> rows{row(3, 12, 1, QStringLiteral("Dup")), row(4, 12, 0, QStringLiteral("Empty")),
                               row(5, 12, 1, QStringLiteral("Gone")), row(6, 12, 1, QStringLiteral("Bad")),
                               row(7, 12, 1, QStringLiteral("Unticked"), false)};
    run(rows);
    // Each says what happened and what to do next, in words that fit the column; the tip says
    // the rest.
    EXPECT_EQ(rows[0].status, QStringLiteral("Skipped: move away the file of its name"));
    EXPECT_EQ(rows[0].statusTip,
              QStringLiteral("\"Dup_Session 1_10003.tvd\" in the folder holds something other than an earlier upload "
                             "of this session, and is left as it is. Nothing was uploaded. Move or rename that file, "
                             "then run the batch upload again."));
    EXPECT_EQ(readAll(dup), "someone else's file");
    EXPECT_EQ(rows[1].status, QStringLiteral("No sessions on sensor"));
    EXPECT_EQ(rows[2].status, QStringLiteral("Not read (no reply): run again"));
    EXPECT_TRUE(rows[2].statusTip.startsWith(QStringLiteral("The sensor at address 5 could not be read: ")));
    // A new file that failed part-way keeps its whole records (those of the first block, before
    // the word that cannot be read), named as a whole upload's would be.
    const QString partial = file(QStringLiteral("Bad"), QStringLiteral("Session 1"), 10006);
    const df::TvdParts parts = expected(bad, 1);
    const qint64 kept = 120 / bad.recordWords();
    EXPECT_EQ(rows[3].status, QStringLiteral("Partial, %1 of 80: run again").arg(kept));
    // The tip says in words why reading stopped, what the file holds of the session, and what to do.
    EXPECT_EQ(rows[3].statusTip,
              QStringLiteral("Reading the sensor stopped: a reply came damaged or did not fit the request.\n\"Bad_Session "
                             "1_10006.tvd\" holds %1 whole records of the session's 80. Run the batch upload again: it "
                             "appends the rest to this file.")
                  .arg(kept));
    EXPECT_TRUE(readAll(partial) == parts.head + parts.config + parts.session +
                                        parts.records.left(kept * 2 * bad.recordWords()));
    for (int n : {0, 1, 2, 3})
        EXPECT_TRUE(rows[static_cast<std::size_t>(n)].red) << n;
    EXPECT_TRUE(rows[4].status.isEmpty());
    EXPECT_FALSE(rows[4].red);
    EXPECT_EQ(view.changed, (std::vector<int>{0, 1, 2, 3}));
}

// An upload cut half-way says what the folder holds: the records read before the cut, kept as a
// partial file named as the whole upload's would be, which the next run completes; an earlier
// upload keeps its records and those added before the cut.
TEST_F(Batch, AnUploadCutHalfWayKeepsAPartialFileThatTheNextRunCompletes)
{
    sim::LoggingInstrument& i = add(3, 0, 0, QStringLiteral("Well"));
    ASSERT_EQ(startLogging(i, QStringLiteral("Lake"), 300), 300);
    const QString made = file(QStringLiteral("Well"), QStringLiteral("Lake"), 10003);
    std::vector<BatchRow> rows{row(3, 12, 1, QStringLiteral("Well"))};
    const df::TvdParts parts = expected(i, 1);
    const QByteArray heads = parts.head + parts.config + parts.session;
    const qsizetype recordBytes = 2 * i.recordWords();

    // The port goes away under the fourth flash page selected: the session's name and head and a
    // block of records have come.
    gAccess.gbConnected = true;
    int pageSelections = 0;
    env.bus.setReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        const int start = request.size() >= 4 ? (std::uint8_t(request[2]) << 8 | std::uint8_t(request[3])) : 0;
        if (request.size() >= 2 && request[1] == 16 && start == 0xF800 && ++pageSelections == 4)
            env.line.failReads(QStringLiteral("File exists"));
        return reply;
    });
    run(rows);
    env.bus.setReplyFilter({});
    env.line.failReads(QString());
    ASSERT_EQ(pageSelections, 4);
    const qint64 kept = (readAll(made).size() - heads.size()) / recordBytes;
    EXPECT_EQ(kept, 120 / i.recordWords());
    EXPECT_EQ(rows[0].status, QStringLiteral("Partial, %1 of 300: run again").arg(kept));
    EXPECT_TRUE(rows[0].red);
    EXPECT_TRUE(readAll(made) == heads + parts.records.left(kept * recordBytes));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(made).fileName()});

    // Run again once the port is back: the rest is appended.
    ASSERT_TRUE(env.line.open(QStringLiteral("sim"), platform::SerialSettings{}, platform::Handshake::None));
    rows[0] = row(3, 12, 1, QStringLiteral("Well"));
    run(rows);
    ASSERT_EQ(rows[0].status, QStringLiteral("Session Uploaded"));
    EXPECT_TRUE(readAll(made) == parts.bytes());

    // Logged on; a block of the new records cannot be read.
    i.logRecords(400);
    const qint64 fail = i.sessionAddress(1) + 60 + qint64(i.recordWords()) * 500;
    i.failPageRead(fail / 4096, fail % 4096);
    run(rows);
    const qint64 held = (readAll(made).size() - heads.size()) / recordBytes;
    EXPECT_GT(held, 300);
    EXPECT_LT(held, 700);
    EXPECT_EQ(rows[0].status, QStringLiteral("Partial, %1 of 700: run again").arg(held));
    EXPECT_TRUE(rows[0].statusTip.contains(
        QStringLiteral("\"Well_Lake_10003.tvd\" holds %1 whole records of the session's 700.").arg(held)))
        << rows[0].statusTip.toStdString();
    EXPECT_TRUE(rows[0].red);
}

TEST_F(Batch, TheSessionIsTheLastOfTheMapReadNowAndItsNameIsSafe)
{
    // Three sessions now, although the list counted one; and a description with path characters.
    sim::LoggingInstrument& i = add(3, 3, 4, QStringLiteral("../up/x"));
    std::vector<BatchRow> rows{row(3, 12, 1, QStringLiteral("../up/x"))};
    run(rows);
    EXPECT_EQ(rows[0].status, QStringLiteral("Session Uploaded"));
    const QString made = QDir(folder).filePath(QStringLiteral("_._up_x_Session 3_10003.tvd"));
    ASSERT_TRUE(QFileInfo::exists(made));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(made).fileName()});
    // The records of session 3 under session 3's name.
    df::TvdParts want = expected(i, 3);
    EXPECT_EQ(readAll(made).mid(want.head.size()), want.config + want.session + want.records);

    EXPECT_EQ(BatchUpload::RowDescription(QStringLiteral("KP44: Well 7")), QStringLiteral("Well 7"));
    EXPECT_EQ(BatchUpload::RowDescription(QStringLiteral("Xname")), QStringLiteral("name"));
    EXPECT_EQ(BatchUpload::DataFilePath(folder, QStringLiteral("a/b"), QStringLiteral("s"), 1),
              QDir(folder).filePath(QStringLiteral("a_b_s_1.tvd")));
}

}  // namespace
