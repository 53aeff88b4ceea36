// The upload of a session as the user runs it from the main window's Session menu, on a simulated
// logger: how each way the upload ends reads in the main window's status bar and the upload
// window, and what the data file holds afterwards.

#include "MenuProgram.h"

#include "DataFiles.h"
#include "FileSizeLimit.h"
#include "LeadMove.h"
#include "ModelCodes.h"
#include "ShellEnv.h"
#include "UnwritableFile.h"

#include "Flash.h"
#include "LineFaults.h"
#include "Profiles.h"

#include "sensorwindow/frmSensor.h"
#include "sessions/frmUpload.h"
#include "shell/Main.h"

#include <QAction>
#include <QDir>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

namespace df = testsupport::datafiles;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

template <typename T>
T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QLatin1String(name));
}

// How one upload went, as the user saw it once it had ended.
struct Seen {
    QString state;              // the upload window's state line ("" when the window had closed)
    QString counter;            // its record counter
    QString status, extStatus;  // the main window's status bar panels
    QString appendQuestion;     // the text of the append question, when it came
};

class Upload : public ::testing::Test {
protected:
    shelltest::ShellEnv env;
    std::unique_ptr<Main> main;
    sim::LoggingInstrument* logger = nullptr;
    QString file;

    void SetUp() override
    {
        env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
        env.ports.openable << QStringLiteral("/dev/simport3");
        logger = &sim::addLogger(env.bus, 1, ModelCode::Pelagix, 1, 480);
        file = env.dir.filePath(QStringLiteral("s2.tvd"));
        main = apptest::startProgram(env);
        apptest::selectNode(QStringLiteral("S001P001"));
    }
    void TearDown() override { apptest::closeProgram(main); }

    QString panel(const char* name) const { return main->findChild<QLabel*>(QLatin1String(name))->text(); }

    // Runs Upload from the Session menu into the file: Answer ("cmdAppend", "cmdReplace") to an
    // append question, then a click on Start, with Before run just before it and While from the
    // first pending events of the upload on. Once it has ended, what the window and the status
    // bar show, and Done.
    Seen upload(const char* answer, const std::function<void()>& before, const std::function<void(frmUpload&)>& during,
                const std::function<void()>& after)
    {
        Seen seen;
        env.prompts.answerFiles({file});
        bool started = false;
        QObject guard;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &guard, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w)
                return;
            if (w->objectName() == QLatin1String("frmOverwrite")) {
                seen.appendQuestion = child<QLabel>(w, "lblMessage")->text();
                QPushButton* button = child<QPushButton>(w, answer);
                QTimer::singleShot(0, &guard, [button] { QTest::mouseClick(button, Qt::LeftButton); });
            } else if (frmUpload* u = frmUpload::Instance(); u == w && !started) {
                started = true;
                QTimer::singleShot(0, &guard, [&, u] {
                    if (during)
                        QTimer::singleShot(0, u, [&, u] { during(*u); });
                    before();
                    QTest::mouseClick(child<QPushButton>(u, "cmdStart"), Qt::LeftButton);
                    after();
                    seen.status = panel("STATUS");
                    seen.extStatus = panel("ExtStatus");
                    if (!u->isVisible())
                        return;  // it closed by itself
                    seen.state = child<QLabel>(u, "Label1")->text();
                    seen.counter = child<QLabel>(u, "lblCount")->text();
                    QTest::mouseClick(child<QPushButton>(u, "cmdCancel"), Qt::LeftButton);
                });
            }
        });
        poll.start(5);
        main->item(QStringLiteral("mnuSessionUpload"))->trigger();
        poll.stop();
        return seen;
    }
};

TEST_F(Upload, EachEndIsToldInTheStatusBarAndLeavesWholeRecords)
{
    const df::TvdParts parts = df::fromLogger(*logger, 1);
    const QByteArray heads = parts.head + parts.config + parts.session;
    const qsizetype recordBytes = 2 * logger->recordWords();
    ASSERT_EQ(parts.records.size(), 480 * recordBytes);
    const auto records = [&](int n) { return heads + parts.records.left(n * recordBytes); };
    // An earlier upload of the first 400 records, and one whose copy stopped 5 bytes short.
    const QByteArray earlier = records(400);
    const QByteArray cut = earlier.chopped(5);
    const QString question = QStringLiteral("The existing file s2.tvd is an earlier upload of this session.\r\n\r\n"
                                            "Append new records to this file?");
    const QString cutQuestion = QStringLiteral("The existing file s2.tvd is an earlier upload of this session.\r\n\r\n"
                                               "It ends with %1 bytes of a record that was not written whole; they "
                                               "are cut away before the new records are appended.\r\n\r\n"
                                               "Append new records to this file?")
                                    .arg(recordBytes - 5);
    const QString fileError = QStringLiteral("The data file \"%1\" could not be written:\r\n%2")
                                  .arg(file, testsupport::FileSizeLimit::reason());

    enum class How { Normally, DiskFull, Cancel, LineLost };
    struct Case {
        const char* what;
        QByteArray before;  // the file before the upload (none when empty)
        const char* answer;
        How how;
        qint64 room;  // DiskFull: the size the file may reach
        const char* state;
        const char* counter;
        const char* status;
        const char* extStatus;
        QByteArray after;  // the file after it, empty: checked below
        QString question;  // the append question, empty: none came
        QString message;   // the start of the one message shown, empty: none
    };
    const Case cases[] = {
        {"append", earlier, "cmdAppend", How::Normally, 0, "** Upload Complete **", "480 / 480", "480 Records ",
         "Uploaded ", records(480), question, {}},
        {"append onto a file that ends inside a record", cut, "cmdAppend", How::Normally, 0, "** Upload Complete **",
         "480 / 480", "480 Records ", "Uploaded ", records(480), cutQuestion, {}},
        {"replace into a full disk", earlier, "cmdReplace", How::DiskFull, earlier.size(), "** Upload Failed **",
         "0 / 480", "0 Records ", "Upload Failed ", earlier, question, fileError},
        {"append onto a full disk", earlier, "cmdAppend", How::DiskFull, earlier.size() + 10 * recordBytes + 3,
         "** Upload Failed **", "410 / 480", "410 Records ", "Upload Failed ", records(410), question, fileError},
        // The window closes, and with it its words in the status bar.
        {"cancel", {}, nullptr, How::Cancel, 0, "", "", "", "", {}, {}, QStringLiteral("User Canceled. Partial file saved:")},
        {"the line lost", {}, nullptr, How::LineLost, 0, "** Upload Failed **", nullptr, nullptr, "Upload Failed ", {}, {},
         QStringLiteral("The communications port COM 3 went away or stopped answering, and the program closed it.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(file);
        if (!c.before.isEmpty())
            df::writeFile(file, c.before);
        env.prompts.shown.clear();
        std::optional<testsupport::FileSizeLimit> full;
        int pageSelections = 0;
        const Seen seen = upload(
            c.answer,
            [&] {
                if (c.how == How::DiskFull)
                    full.emplace(c.room);
                // The port fails under the fourth flash page selected: a block of records has come.
                if (c.how == How::LineLost)
                    env.bus.setReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
                        const int start = request.size() >= 4 ? (std::uint8_t(request[2]) << 8 | std::uint8_t(request[3])) : 0;
                        if (request.size() >= 2 && request[1] == 16 && start == 0xF800 && ++pageSelections == 4)
                            env.line.failReads(QStringLiteral("Input/output error"));
                        return reply;
                    });
            },
            [&](frmUpload& u) {
                if (c.how == How::Cancel)
                    QTest::mouseClick(child<QPushButton>(&u, "cmdCancel"), Qt::LeftButton);
            },
            [&] {
                full.reset();
                env.bus.setReplyFilter({});
            });
        EXPECT_EQ(seen.state, QLatin1String(c.state));
        EXPECT_EQ(seen.extStatus, QLatin1String(c.extStatus));
        if (c.status) {
            EXPECT_EQ(seen.counter, QLatin1String(c.counter));
            EXPECT_EQ(seen.status, QLatin1String(c.status));
        }
        EXPECT_EQ(seen.appendQuestion, c.question);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(env.prompts.texts().isEmpty()) << env.prompts.texts().join(QLatin1Char('\n')).toStdString();
        } else {
            ASSERT_EQ(env.prompts.texts().size(), 1);
            EXPECT_TRUE(env.prompts.texts().constFirst().startsWith(c.message)) << env.prompts.texts().constFirst().toStdString();
        }
        const QByteArray written = readAll(file);
        if (!c.after.isEmpty()) {
            EXPECT_EQ(written, c.after);
        } else {
            // A partial file of whole records, and for a lost line the status bar counts them.
            const qint64 kept = (written.size() - heads.size()) / recordBytes;
            EXPECT_GT(kept, 0);
            EXPECT_LT(kept, 480);
            EXPECT_EQ(written, records(int(kept)));
            if (c.how == How::LineLost) {
                EXPECT_EQ(seen.status, QStringLiteral("%1 Records ").arg(kept));
            }
            // A cancel names the file and what it holds, as a lost line does.
            if (c.how == How::Cancel) {
                EXPECT_EQ(env.prompts.texts(),
                          QStringList{QStringLiteral("User Canceled. Partial file saved: "
                                                     "\"%1\" holds %2 whole records of the session's 480. To add the "
                                                     "rest, upload the session again into this file and choose Append.")
                                          .arg(file)
                                          .arg(kept)});
            }
        }
    }
}

// A folder that no longer takes the file when Start is clicked (made unwritable, or removed, after
// it was chosen) ends the upload before a record is asked for: the upload window says it failed,
// the message names the file and the reason, and nothing is written.
TEST_F(Upload, AFolderThatNoLongerTakesTheFileEndsTheUploadBeforeAnyRecordIsAskedFor)
{
    const QString folder = env.dir.filePath(QStringLiteral("out"));
    file = QDir(folder).filePath(QStringLiteral("s2.tvd"));
    const QString unwritable = QStringLiteral("The folder \"%1\" cannot be written: %2.")
                                   .arg(folder, testsupport::UnwritableFile::refusal());
    struct Case {
        const char* what;
        bool removed;
        QString reason;
    } cases[] = {{"unwritable", false, unwritable}, {"removed", true, QStringLiteral("No such file or directory")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(folder));
        env.prompts.shown.clear();
        std::optional<testsupport::UnwritableFile> locked;
        QList<int> functions;
        const Seen seen = upload(
            nullptr,
            [&] {
                if (c.removed)
                    QDir(folder).removeRecursively();
                else
                    locked.emplace(folder);
                env.bus.clearRequests();
            },
            {},
            [&] {
                for (const auto& r : env.bus.requests())
                    functions << r.function();
            });
        EXPECT_EQ(seen.state, QStringLiteral("** Upload Failed **"));
        EXPECT_EQ(seen.status, QStringLiteral("0 Records "));
        EXPECT_EQ(seen.extStatus, QStringLiteral("Upload Failed "));
        EXPECT_EQ(env.prompts.texts(),
                  QStringList{QStringLiteral("The data file \"%1\" could not be written:\r\n%2").arg(file, c.reason)});
        EXPECT_EQ(functions, QList<int>{});
        locked.reset();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{});
        QDir(folder).removeRecursively();
    }
}

}  // namespace

// On a line that loses one reply in twenty and holds every seventh answered reply back (the
// replies behind it queued): held 200 ms, within the retry's wait, the file holds every record
// once, in order, and nothing is told. Held 300 ms, after the retry's wait too, the upload fails
// and its box names the instrument that answered late and where the time-out is raised; as the
// box says, the program waits longer for it for a minute, so Upload again completes.
TEST_F(Upload, ALineThatLosesAndHoldsBackRepliesLeavesEveryRecordOnceInOrder)
{
    const df::TvdParts parts = df::fromLogger(*logger, 1);
    const QByteArray whole = parts.head + parts.config + parts.session + parts.records;
    for (const int heldMs : {200, 300}) {
        SCOPED_TRACE(heldMs);
        env.clock.advanceMs(61000);  // the pace an earlier case taught is forgotten
        QFile::remove(file);
        env.prompts.shown.clear();
        int answered = 0;
        const auto lossyUpload = [&] {
            return upload(
                "cmdReplace",
                [&] {
                    sim::setErrorRate(env.bus, 5);
                    env.bus.addReplyFilter([&](const QByteArray&, std::vector<sim::ReplyPart> reply) {
                        if (!reply.empty() && ++answered % 7 == 0)
                            for (sim::ReplyPart& part : reply)
                                part.delayUs += heldMs * 1000;
                        return reply;
                    });
                },
                {},
                [&] {
                    sim::setErrorRate(env.bus, 0);
                    env.bus.setReplyFilter({});
                });
        };
        lossyUpload();
        if (heldMs == 300) {
            // The failure is told at once; the late reply, in it when it came before, else in a
            // box of its own under the same title when it comes.
            env.clock.advanceMs(1000);
            env.clock.processEvents();
            const QStringList told = env.prompts.texts();
            ASSERT_GE(told.size(), 1);
            ASSERT_LE(told.size(), 2);
            EXPECT_TRUE(told[0].startsWith(QStringLiteral("** Communications Failure **"))) << told[0].toStdString();
            EXPECT_EQ(env.prompts.shown.back().title, env.prompts.shown.front().title);
            EXPECT_TRUE(told.back().contains(QStringLiteral("The sensor at address 1 answered, but ")))
                << told.back().toStdString();
            EXPECT_TRUE(told.back().endsWith(QStringLiteral("raise the TimeOut Level under Options > Communication...")))
                << told.back().toStdString();
            env.prompts.shown.clear();
            env.clock.advanceMs(5000);
            QFile::remove(file);
            lossyUpload();
        }
        EXPECT_GT(answered, 60);
        EXPECT_TRUE(env.prompts.texts().isEmpty()) << env.prompts.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(readAll(file), whole);
    }
}

// The lead moved to another instrument a few blocks into the upload, the adapter left in: the
// upload window says the upload failed, its one message names what answers and the partial file
// with its count, the file holds only the Pelagix's records, and the Sensor window's node shows
// the instrument that answers now, not read.
TEST_F(Upload, TheLeadMovedUnderAnUploadKeepsThePelagixsRecordsAndTheTreeShowsWhatAnswers)
{
    const df::TvdParts parts = df::fromLogger(*logger, 1);
    const QByteArray heads = parts.head + parts.config + parts.session;
    const qsizetype recordBytes = 2 * logger->recordWords();
    QFile::remove(file);
    env.prompts.shown.clear();
    std::optional<testsupport::LeadMove> move;
    const Seen seen = upload(
        nullptr,
        [&] {
            move.emplace(env.bus, 1, 6,
                         sim::makeInstrument(1, ModelCode::KP40, {.firmware = 20, .description = {}, .serial = 20001}));
        },
        {}, [] {});
    ASSERT_TRUE(move && move->moved());
    EXPECT_EQ(seen.state, QStringLiteral("** Upload Failed **"));
    EXPECT_EQ(seen.extStatus, QStringLiteral("Upload Failed "));
    const QByteArray written = readAll(file);
    const qint64 kept = (written.size() - heads.size()) / recordBytes;
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 480);
    EXPECT_TRUE(written == heads + parts.records.left(kept * recordBytes));
    ASSERT_EQ(env.prompts.texts().size(), 1) << env.prompts.texts().join(u'|').toStdString();
    EXPECT_TRUE(env.prompts.texts().constFirst().startsWith(
        QStringLiteral("This upload was reading the Pelagix with serial number 0000010001, but a KP40 with serial number "
                       "0000020001 answers at its address now")))
        << env.prompts.texts().constFirst().toStdString();
    EXPECT_TRUE(env.prompts.texts().constFirst().contains(
        QStringLiteral("Partial file saved: \"%1\" holds %2 whole records of the "
                       "session's 480.")
            .arg(file)
            .arg(kept)))
        << env.prompts.texts().constFirst().toStdString();
    const SensorTreeNode* node = frmSensor::Instance()->tree().find(SensorTree::SensorKey(1));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text, QStringLiteral("KP40: serial number 0000020001, not read"));
}
