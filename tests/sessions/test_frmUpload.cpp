// The upload window and the batch upload's folder dialog, for their wiring: Start, the state
// line, View and Done, the copies handed to the File Display window, and the folder check.

#include "sessions/frmBatchUpload.h"
#include "sessions/frmUpload.h"

#include "UploadFixture.h"

#include "FileSizeLimit.h"
#include "FullFolder.h"
#include "LineFaults.h"
#include "LayoutChecks.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "platform/AppSettings.h"
#include "shell/Services.h"

#include "platform/widgets/WidgetSeams.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

using namespace uploadtest;

namespace {

constexpr int kAddress = 4;

// The File Display window: what it was asked to show and export.
class RecordingDataWindow : public services::DataWindow {
public:
    QStringList shown;
    std::vector<std::pair<QString, int>> exports;
    bool Display(const QString& fileName) override
    {
        shown << fileName;
        return true;
    }
    void Export(const QString& fileName, int filterIndex) override { exports.emplace_back(fileName, filterIndex); }
};

// A batch window that counts the rows changed.
struct CountingBatchView : sessions::BatchView {
    int changes = 0;
    void RowChanged(int) override { ++changes; }
    void Progress(const QString&) override {}
    bool Cancelled() override { return false; }
};

template <typename T>
T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QLatin1String(name));
}

class UploadWindow : public UploadTest {
protected:
    RecordingDataWindow data;

    void SetUp() override
    {
        logger(kAddress, 12, 2, 30);
        gPrefs.gsDefaultPath = env.dir.path();
        services::setDataWindow(&data);
    }
    void TearDown() override { services::setDataWindow(nullptr); }

    // Runs the window; Act is called with it once it shows.
    void display(int session, const std::function<void(frmUpload&)>& act)
    {
        QTimer::singleShot(0, [act] {
            frmUpload* w = frmUpload::Instance();
            ASSERT_NE(w, nullptr);
            act(*w);
        });
        frmUpload::Display(sensor, session, sensor.Sessions().value(session - 1));
    }
};

TEST_F(UploadWindow, StartUploadsThenViewAndDoneCloseTheWindow)
{
    const QString base = path(QStringLiteral("Lake"));
    env.prompts.answerFiles({base}, UploadSession::DataFile);
    display(2, [&](frmUpload& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Quorvex - Data Upload"));
        EXPECT_EQ(child<QLabel>(&w, "lblSession")->text(), QStringLiteral("Session 2"));
        EXPECT_TRUE(child<QLabel>(&w, "lblDate")->text().startsWith(QStringLiteral("First record: ")));
        EXPECT_EQ(child<QLabel>(&w, "Label1")->text(), QStringLiteral("Click Start to begin upload"));
        EXPECT_TRUE(gBusy.gbModbusOpActive);
        child<QPushButton>(&w, "cmdStart")->click();
        EXPECT_EQ(child<QLabel>(&w, "Label1")->text(), QStringLiteral("** Upload Complete **"));
        EXPECT_EQ(child<QLabel>(&w, "lblCount")->text(), QStringLiteral("30 / 30"));
        EXPECT_FALSE(child<QPushButton>(&w, "cmdStart")->isVisible());
        EXPECT_TRUE(child<QPushButton>(&w, "cmdView")->isVisible());
        EXPECT_EQ(child<QPushButton>(&w, "cmdCancel")->text(), QStringLiteral("Done"));
        child<QPushButton>(&w, "cmdView")->click();
    });
    EXPECT_EQ(readAll(base + QStringLiteral(".tvd")), expected(*inst, 2).bytes());
    EXPECT_EQ(data.shown, QStringList{base + QStringLiteral(".tvd")});
    EXPECT_EQ(AppSettings::GetText(QStringLiteral("Upload"), QStringLiteral("LastFile")), base + QStringLiteral(".tvd"));
    EXPECT_FALSE(gBusy.gbModbusOpActive);
    EXPECT_EQ(env.main.statusHistory.back(), std::make_pair(QString(), QString()));
}

TEST_F(UploadWindow, ACopyGoesThroughTheFileDisplayWindowsExport)
{
    const QString base = path(QStringLiteral("Copy"));
    env.prompts.answerFiles({base + QStringLiteral(".xls")}, UploadSession::WorkbookCopy);
    display(1, [](frmUpload& w) { child<QPushButton>(&w, "cmdStart")->click(); });
    EXPECT_EQ(readAll(base + QStringLiteral(".tvd")), expected(*inst, 1).bytes());
    EXPECT_EQ(data.shown, QStringList{base + QStringLiteral(".tvd")});
    ASSERT_EQ(data.exports.size(), 1u);
    EXPECT_EQ(data.exports[0], std::make_pair(base + QStringLiteral(".xls"), 2));
}

TEST_F(UploadWindow, AFailedUploadSaysSoInRedAndMakesNoCopy)
{
    // A word of the session's last records that cannot be read.
    const qint64 bad = sensor.SessionAddress(1) + 60 + 100;
    inst->failPageRead(bad / 4096, bad % 4096);
    env.prompts.answerFiles({path(QStringLiteral("Part.csv"))}, UploadSession::CsvCopy);
    bool fileAtBox = false;
    env.prompts.onShow = [&](const testsupport::ScriptedPrompts::Shown&) {
        fileAtBox = QFileInfo::exists(path(QStringLiteral("Part.tvd")));
    };
    display(1, [](frmUpload& w) {
        child<QPushButton>(&w, "cmdStart")->click();
        QLabel* state = child<QLabel>(&w, "Label1");
        EXPECT_EQ(state->text(), QStringLiteral("** Upload Failed **"));
        EXPECT_TRUE(state->styleSheet().contains(QStringLiteral("255, 0, 0")));
        child<QPushButton>(&w, "cmdCancel")->click();
    });
    env.prompts.onShow = nullptr;
    EXPECT_TRUE(data.exports.empty());
    EXPECT_TRUE(env.prompts.texts().constLast().contains(QStringLiteral("Partial file saved: ")))
        << env.prompts.texts().constLast().toStdString();
    EXPECT_TRUE(fileAtBox);
}

// A radio link (50 ms to each reply) holds back the reply to one read of the session's records by
// about 3 s, and the replies to the requests that come meanwhile follow it. With the time-out and
// retries of the "Radio network" preset the tries outwait it: the upload completes with the
// instrument's own records, each from its own place. With those of a direct cable the line is
// silent for longer than the tries: the upload fails, and the partial file holds exactly the
// records that came, each its own.
TEST_F(UploadWindow, AReplyThatComesLateIsNotTakenForOtherRecords)
{
    logger(kAddress + 1, 12, 1, 600);
    env.bus.setTurnaroundUs(50000);
    // The records are read in blocks of 120 words, each as 96 words and then 24: the reply to the
    // 24 words of the third block is held back.
    const qint64 tail = sensor.SessionAddress(1) + 60 + 2 * 120 + 96;
    const QByteArray whole = expected(*inst, 1).bytes();
    struct Case {
        const char* preset;
        int timeoutMs, retries;
        const char* state;
        const char* count;
    } cases[] = {{"Radio network", 1500, 3, "** Upload Complete **", "600 / 600"},
                 {"Direct cable", 125, 1, "** Upload Failed **", "60 / 600"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        gComm.giTimeout = c.timeoutMs;
        gComm.giRetries = c.retries;
        env.bus.clearFaults();
        env.bus.setReplyFilter({});
        sim::ReplyDelay delay;
        delay.delayMs = 3140;
        delay.startRegister = static_cast<int>(tail % 4096);
        delay.meanwhile = sim::ReplyDelay::Meanwhile::Queued;
        sim::delayOneReply(env.bus, delay);
        const QString base = path(QString::fromLatin1(c.preset));
        env.prompts.answerFiles({base}, UploadSession::DataFile);
        display(1, [&c](frmUpload& w) {
            child<QPushButton>(&w, "cmdStart")->click();
            EXPECT_EQ(child<QLabel>(&w, "Label1")->text(), QLatin1String(c.state));
            EXPECT_EQ(child<QLabel>(&w, "lblCount")->text(), QLatin1String(c.count));
            child<QPushButton>(&w, "cmdCancel")->click();
        });
        const QByteArray got = readAll(base + QStringLiteral(".tvd"));
        if (c.retries == 3) {
            EXPECT_EQ(got, whole);
        } else {
            // The heads and exactly the 60 records uploaded, each its own.
            const df::TvdParts parts = expected(*inst, 1);
            EXPECT_EQ(got, parts.head + parts.config + parts.session + parts.records.left(60 * 2 * inst->recordWords()));
            EXPECT_TRUE(env.prompts.texts().constLast().contains(
                QStringLiteral("holds 60 whole records of the session's 600. To add the rest, upload the session "
                               "again into this file and choose Append.")))
                << env.prompts.texts().constLast().toStdString();
        }
        // Let the held replies come and go before the next case.
        env.clock.advanceMs(5000);
        env.line.clearInput();
    }
}

// The message comes once the partial file is in place, and names it; a partial file that cannot
// be put in place (the disk full when it is completed) is told in the same message instead.
TEST_F(UploadWindow, ALineThatDiesMidUploadIsToldInOneMessageWithThePartialFile)
{
    logger(kAddress + 1, 12, 1, 600);
    const df::TvdParts parts = expected(*inst, 1);
    const qsizetype heads = parts.head.size() + parts.config.size() + parts.session.size();
    const qsizetype recordBytes = 2 * inst->recordWords();
    for (const bool diskFull : {false, true}) {
        SCOPED_TRACE(diskFull ? "the partial file cannot be written" : "the partial file is kept");
        env.prompts.shown.clear();
        // The port as the Sensor window (F5) opens it again after the first loss.
        if (!env.line.isOpen()) {
            ASSERT_TRUE(env.line.open(QStringLiteral("sim"), platform::SerialSettings{}, platform::Handshake::None));
            gAccess.gbConnected = true;
        }
        std::pair<QString, QString> finalStatus;
        // The port fails under the fourth page selection (every read of flash begins with one):
        // the session's first words, its header and one block of records have come. The disk may
        // then take nothing more.
        int pageSelections = 0;
        std::optional<testsupport::FileSizeLimit> full;
        env.bus.setReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
            const int start = request.size() >= 4 ? (std::uint8_t(request[2]) << 8 | std::uint8_t(request[3])) : 0;
            if (request.size() >= 2 && request[1] == 16 && start == 0xF800 && ++pageSelections == 4) {
                env.line.failReads(QStringLiteral("Input/output error"));
                if (diskFull)
                    full.emplace(0);
            }
            return reply;
        });
        const QString file = path(diskFull ? QStringLiteral("Full.tvd") : QStringLiteral("Dead.tvd"));
        env.prompts.answerFiles({file}, UploadSession::DataFile);
        // What the status bar, the window's counter and the disk say while the message is read.
        QString statusAtBox, counterAtBox;
        QByteArray fileAtBox;
        QStringList folderAtBox;
        display(1, [&](frmUpload& w) {
            env.prompts.onShow = [&](const testsupport::ScriptedPrompts::Shown&) {
                full.reset();
                statusAtBox = env.main.statusExt;
                counterAtBox = child<QLabel>(&w, "lblCount")->text();
                fileAtBox = readAll(file);
                folderAtBox = QDir(env.dir.path()).entryList(QDir::Files | QDir::Hidden);
            };
            child<QPushButton>(&w, "cmdStart")->click();
            EXPECT_EQ(child<QLabel>(&w, "Label1")->text(), QStringLiteral("** Upload Failed **"));
            env.prompts.onShow = nullptr;
            ASSERT_FALSE(env.main.statusHistory.empty());
            finalStatus = env.main.statusHistory.back();
            child<QPushButton>(&w, "cmdCancel")->click();
        });
        env.bus.setReplyFilter({});
        env.line.failReads(QString());
        ASSERT_FALSE(full.has_value());

        // What the file holds: the heads and the records of the one block read; nothing when it
        // could not be written.
        const QByteArray written = readAll(file);
        const qint64 kept = diskFull ? 0 : (written.size() - heads) / recordBytes;
        QString what;
        if (diskFull) {
            EXPECT_FALSE(QFileInfo::exists(file));
            what = DataFileWriter::FileErrorText(file, testsupport::FileSizeLimit::reason());
        } else {
            ASSERT_GT(written.size(), heads);
            EXPECT_GT(kept, 0);
            EXPECT_LT(kept, 600);
            EXPECT_EQ(written, parts.head + parts.config + parts.session + parts.records.left(kept * recordBytes));
            what = QStringLiteral("Partial file saved: \"%1\" holds %2 whole records of the "
                                  "session's 600. To add the rest, upload the session again into this file and "
                                  "choose Append.")
                       .arg(file)
                       .arg(kept);
        }
        // The file was in place (or gone, with no working file left) when the message came.
        EXPECT_EQ(fileAtBox, written);
        EXPECT_EQ(folderAtBox, diskFull ? QStringList() : QStringList{QFileInfo(file).fileName()});
        // The paced displays caught up with the file before the message, and the upload's last
        // word gives the same count.
        EXPECT_EQ(statusAtBox, QStringLiteral("Record %1").arg(kept));
        EXPECT_EQ(counterAtBox, QStringLiteral("%1 / 600").arg(kept));
        EXPECT_EQ(finalStatus, std::make_pair(QStringLiteral("%1 Records ").arg(kept), QStringLiteral("Upload Failed ")));
        EXPECT_EQ(env.prompts.texts(), QStringList{QStringLiteral("The communications port sim went away or stopped "
                                                                  "answering, and the program closed it.\r\n\r\n%1\r\n\r\n"
                                                                  "Rescan Sensors (F5) opens the port again.")
                                                       .arg(what)});
        EXPECT_FALSE(gAccess.gbConnected);
        QFile::remove(file);
    }
}

TEST_F(UploadWindow, CancelDuringTheUploadKeepsThePartialFileAndCloses)
{
    const QString base = path(QStringLiteral("Stop"));
    env.prompts.answerFiles({base}, UploadSession::DataFile);
    QString statusAtBox, counterAtBox;
    QByteArray fileAtBox;  // the message comes once the file is in place
    display(2, [&](frmUpload& w) {
        env.prompts.onShow = [&](const testsupport::ScriptedPrompts::Shown&) {
            statusAtBox = env.main.statusExt;
            counterAtBox = child<QLabel>(&w, "lblCount")->text();
            fileAtBox = readAll(base + QStringLiteral(".tvd"));
        };
        // Seen while events run after the first record; the second is the last written.
        QTimer::singleShot(0, &w, [&w] { child<QPushButton>(&w, "cmdCancel")->click(); });
        child<QPushButton>(&w, "cmdStart")->click();
    });
    env.prompts.onShow = nullptr;
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral("User Canceled. Partial file saved: \"%1.tvd\" "
                                         "holds 2 whole records of the session's 30. To add the rest, upload the "
                                         "session again into this file and choose Append.")
                              .arg(base)});
    EXPECT_EQ(statusAtBox, QStringLiteral("Record 2"));
    EXPECT_EQ(counterAtBox, QStringLiteral("2 / 30"));
    const df::TvdParts parts = expected(*inst, 2);
    EXPECT_EQ(readAll(base + QStringLiteral(".tvd")), parts.head + parts.config + parts.session +
                                                          parts.records.left(2 * 2 * inst->recordWords()));
    EXPECT_EQ(fileAtBox, readAll(base + QStringLiteral(".tvd")));
    EXPECT_TRUE(data.shown.isEmpty());
}

// Scripted message boxes, and the program's own file dialogs: a question a file dialog asks by
// itself comes up as a real message box.
class RealFileDialogs : public testsupport::ScriptedPrompts {
public:
    platform::WidgetPrompts real;
    FileChoice getSaveFileNameIndexed(const QString& title, const QString& directory, const QString& proposedName,
                                      const QString& filter, int filterIndex, platform::ExistingFile existing) override
    {
        return real.getSaveFileNameIndexed(title, directory, proposedName, filter, filterIndex, existing);
    }
};

TEST_F(UploadWindow, TheSaveDialogTakesAnEarlierUploadWithoutAQuestionAndAppendKeepsItsRecords)
{
    // A session still logging, uploaded once into Lake.tvd; it has logged on since.
    ASSERT_EQ(startLogging(*inst, QStringLiteral("Lake"), 10), 10);
    reread(kAddress);
    const QString file = path(QStringLiteral("Lake.tvd"));
    df::writeFile(file, expected(*inst, 3).bytes());
    const QByteArray earlier = readAll(file);
    inst->logRecords(15);
    reread(kAddress);

    RealFileDialogs prompts;
    platform::setPrompts(&prompts);
    // What comes up, in order. Each is acted on once, from a timer of its own, so that a dialog
    // it opens in turn is seen too.
    QStringList seen;
    QPointer<QWidget> acted;
    QObject guard;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    const auto act = [&](QWidget* w, const QString& what, std::function<void()> action) {
        seen << what;
        acted = w;
        QTimer::singleShot(0, &guard, std::move(action));
    };
    QObject::connect(&poll, &QTimer::timeout, &guard, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            return;
        if (waited.elapsed() > 20000) {  // a dialog the walk does not know: closed, so the test ends
            seen << QStringLiteral("left open: ") + w->metaObject()->className();
            w->close();
            return;
        }
        if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
            if (acted != w)
                act(w, QStringLiteral("file dialog"), [dialog] {
                    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                    name->setFocus();
                    name->setText(QStringLiteral("Lake.tvd"));
                    QTest::keyClick(name, Qt::Key_Return);
                });
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (acted != w)
                act(w, QStringLiteral("message box: ") + box->text(), [box] { box->button(QMessageBox::Yes)->click(); });
        } else if (w->objectName() == QLatin1String("frmOverwrite")) {
            if (acted != w)
                act(w, QStringLiteral("append question"), [w] { child<QPushButton>(w, "cmdAppend")->click(); });
        } else if (w == frmUpload::Instance()) {
            QPushButton* start = child<QPushButton>(w, "cmdStart");
            QPushButton* done = child<QPushButton>(w, "cmdCancel");
            if (acted != w && start->isVisible())
                act(w, QStringLiteral("upload window"), [start] { start->click(); });
            else if (done->text() == QLatin1String("Done") && !seen.contains(QStringLiteral("done")))
                act(w, QStringLiteral("done"), [done] { done->click(); });
        }
    });
    poll.start(10);
    frmUpload::Display(sensor, 3, sensor.Sessions().value(2));
    poll.stop();
    platform::setPrompts(&env.prompts);

    EXPECT_EQ(seen, (QStringList{QStringLiteral("file dialog"), QStringLiteral("append question"),
                                 QStringLiteral("upload window"), QStringLiteral("done")}));
    EXPECT_TRUE(prompts.shown.empty());
    // The earlier upload as it was, then the 15 records logged since.
    EXPECT_EQ(readAll(file), earlier + expected(*inst, 3).records.mid(10 * 2 * inst->recordWords()));
}

TEST_F(UploadWindow, AnAppendWithNothingNewSaysSoAndLeavesTheFileAsItWasOrCutsItsTornTail)
{
    // Session 2 is closed: a second upload into its file has no record to add.
    const QString base = path(QStringLiteral("Lake"));
    const QString file = base + QStringLiteral(".tvd");
    const QByteArray whole = expected(*inst, 2).bytes();
    const qsizetype recordBytes = 2 * inst->recordWords();

    // The first upload, through the window; then, for the second, the file as it left it or with
    // part of a record behind its last one (which the append cuts away).
    env.prompts.answerFiles({base}, UploadSession::DataFile);
    display(2, [](frmUpload& w) {
        child<QPushButton>(&w, "cmdStart")->click();
        child<QPushButton>(&w, "cmdCancel")->click();
    });
    ASSERT_EQ(readAll(file), whole);
    for (const qsizetype tail : {qsizetype(0), recordBytes - 3}) {
        SCOPED_TRACE(tail);
        df::writeFile(file, whole + QByteArray(tail, '\x5A'));
        QString question, state, counter;
        std::pair<QString, QString> status;
        bool viewShown = false;
        QStringList clipped;
        // The append question comes before the window: Append, then Start, as the user clicks
        // them; what the window shows once the upload has ended, then Done.
        QObject guard;
        QTimer poll;
        bool started = false;
        QObject::connect(&poll, &QTimer::timeout, &guard, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (w && w->objectName() == QLatin1String("frmOverwrite") && question.isEmpty()) {
                question = child<QLabel>(w, "lblMessage")->text();
                QTimer::singleShot(0, &guard, [w] { QTest::mouseClick(child<QPushButton>(w, "cmdAppend"), Qt::LeftButton); });
            } else if (frmUpload* u = frmUpload::Instance(); u && w == u && !started) {
                started = true;
                QTimer::singleShot(0, &guard, [&, u] {
                    QTest::mouseClick(child<QPushButton>(u, "cmdStart"), Qt::LeftButton);
                    state = child<QLabel>(u, "Label1")->text();
                    counter = child<QLabel>(u, "lblCount")->text();
                    status = env.main.statusHistory.back();
                    viewShown = child<QPushButton>(u, "cmdView")->isVisible();
                    clipped = testsupport::clippedTexts(u);
                    QTest::mouseClick(child<QPushButton>(u, "cmdCancel"), Qt::LeftButton);
                });
            }
        });
        poll.start(5);
        env.prompts.answerFiles({base}, UploadSession::DataFile);
        frmUpload::Display(sensor, 2, sensor.Sessions().value(1));
        poll.stop();
        EXPECT_TRUE(question.endsWith(QStringLiteral("Append new records to this file?"))) << question.toStdString();
        EXPECT_EQ(state, QStringLiteral("** Upload Complete **"));
        EXPECT_EQ(counter, QStringLiteral("No new records: the file already holds all 30."));
        EXPECT_EQ(status, std::make_pair(QStringLiteral("30 Records "), QStringLiteral("Already Uploaded ")));
        EXPECT_TRUE(viewShown);
        EXPECT_EQ(clipped, QStringList());
        EXPECT_TRUE(env.prompts.texts().isEmpty()) << env.prompts.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(readAll(file), whole);
    }
}

TEST_F(UploadWindow, NoRecordsNoWindow)
{
    sim::LoggingInstrument::SessionPlan plan;
    plan.name = QStringLiteral("Empty");
    ASSERT_NE(inst->startSession(plan), 0u);
    reread(kAddress);
    frmUpload::Display(sensor, 3, QStringLiteral("Empty"));
    EXPECT_EQ(env.prompts.texts(), QStringList{QStringLiteral("The are no records to upload!")});
    EXPECT_TRUE(env.prompts.fileDialogs.empty());
}

TEST_F(UploadWindow, TheUploadWindowAndTheFolderDialogShowTheirTextsInFull)
{
    env.prompts.answerFiles({path(QStringLiteral("Lake"))}, UploadSession::DataFile);
    display(2, [](frmUpload& w) {
        EXPECT_EQ(testsupport::clippedTextsWhenShown(&w), QStringList()) << "before";
        child<QPushButton>(&w, "cmdStart")->click();
        EXPECT_EQ(testsupport::clippedTexts(&w), QStringList()) << "complete";
        child<QPushButton>(&w, "cmdCancel")->click();
    });
    QTimer::singleShot(0, [] {
        frmBatchUploadFolder* d = frmBatchUploadFolder::Instance();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(testsupport::clippedTextsWhenShown(d), QStringList());
        child<QPushButton>(d, "cmdCancel")->click();
    });
    frmBatchUploadFolder::Display();

    // The append question, also when it tells of a part-record that the append cuts away.
    for (const qint64 partBytes : {0, 11}) {
        frmOverwrite question(path(QStringLiteral("Lake Erie north shore, summer")), nullptr, partBytes);
        EXPECT_EQ(testsupport::clippedTextsWhenShown(&question), QStringList()) << partBytes;
    }
}

TEST_F(UploadWindow, TheFolderDialogRefusesAFolderThatDoesNotExist)
{
    std::vector<sessions::BatchRow> rows(1);
    rows[0].checked = true;
    CountingBatchView view;

    QString chosen;
    QTimer::singleShot(0, [&] {
        frmBatchUploadFolder* d = frmBatchUploadFolder::Instance();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(child<QLineEdit>(d, "FolderName")->text(), env.dir.path());
        child<QLineEdit>(d, "FolderName")->setText(path(QStringLiteral("missing")));
        child<QPushButton>(d, "cmdOK")->click();
        EXPECT_EQ(env.prompts.texts(), QStringList{QStringLiteral("Specified Path Does Not Exist")});
        EXPECT_EQ(env.prompts.shown.back().title, QStringLiteral("Quorvex - Select batch upload folder"));
        EXPECT_TRUE(d->isVisible());
        env.prompts.answerFolder(env.dir.path());
        child<QPushButton>(d, "cmdBrowse")->click();
        EXPECT_EQ(env.prompts.folderDialogs.back().prompt, QStringLiteral("Select a folder where you want to save your files."));
        child<QPushButton>(d, "cmdOK")->click();
    });
    chosen = frmBatchUploadFolder::Display();
    EXPECT_EQ(chosen, env.dir.path());

    // Cancelled: the rows stay as they were.
    QTimer::singleShot(0, [] { child<QPushButton>(frmBatchUploadFolder::Instance(), "cmdCancel")->click(); });
    sessions::UploadSelectedSensors(nullptr, rows, view);
    EXPECT_EQ(view.changes, 0);
    EXPECT_TRUE(rows[0].status.isEmpty());
}

// A folder on a full disk takes an empty file but not a data file: the folder dialog refuses it
// with the system's reason and stays open, before any instrument is asked for a record; the check
// leaves nothing in the folder.
TEST_F(UploadWindow, TheFolderDialogRefusesAFolderOnAFullDisk)
{
    testsupport::FullFolder full(path(QStringLiteral("full")));
    REQUIRE_FULL_FOLDER(full, 0);
    std::vector<sessions::BatchRow> rows(1);
    rows[0].checked = true;
    CountingBatchView view;
    env.bus.clearRequests();
    bool shown = false;
    QTimer::singleShot(0, [&] {
        frmBatchUploadFolder* d = frmBatchUploadFolder::Instance();
        ASSERT_NE(d, nullptr);
        shown = true;
        child<QLineEdit>(d, "FolderName")->setText(full.path());
        child<QPushButton>(d, "cmdOK")->click();
        EXPECT_EQ(env.prompts.texts(),
                  QStringList{QStringLiteral("Nothing can be saved in the folder \"%1\": %2.\r\nNothing was uploaded. "
                                             "Choose another folder.")
                                  .arg(full.path(), testsupport::FullFolder::reason())});
        EXPECT_TRUE(d->isVisible());
        child<QPushButton>(d, "cmdCancel")->click();
    });
    sessions::UploadSelectedSensors(nullptr, rows, view);
    EXPECT_TRUE(shown);
    EXPECT_EQ(view.changes, 0);
    EXPECT_TRUE(env.bus.requests().empty());
    EXPECT_EQ(full.others(), QStringList());
    EXPECT_EQ(full.freeBytes(), 0);
}

}  // namespace
