// An upload onto a disk that fills up: the message says what the system said, and nothing torn
// is left (a new file is not made, an appended one keeps what it held).

#include "UploadFixture.h"

#include "FileSizeLimit.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

using namespace uploadtest;
using DataFileWriter::End;

namespace {

class DiskFull : public UploadTest {};

TEST_F(DiskFull, TheDataFileMessageGivesTheSystemsReason)
{
    logger(9, 12, 1, 300);
    const QString reason = testsupport::FileSizeLimit::reason();
    const QString expectedLine = QStringLiteral("could not be written:\r\n") + reason;

    // A new file: the records go past the limit part-way.
    const QString fresh = path(QStringLiteral("fresh.tvd"));
    {
        testsupport::FileSizeLimit limit(2048);
        const DataFileWriter::Result r = write(fresh, 1, true);
        EXPECT_EQ(r.end, End::FileFailed);
        EXPECT_EQ(r.fileError, reason);
    }
    ASSERT_FALSE(env.prompts.texts().isEmpty());
    EXPECT_TRUE(env.prompts.texts().constLast().contains(expectedLine)) << env.prompts.texts().constLast().toStdString();
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_EQ(QDir(env.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // The upload's last word counts what the file holds: nothing.
    EXPECT_EQ(env.main.statusHistory.back(), std::make_pair(QStringLiteral("0 Records "), QStringLiteral("Upload Failed ")));

    // An append: whole records written before the refusal stay, the torn one goes.
    const QString kept = path(QStringLiteral("kept.tvd"));
    const df::TvdParts parts = expected(*inst, 1);
    df::writeFile(kept, parts.head + parts.config + parts.session + parts.records.left(100 * 2 * inst->recordWords()));
    const qint64 size = QFileInfo(kept).size();
    env.prompts.shown.clear();
    {
        testsupport::FileSizeLimit limit(size + 100);
        const DataFileWriter::Result r = write(kept, 1, true, true, 100);
        EXPECT_EQ(r.end, End::FileFailed);
        EXPECT_EQ(r.fileError, reason);
    }
    EXPECT_GE(QFileInfo(kept).size(), size);
    EXPECT_LE(QFileInfo(kept).size(), size + 100);
    ASSERT_EQ(env.prompts.texts().size(), 1);
    EXPECT_TRUE(env.prompts.texts().constFirst().contains(expectedLine));
}

TEST_F(DiskFull, AnAppendOntoAFileEndingInsideARecordLeavesItAsItWasOrWithWholeRecords)
{
    sim::LoggingInstrument& i = logger(9, 12, 1, 300);
    const df::TvdParts parts = expected(i, 1);
    const QByteArray heads = parts.head + parts.config + parts.session;
    const qint64 recordBytes = 2 * i.recordWords();
    // An earlier upload of 100 records whose copy stopped 5 bytes short: 99 whole records and
    // part of the 100th.
    const QByteArray earlier = heads + parts.records.left(100 * recordBytes - 5);
    const QString file = path(QStringLiteral("cut.tvd"));
    const qint64 wholeEnd = heads.size() + 99 * recordBytes;

    struct Case {
        const char* what;
        qint64 limit;       // the disk's room for the file, 0 for none
        bool failRead;      // the instrument's flash read of the first new record fails
        qint64 wholeAdded;  // whole records appended before the end, -1: the file as it was
    };
    const Case cases[] = {
        {"the disk full at the first record", qint64(earlier.size()), false, -1},
        {"the disk full after ten records", wholeEnd + 10 * recordBytes + 3, false, 10},
        {"the first record cannot be read", 0, true, -1},
    };
    // The failed read comes last: it stays.
    for (const Case& c : cases) {
        if (c.failRead) {
            const qint64 bad = sensor.SessionAddress(1) + 60 + 99 * i.recordWords();
            i.failPageRead(bad / 4096, bad % 4096);
        }
        for (const bool interactive : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (interactive ? ", upload window" : ", batch"));
            df::writeFile(file, earlier);
            env.main.statusHistory.clear();
            DataFileWriter::Result r;
            {
                std::optional<testsupport::FileSizeLimit> full;
                if (c.limit > 0) {
                    full.emplace(c.limit);
                    ASSERT_TRUE(full->active());
                }
                r = write(file, 1, interactive, true, 99);
            }
            EXPECT_FALSE(r.ok());
            if (c.wholeAdded < 0) {
                EXPECT_EQ(readAll(file), earlier);
                EXPECT_EQ(r.records, 99);
            } else {
                EXPECT_EQ(readAll(file), heads + parts.records.left((99 + c.wholeAdded) * recordBytes));
                EXPECT_EQ(r.records, 99 + c.wholeAdded);
            }
            if (interactive) {
                EXPECT_EQ(env.main.statusHistory.back(),
                          std::make_pair(QStringLiteral("%1 Records ").arg(r.records), QStringLiteral("Upload Failed ")));
            }
        }
    }
}

TEST_F(DiskFull, AFileThatChangedSinceItWasChosenIsNotAppendedTo)
{
    sim::LoggingInstrument& i = logger(9, 12, 1, 300);
    const df::TvdParts parts = expected(i, 1);
    const QByteArray heads = parts.head + parts.config + parts.session;
    const qint64 recordBytes = 2 * i.recordWords();
    const QString file = path(QStringLiteral("moved.tvd"));
    // Taken as an earlier upload of 50 records; the file now holds more, or fewer.
    for (const int records : {51, 49}) {
        SCOPED_TRACE(records);
        const QByteArray now = heads + parts.records.left(records * recordBytes);
        df::writeFile(file, now);
        env.prompts.shown.clear();
        const DataFileWriter::Result r = write(file, 1, true, true, 50);
        EXPECT_EQ(r.end, End::FileFailed);
        EXPECT_EQ(r.fileError, DataFileWriter::FileChangedText());
        EXPECT_EQ(readAll(file), now);
        ASSERT_EQ(env.prompts.texts().size(), 1);
        EXPECT_TRUE(env.prompts.texts().constFirst().contains(DataFileWriter::FileChangedText()));
    }
}

}  // namespace
