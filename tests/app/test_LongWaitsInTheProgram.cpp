// The program while a request waits 20 s for a reply that does not come (the time-out of a slow
// radio network): the window's events run, so a click on a menu opens it, while what would talk
// on the line meanwhile (Rescan Sensors by its key) comes only once the wait is over, where the
// busy guard refuses it with its beep; a window closed meanwhile closes once the wait is over; and
// an upload's Cancel ends the upload at the try under way, with the records before it kept.

#include "MenuProgram.h"

#include "ModelCodes.h"
#include "ShellEnv.h"

#include "DataFiles.h"
#include "Flash.h"
#include "Profiles.h"

#include "link/Globals.h"
#include "sensorwindow/frmSensor.h"
#include "sessions/frmUpload.h"
#include "shell/Main.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class LongWaits : public ::testing::Test {
protected:
    shelltest::ShellEnv env;
    std::unique_ptr<Main> main;
    sim::LoggingInstrument* logger = nullptr;

    void SetUp() override
    {
        env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
        env.ports.openable << QStringLiteral("/dev/simport3");
        logger = &sim::addLogger(env.bus, 1, ModelCode::Pelagix, 1, 480);
        main = apptest::startProgram(env);
        gComm.giTimeout = 20000;
    }
    void TearDown() override { apptest::closeProgram(main); }

    // Runs Act at the next turn of events after virtual time At: inside the wait under way, as
    // the user's input comes.
    void atTurn(qint64 at, std::function<void()> act)
    {
        env.clock.at(at, [act = std::move(act)] { QTimer::singleShot(0, act); });
    }
};

// A Refresh of the instrument, silent now, at a 20 s time-out: during its tries the File menu
// opens on a click; F5 comes once the tries have ended, and is refused with a beep (the Refresh
// holds the busy guard); a window closed meanwhile closes once the tries have ended (the Sensor
// window, busy with the Refresh, refuses it).
TEST_F(LongWaits, ARefreshLetsMenusOpenRefusesCommandsAndPutsOffAClose)
{
    apptest::selectNode(QStringLiteral("P001"));
    frmSensor* w = frmSensor::Instance();
    ASSERT_NE(w, nullptr);
    env.bus.setReplyFilter([](const QByteArray&, std::vector<sim::ReplyPart>) { return std::vector<sim::ReplyPart>{}; });
    env.clock.advanceMs(61000);
    const qint64 start = env.clock.ms();
    QMenu* file = main->menuBar()->actions().value(0)->menu();
    ASSERT_NE(file, nullptr);
    qint64 menuAt = -1;
    QObject::connect(file, &QMenu::aboutToShow, [&] { menuAt = env.clock.ms(); });
    int scans = 0;
    env.bus.clearRequests();
    atTurn(start + 5000, [&] {
        QMenuBar* bar = main->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions().value(0)).center());
    });
    atTurn(start + 6000, [&] { file->hide(); });
    atTurn(start + 8000, [&] {
        QTest::keyClick(main.get(), Qt::Key_F5);
        scans = static_cast<int>(env.bus.requests().size());
    });
    atTurn(start + 12000, [&] { QTest::mouseClick(w, Qt::LeftButton); });
    // A window of its own, open before the wait, and the Sensor window, whose instrument is read.
    struct Other : QWidget {
        std::function<qint64()> now;
        qint64 closedAt = -1;
        bool closedInAWait = false;
        void closeEvent(QCloseEvent* e) override
        {
            closedAt = now();
            closedInAWait = platform::LineWaits();
            QWidget::closeEvent(e);
        }
    } other;
    other.now = [this] { return env.clock.ms(); };
    other.show();
    atTurn(start + 25000, [&] {
        other.close();
        w->close();
    });

    w->cmdRefresh_Click();
    const qint64 took = env.clock.ms() - start;
    EXPECT_GE(took, 40000);
    EXPECT_GE(menuAt, start + 5000);
    EXPECT_LE(menuAt, start + 5500);
    // Nothing but the Refresh's own requests: F5 started no scan.
    for (const sim::LoggedRequest& r : env.bus.requests())
        EXPECT_TRUE(r.address() == 1 || r.function() == 64) << testsupport::hex(r.frame).toStdString();
    EXPECT_GE(scans, 1);
    // The closes were put off: the Sensor window, busy with its Refresh then, stays (it refuses a
    // close while it reads); the other window closes once the wait is over.
    EXPECT_EQ(frmSensor::Instance(), w);
    EXPECT_TRUE(w->isVisible());
    apptest::MenuProgram::settle();
    EXPECT_FALSE(other.isVisible());
    EXPECT_FALSE(other.closedInAWait);
    EXPECT_GE(other.closedAt, start + 41000);
    ASSERT_EQ(frmSensor::Instance(), w);
    w->close();
    apptest::MenuProgram::settle();
    EXPECT_TRUE(frmSensor::Instance() == nullptr || !frmSensor::Instance()->isVisible());
}

// An upload whose instrument goes silent after some records, at a 20 s time-out: Cancel, pressed
// 6.6 s into the try under way, ends the upload then (no retry, no further request), and the file
// keeps the whole records that came.
TEST_F(LongWaits, AnUploadsCancelEndsItAtTheTryUnderWay)
{
    apptest::selectNode(QStringLiteral("S001P001"));
    const QString path = env.dir.filePath(QStringLiteral("cut.tvd"));
    env.prompts.answerFiles({path});
    qint64 silentAt = -1;
    int requestsAtCancel = -1;
    int reads = 0;
    env.bus.setReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        if (request.size() > 1 && request[1] == 3 && ++reads > 12) {
            if (silentAt < 0) {
                silentAt = env.clock.ms();
                atTurn(silentAt + 6600, [&] {
                    requestsAtCancel = static_cast<int>(env.bus.requests().size());
                    QTest::mouseClick(frmUpload::Instance()->findChild<QPushButton*>(QStringLiteral("cmdCancel")),
                                      Qt::LeftButton);
                });
            }
            return std::vector<sim::ReplyPart>{};
        }
        return reply;
    });
    qint64 endedAt = -1;
    env.prompts.onShow = [&](const testsupport::ScriptedPrompts::Shown&) { endedAt = env.clock.ms(); };
    QObject guard;
    QTimer poll;
    bool started = false;
    QObject::connect(&poll, &QTimer::timeout, &guard, [&] {
        frmUpload* u = frmUpload::Instance();
        if (!u || QApplication::activeModalWidget() != u || started)
            return;
        started = true;
        QTimer::singleShot(0, &guard, [u] { QTest::mouseClick(u->findChild<QPushButton*>(QStringLiteral("cmdStart")), Qt::LeftButton); });
    });
    poll.start(5);
    main->item(QStringLiteral("mnuSessionUpload"))->trigger();
    poll.stop();
    env.prompts.onShow = nullptr;

    ASSERT_GE(silentAt, 0);
    ASSERT_GE(requestsAtCancel, 0);
    EXPECT_EQ(static_cast<int>(env.bus.requests().size()), requestsAtCancel);
    ASSERT_EQ(env.prompts.shown.size(), 1u) << env.prompts.texts().join('\n').toStdString();
    EXPECT_TRUE(env.prompts.shown[0].text.startsWith(QStringLiteral("User Canceled. Partial file saved:")))
        << env.prompts.shown[0].text.toStdString();
    EXPECT_GE(endedAt, silentAt + 6600);
    EXPECT_LE(endedAt, silentAt + 7100);
    // The whole records before the silent read, and nothing of it.
    const testsupport::datafiles::TvdParts parts = testsupport::datafiles::fromLogger(*logger, 1);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray got = written.readAll();
    const QByteArray heads = parts.head + parts.config + parts.session;
    const qsizetype recordBytes = 2 * logger->recordWords();
    ASSERT_GE(got.size(), heads.size());
    EXPECT_EQ((got.size() - heads.size()) % recordBytes, 0);
    EXPECT_TRUE(got == heads + parts.records.left(got.size() - heads.size()));
}

}  // namespace
