// Closing the main window while a long operation lets events run (the export and the printout of
// the File Display window, the Graphing window's load, an upload, the bus scan, the communication
// test, the firmware download): the operation stops, what it was writing is removed (an upload
// keeps its whole records, as its Cancel does), and the program's event loop ends once it has.
// The close shuts the port: what still talks on the line fails at once and sends nothing more.
// The program's loop is the test's own QApplication::exec(), ended the way main() ends it.

#include <gtest/gtest.h>

#include "ShellEnv.h"

#include "DataFiles.h"
#include "HexFiles.h"
#include "ModelCodes.h"
#include "PdfPrintDialog.h"

#include "Firmware.h"
#include "Profiles.h"

#include "datafiles/frmData.h"
#include "graph/frmGraph.h"
#include "link/Globals.h"
#include "sensor/CSensor.h"
#include "sensor/DomainCodes.h"
#include "sensorwindow/frmSensor.h"
#include "sensorwindow/frmTestComm.h"
#include "sessions/UploadSession.h"
#include "sessions/frmUpload.h"
#include "settings/FirmwareDownload.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

namespace df = testsupport::datafiles;

class ClosingDuringLongWork : public ::testing::Test {
protected:
    shelltest::ShellEnv env;
    std::unique_ptr<Main> main;
    QString file;

    void SetUp() override
    {
        main = env.start();
        main->SetQuit([] { QCoreApplication::exit(0); });
        frmData::Install();
        frmGraph::Install();
        file = dataFile(30000);
        env.prompts.shown.clear();
        // The message of a stopped operation as a desktop shows it when the closed main window is
        // still the active one: a modal box owned by the main window, which the user answers.
        env.prompts.onShow = [this](const testsupport::ScriptedPrompts::Shown&) {
            QMessageBox box(main.get());
            QTimer::singleShot(20, &box, [&box] { box.done(QMessageBox::Ok); });
            box.exec();
        };
    }
    void TearDown() override
    {
        env.prompts.onShow = nullptr;
        if (frmSensor* w = frmSensor::Instance())
            w->CloseWindow();
        Special::ForgetWaiting();
        frmGraph::Destroy();
        services::setGraphWindow(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A data file of Records records of a logger's two channels.
    QString dataFile(int records)
    {
        sim::LoggingInstrument& inst = sim::addLogger(env.bus, 9, ModelCode::KP44);
        sim::LoggingInstrument::SessionPlan plan;
        plan.name = QStringLiteral("Long");
        plan.start = QDateTime(QDate(2025, 8, 4), QTime(0, 0), Qt::UTC);
        inst.startSession(plan);
        inst.terminateSession();
        const std::size_t words = static_cast<std::size_t>(std::max(0, inst.recordWords() - 2));
        QByteArray bytes;
        for (int k = 0; k < records; ++k)
            bytes += df::record(plan.start.addSecs(k), std::vector<std::uint16_t>(words, std::uint16_t(2000 + k % 700)));
        return df::writeFile(env.dir.filePath(QStringLiteral("long.tvd")), df::fromLogger(inst, 1, bytes).bytes());
    }

    // Runs Work from the program's event loop and closes the main window at the Turn-th time the
    // work lets events run. True when the loop ended; false when it still ran after 20 s (the
    // test ends it then).
    bool closeDuring(const std::function<void()>& work, int turn)
    {
        return closing(work, [this, turn] { closeAtTurn(turn); });
    }
    // Runs Work from the program's event loop after Arm has armed the close.
    bool closing(const std::function<void()>& work, const std::function<void()>& arm)
    {
        QTimer::singleShot(0, main.get(), [work, arm] {
            arm();
            work();
        });
        bool stuck = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&stuck] {
            stuck = true;
            QCoreApplication::exit(1);
        });
        watchdog.start(20000);
        QApplication::exec();
        return !stuck;
    }
    // A zero timer runs at the next turn of events: one armed from the last counts the turns.
    void closeAtTurn(int turn)
    {
        QTimer::singleShot(0, main.get(), [this, turn] {
            if (turn > 1)
                closeAtTurn(turn - 1);
            else
                main->close();
        });
    }
    // Runs Work from the program's event loop and closes the main window at the first turn of
    // events at which Ready holds, noting the virtual time and the turns of events let through
    // until then. True when the loop ended (see closeDuring).
    bool closeWhen(const std::function<void()>& work, const std::function<bool()>& ready)
    {
        return closing(work, [this, ready] { closeOnce(ready); });
    }
    void closeOnce(const std::function<bool()>& ready)
    {
        QTimer::singleShot(0, main.get(), [this, ready] {
            if (!ready())
                return closeOnce(ready);
            closedAtMs = env.clock.ms();
            closedAtTurn = env.clock.processEventsCalls;
            closedAtRequest = env.bus.requests().size();
            main->close();
        });
    }
    qint64 closedAtMs = -1;
    int closedAtTurn = -1;
    std::size_t closedAtRequest = 0;

    // The files of the test's folder other than the data file and the settings.
    QStringList leftOver() const
    {
        QStringList names = QDir(env.dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("long.tvd"));
        names.removeAll(QFileInfo(env.places->settingsFile()).fileName());
        names.removeAll(QStringLiteral("upload.tvd"));
        return names;
    }
};

TEST_F(ClosingDuringLongWork, TheExportStopsLeavingNothingAndTheProgramEnds)
{
    ASSERT_TRUE(frmData::Display(file));
    const QString out = env.dir.filePath(QStringLiteral("long.csv"));
    // Turn 1 comes before the table is built, turn 2 from the writer's first progress.
    EXPECT_TRUE(closeDuring([out] {
        if (frmData* w = frmData::Instance())
            w->Export(out, 1);
    }, 2));
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(env.prompts.texts(), QStringList{QStringLiteral("The export was stopped: the File Display window was "
                                                              "closed or shows another file. Nothing was exported.")});
    EXPECT_EQ(leftOver(), QStringList());
}

TEST_F(ClosingDuringLongWork, ThePrintoutStopsWithItsFileRemovedAndTheProgramEnds)
{
    ASSERT_TRUE(frmData::Display(file));
    testsupport::PdfPrintDialog dialog;
    dialog.file = env.dir.filePath(QStringLiteral("long.pdf"));
    platform::setPrintDialog(&dialog);
    // Events run after each page: the close comes after the second.
    EXPECT_TRUE(closeDuring([] {
        if (frmData* w = frmData::Instance())
            w->mnuFilePrint();
    }, 2));
    platform::setPrintDialog(nullptr);
    EXPECT_EQ(env.prompts.texts(), QStringList{QStringLiteral("Printing stopped: the File Display window was closed "
                                                              "or shows another file. Nothing was printed.")});
    EXPECT_EQ(leftOver(), QStringList());
}

TEST_F(ClosingDuringLongWork, TheGraphsLoadStopsAndTheProgramEnds)
{
    // The window refuses the close while it loads, stops the load and closes afterwards.
    EXPECT_TRUE(closeDuring([this] { frmGraph::Display(file, QString()); }, 3));
    EXPECT_FALSE(frmGraph::Loaded());
    ASSERT_NE(frmGraph::Instance(), nullptr);
    EXPECT_TRUE(frmGraph::Instance()->DataFileName().isEmpty());
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(leftOver(), QStringList());
}

TEST_F(ClosingDuringLongWork, TheUploadStopsWithItsWholeRecordsKeptAndTheProgramEnds)
{
    sim::LoggingInstrument& inst = sim::addLogger(env.bus, 4, ModelCode::KP44, 1, 2000);
    platform::setSerial(&env.line);
    CSensor sensor;
    ASSERT_EQ(sensor.QueryInitialize(4), stsOK);
    gPrefs.gsDefaultPath = env.dir.path();
    const QString base = env.dir.filePath(QStringLiteral("upload"));
    env.prompts.answerFiles({base}, UploadSession::DataFile);
    // Events run every few blocks of the upload: the close comes after some of them.
    EXPECT_TRUE(closeDuring([&sensor] {
        QTimer::singleShot(0, [] {
            if (frmUpload* w = frmUpload::Instance())
                w->findChild<QPushButton*>(QStringLiteral("cmdStart"))->click();
        });
        frmUpload::Display(sensor, 1, sensor.Sessions().value(0));
    }, 6));
    EXPECT_EQ(frmUpload::Instance(), nullptr);
    const df::TvdParts whole = df::fromLogger(inst, 1);
    const qint64 headers = whole.bytes().size() - whole.records.size();
    const qint64 records = QFileInfo(base + QStringLiteral(".tvd")).size() - headers;
    EXPECT_GT(records, 0);
    EXPECT_LT(records, whole.records.size());
    EXPECT_EQ(records % (2 * sensor.RecordSize()), 0);
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral("User Canceled. Partial file saved: \"%1.tvd\" "
                                         "holds %2 whole records of the session's 2,000. To add the rest, upload the "
                                         "session again into this file and choose Append.")
                              .arg(base)
                              .arg(records / (2 * sensor.RecordSize()))});
    EXPECT_EQ(leftOver(), QStringList());
}

// The identification requests the bus received.
int identifications(const sim::Bus& bus)
{
    return bus.requestCount(17);
}

TEST_F(ClosingDuringLongWork, TheBusScanStopsAtOnceAndTheProgramEnds)
{
    gComm.giMinAddress = 1;
    gComm.giMaxAddress = 40;
    gComm.giRetries = 1;
    env.bus.add(sim::makeInstrument(3, ModelCode::KXR));
    env.bus.add(sim::makeInstrument(30, ModelCode::KXR));
    // The Sensor window finds the line open and scans at once.
    platform::setSerial(&env.line);
    gAccess.gbConnected = true;
    frmSensor::Install();
    EXPECT_TRUE(closeWhen([] { frmSensor::Display(0, 999); }, [this] { return identifications(env.bus) >= 6; }));
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(env.line.isOpen());
    // Nothing reached the line after the close, no reply was waited for, and the walk let
    // events run a few times more at most.
    EXPECT_EQ(env.bus.requests().size(), closedAtRequest);
    EXPECT_LT(env.clock.ms() - closedAtMs, gComm.giTimeout);
    EXPECT_LE(env.clock.processEventsCalls - closedAtTurn, 5);
    ASSERT_NE(frmSensor::Instance(), nullptr);
    EXPECT_FALSE(frmSensor::Instance()->Busy());
    EXPECT_FALSE(gBusy.gbModbusOpActive);
    EXPECT_EQ(env.prompts.texts(), QStringList());
}

TEST_F(ClosingDuringLongWork, TheCommunicationTestStopsAtOnceAndTheProgramEnds)
{
    env.bus.add(sim::makeInstrument(7, ModelCode::KXR));
    platform::setSerial(&env.line);
    gComm.giRetries = 3;
    // The run starts once the window shows; the close comes among its tests.
    EXPECT_TRUE(closeWhen([] { frmTestComm::Display(7); }, [] {
        frmTestComm* w = frmTestComm::Instance();
        if (!w || !w->isVisible())
            return false;
        if (!w->tester().running())
            w->ToggleRun();
        return w->tester().counters().tests >= 3;
    }));
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(frmTestComm::Instance(), nullptr);
    EXPECT_EQ(gComm.giRetries, 3);
    EXPECT_FALSE(env.line.isOpen());
    EXPECT_EQ(env.bus.requests().size(), closedAtRequest);
    EXPECT_LE(env.clock.processEventsCalls - closedAtTurn, 5);
    EXPECT_EQ(env.prompts.texts(), QStringList());
}

TEST_F(ClosingDuringLongWork, TheFirmwareDownloadFailsLeavingTheBootLoaderWaitingAndTheProgramEnds)
{
    // Firmware 0.18 of this model takes its 8 KB image through the boot loader, page by page,
    // letting events run while it waits for each answer.
    sim::ProfileOptions options;
    options.firmware = 0x0012;
    sim::FirmwareInstrument& inst = sim::addFirmwareInstrument(env.bus, 7, ModelCode::KXR, options);
    inst.state.firmware = 0x0012;
    inst.imageBytes = 8192;
    inst.boot.imageBytes = 8192;
    inst.bootOnReload = true;
    platform::setSerial(&env.line);
    CSensor sensor;
    ASSERT_EQ(sensor.QueryInitialize(7), stsOK);
    QByteArray image(8192, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 7 & 0xFF);
    const QString hex = env.dir.filePath(QStringLiteral("new.hex"));
    {
        QFile f(hex);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(firmwaretest::hexFile(image));
    }
    env.prompts.shown.clear();
    env.prompts.answerOpen(hex);
    env.prompts.answer(platform::Answer::OK);  // the confirmation

    EXPECT_TRUE(closeWhen([&sensor] { Special::DownloadFirmware(sensor); }, [&inst] { return inst.boot.pages() >= 3; }));
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(env.line.isOpen());
    EXPECT_EQ(env.bus.requests().size(), closedAtRequest);
    EXPECT_LT(env.clock.ms() - closedAtMs, gComm.giTimeout);
    // The boot loader holds part of the image and waits: the download says it did not finish,
    // and the next one at the address starts again from the first page.
    EXPECT_GE(inst.boot.pages(), 3);
    EXPECT_LT(inst.boot.pages(), 128);
    EXPECT_FALSE(inst.boot.finished());
    EXPECT_TRUE(inst.loadedImages.empty());
    EXPECT_NE(Special::WaitingAt(7), nullptr);
    const QStringList texts = env.prompts.texts();
    ASSERT_EQ(texts.size(), 2) << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(texts[1], QStringLiteral("Sensor Timeout\n\n") + QLatin1String(Special::kNotFinished));
    EXPECT_EQ(env.prompts.shown[1].title, QStringLiteral("Firmware Download Failed"));
    EXPECT_FALSE(gBusy.gbModbusOpActive);
}

}  // namespace
