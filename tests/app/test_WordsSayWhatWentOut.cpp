// The words say what went out. A port lost before an action's first write (under the question of
// who answers) is told as nothing written: no "may or may not", no part of an initialisation, no
// boot loader; a second try on the closed port says the same, never a bare port error. A start of
// a session cut part-way says which steps went out and that a session may be running; a read back
// that failed after every write went through says both.

#include "MenuProgram.h"

#include "Firmware.h"
#include "Flash.h"
#include "HexFiles.h"
#include "LeadMoveTime.h"
#include "LeadMove.h"
#include "ModelCodes.h"
#include "Profiles.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/STS.h"
#include "link/ui/UtilsWidgets.h"
#include "settings/FirmwareDownload.h"
#include "sessions/frmSession.h"
#include "sensorwindow/frmSensor.h"

#include <QComboBox>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace apptest;

namespace {

constexpr int kAddress = 5;

struct Program {
    shelltest::ShellEnv env;
    std::unique_ptr<Main> main;
    sim::FirmwareInstrument* inst = nullptr;
    // Served: the instrument as quorvex-sim serves one (its calibration items filled in).
    explicit Program(int model, bool bootLoader = false, bool asServed = false)
    {
        env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
        env.ports.openable << QStringLiteral("/dev/simport3");
        gMode.gbFactoryMode = true;
        if (asServed) {
            env.bus.add(sim::makeServedInstrument(env.bus, kAddress, model));
        } else {
            inst = &sim::addFirmwareInstrument(env.bus, kAddress, model);
            inst->bootOnReload = bootLoader;
            inst->addSessions(1, 10);
        }
        main = startProgram(env);
        gAccess.gbAdvancedUnlocked = true;
        selectNode(QStringLiteral("P005"));
        // Questions are answered Yes and OK.
        env.prompts.onShow = [this](const testsupport::ScriptedPrompts::Shown& shown) {
            if (shown.buttons == platform::Buttons::YesNo)
                env.prompts.answer(platform::Answer::Yes);
            else if (shown.buttons == platform::Buttons::OKCancel)
                env.prompts.answer(platform::Answer::OK);
        };
    }
    ~Program() { closeProgram(main); }

    // The boxes (questions left out) shown since the last call.
    QStringList told()
    {
        QStringList out;
        for (const auto& s : env.prompts.shown)
            if (s.buttons == platform::Buttons::OK)
                out << s.text;
        env.prompts.shown.clear();
        return out;
    }
    int writes()
    {
        const int n = env.bus.requestCount(16);
        env.bus.clearRequests();
        return n;
    }
};

// The button of the dialog the command opens, pressed twice (the port lost before the first).
void twiceInDialog(Program& p, const char* command, const char* dialog, const char* button,
                   const std::function<void(QWidget*)>& edit = {})
{
    ModalHandler act(dialog, [&](QWidget* w) {
        if (edit)
            edit(w);
        p.env.line.failWrites(QStringLiteral("Input/output error"));
        for (int press = 0; press < 2 && w->isVisible(); ++press)
            QTest::mouseClick(w->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
        if (w->isVisible())
            closeDialog(w);
    });
    p.main->RunCommand(QLatin1String(command));
    EXPECT_EQ(act.seen, QStringList{QLatin1String(dialog)});
}

}  // namespace

// Each action with the port gone before its first write (the adapter out while it was open): the
// first box says that nothing was written, with the loss; a second press says nothing was
// written either; no box tells of a change that may have gone in, of part of an initialisation,
// of a boot loader, or is a bare port error.
TEST(WordsSayWhatWentOut, APortLostBeforeTheFirstWriteIsToldAsNothingWritten)
{
    struct Case {
        const char* name;
        int model;
        bool bootLoader;
        std::function<void(Program&)> run;
    };
    const Case cases[] = {
        {"initialize", ModelCode::KC40, false,
         [](Program& p) { twiceInDialog(p, "mnuUtilitiesInitialize", "frmSensorInitialize", "cmdOK"); }},
        {"sensor address", ModelCode::KP44, false,
         [](Program& p) {
             twiceInDialog(p, "mnuConfigAddress", "frmAddress", "cmdOK", [](QWidget* w) {
                 w->findChild<QComboBox*>(QStringLiteral("cboAddress"))->setCurrentText(QStringLiteral(" 7"));
                 Utils::RevealButton(w->findChild<QPushButton*>(QStringLiteral("cmdOK")));
             });
         }},
        {"erase all sessions", ModelCode::KP44, false,
         [](Program& p) {
             p.env.line.failWrites(QStringLiteral("Input/output error"));
             p.main->RunCommand(QStringLiteral("mnuSessionsErase"));
             p.main->RunCommand(QStringLiteral("mnuSessionsErase"));
         }},
        {"download firmware", ModelCode::KC40, true,
         [](Program& p) {
             const QString file = p.env.dir.filePath(QStringLiteral("image.hex"));
             QFile hex(file);
             ASSERT_TRUE(hex.open(QIODevice::WriteOnly));
             hex.write(firmwaretest::hexFile(QByteArray(8192, '\x5a')));
             hex.close();
             p.env.line.failWrites(QStringLiteral("Input/output error"));
             for (int press = 0; press < 2; ++press) {
                 p.env.prompts.answerOpen(file);
                 p.main->RunCommand(QStringLiteral("mnuConfigAdvFirmware"));
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p(c.model, c.bootLoader);
        p.told();
        p.writes();
        // The user's time before the action: the line no longer shows who answers, which is asked
        // before the first write, and the port goes under that question.
        testsupport::leadMoveTakesTime(p.env.clock);
        c.run(p);
        const QStringList told = p.told();
        EXPECT_EQ(p.writes(), 0);
        ASSERT_FALSE(told.isEmpty());
        EXPECT_TRUE(told[0].contains(QStringLiteral("went away or stopped answering"))) << told[0].toStdString();
        for (const QString& box : told) {
            // A later press finds the port closed: that it cannot reach the sensor, and what to do.
            EXPECT_TRUE(box.contains(QStringLiteral("Nothing was written")) || box.contains(QStringLiteral("Nothing was sent")) ||
                        (box != told[0] && box == Modbus::LineClosedText()))
                << box.toStdString();
            for (const char* never : {"may or may not", "part of it", "boot loader", "** Serial Port or Run-time Error **"})
                EXPECT_FALSE(box.contains(QLatin1String(never))) << box.toStdString();
        }
        EXPECT_FALSE(Special::WaitingAt(kAddress)) << "no instrument is thought to wait in its boot loader";
    }
}

// Session > New, Start: the port dies under the start command, after the header and the mark
// went in (the reply lost): the one box says which steps went out, that the start command may
// have been taken, so a session may be running, and that the port went away.
TEST(WordsSayWhatWentOut, ASessionStartCutPartWaySaysWhichStepsWentOutAndThatASessionMayRun)
{
    Program p(ModelCode::KP44);
    p.inst->state.session = 0;
    p.env.prompts.onShow = [&p](const testsupport::ScriptedPrompts::Shown& shown) {
        if (shown.buttons == platform::Buttons::YesNoCancel)
            p.env.prompts.answer(platform::Answer::No);  // the sensor's clock is kept
    };
    bool cut = false;
    p.env.bus.setReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        // The start command: one word, 0x0000 (at once) or 0x0001 (delayed), to 0xFA00.
        if (request.size() > 8 && request[1] == 16 && request[2] == char(0xFA) && request[3] == 0 && request[4] == 0 &&
            request[5] == 1 && request[7] == 0 && (request[8] == 0 || request[8] == 1)) {
            cut = true;
            p.env.line.failReads(QStringLiteral("Input/output error"));
            return std::vector<sim::ReplyPart>{};
        }
        return reply;
    });
    p.main->RunCommand(QStringLiteral("mnuSessionNew"));
    frmSession* w = frmSession::Instance();
    ASSERT_NE(w, nullptr);
    w->findChild<QLineEdit*>(QStringLiteral("txtSessionID"))->setText(QStringLiteral("Pier"));
    p.told();
    w->cmdStart_Click();
    p.env.bus.setReplyFilter({});
    ASSERT_TRUE(cut);
    EXPECT_EQ(p.told(),
              QStringList{QStringLiteral(
                  "Writing the start command to the sensor failed after it was sent: the sensor may or may not hold it "
                  "now.\r\nWritten before it: the end of any session running, the session header and the session's mark "
                  "in the session map.\r\n\r\nThe start command may have reached the sensor: a session may be running on "
                  "it now. Rescan Sensors (F5) shows its sessions.\r\n\r\nThe communications port COM 3 went away or "
                  "stopped answering, and the program closed it. Rescan Sensors (F5) opens it again.")});
    if (frmSession::Instance())
        frmSession::Instance()->mnuFileClose();
}

// Field Calibration: every write goes through, then the port dies under the read back: one box says
// that the calibration was written and that the read back failed, with the loss (before: the
// loss alone, as if nothing had been written).
TEST(WordsSayWhatWentOut, AReadBackThatFailedAfterTheWritesSaysBoth)
{
    Program p(ModelCode::KC40, false, true);
    bool written = false;
    bool cut = false;
    p.env.bus.setReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        if (request.size() > 1 && request[1] == 16)
            written = true;
        else if (written && request.size() > 1 && request[1] == 3 && !cut) {
            cut = true;
            p.env.line.failReads(QStringLiteral("Input/output error"));
            return std::vector<sim::ReplyPart>{};
        }
        return reply;
    });
    ModalHandler act("frmFieldCal", [&](QWidget* d) {
        d->findChild<QListWidget*>(QStringLiteral("lvChannels"))->setCurrentRow(0);
        auto* item = d->findChild<QLineEdit*>(QStringLiteral("txtCalValue(1)"));
        item->setFocus();
        item->selectAll();
        QTest::keyClicks(item, QStringLiteral("2.5"));
        p.told();
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        if (d->isVisible())
            closeDialog(d);
    });
    p.main->RunCommand(QStringLiteral("mnuConfigFieldCal"));
    p.env.bus.setReplyFilter({});
    ASSERT_TRUE(cut);
    EXPECT_EQ(p.told(),
              QStringList{QStringLiteral("The calibration was written to the sensor, but reading the sensor back after it "
                                         "failed:\r\n") +
                          Modbus::LineLostText() +
                          QStringLiteral("\r\n\r\nWhat was not read is shown as not read; Refresh Selected Sensor reads "
                                         "the sensor again.")});
}

namespace {

// Drops the replies to the K-th distinct write (function 16) to the address, every try of it
// (each try sends the same frame); Seen counts the tries dropped.
sim::Bus::ReplyFilter dropWrite(int address, int k, int& seen, bool silentAfter = false)
{
    auto frames = std::make_shared<QList<QByteArray>>();
    return [address, k, frames, &seen, silentAfter](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        if (silentAfter && seen > 0 && request.size() >= 2 && quint8(request[0]) == address)
            return std::vector<sim::ReplyPart>{};
        if (request.size() < 2 || quint8(request[0]) != address || request[1] != 16)
            return reply;
        if (!frames->contains(request))
            frames->append(request);
        if (frames->indexOf(request) != k - 1)
            return reply;
        ++seen;
        return std::vector<sim::ReplyPart>{};
    };
}

QString nodeText(int address)
{
    const SensorTreeNode* node = frmSensor::Instance()->tree().find(QStringLiteral("P%1").arg(address, 3, 10, QLatin1Char('0')));
    return node ? node->text : QString();
}

}  // namespace

// Session Start, with the sensor's clock an hour off: while "Set clock to PC?" is up (the user
// reads it for five seconds) the lead is moved to a KP44. Yes sends nothing more into the KP44
// but the question of who answers, and one box says what went out before (the end of any
// session), that the clock and the session were not sent, and who answers; nothing says
// "may or may not".
TEST(WordsSayWhatWentOut, AClockWriteTheGateHeldBackIsToldAsNotSent)
{
    Program p(ModelCode::KC40);
    p.inst->state.session = 0;
    p.inst->setClock(p.env.clock.now().addSecs(-3600));
    bool moved = false;
    p.env.prompts.onShow = [&p, &moved](const testsupport::ScriptedPrompts::Shown& shown) {
        if (shown.buttons != platform::Buttons::YesNoCancel)
            return;
        p.env.clock.advanceMs(5000);
        p.env.bus.clearRequests();
        p.env.bus.moveLead(sim::makeInstrument(kAddress, ModelCode::KP44, {.serial = 20005}));
        moved = true;
        p.env.prompts.answer(platform::Answer::Yes);
    };
    p.main->RunCommand(QStringLiteral("mnuSessionNew"));
    frmSession* w = frmSession::Instance();
    ASSERT_NE(w, nullptr);
    w->findChild<QLineEdit*>(QStringLiteral("txtSessionID"))->setText(QStringLiteral("Pier"));
    p.told();
    w->cmdStart_Click();
    ASSERT_TRUE(moved);
    EXPECT_EQ(p.writes(), 0);
    const QStringList told = p.told();
    ASSERT_EQ(told.size(), 1) << told.join(QLatin1String(" | ")).toStdString();
    EXPECT_TRUE(told[0].startsWith(QStringLiteral(
        "Writing the computer's date and time to the sensor failed: it was not written.\r\nWritten before it: the end "
        "of any session running.\r\nNot sent: the session header and the start command.\r\n\r\nNo session was "
        "started.\r\n\r\nThis window was set up for the KC40 with serial number ")))
        << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("another sensor answers there now: a KP40 with serial number 0000020005.")))
        << told[0].toStdString();
    EXPECT_FALSE(told[0].contains(QStringLiteral("may or may not")));
    if (frmSession::Instance())
        frmSession::Instance()->mnuFileClose();
}

// The first write of Session Start (the end of any session), Erase All Sessions and Initialize
// Sensor (the header with the serial number), its reply lost (the instrument took it): one box
// that says it went out and may have been taken, never a bare "** Communications Failure **". The
// end of a session and the erase go out once: the instrument's state read after them decides
// (here that read is lost too); the header, which may be written twice, goes out on every try. An initialisation cut at its third write says what was written before, what the
// sensor may hold, and that OK writes it all again; the Sensor window no longer shows the read.
TEST(WordsSayWhatWentOut, AFirstWriteWhoseReplyWasLostMayHaveBeenTaken)
{
    struct Case {
        const char* name;
        int model;
        int write;  // the distinct write whose replies are lost
        bool once;  // a command that goes out on one try, its state read back after it
        bool silentAfter;  // nothing answers after the lost write (the state's read lost too)
        std::function<void(Program&)> run;
        QStringList says;
        QString node;
    };
    const auto initialize = [](Program& p) {
        ModalHandler act("frmSensorInitialize", [](QWidget* w) {
            w->findChild<QLineEdit*>(QStringLiteral("txtSerialNo"))->setText(QStringLiteral("12345"));
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
            if (w->isVisible())
                closeDialog(w);
        });
        p.main->RunCommand(QStringLiteral("mnuUtilitiesInitialize"));
    };
    const Case cases[] = {
        {"session start", ModelCode::KP44, 1, true, true,
         [](Program& p) {
             p.env.prompts.onShow = [&p](const testsupport::ScriptedPrompts::Shown& shown) {
                 if (shown.buttons == platform::Buttons::YesNoCancel)
                     p.env.prompts.answer(platform::Answer::No);
             };
             p.main->RunCommand(QStringLiteral("mnuSessionNew"));
             frmSession* w = frmSession::Instance();
             ASSERT_NE(w, nullptr);
             w->findChild<QLineEdit*>(QStringLiteral("txtSessionID"))->setText(QStringLiteral("Pier"));
             w->cmdStart_Click();
             if (frmSession::Instance())
                 frmSession::Instance()->mnuFileClose();
         },
         {QStringLiteral("The command that ends any session running went out to the sensor, but no reply came: the "
                         "sensor may or may not have taken it, so a session that was running on it may have ended."
                         "\r\nNothing else was sent: no new session was started.\r\n\r\nRescan Sensors (F5) shows its "
                         "sessions; then press Start again.")},
         {}},
        {"erase all sessions", ModelCode::KP44, 1, true, true,
         [](Program& p) { p.main->RunCommand(QStringLiteral("mnuSessionsErase")); },
         {QStringLiteral("The erase of all sessions went out to the sensor, but no reply came: the sensor may or may "
                         "not have erased them.\r\n\r\nIts session list could not be read after it either: Refresh Selected "
                         "Sensor shows what it holds.")},
         {}},
        {"initialize: the header", ModelCode::KC40, 1, false, false, initialize,
         {QStringLiteral("Writing the configuration header with serial number 0000012345 to the sensor failed after it "
                         "was sent: the sensor may or may not hold it now.\r\nNot written: everything after it."),
          QStringLiteral("The sensor now holds part of a new configuration without its signature: it is not "
                         "initialised, and it may already answer with the new serial number."),
          QStringLiteral("OK writes them again, the configuration header with serial number 0000012345 included; "
                         "Cancel leaves the sensor as it is now.")},
         QStringLiteral("KC40: initialisation not completed, not read")},
        {"initialize: its third write", ModelCode::KC40, 3, false, false, initialize,
         {QStringLiteral("Writing the parameter table to the sensor failed after it was sent: the sensor may or may not "
                         "hold it now.\r\nWritten before it: the configuration header with serial number 0000012345 and "
                         "the name.\r\nNot written: everything after it."),
          QStringLiteral("The sensor now holds part of a new configuration without its signature")},
         QStringLiteral("KC40: initialisation not completed, not read")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p(c.model);
        p.inst->state.session = 0;
        p.told();
        p.writes();
        int dropped = 0;
        p.env.bus.setReplyFilter(dropWrite(kAddress, c.write, dropped, c.silentAfter));
        c.run(p);
        p.env.bus.setReplyFilter({});
        ASSERT_EQ(dropped, c.once ? 1 : gComm.giRetries + 1) << "every try of the write went out and its reply was lost";
        const QStringList told = p.told();
        ASSERT_EQ(told.size(), 1) << told.join(QLatin1String(" | ")).toStdString();
        for (const QString& part : c.says)
            EXPECT_TRUE(told[0].contains(part)) << told[0].toStdString() << "\n--- lacks ---\n" << part.toStdString();
        EXPECT_FALSE(told[0].contains(QStringLiteral("** Communications Failure **"))) << told[0].toStdString();
        if (!c.node.isEmpty()) {
            EXPECT_EQ(nodeText(kAddress), c.node);
        }
    }
}

// A firmware download over Modbus into the KP44 at 5, cut after ten blocks went in: the lead was
// moved to another KP44, which answers nothing at first. One box says how far the image went,
// that nothing was loaded, and names the KP40 that answers now; the Sensor window shows that one
// as not read, never as the KP44 read there (no read of it follows).
TEST(WordsSayWhatWentOut, AFirmwareDownloadCutByAnotherInstrumentNamesIt)
{
    Program p(ModelCode::KP44, false, true);
    const QString file = p.env.dir.filePath(QStringLiteral("image.hex"));
    QFile hex(file);
    ASSERT_TRUE(hex.open(QIODevice::WriteOnly));
    hex.write(firmwaretest::hexFile(QByteArray(8192, '\x5a')));
    hex.close();
    const int tries = gComm.giRetries + 1;
    const auto block = [](const QByteArray& r) {
        return r.size() > 3 && r[1] == 16 && (static_cast<std::uint8_t>(r[2]) & 0x80) == 0;
    };
    const testsupport::LeadMove move(p.env.bus, kAddress, 10, sim::makeInstrument(kAddress, ModelCode::KP44, {.serial = 20005}),
                                     tries, block);
    p.told();
    p.env.prompts.answerOpen(file);
    p.main->RunCommand(QStringLiteral("mnuConfigAdvFirmware"));
    ASSERT_TRUE(move.moved());
    const int frameBytes = 2 * ((gComm.giMaxPacket - 9) / 2);
    const QStringList told = p.told();
    ASSERT_EQ(told.size(), 1) << told.join(QLatin1String(" | ")).toStdString();
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Writing the new firmware into the sensor stopped after %1 of its ")
                                       .arg(10 * frameBytes)))
        << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("The request that loads a new firmware was not sent: the sensor keeps "
                                                "running its present firmware")));
    EXPECT_TRUE(told[0].contains(QStringLiteral("and another sensor answers there now: a KP40 with serial number 0000020005.")))
        << told[0].toStdString();
    EXPECT_EQ(nodeText(kAddress), QStringLiteral("KP40: serial number 0000020005, not read"));
}

// Field Calibration: every write goes through, then the read back gets no reply: the box says
// both, and the node shows the instrument as not read in full; the next choice of it reads it
// in full again.
TEST(WordsSayWhatWentOut, AFailedReadBackMarksTheNode)
{
    Program p(ModelCode::KC40, false, true);
    ASSERT_EQ(nodeText(kAddress), QStringLiteral("KC40: Sensor 5"));
    const int tries = gComm.giRetries + 1;
    bool written = false;
    int lost = 0;
    p.env.bus.setReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        if (request.size() > 1 && request[1] == 16)
            written = true;
        else if (written && request.size() > 1 && request[1] == 3 && lost < tries) {
            ++lost;
            return std::vector<sim::ReplyPart>{};
        }
        return reply;
    });
    ModalHandler act("frmFieldCal", [&](QWidget* d) {
        d->findChild<QListWidget*>(QStringLiteral("lvChannels"))->setCurrentRow(0);
        auto* item = d->findChild<QLineEdit*>(QStringLiteral("txtCalValue(1)"));
        item->setFocus();
        item->selectAll();
        QTest::keyClicks(item, QStringLiteral("2.5"));
        p.told();
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        if (d->isVisible())
            closeDialog(d);
    });
    p.main->RunCommand(QStringLiteral("mnuConfigFieldCal"));
    p.env.bus.setReplyFilter({});
    ASSERT_EQ(lost, tries);
    const QStringList told = p.told();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(
        QStringLiteral("The calibration was written to the sensor, but reading the sensor back after it failed:")))
        << told[0].toStdString();
    EXPECT_EQ(nodeText(kAddress), QStringLiteral("KC40: Sensor 5 (not read in full)"));

    frmSensor::Instance()->Tree_NodeClick(QStringLiteral("P005"));
    frmSensor::Instance()->Timer1_Timer();
    EXPECT_EQ(nodeText(kAddress), QStringLiteral("KC40: Sensor 5"));
}

// The selected KC40 read in full by a click that lost its session list: the panels say it could
// not be read, Refresh is closed, the caption names no sensor. Advanced Calibration's OK reads it
// again in full: the whole Sensor window follows that read at once (the panels with Additional
// Details, Refresh, the caption), not only its node.
TEST(WordsSayWhatWentOut, AWholeReadByADialogsOkUpdatesTheWholeSensorWindow)
{
    Program p(ModelCode::KC40, false, true);
    frmSensor& sensors = *frmSensor::Instance();
    const int tries = gComm.giRetries + 1;
    auto* kc40 = dynamic_cast<sim::ModelInstrument*>(p.env.bus.find(kAddress));
    ASSERT_NE(kc40, nullptr);
    // The session map's first register, as the header (words 12 and 13, low word first) gives it.
    const std::vector<std::uint16_t> where = kc40->regs(0x800C, 2);
    const int map = 0x8000 + (where[0] | where[1] << 16);
    p.env.bus.pushFault(kAddress, sim::Fault{sim::Fault::NoReply, 0, 2 * tries, {}}.onRegisters(map, map));
    sensors.RefreshSelectedSensor();
    sensors.Tree_NodeClick(QStringLiteral("P005"));
    sensors.Timer1_Timer();
    auto* noSensor = sensors.findChild<QLabel*>(QStringLiteral("lblNoSensor"));
    auto* refresh = sensors.findChild<QPushButton*>(QStringLiteral("cmdRefresh"));
    auto* details = sensors.findChild<QWidget*>(QStringLiteral("chkDrop"));
    ASSERT_TRUE(noSensor->isVisibleTo(&sensors));
    ASSERT_FALSE(refresh->isEnabled());
    ASSERT_FALSE(details->isVisibleTo(&sensors));
    ASSERT_EQ(nodeText(kAddress), QStringLiteral("KC40: Sensor 5 (not read in full)"));
    p.told();

    ModalHandler act("frmFactoryCal", [&](QWidget* d) {
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        if (d->isVisible())
            closeDialog(d);
    });
    p.main->RunCommand(QStringLiteral("mnuConfigAdvCal"));
    EXPECT_EQ(act.seen, QStringList{QStringLiteral("frmFactoryCal")});
    EXPECT_EQ(p.told(), QStringList{});
    EXPECT_EQ(nodeText(kAddress), QStringLiteral("KC40: Sensor 5"));
    EXPECT_FALSE(noSensor->isVisibleTo(&sensors));
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_TRUE(details->isVisibleTo(&sensors));
    EXPECT_EQ(sensors.windowTitle(), QStringLiteral("Sensors - KC40: Sensor 5"));
}
