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
#include "ModelCodes.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/STS.h"
#include "link/ui/UtilsWidgets.h"
#include "settings/FirmwareDownload.h"
#include "sessions/frmSession.h"
#include "sensorwindow/frmSensor.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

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
