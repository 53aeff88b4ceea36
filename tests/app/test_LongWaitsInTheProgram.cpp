// The program while a request waits 20 s for a reply that does not come (the time-out of a slow
// radio network): the window's events run, so a click on a menu opens it, while what would talk
// on the line meanwhile (Rescan Sensors by its key) is refused with the busy beep at once, and
// never runs later; a window closed meanwhile closes once the request's operation is over; an
// upload's Cancel ends the upload at the try under way, with the records before it kept, and a
// Cancel during its heads says so; Find Sensors' Stop ends the search within the try under way.

#include "MenuProgram.h"

#include "ModelCodes.h"
#include "ShellEnv.h"

#include "DataFiles.h"
#include "Flash.h"
#include "Profiles.h"

#include "link/Globals.h"
#include "sensorwindow/frmFindSensors.h"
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
// opens on a click; F5 is refused with a beep at once, and starts no scan later; windows closed
// meanwhile (one of its own, the Sensor window) close once the Refresh is over, not under it.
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
    int beepsAtF5 = -1;
    env.bus.clearRequests();
    atTurn(start + 5000, [&] {
        QMenuBar* bar = main->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions().value(0)).center());
    });
    atTurn(start + 6000, [&] { file->hide(); });
    atTurn(start + 8000, [&] {
        const int before = env.desktop.beeps;
        QTest::keyClick(main.get(), Qt::Key_F5);
        beepsAtF5 = env.desktop.beeps - before;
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
    EXPECT_EQ(beepsAtF5, 1);
    // The closes were put off: both windows stay while the Refresh runs, and close once it is over.
    EXPECT_EQ(frmSensor::Instance(), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(other.isVisible());
    QEventLoop idle;
    QTimer::singleShot(200, &idle, &QEventLoop::quit);
    idle.exec();
    apptest::MenuProgram::settle();
    EXPECT_FALSE(other.isVisible());
    EXPECT_FALSE(other.closedInAWait);
    EXPECT_GE(other.closedAt, start + 41000);
    EXPECT_TRUE(frmSensor::Instance() == nullptr || !frmSensor::Instance()->isVisible());
    // Nothing but the Refresh's own requests: F5 started no scan, then or later.
    for (const sim::LoggedRequest& r : env.bus.requests())
        EXPECT_TRUE(r.address() == 1 || r.function() == 64) << testsupport::hex(r.frame).toStdString();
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

// Cancel while the upload reads the session's heads (the instrument silent from the upload's first
// read): the read ends at the try under way and the box tells the cancel as after a record, never
// a bare status code ("** Unknown Error Code 90 **").
TEST_F(LongWaits, AnUploadsCancelDuringItsHeadsIsToldAsACancel)
{
    apptest::selectNode(QStringLiteral("S001P001"));
    const QString path = env.dir.filePath(QStringLiteral("heads.tvd"));
    env.prompts.answerFiles({path});
    bool started = false;
    qint64 silentAt = -1;
    int requestsAtCancel = -1;
    env.bus.setReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        if (!started || request.size() < 2 || request[1] != 3)
            return reply;
        if (silentAt < 0) {
            silentAt = env.clock.ms();
            atTurn(silentAt + 3000, [&] {
                requestsAtCancel = static_cast<int>(env.bus.requests().size());
                QTest::mouseClick(frmUpload::Instance()->findChild<QPushButton*>(QStringLiteral("cmdCancel")),
                                  Qt::LeftButton);
            });
        }
        return std::vector<sim::ReplyPart>{};
    });
    qint64 endedAt = -1;
    env.prompts.onShow = [&](const testsupport::ScriptedPrompts::Shown&) { endedAt = env.clock.ms(); };
    QObject guard;
    QTimer poll;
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
    EXPECT_TRUE(env.prompts.shown[0].text.startsWith(QStringLiteral("User Canceled.")))
        << env.prompts.shown[0].text.toStdString();
    EXPECT_FALSE(env.prompts.shown[0].text.contains(QStringLiteral("Error Code")));
    EXPECT_LE(endedAt, silentAt + 3500);
}

// Find Sensors at a 20 s time-out with one retry, on a silent line: Stop, pressed 2 s into the
// first try of address 0, ends that try (its retry never goes out, nor any other probe), and the
// window says that the search was cancelled and what it searched.
TEST_F(LongWaits, FindSensorsStopEndsTheSearchWithinTheTry)
{
    gComm.giRetries = 1;
    env.clock.advanceMs(61000);
    env.bus.clearRequests();
    qint64 firstProbeAt = -1, stopAt = -1, endedAt = -1;
    int probesAtStop = -1;
    QString caption;
    const auto probes = [this] {
        int n = 0;
        for (const sim::LoggedRequest& r : env.bus.requests())
            n += r.function() == 17 ? 1 : 0;
        return n;
    };
    env.bus.setReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart>) {
        if (firstProbeAt < 0 && request.size() > 1 && request[1] == 17) {
            firstProbeAt = env.clock.ms();
            atTurn(firstProbeAt + 2000, [&] {
                stopAt = env.clock.ms();
                probesAtStop = probes();
                QTest::mouseClick(frmFindSensors::Instance()->findChild<QPushButton*>(QStringLiteral("cmdStop")),
                                  Qt::LeftButton);
            });
        }
        return std::vector<sim::ReplyPart>{};
    });
    QObject guard;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &guard, [&] {
        frmFindSensors* w = frmFindSensors::Instance();
        if (!w || stopAt < 0 || endedAt >= 0)
            return;
        auto* stop = w->findChild<QPushButton*>(QStringLiteral("cmdStop"));
        if (stop->text() == QStringLiteral("Rescan") && stop->isEnabled()) {
            endedAt = env.clock.ms();
            caption = w->windowTitle();
            QTimer::singleShot(0, w, [w] { w->close(); });
        }
    });
    poll.start(1);
    main->RunCommand(QStringLiteral("mnuDebugFind"));
    poll.stop();

    ASSERT_GE(stopAt, 0);
    ASSERT_EQ(probesAtStop, 1);
    EXPECT_EQ(probes(), 1);
    EXPECT_LE(endedAt, stopAt + 500);
    EXPECT_EQ(caption, QStringLiteral("Search for Sensors - Cancelled: no address searched"));
}

}  // namespace
