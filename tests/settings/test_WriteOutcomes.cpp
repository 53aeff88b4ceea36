// How the settings dialogs tell a write the instrument did not answer with its echo: a reply lost
// after the instrument took it says that it may or may not hold the value (named) and that OK
// sends it again; a refusal says that the instrument did not take it; an echo of another start
// is a reply that does not match, not "no reply"; a port closed before OK writes nothing and
// says so. The dialog stays open each time, and OK then writes the same bytes and closes. A run of
// writes says which steps went through, which may or may not have, and which were not sent.

#include "SettingsFixture.h"

#include "link/Modbus.h"
#include "settings/frmAccumulatorSettings.h"
#include "settings/frmContinuous.h"
#include "settings/frmFilteringLevel.h"
#include "settings/frmKXRSDIDesc.h"
#include "settings/frmMonitorSettings.h"
#include "settings/frmSerialNumber.h"
#include "settings/frmWarmUp.h"

#include <QCheckBox>

#include <functional>
#include <memory>

using namespace settingstest;

namespace {

constexpr int kAddress = 7;

// An echo of another start (register 0x20, one register): a whole reply that answers another
// request.
QByteArray otherEcho() { return Modbus::AppendCRC(QByteArray::fromHex("071000200001")); }

const QString kRefused = QStringLiteral("The sensor at address 7 refused the request (exception code 4): it did not take "
                                        "what was sent.");
const QString kUnmatched = QStringLiteral("The sensor at address 7 answered, but the reply does not tell whether it "
                                          "answers this request: ");

// A dialog opened on the instrument with a value edited, and its OK.
struct Opened {
    std::unique_ptr<QDialog> dialog;
    std::function<void()> ok;
};

enum class Fault { LostReply, Refused, OtherEcho, PortClosed };

TEST_F(SettingsTest, AOneWriteDialogTellsHowItsWriteWasAnswered)
{
    struct Case {
        const char* name;
        int model;
        std::function<void(sim::Instrument&)> setUp;
        std::function<Opened()> open;
        int first, last;  // the registers of the write that the fault spoils
        QStringList wire;
        QString title;  // the operation, after the application's title; alone above the dialog's own words
        QString mayBeHeld;
        QString ownWords;  // the dialog's own words above a refusal or a reply that does not match
        int asked = 0;     // question boxes before the outcome
    };
    const Case cases[] = {
        // 123456789 = 0x075BCD15, low word first.
        {"serial number", 5, {},
         [this] {
             auto d = std::make_unique<frmSerialNumber>();
             EXPECT_TRUE(d->Load(sensor));
             d->txtSerialNo->setText(QStringLiteral("123456789"));
             frmSerialNumber* p = d.get();
             return Opened{std::move(d), [this, p] {
                               env.prompts.answer(platform::Answer::Yes);
                               p->cmdOK_Click();
                           }};
         },
         0x8004, 0x8005, {write(kAddress, 0x8004, {0xCD15, 0x075B})}, QStringLiteral("Sensor SN"),
         QStringLiteral("No reply came after the new serial number 0123456789 was sent: the sensor may or may not hold "
                        "it now.\r\n\r\nOK sends it again."),
         {}, 1},
        // Report 0 held channels 0 and 1 (0x0003); the box of channel 2 added: 0x0007.
        {"SDI-12 reports", 5, [](sim::Instrument& i) { i.setRegs(0xFD10, {0x0003, 0x0010, 0, 0}); },
         [this] {
             auto d = std::make_unique<frmKXRSDIDesc>();
             EXPECT_TRUE(d->Load(sensor));
             d->tbBase[2]->setChecked(true);
             d->tbBase_Click();
             frmKXRSDIDesc* p = d.get();
             return Opened{std::move(d), [p] { p->btSave_Click(); }};
         },
         0xFD10, 0xFD13, {write(kAddress, 0xFD10, {0x0007, 0x0010, 0, 0})},
         QStringLiteral("Write SDI-12 Descriptors"),
         QStringLiteral("No reply came after the new SDI-12 reports were sent: the logger may or may not report them "
                        "now.\r\n\r\nSave sends them again.")},
        // Firmware 0x0206 resets at 0xFD22 with the value 2.
        {"reset accumulator", 5, {},
         [this] {
             auto d = std::make_unique<frmResetAccumulator>();
             EXPECT_TRUE(d->Load(sensor));
             frmResetAccumulator* p = d.get();
             return Opened{std::move(d), [p] { p->cmdOK_Click(); }};
         },
         0xFD22, 0xFD22, {write(kAddress, 0xFD22, {2})}, QStringLiteral("ResetDigital"),
         QStringLiteral("No reply came after the reset was sent: the logger may or may not have reset the "
                        "accumulator.\r\n\r\nOK sends it again.")},
        // "2" a second: 500 ms, 0x01F4, to the interval register and its copy in the header.
        {"continuous rate", 6, [](sim::Instrument& i) { i.setReg(0x8012, 250); },
         [this] {
             auto d = std::make_unique<frmContinuous>();
             EXPECT_TRUE(d->Load(sensor));
             d->cboRate->setCurrentIndex(1);
             d->cboRate_Click();
             frmContinuous* p = d.get();
             return Opened{std::move(d), [p] { p->cmdOK_Click(); }};
         },
         0xFC00, 0xFC00, {write(kAddress, 0xFC00, {500}), write(kAddress, 0x8012, {500})},
         QStringLiteral("Continous Interval"),
         QStringLiteral("No reply came after the new interval of 500 ms was sent: the sensor may or may not sample at "
                        "it now.\r\n\r\nOK sends it again.")},
        {"warm-up time", 5, [](sim::Instrument& i) { i.setReg(0xFD00, 1250); },
         [this] {
             auto d = std::make_unique<frmWarmUp>();
             EXPECT_TRUE(d->Load(sensor));
             d->txtWarmUp->setText(QStringLiteral("1500"));
             frmWarmUp* p = d.get();
             return Opened{std::move(d), [p] { p->cmdOK_Click(); }};
         },
         0xFD00, 0xFD00, {write(kAddress, 0xFD00, {1500})}, QStringLiteral("Set Warmup"),
         QStringLiteral("No reply came after the new warm-up time of 1500 ms was sent: the sensor may or may not use "
                        "it now.\r\n\r\nOK sends it again."),
         QStringLiteral("*** Warmup Time Programming Failed ***")},
        {"filtering level", 12, [](sim::Instrument& i) { i.setReg(0xFC10, 8); },
         [this] {
             auto d = std::make_unique<frmFilteringLevel>();
             EXPECT_TRUE(d->Load(sensor));
             d->cboLevel->setCurrentIndex(2);
             d->cboLevel_Click();
             frmFilteringLevel* p = d.get();
             return Opened{std::move(d), [p] { p->cmdOK_Click(); }};
         },
         0xFC10, 0xFC10, {write(kAddress, 0xFC10, {3})}, QStringLiteral("Filtering Level"),
         QStringLiteral("No reply came after the new filtering level 3 was sent: the sensor may or may not filter at "
                        "it now.\r\n\r\nOK sends it again.")},
    };
    for (const Case& c : cases) {
        for (const Fault fault : {Fault::LostReply, Fault::Refused, Fault::OtherEcho, Fault::PortClosed}) {
            SCOPED_TRACE(QStringLiteral("%1, fault %2").arg(QLatin1String(c.name)).arg(int(fault)).toStdString());
            sim::Instrument& inst = add(kAddress, c.model, {.firmware = c.model == 5 ? 0x0206 : -1});
            if (c.setUp)
                c.setUp(inst);
            open(kAddress);
            Opened d = c.open();
            sim::Fault f{fault == Fault::Refused ? sim::Fault::Exception
                         : fault == Fault::OtherEcho ? sim::Fault::Raw
                                                     : sim::Fault::NoReply,
                         0, gComm.giRetries + 1, otherEcho()};
            if (fault == Fault::PortClosed)
                env.line.close();
            else
                env.bus.pushFault(kAddress, f.onRegisters(c.first, c.last).onFunction(16));
            sent();
            env.prompts.shown.clear();
            const std::vector<std::uint16_t> held = inst.regs(c.first, c.last - c.first + 1);
            d.ok();
            // The simulator acts on a request it answers with an exception; an instrument that
            // refuses a write keeps what it held.
            if (fault == Fault::Refused)
                inst.setRegs(c.first, held);
            EXPECT_NE(d.dialog->result(), QDialog::Accepted);
            const QStringList told = env.prompts.texts().mid(c.asked);
            ASSERT_EQ(told.size(), 1);
            const QString title = env.prompts.shown.back().title;
            const QString head = c.ownWords.isEmpty() ? QString() : c.ownWords + QStringLiteral("\r\n\r\n");
            switch (fault) {
            case Fault::LostReply:
                EXPECT_EQ(told[0], c.mayBeHeld);
                break;
            case Fault::Refused:
                EXPECT_EQ(told[0], (head.isEmpty() ? STS::StatusText(stsErrorResponse) + QStringLiteral("\r\n\r\n")
                                                   : head) +
                                       kRefused);
                break;
            case Fault::OtherEcho:
                EXPECT_TRUE(told[0].startsWith(
                    (head.isEmpty() ? QStringLiteral("** Modbus Unmatched Response **\r\n\r\n") : head) + kUnmatched))
                    << told[0].toStdString();
                EXPECT_FALSE(told[0].contains(QStringLiteral("may or may not")));
                break;
            case Fault::PortClosed:
                EXPECT_EQ(told[0], kNothingWrittenPortClosed);
                EXPECT_EQ(sent(), QStringList{});
                break;
            }
            if (fault == Fault::PortClosed)
                EXPECT_EQ(title, platform::appTitle());
            else if (!head.isEmpty() && fault != Fault::LostReply)
                EXPECT_EQ(title, c.title);
            else
                EXPECT_EQ(title, platform::appTitle() + QStringLiteral(" - ") + c.title);

            // As the box says: OK sends it again, and this time it goes through.
            env.bus.clearFaults();
            if (fault == Fault::PortClosed)
                env.line.open(QStringLiteral("sim"), platform::SerialSettings{}, platform::Handshake::None);
            Modbus::ForgetOwedReplies();
            sent();
            env.prompts.shown.clear();
            d.ok();
            EXPECT_EQ(d.dialog->result(), QDialog::Accepted);
            EXPECT_EQ(sent(), asked(kAddress) + c.wire);
            EXPECT_EQ(env.prompts.texts().mid(c.asked), QStringList{});
            d.dialog.reset();
            env.bus.remove(kAddress);
        }
    }
}

// The accumulator's three writes in order (flow configuration 50, 20, 4 one register below where
// it is read, auto-reset 1, the reset 2 at 0xFD22), stopped by a fault on one of them: one box,
// titled and headed with the step's own words unless its reply was lost, says what went through,
// what may or may not have, and what was not sent; a port that dies under a step is told in that
// same box. OK then writes all three again.
TEST_F(SettingsTest, TheAccumulatorsWritesSayWhichStepsWentThrough)
{
    const QString flow = write(kAddress, 0xFD23, {50, 20, 4});
    const QString clear = write(kAddress, 0xFD20, {1});
    const QString reset = write(kAddress, 0xFD22, {2});
    const QString again = QStringLiteral("\r\n\r\nThe values are still in this dialog: OK writes them again, Cancel "
                                         "leaves the sensor as it is now.");
    const QString clearFailed = QStringLiteral("*** AutoClear Configuration Programming Failed ***\r\n\r\n");
    struct Case {
        const char* what;
        int reg;
        sim::Fault::Kind kind;
        bool portDies;
        QStringList wire;
        QString title;
        QString told;  // a reply that does not match: the start of it
    };
    const Case cases[] = {
        // Its retry after who answers was asked again.
        {"the auto-reset's reply lost", 0xFD20, sim::Fault::NoReply, false,
         QStringList{flow, clear} + identityAsked(kAddress) + QStringList{clear},
         QStringLiteral("Set AutoClear Configuration"),
         QStringLiteral("Writing the auto-reset setting to the sensor failed after it was sent: the sensor may or may "
                        "not hold it now.\r\nWritten before it: the flow configuration.\r\nNot written: the reset of "
                        "the accumulator.\r\n\r\nThe values are still in this dialog: OK writes them again, the "
                        "auto-reset setting included; Cancel leaves the sensor as it is now.")},
        {"the flow configuration refused", 0xFD23, sim::Fault::Exception, false, {flow, flow},
         QStringLiteral("Set Flow Configuration"),
         QStringLiteral("*** Flow Configuration Programming Failed ***\r\n\r\nNothing was written to the sensor: it "
                        "refused the flow configuration.") +
             again},
        {"the auto-reset refused", 0xFD20, sim::Fault::Exception, false, {flow, clear, clear},
         QStringLiteral("Set AutoClear Configuration"),
         clearFailed + QStringLiteral("Writing the auto-reset setting to the sensor failed: the sensor refused it.\r\n"
                                      "Written before it: the flow configuration.\r\nNot written: the auto-reset "
                                      "setting and the reset of the accumulator.") +
             again},
        {"the reset answered by another echo", 0xFD22, sim::Fault::Raw, false, {flow, clear, reset},
         QStringLiteral("Set AutoClear Configuration"),
         clearFailed + QStringLiteral("Writing the reset of the accumulator to the sensor failed: the reply that came "
                                      "does not tell whether the sensor took it (")},
        {"the port dies under the auto-reset", 0xFD20, sim::Fault::NoReply, true, {flow, clear},
         QStringLiteral("Set AutoClear Configuration"),
         QStringLiteral("Writing the auto-reset setting to the sensor failed after it was sent: the sensor may or may "
                        "not hold it now.\r\nWritten before it: the flow configuration.\r\nNot written: the reset of "
                        "the accumulator.\r\n\r\n") +
             Modbus::LineLostSentence(env.line.device()) +
             QStringLiteral(" Nothing more can be written now: Cancel closes this dialog without its values, and Rescan "
                            "Sensors (F5) opens the port again.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logger(kAddress, 5, {.firmware = 0x0206}).setRegs(0xFD24, {50, 20, 4});
        open(kAddress);
        frmAccumulatorSettings d;
        ASSERT_TRUE(d.Load(sensor));
        d.chkAutoReset->setChecked(true);
        d.chkResetNow->setChecked(true);
        if (c.portDies)
            env.bus.setReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
                if (request.size() > 3 && request[1] == 16 && request[2] == char(0xFD) && request[3] == char(c.reg & 0xFF))
                    env.line.failReads(QStringLiteral("Input/output error"));
                return reply;
            });
        else
            env.bus.pushFault(kAddress, sim::Fault{c.kind, 0, gComm.giRetries + 1, otherEcho()}.onRegisters(c.reg, c.reg));
        sent();
        env.prompts.shown.clear();
        d.cmdOK_Click();
        env.bus.setReplyFilter({});
        env.bus.clearFaults();
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(sent(), asked(kAddress) + c.wire);
        ASSERT_EQ(env.prompts.shown.size(), 1u);
        if (c.kind == sim::Fault::Raw)
            EXPECT_TRUE(env.prompts.shown[0].text.startsWith(c.told)) << env.prompts.shown[0].text.toStdString();
        else
            EXPECT_EQ(env.prompts.shown[0].text, c.told);
        EXPECT_EQ(env.prompts.shown[0].title, c.title);

        if (c.portDies) {
            env.line.failReads(QString());
            Modbus::ForgetLineLossTold();
            env.line.open(QStringLiteral("sim"), platform::SerialSettings{}, platform::Handshake::None);
        }
        Modbus::ForgetOwedReplies();
        env.prompts.shown.clear();
        d.cmdOK_Click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(sent(), asked(kAddress) + QStringList({flow, clear, reset}));
        EXPECT_EQ(env.prompts.texts(), QStringList{});
        env.bus.remove(kAddress);
    }
}

}  // namespace
