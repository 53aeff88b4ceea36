// The data file writer against simulated loggers: the file byte for byte as the tests' own writer
// lays it out and as the file reader reads it back, the block reads on the wire, the append of
// records logged since, the partial file after a failed read, cancel, and files that cannot be
// written.

#include "UploadFixture.h"

#include "link/Globals.h"
#include "platform/AppSettings.h"
#include "sensor/CSensor.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "FileSizeLimit.h"
#include "TimeBound.h"
#include "UnwritableFile.h"

#include <unistd.h>

using namespace uploadtest;
using namespace DataFileWriter;

namespace {

constexpr int kAddress = 9;

// The upload window's side: what was shown, and a Cancel after a number of records.
class RecordingProgress : public Progress {
public:
    int minimum = -1, maximum = -1;
    std::vector<int> values;
    QStringList counts;
    int events = 0;
    int cancelAfter = -1;  // records after which Cancel is seen
    int records = 0;
    // With a clock: when the counter was shown and when events ran.
    sim::VirtualClock* clock = nullptr;
    std::vector<qint64> countTimes, eventTimes;

    void Range(int min, int max) override { minimum = min, maximum = max; }
    void Value(int v) override { values.push_back(v); }
    void Count(const QString& text) override
    {
        counts << text;
        if (clock)
            countTimes.push_back(clock->ms());
    }
    bool Cancelled() override { return cancelAfter >= 0 && ++records > cancelAfter; }
    void RunEvents() override
    {
        ++events;
        if (clock)
            eventTimes.push_back(clock->ms());
    }
};

// The shortest and the longest time between two of Times.
std::pair<qint64, qint64> gaps(const std::vector<qint64>& times)
{
    qint64 shortest = std::numeric_limits<qint64>::max(), longest = 0;
    for (std::size_t i = 1; i < times.size(); ++i) {
        shortest = std::min(shortest, times[i] - times[i - 1]);
        longest = std::max(longest, times[i] - times[i - 1]);
    }
    return {shortest, longest};
}

TEST(DataFileHead, LinesEndAtByte128AndTheSessionNameGivesWayFirst)
{
    HeadFields f;
    f.model = QStringLiteral("KP44");
    f.description = QStringLiteral("Well 7");
    f.serial = 12345;
    f.session = QStringLiteral("Lake Erie");
    f.records = 4000;
    f.mask = 0x3F;
    f.address = 9;
    f.firmware = QStringLiteral(" 1. 5");
    f.version = QStringLiteral("2.5.11");

    const QByteArray head = *ComposeHead(f);
    ASSERT_EQ(head.size(), 128);
    const QList<QByteArray> lines = head.split('\n');
    ASSERT_EQ(lines.size(), 14);  // thirteen lines, nothing after the last CR LF
    EXPECT_EQ(lines[0], "VQK:TVQ+\r");
    EXPECT_EQ(lines[3], " 12345 \r");
    EXPECT_EQ(lines[4], "Lake Erie\r");
    EXPECT_EQ(lines[5], " 4000 \r");
    EXPECT_EQ(lines[6], "\r");
    EXPECT_EQ(lines[7], "3F\r");
    EXPECT_EQ(lines[9], " 9 \r");
    EXPECT_EQ(lines[11], "2.5.11\r");
    EXPECT_TRUE(lines[12].startsWith("----"));
    EXPECT_TRUE(head.endsWith("-\r\n"));

    struct Case {
        const char* what;
        qint64 serial;
        quint32 mask;
        int descriptionChars;
        QByteArray serialLine, maskLine;
    };
    const Case cases[] = {
        {"serial 0", 0, 0xF, 6, " 0 ", "F"},
        {"negative serial", -5, 0xF, 6, "-5 ", "F"},
        {"mask with bit 31", 1, 0x80000001u, 6, " 1 ", "80000001"},
        {"long description", 2147483647, 0xFFFFFFFFu, 32, " 2147483647 ", "FFFFFFFF"},
    };
    for (const Case& c : cases) {
        HeadFields g = f;
        g.serial = c.serial;
        g.mask = c.mask;
        g.description = QString(c.descriptionChars, QLatin1Char('D'));
        g.session = QString(20, QLatin1Char('S'));
        const auto composed = ComposeHead(g);
        ASSERT_TRUE(composed) << c.what;
        ASSERT_EQ(composed->size(), 128) << c.what;
        const QList<QByteArray> l = composed->split('\n');
        EXPECT_EQ(l[3], c.serialLine + '\r') << c.what;
        EXPECT_EQ(l[7], c.maskLine + '\r') << c.what;
        // The session name is cut only as far as needed, and never below its room.
        EXPECT_TRUE(QByteArray(20, 'S').startsWith(l[4].chopped(1))) << c.what;
        EXPECT_TRUE(l[12].chopped(1).count('-') == l[12].size() - 1) << c.what;
    }

    // Even without a session name the lines do not fit: no head.
    HeadFields tooLong = f;
    tooLong.description = QString(80, QLatin1Char('D'));
    EXPECT_FALSE(ComposeHead(tooLong));
}

class Writer : public UploadTest {};

TEST_F(Writer, NewFileIsTheLayoutByteForByteAndReadsBack)
{
    logger(kAddress, 12, 2, 30);  // two sessions, the first ends at the second's mark
    for (int n : {1, 2}) {
        const QString file = path(QStringLiteral("s%1.tvd").arg(n));
        const Result r = write(file, n, false);
        ASSERT_TRUE(r.ok()) << n;
        EXPECT_EQ(r.records, 30);
        EXPECT_EQ(readAll(file), expected(*inst, n).bytes()) << n;

        CSensor back;
        ASSERT_TRUE(back.ReadFile(file, true));
        EXPECT_EQ(back.RecordCount(), 30);
        EXPECT_EQ(back.SessionName(), QStringLiteral("Session %1").arg(n));
        EXPECT_EQ(back.SerialNo(), sensor.SerialNo());
        EXPECT_EQ(back.Description(), sensor.Description());
        // Channel words as logged: 1000 (w + 1) + record.
        EXPECT_EQ(back.Data(30, back.ChannelsUsedCount() + 1), 2000 + 29);
    }
}

TEST_F(Writer, OldLayoutStartsTheRecordsAtByte384)
{
    sim::ProfileOptions firmware20;
    firmware20.firmware = 20;
    logger(kAddress, 1, 1, 12, firmware20);
    const QString file = path(QStringLiteral("old.tvd"));
    ASSERT_TRUE(write(file, 1, false).ok());
    const QByteArray bytes = readAll(file);
    EXPECT_EQ(bytes, expected(*inst, 1).bytes());
    EXPECT_EQ(bytes.size(), 384 + 12 * 2 * sensor.RecordSize());
    CSensor back;
    ASSERT_TRUE(back.ReadFile(file, true));
    EXPECT_EQ(back.RecordCount(), 12);
}

TEST_F(Writer, FlashIsReadInBlocksWithOneRequestSetPerBlock)
{
    // Four channels: six-word records, twenty to a 120-word block.
    sim::LoggingInstrument& i = sim::addLogger(env.bus, kAddress, 3);
    i.setReg(0x800A, 0xF);
    i.addSessions(1, 45);
    reread(kAddress);
    ASSERT_EQ(sensor.RecordSize(), 6);
    const qint64 a = sensor.SessionAddress(1);

    ASSERT_TRUE(write(path(QStringLiteral("a.tvd")), 1, false).ok());
    QStringList expectedFrames = sensortest::readBytes(kAddress, 0x8000, 2 * sensor.TotalConfigSize());
    expectedFrames << sensortest::write(kAddress, 0xF800, {int((a + 2) / 4096)});
    expectedFrames << sensortest::readBytes(kAddress, int((a + 2) % 4096), 128);
    // Records 0-19, 20-39, then 40-44: three blocks, the last one read whole although the free
    // pointer lies inside it.
    for (int block = 0; block < 3; ++block) {
        const qint64 first = a + 60 + 120 * block;
        expectedFrames << sensortest::write(kAddress, 0xF800, {int(first / 4096)});
        expectedFrames << sensortest::readBytes(kAddress, int(first % 4096), 240);
    }
    // Then, once, who answers (function 17 and the serial number): the instrument is still the
    // one read.
    const QStringList serial = sensortest::identityAsked(kAddress);
    expectedFrames << serial;
    EXPECT_EQ(sent(), expectedFrames);

    // With radio wake-up the block is 1024 words: one block holds the whole session.
    gComm.gbRFWakeEnable = true;
    EXPECT_EQ(BlockWordsForLink(), 1024);
    ASSERT_TRUE(write(path(QStringLiteral("b.tvd")), 1, false, false, 0, nullptr, BlockWordsForLink()).ok());
    const QStringList frames = sent();
    const QString page = sensortest::write(kAddress, 0xF800, {int((a + 60) / 4096)});
    const QStringList block = sensortest::readBytes(kAddress, int((a + 60) % 4096), 2048);
    EXPECT_EQ(frames.mid(frames.size() - block.size() - 1 - serial.size()), QStringList{page} + block + serial);
    EXPECT_EQ(readAll(path(QStringLiteral("a.tvd"))), readAll(path(QStringLiteral("b.tvd"))));
}

TEST_F(Writer, AppendAddsOnlyTheRecordsLoggedSince)
{
    sim::LoggingInstrument& i = logger(kAddress, 12, 0, 0);
    ASSERT_EQ(startLogging(i, QStringLiteral("Running"), 10), 10);
    reread(kAddress);
    const QString file = path(QStringLiteral("run.tvd"));
    ASSERT_TRUE(write(file, 1, true).ok());
    const QByteArray first = readAll(file);

    i.logRecords(15);
    reread(kAddress);
    const Result r = write(file, 1, true, true, 10);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.records, 25);
    // The first upload's head (its record count untouched), then all 25 records.
    const df::TvdParts now = expected(i, 1);
    EXPECT_EQ(readAll(file), first + now.records.mid(10 * 2 * i.recordWords()));

    // Nothing logged since: nothing appended, and the write still succeeds.
    reread(kAddress);
    EXPECT_TRUE(write(file, 1, true, true, 25).ok());
    EXPECT_EQ(readAll(file).size(), first.size() + 15 * 2 * i.recordWords());

    // A session with no record yet gets its headers only.
    i.terminateSession();
    ASSERT_EQ(startLogging(i, QStringLiteral("Empty"), 0), 0);
    reread(kAddress);
    const QString empty = path(QStringLiteral("empty.tvd"));
    ASSERT_TRUE(write(empty, 2, false).ok());
    EXPECT_EQ(readAll(empty), expected(i, 2).bytes());
}

// What went wrong with the flash reads since the last call: a block on the wire that starts at or
// beyond End, a read that runs past the end of the flash, a read the instrument refused.
QStringList badReads(testsupport::SimEnv& env, sim::LoggingInstrument& i, qint64 end)
{
    QStringList out;
    for (const WireRead& r : flashReadsOnTheWire(env.bus.requests(), i.address(), i.pageWords())) {
        if (r.startsBlock && r.address >= end)
            out << QStringLiteral("block at %1").arg(r.address);
        if (r.address + r.words > i.flashWords())
            out << QStringLiteral("past the end: %1+%2").arg(r.address).arg(r.words);
    }
    for (const auto& r : i.flashReads)
        if (r.refused)
            out << QStringLiteral("refused: %1+%2").arg(r.address).arg(r.words);
    env.bus.clearRequests();
    i.flashReads.clear();
    return out;
}

TEST_F(Writer, TheNewestSessionEndsAtTheFreePointerWithErasedFlashBehindIt)
{
    // A closed session, then the newest one, still logging: nothing but the free pointer ends its
    // records.
    for (const int model : {12, 1}) {
        for (const bool interactive : {true, false}) {
            SCOPED_TRACE(testing::Message() << "model " << model << (interactive ? " interactive" : " batch"));
            env.bus.remove(kAddress);
            sim::LoggingInstrument& i =
                logger(kAddress, model, 1, 20, {.firmware = model == 1 ? 20 : -1, .description = {}, .serial = 0});
            ASSERT_EQ(startLogging(i, QStringLiteral("Running"), 30), 30);
            const qint64 fp = i.freePointer();
            ASSERT_EQ(fp, i.sessionAddress(2) + 60 + 30 * i.recordWords());
            ASSERT_EQ(i.flash(fp, 8), std::vector<std::uint16_t>(8, 0xFFFF));
            reread(kAddress);
            i.flashReads.clear();
            env.bus.clearRequests();

            RecordingProgress progress;
            const QString file = path(QStringLiteral("newest-%1-%2.tvd").arg(model).arg(interactive));
            const Result r = write(file, 2, interactive, false, 0, &progress);
            ASSERT_TRUE(r.ok());
            EXPECT_EQ(r.records, 30);
            // Header, configuration and session header as the instrument holds them, then its 30
            // records and nothing after them.
            const df::TvdParts want = expected(i, 2);
            EXPECT_EQ(want.records.size(), 30 * 2 * i.recordWords());
            EXPECT_EQ(readAll(file), want.bytes());
            EXPECT_EQ(badReads(env, i, fp), QStringList());
            if (interactive) {
                EXPECT_EQ(progress.counts.constLast(), QStringLiteral("30 / 30"));
                EXPECT_EQ(progress.values.back(), progress.maximum);
            }
        }
    }
}

TEST_F(Writer, ASessionThatFillsTheFlashIsReadToItsLastRecordAndNoFurther)
{
    // A small flash, 1024 words of data area, filled by one session of four-word records: the
    // last block would run past the end of the flash.
    sim::LoggingInstrument& i = sim::addLogger(env.bus, kAddress, 12);
    i.setFlashWords(i.dataStart() + 1024);
    ASSERT_EQ(startLogging(i, QStringLiteral("Full"), 0), 0);
    ASSERT_EQ(i.fillLastSession(), (1024 - 60) / 4);
    ASSERT_EQ(i.freePointer(), i.flashWords());
    reread(kAddress);
    ASSERT_EQ(sensor.RecordSize(), 4);
    i.flashReads.clear();
    env.bus.clearRequests();

    for (const int block : {SmallBlockWords, LargeBlockWords}) {
        const QString file = path(QStringLiteral("full-%1.tvd").arg(block));
        const Result r = write(file, 1, false, false, 0, nullptr, block);
        ASSERT_TRUE(r.ok()) << block;
        EXPECT_EQ(r.records, 241) << block;
        EXPECT_EQ(readAll(file), expected(i, 1).bytes()) << block;
        EXPECT_EQ(badReads(env, i, i.freePointer()), QStringList()) << block;
    }
}

TEST_F(Writer, AnEndRecordBeforeTheFreePointerEndsTheRecords)
{
    // An instrument that marks the end of its records with an end record and keeps its free
    // pointer ten words behind the mark (four-word records).
    sim::LoggingInstrument& i = logger(kAddress, 12, 0, 0);
    i.writeEndRecords = true;
    ASSERT_EQ(startLogging(i, QStringLiteral("Marked"), 10), 10);
    const qint64 mark = i.freePointer();
    ASSERT_EQ(i.flash(mark, 2), (std::vector<std::uint16_t>{0, 0}));
    i.setFreePointer(static_cast<std::uint32_t>(mark + 10));
    reread(kAddress);
    ASSERT_EQ(sensor.RecordSize(), 4);

    RecordingProgress progress;
    const QString file = path(QStringLiteral("marked.tvd"));
    const Result r = write(file, 1, true, false, 0, &progress);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.records, 10);
    // The head counted the 12 whole records before the free pointer ((60 + 40 + 10 - 60) / 4);
    // the records stop at the mark.
    const QByteArray bytes = readAll(file);
    const df::TvdParts want = expected(i, 1);
    EXPECT_EQ(bytes.left(128).split('\n').value(5), " 12 \r");
    EXPECT_EQ(bytes.mid(128), want.config + want.session + want.records);
    EXPECT_EQ(want.records.size(), 10 * 8);
    EXPECT_EQ(progress.counts.constLast(), QStringLiteral("10 / 10"));
    EXPECT_EQ(progress.values.back(), progress.maximum);
}

TEST_F(Writer, ControlCharactersOfTheInstrumentsTextsBecomeBlanksAndTheFileReads)
{
    sim::LoggingInstrument& i = logger(kAddress, 12, 0, 0, {.firmware = -1, .description = QStringLiteral("Well\r\n7"), .serial = 0});
    ASSERT_EQ(startLogging(i, QStringLiteral("Pier\n2"), 5), 5);
    reread(kAddress);
    ASSERT_EQ(sensor.Description(), QStringLiteral("Well\r\n7"));

    const QString file = path(QStringLiteral("texts.tvd"));
    ASSERT_TRUE(write(file, 1, true).ok());
    const QByteArray bytes = readAll(file);
    const QList<QByteArray> lines = bytes.left(128).split('\n');
    ASSERT_EQ(lines.size(), 14);  // thirteen lines
    EXPECT_EQ(lines[2], "Well  7\r");
    EXPECT_EQ(lines[4], "Pier 2\r");
    EXPECT_EQ(bytes, expected(i, 1).bytes());
    // As the File Display window reads it, with its messages on.
    CSensor back;
    ASSERT_TRUE(back.ReadFile(file, false));
    EXPECT_EQ(back.Description(), QStringLiteral("Well  7"));
    EXPECT_EQ(back.RecordCount(), 5);
    EXPECT_TRUE(env.prompts.shown.empty());
}

TEST_F(Writer, AFailedReadPartWayKeepsThePartialFileThatHoldsARecord)
{
    sim::LoggingInstrument& i = logger(kAddress, 12, 1, 100);
    const qint64 a = sensor.SessionAddress(1);
    // The third block fails: 60 records made it.
    const qint64 bad = a + 60 + 2 * 120 + 5;
    i.failPageRead(bad / 4096, bad % 4096);
    const QByteArray records = expected(i, 1).records;
    const int recordBytes = 2 * sensor.RecordSize();
    const int made = 240 / sensor.RecordSize();

    // The upload window keeps what was written and says so.
    const QString kept = path(QStringLiteral("kept.tvd"));
    const Result r = write(kept, 1, true);
    EXPECT_EQ(r.end, End::RecordReadFailed);
    EXPECT_EQ(r.records, made);
    EXPECT_TRUE(env.prompts.texts().constLast().endsWith(
        QStringLiteral("\r\n\r\nPartial file saved: \"%1\" holds %2 whole records of the session's "
                       "%3. To add the rest, upload the session again into this file and choose Append.")
            .arg(kept)
            .arg(made)
            .arg(r.total)))
        << env.prompts.texts().constLast().toStdString();
    const df::TvdParts parts = expected(i, 1);
    EXPECT_EQ(readAll(kept), parts.head + parts.config + parts.session + records.left(made * recordBytes));
    EXPECT_EQ(env.main.statusText, QStringLiteral("%1 Records ").arg(made));

    // The batch keeps the same partial file, without a word; and an appended file keeps what it
    // got.
    env.prompts.shown.clear();
    const QString batch = path(QStringLiteral("batch.tvd"));
    const Result b = write(batch, 1, false);
    EXPECT_EQ(b.end, End::RecordReadFailed);
    EXPECT_EQ(b.records, made);
    EXPECT_EQ(b.total, 100);
    EXPECT_EQ(readAll(batch), readAll(kept));
    EXPECT_TRUE(env.prompts.shown.empty());

    const QString appended = path(QStringLiteral("appended.tvd"));
    const QByteArray start = parts.head + parts.config + parts.session + records.left(20 * recordBytes);
    df::writeFile(appended, start);
    const Result a2 = write(appended, 1, false, true, 20);
    EXPECT_EQ(a2.end, End::RecordReadFailed);
    // Blocks from record 20 on: 20 to 49 came, the block from record 50 failed.
    EXPECT_EQ(readAll(appended), parts.head + parts.config + parts.session + records.left(50 * recordBytes));

    // A batch file that would hold no record is not left: its next run could not append to it.
    const qint64 head = a + 2;
    i.failPageRead(head / 4096, head % 4096);
    const QString removed = path(QStringLiteral("removed.tvd"));
    EXPECT_EQ(write(removed, 1, false).end, End::HeaderReadFailed);
    EXPECT_FALSE(QFileInfo::exists(removed));
}

TEST_F(Writer, CancelStopsAfterTheRecordWithAPartialFile)
{
    logger(kAddress, 12, 1, 300);
    RecordingProgress progress;
    progress.cancelAfter = 7;
    const QString file = path(QStringLiteral("c.tvd"));
    const Result r = write(file, 1, true, false, 0, &progress);
    EXPECT_EQ(r.end, End::Cancelled);
    EXPECT_EQ(r.records, 8);
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral("User Canceled. Partial file saved: \"%1\" holds "
                                         "8 whole records of the session's 300. To add the rest, upload the session "
                                         "again into this file and choose Append.")
                              .arg(file)});
    CSensor back;
    ASSERT_TRUE(back.ReadFile(file, true));
    EXPECT_EQ(back.RecordCount(), 8);
}

TEST_F(Writer, TheWindowSeesProgressCountsAndStatusTexts)
{
    logger(kAddress, 12, 1, 120);
    RecordingProgress progress;
    env.main.statusHistory.clear();
    const QString file = path(QStringLiteral("p.tvd"));
    ASSERT_TRUE(write(file, 1, true, false, 0, &progress).ok());
    EXPECT_EQ(progress.minimum, 0);
    EXPECT_EQ(progress.maximum, 12);  // 120 / 50 rounded to even, and ten
    // From 0: the head (1), the configuration (4), the session header (3); then 120 / 50 + 10.
    EXPECT_EQ(progress.values.front(), 0);
    EXPECT_EQ(std::vector<int>(progress.values.begin() + 1, progress.values.begin() + 4), (std::vector<int>{1, 5, 8}));
    EXPECT_EQ(progress.values.back(), 12);
    EXPECT_EQ(progress.counts.constLast(), QStringLiteral("120 / 120"));
    EXPECT_GT(progress.events, 0);
    EXPECT_EQ(AppSettings::GetText(QStringLiteral("Upload"), QStringLiteral("LastUpload")), file);

    const auto& history = env.main.statusHistory;
    ASSERT_GE(history.size(), 5u);
    EXPECT_EQ(history[0].first, QStringLiteral("Uploading Session Data"));
    EXPECT_EQ(history[1].first, QStringLiteral("Uploading Session Headers "));
    EXPECT_EQ(history[2], std::make_pair(QStringLiteral("Uploading Session Data (120)  "), QStringLiteral("0")));
    EXPECT_EQ(history[3], std::make_pair(QStringLiteral("-"), QStringLiteral("Record 1")));
    EXPECT_EQ(history.back(), std::make_pair(QStringLiteral("120 Records "), QStringLiteral("Uploaded ")));
}

TEST_F(Writer, TheWindowFollowsALongUploadAtAReadablePaceAndShowsItsEnd)
{
    // 3,000 records take several seconds on the line.
    logger(kAddress, 12, 1, 3000);
    RecordingProgress progress;
    progress.clock = &env.clock;
    env.main.statusHistory.clear();
    const qint64 started = env.clock.ms();
    ASSERT_TRUE(write(path(QStringLiteral("long.tvd")), 1, true, false, 0, &progress).ok());
    const qint64 took = env.clock.ms() - started;
    ASSERT_GT(took, 5000);

    // The counter at most ten times a second, and on for the whole upload (the last one is the
    // final state, shown at once).
    ASSERT_GE(progress.countTimes.size(), 3u);
    const std::vector<qint64> moving(progress.countTimes.begin(), progress.countTimes.end() - 1);
    EXPECT_GE(gaps(moving).first, 100);
    EXPECT_LE(gaps(moving).second, 300);
    EXPECT_EQ(progress.counts.constLast(), QStringLiteral("3,000 / 3,000"));
    EXPECT_EQ(progress.values.back(), progress.maximum);
    EXPECT_LE(progress.values.size(), std::size_t(took / 100 + 10));
    // The status bar repeats the record at most four times a second.
    const auto records = std::count_if(env.main.statusHistory.begin(), env.main.statusHistory.end(),
                                       [](const auto& p) { return p.second.startsWith(QLatin1String("Record ")); });
    EXPECT_GE(records, took / 1000);
    EXPECT_LE(records, took / 250 + 1);
    EXPECT_EQ(env.main.statusHistory.back(), std::make_pair(QStringLiteral("3000 Records "), QStringLiteral("Uploaded ")));
    // Events run at most twenty times a second, and never wait longer than a block's read.
    EXPECT_GE(gaps(progress.eventTimes).first, 50);
    EXPECT_LE(gaps(progress.eventTimes).second, 200);
}

TEST_F(Writer, AFileThatCannotBeWrittenIsNamedAndLeavesNothingTorn)
{
    logger(kAddress, 12, 1, 30);
    // A folder that does not exist: no file, and the message names it.
    const QString missing = path(QStringLiteral("nowhere/x.tvd"));
    const Result r = write(missing, 1, true);
    EXPECT_EQ(r.end, End::FileFailed);
    EXPECT_FALSE(r.fileError.isEmpty());
    EXPECT_TRUE(env.prompts.texts().constLast().contains(missing));
    EXPECT_FALSE(QFileInfo::exists(missing));

    // A folder that may not be written (for the superuser: immutable): the new file is made
    // beside the one it replaces, so the folder is named, and the earlier file stays.
    {
        const QString locked = path(QStringLiteral("locked"));
        ASSERT_TRUE(QDir().mkpath(locked));
        const QString earlier = QDir(locked).filePath(QStringLiteral("x.tvd"));
        df::writeFile(earlier, "the earlier file");
        const testsupport::UnwritableFile guard(locked);
        ASSERT_TRUE(guard.active());
        const Result r = write(earlier, 1, true);
        EXPECT_EQ(r.end, End::FileFailed);
        EXPECT_EQ(r.fileError, QStringLiteral("The folder \"%1\" cannot be written: %2.")
                                   .arg(locked, QString::fromLocal8Bit(std::strerror(::geteuid() == 0 ? EPERM : EACCES))));
        EXPECT_EQ(readAll(earlier), "the earlier file");
    }

    // A device (one of the test's own), also behind a link: neither a new file nor an append
    // writes to it or replaces it, and the message names the file.
    if (::geteuid() == 0) {
        const QString device = path(QStringLiteral("device"));
        const QString link = path(QStringLiteral("device.tvd"));
        ASSERT_TRUE(testsupport::MakeZeroDevice(device));
        ASSERT_TRUE(QFile::link(device, link));
        for (const QString& target : {device, link}) {
            for (const bool append : {false, true}) {
                SCOPED_TRACE(target.toStdString() + (append ? " append" : " new"));
                env.prompts.shown.clear();
                const Result r = write(target, 1, true, append, 0);
                EXPECT_EQ(r.end, End::FileFailed);
                EXPECT_TRUE(r.fileError.startsWith(QLatin1Char('"') + target + QStringLiteral("\" ")));
                ASSERT_FALSE(env.prompts.shown.empty());
                EXPECT_TRUE(env.prompts.texts().constLast().contains(r.fileError));
                EXPECT_TRUE(testsupport::IsCharacterDevice(device));
                EXPECT_TRUE(QFileInfo(link).isSymLink());
            }
        }
    }
}

TEST_F(Writer, ANewFileOnAFullDiskLeavesTheFileItWouldReplaceWhole)
{
    logger(kAddress, 12, 1, 30);
    const QString file = path(QStringLiteral("full.tvd"));
    df::writeFile(file, "the earlier file");
    for (const bool interactive : {true, false}) {
        Result r;
        {
            testsupport::FileSizeLimit full(0);
            ASSERT_TRUE(full.active());
            r = write(file, 1, interactive);
        }
        EXPECT_EQ(r.end, End::FileFailed) << interactive;
        EXPECT_EQ(readAll(file), "the earlier file") << interactive;
        EXPECT_EQ(QDir(env.dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("full")),
                  QStringList{QStringLiteral("full.tvd")});
    }
}

}  // namespace
