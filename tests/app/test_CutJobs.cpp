// Jobs that write to an instrument, cut half-way by a port that goes away, as the user meets them
// in the program: what the message says, that the next step it names works, and what the windows
// show of an instrument left half-written.

#include "MenuProgram.h"

#include "app/InstallServices.h"

#include "HexFiles.h"
#include "ModelCodes.h"
#include "ShellEnv.h"

#include "ChannelProfiles.h"
#include "Firmware.h"
#include "Flash.h"
#include "Profiles.h"
#include "WriteJournal.h"
#include "PtyServer.h"
#include "RadioHost.h"
#include "ReadingScript.h"
#include "SettingsRegisters.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/RadioHost.h"
#include "platform/QtSerialLine.h"
#include "sensor/SensorTexts.h"
#include "sensorwindow/frmSensor.h"
#include "settings/FirmwareDownload.h"
#include "shell/Main.h"

#include <QAction>
#include <QDateTime>
#include <QEventLoop>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using apptest::ModalHandler;

void click(QWidget* dialog, const char* button) { dialog->findChild<QPushButton*>(QLatin1String(button))->click(); }

// Every text the Sensor window shows of its instruments: the tree, the panels' labels, the grid's
// headings and its caption.
QStringList shownTexts(frmSensor& w)
{
    QStringList out{w.windowTitle()};
    for (QTreeWidget* tree : w.findChildren<QTreeWidget*>())
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            out << (*it)->text(0);
    for (QLabel* label : w.findChildren<QLabel*>())
        if (label->isVisibleTo(&w))
            out << label->text();
    for (QTableWidget* grid : w.findChildren<QTableWidget*>())
        for (int c = 0; c < grid->columnCount(); ++c)
            if (QTableWidgetItem* h = grid->horizontalHeaderItem(c))
                out << h->text();
    return out;
}

bool printable(const QString& text)
{
    for (const QChar c : text)
        if (!c.isPrint())
            return false;
    return true;
}

// While Cutting is set, the port fails once a write to Register has gone out: every wait for its
// reply ends with an error, as for an adapter pulled out.
void cutPortAtWrite(shelltest::ShellEnv& env, const bool& cutting, int reg)
{
    env.bus.setReplyFilter([&env, &cutting, reg](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        if (cutting && request.size() > 3 && request[1] == 16 &&
            (std::uint8_t(request[2]) << 8 | std::uint8_t(request[3])) == reg)
            env.line.failReads(QStringLiteral("Input/output error"));
        return reply;
    });
}

// What OK did across a port loss: the boxes of the failed OK (or of two OKs with the port out), the
// bytes those sent, and whether the OK once the port was back closed the dialog.
struct AcrossALoss {
    QStringList told;
    QByteArray sentWhileOut;
    bool closed = false;
};
// Presses OK of the dialog W while the port is lost: under its write (UnderOk, Cutting set), or
// pulled out before two OKs. Then plugs the port in again and presses OK once more (BeforeLastOk
// runs just before it); the dialog is closed if that left it open.
AcrossALoss okAcrossAPortLoss(shelltest::ShellEnv& env, QWidget* w, QPushButton* ok, bool underOk, bool& cutting,
                              const std::function<void()>& beforeLastOk = {})
{
    AcrossALoss r;
    env.prompts.shown.clear();
    if (underOk) {
        QTest::mouseClick(ok, Qt::LeftButton);
    } else {
        env.line.pullOut(QStringLiteral("No such file or directory"));
        const QByteArray before = env.line.written();
        QTest::mouseClick(ok, Qt::LeftButton);
        QTest::mouseClick(ok, Qt::LeftButton);
        r.sentWhileOut = env.line.written().mid(before.size());
    }
    r.told = env.prompts.texts();
    // The adapter plugged in again.
    cutting = false;
    env.line.failReads(QString());
    env.line.plugIn();
    env.bus.clearRequests();
    env.prompts.shown.clear();
    if (beforeLastOk)
        beforeLastOk();
    QTest::mouseClick(ok, Qt::LeftButton);
    r.closed = !w->isVisible();
    if (w->isVisible())
        apptest::closeDialog(w);
    return r;
}

const QString kPortGone =
    QStringLiteral("The communications port COM 3 went away or stopped answering, and the program closed it.");
// What a calibration dialog says it does once the port is back.
const QString kOkOpensIt = QStringLiteral(" The values are still in this dialog: once the port is back, OK opens it "
                                          "again and writes them; Cancel closes this dialog without them.");

}  // namespace

// Initialize Sensor cut after its first four block writes: one message says that the
// initialisation was not completed, that the sensor holds part of it, and how to run it again;
// the dialog is out of the way of F5; the instrument then shows its unwritten channel texts as
// unreadable, and a second run puts everything right.
TEST(CutJobs, InitialiseCutHalfWayIsToldAndRunsAgainAfterRescan)
{
    shelltest::ShellEnv env;
    env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
    env.ports.openable << QStringLiteral("/dev/simport3");
    sim::LoggingInstrument& kp = sim::addLogger(env.bus, 5, ModelCode::KP44);
    // What the flash held past the name before: no text.
    for (int r = 0x8040; r < 0x8400; ++r)
        kp.setReg(r, 0x0102);
    std::unique_ptr<Main> main = apptest::startProgram(env);
    apptest::selectNode(QStringLiteral("P005"));

    int writes = 0;
    env.bus.setReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        if (request.size() > 1 && request[1] == 16 && ++writes == 5)
            env.line.failReads(QStringLiteral("File exists"));
        return reply;
    });
    {
        ModalHandler ok("frmSensorInitialize", [](QWidget* w) { click(w, "cmdOK"); });
        main->item(QStringLiteral("mnuUtilitiesInitialize"))->trigger();
        EXPECT_EQ(ok.seen, QStringList{QStringLiteral("frmSensorInitialize")});
    }
    env.bus.setReplyFilter({});
    env.line.failReads(QString());
    EXPECT_EQ(env.prompts.texts(),
              QStringList{kPortGone + QStringLiteral("\r\n\r\nThe initialisation was not completed: the sensor now holds "
                                                     "part of it. Rescan Sensors (F5) opens the port again; then run "
                                                     "Utilities > Advanced Utilities > Initialize Sensor... again.")});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_NE(kp.regs(0x8002, 2), (std::vector<std::uint16_t>{0xB5E2, 0x92C6}));  // unsigned

    // F5: the half-written instrument, whose channel texts were never written.
    env.prompts.shown.clear();
    env.prompts.answer(platform::Answer::No);  // the offer to initialise it now
    main->RunCommand(QStringLiteral("mnuViewScanSensors"));
    frmSensor::Instance()->Timer1_Timer();
    ASSERT_TRUE(frmSensor::Loaded());
    const QStringList shown = shownTexts(*frmSensor::Instance());
    for (const QString& text : shown)
        EXPECT_TRUE(printable(text)) << text.toUtf8().toHex(' ').toStdString();
    EXPECT_TRUE(shown.filter(QLatin1String(SensorTexts::kUnreadableMark)).size() >= 1) << shown.join(" | ").toStdString();

    // As the message says: the initialisation run again completes.
    env.prompts.shown.clear();
    {
        ModalHandler ok("frmSensorInitialize", [](QWidget* w) { click(w, "cmdOK"); });
        main->item(QStringLiteral("mnuUtilitiesInitialize"))->trigger();
    }
    EXPECT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(kp.regs(0x8002, 2), (std::vector<std::uint16_t>{0xB5E2, 0x92C6}));
    apptest::closeProgram(main);
}

// A remote behind the radio host, asleep, renamed: the port goes away at the write that tells the
// host to call it, a wake-up that the question of who answers sets off, before OK's write. The
// wake-up ends at once instead of polling a closed port for a minute, the message says that
// nothing was written, and F5 after Cancel rescans.
TEST(CutJobs, APortLostAtARadioWakeupEndsItAndRescanWorks)
{
    shelltest::ShellEnv env;
    env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
    env.ports.openable << QStringLiteral("/dev/simport3");
    auto& host = static_cast<sim::RadioHost&>(
        env.bus.add(std::make_unique<sim::RadioHost>(env.bus, Radio::HostAddress, ModelCode::Halcyne)));
    host.addRemote(sim::makeInstrument(5, ModelCode::KP44));
    std::unique_ptr<Main> main = apptest::startProgram(env);
    apptest::selectNode(QStringLiteral("P005"));
    env.clock.advanceMs(60000);  // the remote has fallen asleep

    env.bus.setReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        if (request.size() > 3 && request[0] == Radio::HostAddress && request[1] == 16 &&
            (std::uint8_t(request[2]) << 8 | std::uint8_t(request[3])) == Radio::WakeTargetRegister)
            env.line.failReads(QStringLiteral("Resource temporarily unavailable"));
        return reply;
    });
    env.prompts.shown.clear();
    const qint64 before = env.clock.ms();
    {
        ModalHandler rename("frmDescription", [](QWidget* w) {
            w->findChild<QLineEdit*>(QStringLiteral("txtSensorName"))->setText(QStringLiteral("Pond"));
            click(w, "cmdOK");
            // The dialog stays with its failure; Cancel leaves it.
            if (w->isVisible())
                apptest::closeDialog(w);
        });
        main->item(QStringLiteral("mnuConfigDescription"))->trigger();
    }
    env.bus.setReplyFilter({});
    env.line.failReads(QString());
    EXPECT_LT(env.clock.ms() - before, 5000);
    EXPECT_FALSE(main->findChild<QWidget*>(QStringLiteral("picRadioWake"))->isVisible());
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral("Nothing was written to the sensor.\r\n\r\n") + kPortGone + kOkOpensIt});
    EXPECT_FALSE(gBusy.gbCommandBusy);

    env.prompts.shown.clear();
    main->RunCommand(QStringLiteral("mnuViewScanSensors"));
    ASSERT_TRUE(frmSensor::Loaded());
    EXPECT_TRUE(gAccess.gbConnected);
    EXPECT_NE(frmSensor::Instance()->tree().find(QStringLiteral("P005")), nullptr);
    apptest::closeProgram(main);
}

// A download through the boot loader of a KC40, whose port goes away at about a fifth of the
// image. The instrument then answers no scan; as the message says, once it is switched off and on
// Download Firmware opens the port again itself and the image goes in whole.
class FirmwareCut : public ::testing::Test {
protected:
    shelltest::ShellEnv env;
    platform::QtSerialLine line;
    platform::SystemClock clock;
    std::unique_ptr<sim::PtyServer> server;
    std::unique_ptr<Main> main;
    sim::FirmwareInstrument* kc = nullptr;

    void SetUp() override
    {
        kc = &sim::addFirmwareInstrument(env.bus, 1, ModelCode::KC40);
        kc->bootOnReload = true;
        serve();
        env.ports.openable << server->path();
        main = env.start();
        platform::setSerial(&line);
        platform::setClock(&clock);
        gComm.giMinAddress = 1;
        gComm.giMaxAddress = 1;
        gComm.giTimeout = 500;
        program::InstallServices();
        main->RunCommand(QStringLiteral("mnuViewScanSensors"));
        ASSERT_TRUE(frmSensor::Loaded());
        frmSensor::Instance()->Timer1_Timer();
        apptest::selectNode(QStringLiteral("P001"));
    }
    void TearDown() override
    {
        apptest::closeProgram(main);
        server.reset();
        env.bus.setRawDevice(nullptr);
        line.close();
        platform::setSerial(&env.line);
        platform::setClock(&env.clock);
    }

    void serve()
    {
        server = env.serveOnCom3();
        ASSERT_TRUE(server);
    }

    // Configure > Advanced > Download Firmware..., every question answered OK, File chosen.
    void download(const QString& file)
    {
        for (int i = 0; i < 4; ++i)
            env.prompts.answer(platform::Answer::OK);
        env.prompts.answerOpen(file);
        QAction* item = main->item(QStringLiteral("mnuConfigAdvFirmware"));
        ASSERT_TRUE(apptest::reachable(item));
        item->trigger();
        env.prompts.script.clear();
        env.prompts.openAnswers.clear();
    }
};

TEST_F(FirmwareCut, TheRetryTheMessageNamesOpensThePortAndLoadsTheWholeImage)
{
    QByteArray image(8192, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>((i * 13 + i / 256) & 0xFF);
    const QString file = env.dir.filePath(QStringLiteral("kc40.hex"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(firmwaretest::hexFile(image));
    }

    // The adapter is pulled out once 23 pages of 128 are in.
    QTimer pull;
    QObject::connect(&pull, &QTimer::timeout, [&] {
        if (server && kc->boot.pages() >= 23)
            server.reset();
    });
    pull.start(1);
    env.prompts.shown.clear();
    download(file);
    pull.stop();
    ASSERT_FALSE(server);
    ASSERT_FALSE(env.prompts.shown.empty());
    EXPECT_EQ(env.prompts.shown.back().text,
              QStringLiteral("Failed Writing Firmware to Sensor\n\n") + kPortGone + QStringLiteral("\n\n") +
                  QLatin1String(Special::kNotFinishedLost));
    EXPECT_TRUE(kc->boot.active());
    EXPECT_LT(kc->boot.pages(), 128);

    // Plugged in again, the sensor switched off and on: Download Firmware, with no rescan.
    serve();
    kc->boot.powerCycle();
    env.prompts.shown.clear();
    download(file);
    ASSERT_FALSE(env.prompts.texts().isEmpty());
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Firmware Download Complete"))
        << env.prompts.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(kc->boot.image() == image);
    EXPECT_TRUE(line.isOpen());
}

// A calibration dialog whose OK met the port going away, the adapter then plugged in again: F5
// cannot be reached while the dialog is shown, so its OK opens the port again itself (as Download
// Firmware does for an instrument in its boot loader) and writes what the instrument may lack;
// the values typed are not lost. Field Calibration is cut as its description of channel 2 goes out
// (the block and its date went in before it), Advanced Calibration as its date goes out (after
// the block): the port dies while the program waits for the reply, so the instrument may hold
// either, and the messages say so. The second OK writes the description again (the block and the
// date are held), or the block and the date again, and closes the dialog.
TEST(CutJobs, ACalibrationCutByALostPortIsWrittenByOkOnceThePortIsBack)
{
    struct Case {
        const char* name;
        const char* item;
        const char* dialog;
        bool advanced;
    };
    const Case cases[] = {{"field", "mnuConfigFieldCal", "frmFieldCal", false},
                          {"advanced", "mnuConfigAdvCal", "frmFactoryCal", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shelltest::ShellEnv env;
        env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
        env.ports.openable << QStringLiteral("/dev/simport3");
        sim::LoggingInstrument& kp = sim::addLogger(env.bus, 5, ModelCode::KP44);
        const int share = kp.reg(0x8000 + 30) / kp.reg(0x8000 + 9);
        const int description = 0x8000 + kp.reg(0x8000 + 31) + share;  // channel 2's
        const int cut = c.advanced ? 0x8018 : description;
        std::unique_ptr<Main> main = apptest::startProgram(env);
        apptest::selectNode(QStringLiteral("P005"));
        gAccess.gbAdvancedUnlocked = true;  // the password given

        bool cutting = true;
        cutPortAtWrite(env, cutting, cut);
        QStringList told;
        QStringList secondWrites;
        bool closedBySecondOk = false;
        {
            ModalHandler act(c.dialog, [&](QWidget* w) {
                auto* list = w->findChild<QListWidget*>(QStringLiteral("lvChannels"));
                list->setCurrentRow(1);
                auto* m = w->findChild<QLineEdit*>(QStringLiteral("txtCalValue(1)"));
                ASSERT_NE(m, nullptr);
                m->setFocus();
                m->selectAll();
                QTest::keyClicks(m, QStringLiteral("2.5"));
                if (!c.advanced) {
                    auto* name = w->findChild<QLineEdit*>(QStringLiteral("txtChannelDesc"));
                    name->setFocus();
                    name->selectAll();
                    QTest::keyClicks(name, QStringLiteral("Level 2"));
                }
                QPushButton* ok = w->findChild<QPushButton*>(QStringLiteral("cmdOK"));
                QTest::mouseClick(ok, Qt::LeftButton);
                told = env.prompts.texts();
                if (!w->isVisible())
                    return;
                // The adapter plugged in again.
                cutting = false;
                env.line.failReads(QString());
                env.bus.clearRequests();
                env.prompts.shown.clear();
                QTest::mouseClick(ok, Qt::LeftButton);
                for (const auto& r : sim::registerWrites(env.bus, 5))
                    secondWrites << QStringLiteral("0x%1").arg(r.start, 0, 16);
                closedBySecondOk = !w->isVisible();
                if (w->isVisible())
                    apptest::closeDialog(w);
            });
            env.prompts.shown.clear();
            main->item(QLatin1String(c.item))->trigger();
            EXPECT_EQ(act.seen, QStringList{QLatin1String(c.dialog)});
        }
        env.bus.setReplyFilter({});
        const QString written = c.advanced ? QStringLiteral("the calibration block")
                                           : QStringLiteral("the calibration block and the calibration date");
        const QString failed = c.advanced ? QStringLiteral("the calibration date")
                                          : QStringLiteral("the description of channel 2");
        // One box for the one failed step (before, the link's box of the lost port came first).
        EXPECT_EQ(told, QStringList{QStringLiteral("Writing %1 to the sensor failed after it was sent: the sensor may "
                                                   "or may not hold it now.\r\nWritten before it: %2.\r\n\r\n")
                                        .arg(failed, written) +
                                    kPortGone + kOkOpensIt});
        EXPECT_TRUE(closedBySecondOk);
        EXPECT_EQ(env.prompts.texts(), QStringList());
        if (c.advanced) {
            // The block (in its requests), then the date.
            ASSERT_FALSE(secondWrites.isEmpty());
            EXPECT_EQ(secondWrites.constLast(), QStringLiteral("0x8018"));
            EXPECT_EQ(sim::advancedItem(kp, 1, 1), 2.5);
        } else {
            EXPECT_EQ(secondWrites, QStringList{QStringLiteral("0x%1").arg(description, 0, 16)});
            EXPECT_EQ(sim::channelText(kp, 1, sim::ChannelText::Description), QStringLiteral("Level 2"));
            EXPECT_EQ(sim::fieldItem(kp, 1, 1), 2.5);
        }
        EXPECT_TRUE(env.line.isOpen());
        EXPECT_TRUE(gAccess.gbConnected);
        apptest::closeProgram(main);
    }
}

namespace {

// An item typed on a page of a calibration dialog before OK, and its words by hand.
struct CalEdit {
    const char* name;
    int model;
    bool advanced;
    bool underOk;  // the port dies under OK's date write, not while the dialog sits open
    int row, box;
    const char* typed;
    std::vector<int> item;
};

// Where such an edit lands: the item, the page's date in the block and the date register, and the
// dialog with the menu item that opens it.
struct CalTarget {
    int item;
    int pageDate;
    int dateRegister;
    const char* dialog;
    const char* menu;
};
CalTarget calTarget(const sim::Instrument& inst, const CalEdit& c)
{
    const auto itemAt = [&](int item) {
        return c.advanced ? sim::advancedItemRegister(inst, c.row, item) : sim::fieldItemRegister(inst, c.row, item);
    };
    return {itemAt(c.box), itemAt(0), c.advanced ? 0x8018 : 0x801C, c.advanced ? "frmFactoryCal" : "frmFieldCal",
            c.advanced ? "mnuConfigAdvCal" : "mnuConfigFieldCal"};
}

// Chooses the edit's page in the dialog and types its text over the box's; OK is returned.
QPushButton* typeOnPage(QWidget* dialog, const CalEdit& c)
{
    dialog->findChild<QListWidget*>(QStringLiteral("lvChannels"))->setCurrentRow(c.row);
    auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("txtCalValue(%1)").arg(c.box));
    EXPECT_NE(box, nullptr);
    if (box) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QLatin1String(c.typed));
    }
    return dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"));
}

}  // namespace

// A calibration dialog left open while the adapter is pulled out with nothing sent (the port
// closes itself), an item edited: OK finds the port gone and says in one box that it went away,
// that nothing was written and that OK opens it again once it is back; an OK while it is still
// out writes nothing and says that it did not open; the adapter plugged in again (the same
// device), OK opens the port and writes, and the dialog closes (before, every OK said the first
// message again, with no try to open the port, and only Cancel and typing everything again were
// left). The same when the port dies under OK's date write (the KC40; the KP44's is above): one
// box, and OK opens the port once it is back. Both dialogs on a KP44 and a KC40, the clock at 14
// March 2026 18:00 when the port is back, packed by hand as 4096 x (18 AND 15) = 0x2000 and 18 /
// 16 + 2 x 14 + 64 x 3 + 1024 x 26 = 0x68DD: the item, the edited page's date and the date
// register. 2.5 = 0.625 x 2^2: 0xA000, 0x0002; 0.6 = 0.6 x 2^0, 0.6 x 2^23 rounded = 0x4CCCCD:
// 0x9999, 0x9A00 (the KC40's CELL 1, which goes to its copy in field item 5 of channel 1 too).
TEST(CutJobs, ACalibrationDialogLeftOpenAcrossAPortLossWritesOnceThePortIsBack)
{
    using Words = std::vector<int>;
    const CalEdit cases[] = {
        {"KP44 field", ModelCode::KP44, false, false, 1, 1, "2.5", {0xA000, 0x0002}},
        {"KP44 advanced", ModelCode::KP44, true, false, 1, 1, "2.5", {0xA000, 0x0002}},
        {"KC40 field", ModelCode::KC40, false, false, 0, 1, "2.5", {0xA000, 0x0002}},
        {"KC40 advanced", ModelCode::KC40, true, false, 1, 2, "0.6", {0x9999, 0x9A00}},
        {"KC40 field, under OK", ModelCode::KC40, false, true, 0, 1, "2.5", {0xA000, 0x0002}},
        {"KC40 advanced, under OK", ModelCode::KC40, true, true, 1, 2, "0.6", {0x9999, 0x9A00}},
    };
    const Words stamp{0x2000, 0x68DD};
    for (const CalEdit& c : cases) {
        SCOPED_TRACE(c.name);
        shelltest::ShellEnv env;
        env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
        env.ports.openable << QStringLiteral("/dev/simport3");
        sim::LoggingInstrument& inst = sim::addLogger(env.bus, 5, c.model);
        std::unique_ptr<Main> main = apptest::startProgram(env);
        apptest::selectNode(QStringLiteral("P005"));
        gAccess.gbAdvancedUnlocked = true;  // the password given
        const auto [item, pageDate, dateRegister, dialog, menu] = calTarget(inst, c);
        bool cutting = c.underOk;
        cutPortAtWrite(env, cutting, dateRegister);

        QStringList told;
        QByteArray sentWhileOut;
        bool closed = false;
        {
            ModalHandler act(dialog, [&](QWidget* w) {
                QPushButton* ok = typeOnPage(w, c);
                const AcrossALoss r = okAcrossAPortLoss(env, w, ok, c.underOk, cutting, [&] {
                    env.clock.setWallStart(QDateTime(QDate(2026, 3, 14), QTime(18, 0)).addMSecs(-env.clock.ms()));
                });
                told = r.told;
                sentWhileOut = r.sentWhileOut;
                closed = r.closed;
            });
            main->item(QLatin1String(menu))->trigger();
            EXPECT_EQ(act.seen, QStringList{QLatin1String(dialog)});
        }
        env.bus.setReplyFilter({});
        if (c.underOk)
            EXPECT_EQ(told, QStringList{QStringLiteral("Writing the calibration date to the sensor failed after it was "
                                                       "sent: the sensor may or may not hold it now.\r\nWritten before "
                                                       "it: %1.\r\n\r\n")
                                            .arg(c.advanced ? "the calibration block and the cell constant"
                                                            : "the calibration block") +
                                        kPortGone + kOkOpensIt});
        else
            EXPECT_EQ(told, (QStringList{QStringLiteral("Nothing was written to the sensor.\r\n\r\n") + kPortGone +
                                             kOkOpensIt,
                                         QStringLiteral("Nothing was written to the sensor.\r\n\r\nThe communications "
                                                        "port is closed and did not open again (No such file or "
                                                        "directory).") +
                                             kOkOpensIt}));
        EXPECT_TRUE(sentWhileOut.isEmpty());
        EXPECT_TRUE(closed);
        EXPECT_EQ(env.prompts.texts(), QStringList());
        EXPECT_EQ(sim::wordsWrittenAt(env.bus, 5, item), c.item);
        EXPECT_EQ(sim::wordsWrittenAt(env.bus, 5, pageDate), stamp);
        EXPECT_EQ(sim::wordsWrittenAt(env.bus, 5, dateRegister), stamp);
        if (c.model == ModelCode::KC40 && c.advanced) {
            EXPECT_EQ(sim::wordsWrittenAt(env.bus, 5, sim::fieldItemRegister(inst, 1, 5)), c.item);
        }
        EXPECT_TRUE(env.line.isOpen());
        EXPECT_TRUE(gAccess.gbConnected);
        apptest::closeProgram(main);
    }
}

namespace {

// The wall clock at a time the test sets, the rest real: the waits on a real line need real time.
class WallClock : public platform::SystemClock {
public:
    QDateTime wall;
    QDateTime now() override { return wall.isValid() ? wall : platform::SystemClock::now(); }
};

// A USB adapter with the simulator behind it, at a fixed device path (a link to the
// pseudo-terminal it serves on), as the system names an adapter plugged in again: pulled out,
// the path goes and the pseudo-terminal closes under the program's port; plugged in, the
// simulator serves a new one under the same path.
class Adapter {
public:
    Adapter(sim::Bus& bus, QString path) : bus_(bus), path_(std::move(path)) {}
    ~Adapter() { pullOut(); }

    const QString& path() const { return path_; }
    bool plugIn()
    {
        server_ = std::make_unique<sim::PtyServer>(bus_);
        QString error;
        if (!server_->open(&error)) {
            ADD_FAILURE() << "No pseudo-terminal for the simulator: " << error.toStdString();
            return false;
        }
        server_->startThread();
        QFile::remove(path_);
        return QFile::link(server_->path(), path_);
    }
    void pullOut()
    {
        QFile::remove(path_);
        server_.reset();
    }
    bool in() const { return server_ != nullptr; }

private:
    sim::Bus& bus_;
    QString path_;
    std::unique_ptr<sim::PtyServer> server_;
};

void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The program on a real serial line to the simulator behind an Adapter, on COM 3.
class RealPortProgram {
public:
    shelltest::ShellEnv env;
    platform::QtSerialLine line;
    WallClock clock;
    Adapter adapter{env.bus, env.dir.filePath(QStringLiteral("ttyUSB0"))};
    std::unique_ptr<Main> main;

    explicit RealPortProgram(int model)
    {
        sim::addLogger(env.bus, 5, model);
        EXPECT_TRUE(adapter.plugIn());
        env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), adapter.path());
        env.ports.openable << adapter.path();
        main = env.start();
        platform::setSerial(&line);
        platform::setClock(&clock);
        gComm.giMinAddress = 5;
        gComm.giMaxAddress = 5;
        gComm.giTimeout = 200;
        program::InstallServices();
        main->RunCommand(QStringLiteral("mnuViewScanSensors"));
        if (frmSensor* w = frmSensor::Instance())
            w->Timer1_Timer();
        apptest::selectNode(QStringLiteral("P005"));
    }
    ~RealPortProgram()
    {
        apptest::closeProgram(main);
        adapter.pullOut();
        env.bus.setReplyFilter({});
        line.close();
        platform::setSerial(&env.line);
        platform::setClock(&env.clock);
    }
    sim::Instrument& instrument() { return *env.bus.find(5); }
    // Pulls the adapter out while nothing is sent, and waits for the port to notice.
    void pullOutWhileIdle()
    {
        adapter.pullOut();
        for (int i = 0; i < 300 && line.isOpen(); ++i)
            runEventsFor(10);
    }
};

// While Dropping is set, the replies to the writes to Register are lost after the instrument took
// them; with Pull, the adapter is then pulled out at once, from a thread of its own, whatever the
// program's thread waits in. Done() ends the watch.
class LostAtWrite {
public:
    LostAtWrite(RealPortProgram& p, int reg, bool pull) : bus_(p.env.bus), pull_(pull)
    {
        p.env.bus.setReplyFilter([this, reg](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
            if (dropping && request.size() > 3 && request[1] == 16 &&
                (std::uint8_t(request[2]) << 8 | std::uint8_t(request[3])) == reg) {
                pulling_ = pull_;
                return std::vector<sim::ReplyPart>{};
            }
            return reply;
        });
        puller_ = std::thread([this, &p] {
            while (watching_ && !pulling_)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (pulling_)
                p.adapter.pullOut();
        });
    }
    ~LostAtWrite()
    {
        done();
        bus_.setReplyFilter({});
    }
    void done()
    {
        dropping = false;
        watching_ = false;
        if (puller_.joinable())
            puller_.join();
    }

    std::atomic<bool> dropping{true};

private:
    sim::Bus& bus_;
    bool pull_;
    std::atomic<bool> pulling_{false};
    std::atomic<bool> watching_{true};
    std::thread puller_;
};

}  // namespace

// As the user meets it on a real serial line: a calibration dialog left open, a value typed, while
// the adapter is pulled out (the simulator's pseudo-terminal goes away) and plugged in again under
// the same device path. Pulled out while nothing is sent: OK says in one box that the port went
// away and nothing was written, an OK while it is still out that it did not open; plugged in, OK
// opens it and writes, and the dialog closes. Pulled out under OK's date write (its reply never
// comes): one box says what may be held, and OK once it is back writes what is owed. Field and
// Advanced Calibration on a KP44 and a KC40. The words, by hand: 5 November 2027 09:37:42 packs
// as 42 + 64 x 37 + 4096 x (9 AND 15) = 0x996A, 9 / 16 (0) + 2 x 5 + 64 x 11 + 1024 x 27 = 0x6ECA;
// 1.75 = 0.875 x 2^1: 0.875 x 2^23 = 0x700000, 0xE000 and 0x0001; 3 = 0.75 x 2^2: 0x600000,
// 0xC000 and 0x0002; 12.5 = 0.78125 x 2^4: 0x640000, 0xC800 and 0x0004; 0.45 = 0.9 x 2^-1:
// 0.9 x 2^23 = 7549747.2, 7549747 = 0x733333, 0xE666 and 51 x 512 + 128 (a negative exponent)
// + 1 = 0x6681 (the KC40's CELL 1, copied to field item 5 of channel 1 too).
TEST(CutJobs, ACalibrationDialogOnARealPortWritesOncePluggedInAgain)
{
    using Words = std::vector<int>;
    const CalEdit cases[] = {
        {"KP44 field, idle", ModelCode::KP44, false, false, 1, 1, "1.75", {0xE000, 0x0001}},
        {"KP44 advanced, idle", ModelCode::KP44, true, false, 1, 1, "3", {0xC000, 0x0002}},
        {"KC40 field, idle", ModelCode::KC40, false, false, 0, 1, "12.5", {0xC800, 0x0004}},
        {"KC40 advanced, idle", ModelCode::KC40, true, false, 1, 2, "0.45", {0xE666, 0x6681}},
        {"KP44 field, under OK", ModelCode::KP44, false, true, 1, 1, "1.75", {0xE000, 0x0001}},
        {"KP44 advanced, under OK", ModelCode::KP44, true, true, 1, 1, "3", {0xC000, 0x0002}},
        {"KC40 field, under OK", ModelCode::KC40, false, true, 0, 1, "12.5", {0xC800, 0x0004}},
        {"KC40 advanced, under OK", ModelCode::KC40, true, true, 1, 2, "0.45", {0xE666, 0x6681}},
    };
    const Words stamp{0x996A, 0x6ECA};
    for (const CalEdit& c : cases) {
        SCOPED_TRACE(c.name);
        RealPortProgram p(c.model);
        ASSERT_TRUE(frmSensor::Loaded());
        ASSERT_TRUE(p.line.isOpen());
        gAccess.gbAdvancedUnlocked = true;  // the password given
        sim::Instrument& inst = p.instrument();
        frmSensor& sensors = *frmSensor::Instance();
        const QString caption = sensors.windowTitle();
        ASSERT_EQ(caption, QStringLiteral("Sensors - KP40: Sensor 5").replace(QLatin1String("KP40"),
                                                                           c.model == ModelCode::KC40 ? "KC40" : "KP40"));
        const auto [item, pageDate, dateRegister, dialog, menu] = calTarget(inst, c);

        // Under OK: the date write reaches the instrument, and the adapter is pulled out before
        // its reply.
        LostAtWrite cut(p, dateRegister, true);
        cut.dropping = c.underOk;

        QStringList told;
        QStringList toldWhileOut;
        bool closed = false;
        {
            ModalHandler act(dialog, [&](QWidget* w) {
                QPushButton* ok = typeOnPage(w, c);
                p.env.prompts.shown.clear();
                if (!c.underOk)
                    p.pullOutWhileIdle();
                p.clock.wall = QDateTime(QDate(2027, 11, 5), QTime(9, 30));
                QTest::mouseClick(ok, Qt::LeftButton);
                cut.done();
                told = p.env.prompts.texts();
                p.env.prompts.shown.clear();
                // Still out: OK tries the port, which does not open.
                runEventsFor(50);
                ASSERT_FALSE(p.adapter.in());
                QTest::mouseClick(ok, Qt::LeftButton);
                toldWhileOut = p.env.prompts.texts();

                // Plugged in again, the same device.
                ASSERT_TRUE(p.adapter.plugIn());
                p.env.bus.clearRequests();
                p.env.prompts.shown.clear();
                p.clock.wall = QDateTime(QDate(2027, 11, 5), QTime(9, 37, 42));
                QTest::mouseClick(ok, Qt::LeftButton);
                closed = !w->isVisible();
                if (w->isVisible())
                    apptest::closeDialog(w);
            });
            p.main->item(QLatin1String(menu))->trigger();
            EXPECT_EQ(act.seen, QStringList{QLatin1String(dialog)});
        }
        cut.done();
        if (c.underOk) {
            EXPECT_EQ(told, QStringList{QStringLiteral("Writing the calibration date to the sensor failed after it was "
                                                       "sent: the sensor may or may not hold it now.\r\nWritten before "
                                                       "it: %1.\r\n\r\n")
                                            .arg(c.model == ModelCode::KC40 && c.advanced
                                                     ? "the calibration block and the cell constant"
                                                     : "the calibration block") +
                                        kPortGone + kOkOpensIt});
        } else {
            EXPECT_EQ(told, QStringList{QStringLiteral("Nothing was written to the sensor.\r\n\r\n") + kPortGone + kOkOpensIt});
        }
        ASSERT_EQ(toldWhileOut.size(), 1) << toldWhileOut.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(toldWhileOut[0].startsWith(QStringLiteral("Nothing was written to the sensor.\r\n\r\nThe communications "
                                                              "port is closed and did not open again (")))
            << toldWhileOut[0].toStdString();
        EXPECT_TRUE(toldWhileOut[0].endsWith(kOkOpensIt)) << toldWhileOut[0].toStdString();
        EXPECT_TRUE(closed);
        EXPECT_EQ(p.env.prompts.texts(), QStringList()) << p.env.prompts.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(sim::wordsWrittenAt(p.env.bus, 5, item), c.item);
        EXPECT_EQ(sim::wordsWrittenAt(p.env.bus, 5, pageDate), stamp);
        EXPECT_EQ(sim::wordsWrittenAt(p.env.bus, 5, dateRegister), stamp);
        EXPECT_EQ(inst.regs(pageDate, 2), (std::vector<std::uint16_t>{0x996A, 0x6ECA}));
        EXPECT_EQ(inst.regs(dateRegister, 2), (std::vector<std::uint16_t>{0x996A, 0x6ECA}));
        if (c.model == ModelCode::KC40 && c.advanced) {
            EXPECT_EQ(inst.regs(sim::fieldItemRegister(inst, 1, 5), 2), (std::vector<std::uint16_t>{0xE666, 0x6681}));
        }
        EXPECT_TRUE(p.line.isOpen());
        EXPECT_TRUE(gAccess.gbConnected);
        EXPECT_FALSE(gBusy.gbCommandBusy);
        // The Sensor window shows the instrument written as one read, not a port closed or an
        // instrument it cannot read: its caption, its details and Refresh are back.
        EXPECT_EQ(sensors.windowTitle(), caption);
        const auto shown = [&sensors](const char* name) {
            auto* w = sensors.findChild<QWidget*>(QLatin1String(name));
            return w && w->isVisibleTo(&sensors);
        };
        EXPECT_FALSE(shown("lblNoSensor"));
        EXPECT_TRUE(shown("picPanelSensor"));
        EXPECT_TRUE(shown("lblSensorRange1"));
        EXPECT_TRUE(sensors.findChild<QPushButton*>(QStringLiteral("cmdRefresh"))->isEnabled());
    }
}

// The continuous rate on a real serial line, the KP44 at 1000 ms, "4" chosen (250 ms: 0x00FA).
// Its write's replies lost on every try after the instrument took it: one box, titled with the
// operation, says that the sensor may or may not sample at 250 ms now and that OK sends it again;
// OK does (0x00FA to 0xFC00, then to its copy at 0x8012) and closes. The adapter pulled out
// under the write: one box says the same of the interval, that OK writes it once the port is back
// and that Cancel, then Rescan Sensors (F5), shows what the sensor holds; the dialog closed with
// Esc, F5 does, with the instrument holding 250 ms.
TEST(CutJobs, TheContinuousRatesLostReplyIsToldAndItsNextStepsWorkOnARealPort)
{
    for (const bool pulled : {false, true}) {
        SCOPED_TRACE(pulled ? "pulled out" : "replies lost");
        RealPortProgram p(ModelCode::KP44);
        ASSERT_TRUE(frmSensor::Loaded());
        p.instrument().setReg(0xFC00, 1000);
        LostAtWrite lost(p, 0xFC00, pulled);
        QStringList told;
        QList<platform::Icon> icons;
        QStringList titles;
        bool closedByOk = false;
        {
            ModalHandler act("frmContinuous", [&](QWidget* w) {
                auto* rate = w->findChild<QComboBox*>(QStringLiteral("cboRate"));
                rate->setFocus();
                QTest::keyClicks(rate, QStringLiteral("4"));
                ASSERT_EQ(w->findChild<QLineEdit*>(QStringLiteral("txtInterval"))->text(), QStringLiteral("250"));
                QPushButton* ok = w->findChild<QPushButton*>(QStringLiteral("cmdOK"));
                p.env.prompts.shown.clear();
                QTest::mouseClick(ok, Qt::LeftButton);
                lost.done();
                told = p.env.prompts.texts();
                for (const auto& box : p.env.prompts.shown) {
                    icons << box.icon;
                    titles << box.title;
                }
                ASSERT_TRUE(w->isVisible());
                if (pulled) {
                    apptest::pressEscIn(w);
                    return;
                }
                p.env.bus.clearRequests();
                p.env.prompts.shown.clear();
                runEventsFor(20);
                QTest::mouseClick(ok, Qt::LeftButton);
                closedByOk = !w->isVisible();
                if (w->isVisible())
                    apptest::closeDialog(w);
            });
            p.main->item(QStringLiteral("mnuConfigContinuous"))->trigger();
            EXPECT_EQ(act.seen, QStringList{QStringLiteral("frmContinuous")});
        }
        lost.done();
        EXPECT_EQ(p.instrument().reg(0xFC00), 250);
        if (!pulled) {
            EXPECT_EQ(told, QStringList{QStringLiteral("No reply came after the new interval of 250 ms was sent: the "
                                                       "sensor may or may not sample at it now.\r\n\r\nOK sends it "
                                                       "again.")});
            EXPECT_EQ(titles, QStringList{platform::appTitle() + QStringLiteral(" - Continous Interval")});
            EXPECT_EQ(icons, QList<platform::Icon>{platform::Icon::Warning});
            EXPECT_TRUE(closedByOk);
            EXPECT_EQ(p.env.prompts.texts(), QStringList());
            EXPECT_EQ(sim::wordsWrittenAt(p.env.bus, 5, 0xFC00, 1), std::vector<int>{0x00FA});
            EXPECT_EQ(sim::wordsWrittenAt(p.env.bus, 5, 0x8012, 1), std::vector<int>{0x00FA});
            continue;
        }
        EXPECT_EQ(told, QStringList{kPortGone + QStringLiteral("\r\n\r\nThe sensor may or may not have taken the new "
                                                               "continuous interval.") +
                                    kOkOpensIt.chopped(1) +
                                    QStringLiteral(", and Rescan Sensors (F5) then shows what the sensor holds.")});
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // As it says: plugged in again, F5.
        ASSERT_TRUE(p.adapter.plugIn());
        p.env.prompts.shown.clear();
        p.main->RunCommand(QStringLiteral("mnuViewScanSensors"));
        EXPECT_EQ(p.env.prompts.texts(), QStringList());
        ASSERT_TRUE(frmSensor::Loaded());
        EXPECT_TRUE(p.line.isOpen());
        EXPECT_TRUE(gAccess.gbConnected);
        EXPECT_NE(frmSensor::Instance()->tree().find(QStringLiteral("P005")), nullptr);
    }
}

namespace {

// A settings dialog as the program opens it: the menu item, the dialog, what is typed into it,
// where its first write goes and the words it writes there.
struct SettingsEdit {
    const char* name;
    const char* menu;
    const char* dialog;
    std::function<void(QWidget*)> edit;
    int reg;  // the first register of the write the tests look at (a closing name area: -1)
    std::vector<int> words;
    const char* change;  // what a port lost under that write names
};

// The KP44 at address 5 and the settings dialogs that write it: its name "Well 9" ("We" 0x5765,
// "ll" 0x6C6C, " 9" 0x2039, then blanks), 4 samples a second (250 ms: 0x00FA, and its copy at
// 0x8012), the filtering level 3 (the third entry) and the pressure in kPa (its index 1 as field
// item 5 of channel 1: 1 = 0.5 x 2^1, 0.5 x 2^23 = 0x400000: 0x8000, 0x0001).
std::vector<SettingsEdit> settingsEdits(const sim::Instrument& inst)
{
    const auto type = [](QWidget* w, const char* box, const char* text) {
        auto* line = w->findChild<QLineEdit*>(QLatin1String(box));
        line->setFocus();
        line->selectAll();
        QTest::keyClicks(line, QLatin1String(text));
    };
    const auto choose = [](QWidget* w, const char* list, int entry) {
        auto* combo = w->findChild<QComboBox*>(QLatin1String(list));
        combo->setFocus();
        combo->setCurrentIndex(entry);
        emit combo->activated(entry);
    };
    return {
        {"name", "mnuConfigDescription", "frmDescription", [=](QWidget* w) { type(w, "txtSensorName", "Well 9"); },
         0x8000 + inst.reg(0x8000 + 21), {0x5765, 0x6C6C, 0x2039}, "the new name"},
        {"continuous rate", "mnuConfigContinuous", "frmContinuous", [=](QWidget* w) { choose(w, "cboRate", 1); },
         0xFC00, {0x00FA}, "the new continuous interval"},
        {"filtering level", "mnuConfigureFilteringLevel", "frmFilteringLevel",
         [=](QWidget* w) { choose(w, "cboLevel", 2); }, 0xFC10, {3}, "the new filtering level"},
        {"direct read units", "mnuConfigAdvDirectReadUnits", "frmDirectUnits",
         [=](QWidget* w) { choose(w, "cboPressure", 1); }, sim::fieldItemRegister(inst, 1, 5), {0x8000, 0x0001},
         nullptr},
    };
}

}  // namespace

// A settings dialog left open, a value chosen, while the adapter is pulled out with nothing sent
// (the port closes itself): OK says in one box that the port went away, that nothing was written
// and that OK opens it again once it is back; an OK while it is still out that it did not open;
// plugged in again, OK opens the port, writes (the words by hand) and closes (before, the box
// named F5, out of reach behind the dialog, and every later OK said only "** Serial Port or
// Run-time Error **"). The same dialogs with the port dying under their write: one box, the
// loss's, says that the sensor may or may not hold the value and that OK writes it once the port
// is back, and it does.
TEST(CutJobs, ASettingsDialogLeftOpenAcrossAPortLossWritesOnceThePortIsBack)
{
    for (const bool underOk : {false, true}) {
        shelltest::ShellEnv env;
        env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
        env.ports.openable << QStringLiteral("/dev/simport3");
        sim::LoggingInstrument& inst = sim::addLogger(env.bus, 5, ModelCode::KP44);
        inst.setReg(0xFC10, 8);
        std::unique_ptr<Main> main = apptest::startProgram(env);
        for (const SettingsEdit& c : settingsEdits(inst)) {
            if (underOk && !c.change)
                continue;
            SCOPED_TRACE(QStringLiteral("%1%2").arg(QLatin1String(c.name), underOk ? " under OK" : "").toStdString());
            apptest::selectNode(QStringLiteral("P005"));
            bool cutting = underOk;
            cutPortAtWrite(env, cutting, c.reg);
            QStringList told;
            QByteArray sentWhileOut;
            bool closed = false;
            {
                ModalHandler act(c.dialog, [&](QWidget* w) {
                    c.edit(w);
                    QPushButton* ok = w->findChild<QPushButton*>(QStringLiteral("cmdOK"));
                    const AcrossALoss r = okAcrossAPortLoss(env, w, ok, underOk, cutting);
                    told = r.told;
                    sentWhileOut = r.sentWhileOut;
                    closed = r.closed;
                });
                main->item(QLatin1String(c.menu))->trigger();
                EXPECT_EQ(act.seen, QStringList{QLatin1String(c.dialog)});
            }
            env.bus.setReplyFilter({});
            if (underOk)
                EXPECT_EQ(told, QStringList{kPortGone + QStringLiteral("\r\n\r\nThe sensor may or may not have taken %1.")
                                                            .arg(QLatin1String(c.change)) +
                                            kOkOpensIt.chopped(1) +
                                            QStringLiteral(", and Rescan Sensors (F5) then shows what the sensor holds.")});
            else
                EXPECT_EQ(told, (QStringList{QStringLiteral("Nothing was written to the sensor.\r\n\r\n") + kPortGone +
                                                 kOkOpensIt,
                                             QStringLiteral("Nothing was written to the sensor.\r\n\r\nThe "
                                                            "communications port is closed and did not open again (No "
                                                            "such file or directory).") +
                                                 kOkOpensIt}));
            EXPECT_TRUE(sentWhileOut.isEmpty());
            EXPECT_TRUE(closed);
            EXPECT_EQ(env.prompts.texts(), QStringList());
            EXPECT_EQ(sim::wordsWrittenAt(env.bus, 5, c.reg, int(c.words.size())), c.words);
            EXPECT_TRUE(env.line.isOpen());
            EXPECT_TRUE(gAccess.gbConnected);
        }
        apptest::closeProgram(main);
    }
}

// The sensor baud rate's write (19200: index 1) whose reply was lost after the KP44 took it, and
// which then answers neither at 19200 (its replies lost too) nor at 38400 (it no longer listens
// there): the box says that it may or may not be at 19200 and names the next step, Options > Baud
// Rate... at 19200 and Rescan Sensors (F5). Done as it says, the instrument is found again.
TEST(CutJobs, TheSensorBaudRatesStepAfterASilentSensorFindsItAgain)
{
    shelltest::ShellEnv env;
    env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
    env.ports.openable << QStringLiteral("/dev/simport3");
    sim::addLogger(env.bus, 5, ModelCode::KP44);
    env.bus.checkSpeed = true;
    std::unique_ptr<Main> main = apptest::startProgram(env);
    apptest::selectNode(QStringLiteral("P005"));
    ASSERT_TRUE(gAccess.gbConnected);
    sim::Fault lost;
    lost.times = gComm.giRetries + 1;
    env.bus.pushFault(5, lost.onRegisters(0xFC20, 0xFC20));
    env.bus.pushFault(5, lost.onRegisters(0, 0));
    env.prompts.shown.clear();
    {
        ModalHandler act("frmSensorBaud", [&](QWidget* w) {
            auto* list = w->findChild<QComboBox*>(QStringLiteral("cboBaud"));
            list->setCurrentIndex(1);
            emit list->activated(1);
            env.prompts.answer(platform::Answer::OK);
            click(w, "cmdOK");
            if (w->isVisible())
                apptest::closeDialog(w);
        });
        main->item(QStringLiteral("mnuConfigureBaud"))->trigger();
    }
    env.bus.clearFaults();
    EXPECT_EQ(env.bus.find(5)->baud, 19200);
    EXPECT_EQ(env.prompts.texts(),
              (QStringList{QStringLiteral("This will change the baud rate on the sensor."),
                           QStringLiteral("Baud rate change failed!\r\nNo reply came after the new speed of 19200 baud "
                                          "was sent, and the sensor answers neither at 19200 nor at 38400 baud now: it "
                                          "may or may not be at 19200 baud. Quorvex still talks at 38400 baud; if the "
                                          "sensor no longer answers, choose 19200 under Options > Baud Rate... and "
                                          "Rescan Sensors (F5).")}));

    // As it says: Options > Baud Rate..., 19200 (which closes the Sensor window), then F5.
    env.prompts.shown.clear();
    {
        ModalHandler act("frmBaudRate", [&](QWidget* w) {
            auto* list = w->findChild<QComboBox*>(QStringLiteral("cboBaud"));
            list->setCurrentIndex(1);
            env.prompts.answer(platform::Answer::OK);
            env.prompts.answer(platform::Answer::Yes);
            click(w, "cmdOK");
            if (w->isVisible())
                apptest::closeDialog(w);
        });
        main->item(QStringLiteral("mnuOptionsBaud"))->trigger();
    }
    EXPECT_FALSE(frmSensor::Loaded());
    env.prompts.shown.clear();
    main->RunCommand(QStringLiteral("mnuViewScanSensors"));
    EXPECT_EQ(env.prompts.texts(), QStringList());
    ASSERT_TRUE(frmSensor::Loaded());
    EXPECT_EQ(env.line.settings().baud, 19200);
    EXPECT_NE(frmSensor::Instance()->tree().find(QStringLiteral("P005")), nullptr);
    apptest::closeProgram(main);
}

namespace {

// A dialog of the KXR logger at address 5 (firmware 2.06) or of the Orvalle radio at address 7 as
// the program opens it: the button that writes (its name and its caption), what is typed, and the
// writes it makes, register and words by hand.
struct WriterEdit {
    const char* name;
    const char* node;
    const char* menu;
    const char* dialog;
    const char* button;
    const char* caption;
    std::function<void(QWidget*)> edit;
    std::vector<std::pair<int, std::vector<int>>> writes;
    const char* change;  // what a port lost under the first write names
    QStringList done{};  // what it says when it has written
};

std::vector<WriterEdit> writerEdits()
{
    const auto type = [](QWidget* w, const char* box, const char* text) {
        auto* line = w->findChild<QLineEdit*>(QLatin1String(box));
        line->setFocus();
        line->selectAll();
        QTest::keyClicks(line, QLatin1String(text));
    };
    return {
        // 123456789 = 0x075BCD15, low word first.
        {"serial number", "P005", "mnuConfigFactorySerial", "frmSerialNumber", "cmdOK", "OK",
         [=](QWidget* w) { type(w, "txtSerialNo", "123456789"); }, {{0x8004, {0xCD15, 0x075B}}},
         "the new serial number 0123456789"},
        // 1500 ms: 0x05DC.
        {"warm-up time", "P005", "mnuConfigWarmUp", "frmWarmUp", "cmdOK", "OK",
         [=](QWidget* w) { type(w, "txtWarmUp", "1500"); }, {{0xFD00, {0x05DC}}}, "the new warm-up time"},
        // The flow configuration one register below where it is read, the auto-reset 1, the reset 2.
        {"accumulator", "P005", "mnuConfigAccumulatorSettings", "frmAccumulatorSettings", "cmdOK", "OK",
         [](QWidget* w) {
             for (QCheckBox* box : w->findChildren<QCheckBox*>())
                 box->setChecked(true);
         },
         {{0xFD23, {50, 20, 4}}, {0xFD20, {1}}, {0xFD22, {2}}}, nullptr},
        // Report 0 held channels 0 and 1 (0x0003); the box of channel 2 added: 0x0007.
        {"SDI-12 reports", "P005", "mnuConfigAdvSDI12Setup", "frmKXRSDIDesc", "btSave", "Save",
         [](QWidget* w) { w->findChildren<QCheckBox*>(QStringLiteral("tbBase")).at(2)->click(); },
         {{0xFD10, {0x0007, 0x0010, 0, 0}}}, "the new SDI-12 reports"},
        // 14-Mar-2026 09:26:53: (26 x 256 + 3, 14 x 256 + 9, 26 x 256 + 53).
        {"sensor clock", "P005", "mnuConfigClock", "frmSensorClock", "cmdSet", "Set Clock",
         [](QWidget* w) {
             w->findChild<QDateEdit*>(QStringLiteral("DTPicker1"))->setDate(QDate(2026, 3, 14));
             w->findChild<QTimeEdit*>(QStringLiteral("DTPicker2"))->setTime(QTime(9, 26, 53));
         },
         {{0xF400, {0x1A03, 0x0E09, 0x1A35}}}, "the new date and time"},
        // A remote (1) with the hop time one step up from 20: 21 (0x0015).
        {"RF module", "P007", "mnuConfigureRadio", "frmRFConfig", "btAccept", "Accept",
         [](QWidget* w) { w->findChild<QToolButton*>(QStringLiteral("UDHopTimeUp"))->click(); },
         {{0x0100, {1, 21}}}, "the new radio configuration",
         {QStringLiteral("** Radio power must be cycled for these changes to take effect **")}},
    };
}

}  // namespace

// The dialogs whose button that writes is not always OK, and the logger's others, left open
// while the adapter is pulled out with nothing sent: the box says that nothing was written and
// that their own button (Save, Set Clock, Accept) opens the port again once it is back, and it
// does, writing the words by hand and closing. With the port dying under the first write, the
// loss's one box names that button too (before, the SDI-12 reports and the clock named an OK they
// do not have, and the RF module's Accept told a port closed before the write as "may or may not"
// with F5 out of reach, and did nothing at all once the port was back).
TEST(CutJobs, EveryWritingDialogLeftOpenAcrossAPortLossWritesByItsOwnButtonOnceThePortIsBack)
{
    for (const bool underOk : {false, true}) {
        shelltest::ShellEnv env;
        gMode.gbFactoryMode = true;  // the serial number
        env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
        env.ports.openable << QStringLiteral("/dev/simport3");
        sim::LoggingInstrument& logger = sim::addLogger(env.bus, 5, ModelCode::KXR, 0, 0, {.firmware = 0x0206});
        logger.setRegs(0xFD24, {50, 20, 4});
        logger.setRegs(0xFD10, {0x0003, 0x0010, 0, 0});
        env.bus.add(sim::makeInstrument(7, ModelCode::Orvalle)).setRegs(0x0100, {1, 20});
        // The serial number's question, answered Yes each time.
        env.prompts.onShow = [&](const testsupport::ScriptedPrompts::Shown& shown) {
            if (shown.text.startsWith(QStringLiteral("Do you want")))
                env.prompts.answer(platform::Answer::Yes);
        };
        std::unique_ptr<Main> main = apptest::startProgram(env);
        for (const WriterEdit& c : writerEdits()) {
            if (underOk && !c.change)
                continue;
            SCOPED_TRACE(QStringLiteral("%1%2").arg(QLatin1String(c.name), underOk ? " under it" : "").toStdString());
            apptest::selectNode(QLatin1String(c.node));
            bool cutting = underOk;
            cutPortAtWrite(env, cutting, c.writes.front().first);
            AcrossALoss r;
            {
                ModalHandler act(c.dialog, [&](QWidget* w) {
                    c.edit(w);
                    r = okAcrossAPortLoss(env, w, w->findChild<QPushButton*>(QLatin1String(c.button)), underOk, cutting);
                });
                main->item(QLatin1String(c.menu))->trigger();
                EXPECT_EQ(act.seen, QStringList{QLatin1String(c.dialog)});
            }
            env.bus.setReplyFilter({});
            QStringList told;
            for (const QString& t : r.told)
                if (!t.startsWith(QStringLiteral("Do you want")))
                    told << t;
            const QString opensIt = QStringLiteral(" The values are still in this dialog: once the port is back, %1 "
                                                   "opens it again and writes them; Cancel closes this dialog without "
                                                   "them")
                                        .arg(QLatin1String(c.caption));
            if (underOk)
                EXPECT_EQ(told, QStringList{kPortGone + QStringLiteral("\r\n\r\nThe sensor may or may not have taken %1.")
                                                            .arg(QLatin1String(c.change)) +
                                            opensIt +
                                            QStringLiteral(", and Rescan Sensors (F5) then shows what the sensor holds.")});
            else
                EXPECT_EQ(told, (QStringList{QStringLiteral("Nothing was written to the sensor.\r\n\r\n") + kPortGone +
                                                 opensIt + '.',
                                             QStringLiteral("Nothing was written to the sensor.\r\n\r\nThe "
                                                            "communications port is closed and did not open again (No "
                                                            "such file or directory).") +
                                                 opensIt + '.'}));
            EXPECT_TRUE(r.sentWhileOut.isEmpty());
            EXPECT_TRUE(r.closed);
            QStringList after = env.prompts.texts();
            after.removeIf([](const QString& t) { return t.startsWith(QStringLiteral("Do you want")); });
            EXPECT_EQ(after, c.done);
            const int address = QString::fromLatin1(c.node).mid(1).toInt();
            for (const auto& [reg, words] : c.writes)
                EXPECT_EQ(sim::wordsWrittenAt(env.bus, address, reg, int(words.size())), words) << reg;
            EXPECT_TRUE(env.line.isOpen());
            EXPECT_TRUE(gAccess.gbConnected);
        }
        apptest::closeProgram(main);
    }
}

// The 1-Wire Table left open while the adapter is pulled out: << Assign says that nothing was
// written and that it opens the port again once it is back, and it does, writing 28FF641E0F0000A3
// on channel 5 (0xFF28, 0x1E64, 0x000F, 0xA300 at table positions 16 to 19). With the port dying
// under the table's write, the loss's one box says that the sensor may or may not hold the ID and
// that the window must be closed for F5; done so, the window opened again shows what it holds
// (before, the box named F5 alone, out of reach behind the window, and said nothing of the ID).
TEST(CutJobs, TheOneWireTableAcrossAPortLossAssignsOnceThePortIsBack)
{
    const QString id = QStringLiteral("28FF641E0F0000A3");
    for (const bool underAssign : {false, true}) {
        SCOPED_TRACE(underAssign ? "under Assign" : "idle");
        shelltest::ShellEnv env;
        env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
        env.ports.openable << QStringLiteral("/dev/simport3");
        sim::LoggingInstrument& inst = sim::addLogger(env.bus, 5, ModelCode::KXR, 0, 0, {.firmware = 0x0206});
        for (int c = 0; c < 32; ++c)
            sim::setOneWireId(inst, c, QByteArray(8, '\xFF'));
        sim::setOneWireId(inst, 1, QByteArray::fromHex(id.toLatin1()));
        const int start = sim::oneWireTableStart(inst);
        std::unique_ptr<Main> main = apptest::startProgram(env);
        apptest::selectNode(QStringLiteral("P005"));
        bool cutting = underAssign;
        cutPortAtWrite(env, cutting, start);
        AcrossALoss r;
        QString shownAfter;
        {
            ModalHandler act("frm1WQuery", [&](QWidget* w) {
                click(w, "btSaveAll");  // lists channel 2's ID
                auto* channels = w->findChild<QTableWidget*>(QStringLiteral("fgSensorID"));
                channels->setCurrentCell(4, 0);
                auto* list = w->findChild<QTableWidget*>(QStringLiteral("fgSelect"));
                list->setCurrentCell(0, 0);
                ASSERT_EQ(list->item(0, 0)->text(), id);
                QPushButton* assign = w->findChild<QPushButton*>(QStringLiteral("btAdd"));
                r = okAcrossAPortLoss(env, w, assign, underAssign, cutting);
                // Assign leaves the window open: it shows the table read back.
                shownAfter = channels->item(4, 1)->text();
            });
            main->item(QStringLiteral("mnuConfigureOneWireTable"))->trigger();
            EXPECT_EQ(act.seen, QStringList{QStringLiteral("frm1WQuery")});
        }
        env.bus.setReplyFilter({});
        if (underAssign) {
            EXPECT_EQ(r.told, QStringList{kPortGone + QStringLiteral("\r\n\r\nThe sensor may or may not hold %1 for "
                                                                     "channel 5 now. Close this window, then Rescan "
                                                                     "Sensors (F5) opens the port again, and 1-Wire "
                                                                     "Table... shows what the sensor holds.")
                                                          .arg(id)});
            // As it says: the window closed (the handler closed it), F5, and the table again.
            env.prompts.shown.clear();
            main->RunCommand(QStringLiteral("mnuViewScanSensors"));
            frmSensor::Instance()->Timer1_Timer();  // the rescan's click on the instrument it found, read
            {
                ModalHandler act("frm1WQuery", [&](QWidget* w) {
                    shownAfter = w->findChild<QTableWidget*>(QStringLiteral("fgSensorID"))->item(4, 1)->text();
                    apptest::closeDialog(w);
                });
                main->item(QStringLiteral("mnuConfigureOneWireTable"))->trigger();
            }
            EXPECT_EQ(env.prompts.texts(), QStringList{});
            EXPECT_EQ(shownAfter, QString::fromLatin1(sim::oneWireId(inst, 4).toHex().toUpper()));
        } else {
            const QString opensIt = QStringLiteral(" The values are still in this dialog: once the port is back, << "
                                                   "Assign opens it again and writes them; Close closes this dialog "
                                                   "without them.");
            EXPECT_EQ(r.told, (QStringList{QStringLiteral("Nothing was written to the sensor.\r\n\r\n") + kPortGone +
                                               opensIt,
                                           QStringLiteral("Nothing was written to the sensor.\r\n\r\nThe "
                                                          "communications port is closed and did not open again (No "
                                                          "such file or directory).") +
                                               opensIt}));
            EXPECT_TRUE(r.sentWhileOut.isEmpty());
            EXPECT_EQ(env.prompts.texts(), QStringList{});
            EXPECT_EQ(sim::wordsWrittenAt(env.bus, 5, start + 16, 4), (std::vector<int>{0xFF28, 0x1E64, 0x000F, 0xA300}));
            EXPECT_EQ(shownAfter, id);
        }
        EXPECT_TRUE(env.line.isOpen());
        apptest::closeProgram(main);
    }
}

// The accumulator's three writes with the port dying under the second (the auto-reset): one box
// says that the flow configuration went through, that the auto-reset may or may not have, that the
// reset was not sent, and that OK opens the port again once it is back; it does, and writes all
// three (50, 20, 4 at 0xFD23; 1 at 0xFD20; 2 at 0xFD22).
TEST(CutJobs, APortLostUnderTheSecondOfSeveralWritesIsToldByStepAndOkWritesThemAll)
{
    shelltest::ShellEnv env;
    env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
    env.ports.openable << QStringLiteral("/dev/simport3");
    sim::addLogger(env.bus, 5, ModelCode::KXR, 0, 0, {.firmware = 0x0206}).setRegs(0xFD24, {50, 20, 4});
    std::unique_ptr<Main> main = apptest::startProgram(env);
    apptest::selectNode(QStringLiteral("P005"));
    bool cutting = true;
    cutPortAtWrite(env, cutting, 0xFD20);
    AcrossALoss r;
    {
        ModalHandler act("frmAccumulatorSettings", [&](QWidget* w) {
            for (QCheckBox* box : w->findChildren<QCheckBox*>())
                box->setChecked(true);
            r = okAcrossAPortLoss(env, w, w->findChild<QPushButton*>(QStringLiteral("cmdOK")), true, cutting);
        });
        main->item(QStringLiteral("mnuConfigAccumulatorSettings"))->trigger();
    }
    env.bus.setReplyFilter({});
    EXPECT_EQ(r.told, QStringList{QStringLiteral("Writing the auto-reset setting to the sensor failed after it was sent: "
                                                 "the sensor may or may not hold it now.\r\nWritten before it: the flow "
                                                 "configuration.\r\nNot written: the reset of the accumulator.\r\n\r\n") +
                                  kPortGone + kOkOpensIt});
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(env.prompts.texts(), QStringList{});
    EXPECT_EQ(sim::wordsWrittenAt(env.bus, 5, 0xFD23, 3), (std::vector<int>{50, 20, 4}));
    EXPECT_EQ(sim::wordsWrittenAt(env.bus, 5, 0xFD20, 1), std::vector<int>{1});
    EXPECT_EQ(sim::wordsWrittenAt(env.bus, 5, 0xFD22, 1), std::vector<int>{2});
    apptest::closeProgram(main);
}
