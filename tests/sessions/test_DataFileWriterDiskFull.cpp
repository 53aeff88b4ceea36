// An upload onto a disk that fills up: the message says what the system said, and nothing torn
// is left (a new file is not made, an appended one keeps what it held).

#include "UploadFixture.h"

#include "FileSizeLimit.h"

#include <QDir>
#include <QFileInfo>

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
    EXPECT_EQ(env.main.statusHistory.back(), std::make_pair(QStringLiteral("0 Records "), QStringLiteral("Uploaded ")));

    // An append: whole records written before the refusal stay, the torn one goes.
    const QString kept = path(QStringLiteral("kept.tvd"));
    ASSERT_TRUE(write(kept, 1, false).ok());
    const qint64 size = QFileInfo(kept).size();
    env.prompts.shown.clear();
    {
        testsupport::FileSizeLimit limit(size + 100);
        const DataFileWriter::Result r = write(kept, 1, true, true, 0);
        EXPECT_EQ(r.end, End::FileFailed);
        EXPECT_EQ(r.fileError, reason);
    }
    EXPECT_GE(QFileInfo(kept).size(), size);
    EXPECT_LE(QFileInfo(kept).size(), size + 100);
    ASSERT_EQ(env.prompts.texts().size(), 1);
    EXPECT_TRUE(env.prompts.texts().constFirst().contains(expectedLine));
}

}  // namespace
