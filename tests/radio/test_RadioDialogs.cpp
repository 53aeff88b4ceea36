// The radio dialogs against simulated radio units: what they show, what they write, and what a
// failure leaves.

#include "SettingsFixture.h"

#include "ModelCodes.h"
#include "platform/AppSettings.h"
#include "radio/RadioSettings.h"
#include "radio/frmChannel.h"
#include "radio/frmKOROTimeouts.h"
#include "radio/frmKOROWakeup.h"
#include "radio/frmPowerSched.h"
#include "radio/frmRadioMap.h"
#include "radio/frmRFConfig.h"
#include "link/Modbus.h"
#include "radio/ui/RadioService.h"
#include "shell/ui/Look.h"

#include "LayoutChecks.h"
#include "Locales.h"
#include "RadioModule.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>

namespace {

using settingstest::read;
using settingstest::write;

class RadioDialogs : public settingstest::SettingsTest {
protected:
    RadioDialogs() { RadioService::Install(); }
    ~RadioDialogs() override { RadioService::Remove(); }

    template <typename T>
    static T* member(QWidget& w, const char* name, int index)
    {
        return qobject_cast<T*>(look::Member(&w, QLatin1String(name), index));
    }
};

}  // namespace

TEST_F(RadioDialogs, TimeoutsShowTheUnitsValuesAndWriteZeroForASwitchTurnedOff)
{
    auto& box = add(5, ModelCode::KORO);
    box.setRegs(0xF501, {0, 120});
    box.setReg(0xF509, 30);
    open(5);
    gTicks.glRadioTimeout = 300;
    gComm.gbWakeEnable = true;

    const bool shown = whileShown<frmKOROTimeouts>([&] { services::radioWindows().KOROTimeouts(sensor); },
                                                   [&](frmKOROTimeouts& d) {
        EXPECT_FALSE(d.chkRelay[1]->isChecked());
        EXPECT_FALSE(d.txtRelay[1]->isEnabled());
        EXPECT_TRUE(d.chkRelay[2]->isChecked());
        EXPECT_EQ(d.txtRelay[2]->text(), "120");
        EXPECT_FALSE(d.txtRadio->isVisibleTo(&d));
        EXPECT_EQ(member<QLineEdit>(d, "txtRelay", 2), d.txtRelay[2]);
        EXPECT_EQ(sent().filter(QStringLiteral(" 03 F5 0")).size(), 3);

        // A fraction is refused and nothing is written.
        d.chkRelay[1]->click();
        d.txtRelay[1]->setText(QStringLiteral("12.5"));
        d.cmdOK->click();
        EXPECT_EQ(env.prompts.texts().last(), "Value must be non fractional");
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(sent().isEmpty());

        d.txtRelay[1]->setText(QStringLiteral("45"));
        d.txtRelay[2]->setText(QStringLiteral("99"));
        d.chkRelay[2]->click();  // switch 2 off: 0 whatever the box holds
        d.cmdOK->click();
        EXPECT_FALSE(d.isVisible());
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(box.reg(0xF509), 30);
    EXPECT_EQ(box.reg(0xF501), 45);
    EXPECT_EQ(box.reg(0xF502), 0);
    EXPECT_EQ(gTicks.glRadioTimeout, 260);
    EXPECT_EQ(AppSettings::GetText(QStringLiteral("Modbus"), QStringLiteral("RadioTimeout")), "260");
}

TEST_F(RadioDialogs, TimeoutsCheckABoxTheFocusLeavesForAnythingButCancel)
{
    // Switch 1's box holds 12.5 and has the focus; then the user leaves it in one of these ways.
    using testsupport::turns;
    auto& box = add(5, ModelCode::KORO);
    box.setRegs(0xF501, {0, 120});
    open(5);
    const QString refusal = QStringLiteral("Value must be non fractional");
    const auto press = [](QWidget* w, const QPoint& at = {}) {
        QTest::mousePress(w, Qt::LeftButton, {}, at);
        turns();  // a user's button comes up well after the focus has moved
        QTest::mouseRelease(w, Qt::LeftButton, {}, at);
        turns();
    };
    // A point on a check box's square.
    const auto onBox = [](QWidget* w) { return QPoint(6, w->height() / 2); };
    struct Way {
        const char* what;
        std::function<void(frmKOROTimeouts&)> leave;
        bool refused;  // the message once and the focus back in the box; else no message
        bool closes;
    };
    const Way ways[] = {
        {"Tab to the next check box", [](frmKOROTimeouts& d) { QTest::keyClick(d.txtRelay[1], Qt::Key_Tab); }, true,
         false},
        {"a click on the other switch's box", [&](frmKOROTimeouts& d) { press(d.chkRelay[2], onBox(d.chkRelay[2])); }, true,
         false},
        // The press moves the focus before the click: OK's own check of every box shows the
        // message, the leaving adds none.
        {"a click on OK", [](frmKOROTimeouts& d) { QTest::mouseClick(d.cmdOK, Qt::LeftButton); }, true, false},
        {"a click on OK at a user's pace", [&](frmKOROTimeouts& d) { press(d.cmdOK); }, true, false},
        {"a message box over the dialog",
         [](frmKOROTimeouts& d) {
             QMessageBox other(&d);
             other.show();
             ASSERT_TRUE(testsupport::activate(other));
             other.close();
             ASSERT_TRUE(testsupport::activate(d));
         },
         false, false},
        // The box must be put right before its own check box can turn it off.
        {"a click on its own check box", [&](frmKOROTimeouts& d) { press(d.chkRelay[1], onBox(d.chkRelay[1])); }, true,
         false},
        {"a click on Cancel", [&](frmKOROTimeouts& d) { press(d.cmdCancel); }, false, true},
        {"Esc", [](frmKOROTimeouts& d) { QTest::keyClick(d.txtRelay[1], Qt::Key_Escape); }, false, true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        env.prompts.shown.clear();
        const auto display = [&] { services::radioWindows().KOROTimeouts(sensor); };
        ASSERT_TRUE(whileShown<frmKOROTimeouts>(display, [&](frmKOROTimeouts& d) {
            ASSERT_TRUE(testsupport::activate(d));
            d.chkRelay[1]->click();
            QTest::mouseClick(d.txtRelay[1], Qt::LeftButton);
            QTest::keyClick(d.txtRelay[1], Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(d.txtRelay[1], QStringLiteral("12.5"));
            turns();
            sent();
            const bool switches[] = {d.chkRelay[1]->isChecked(), d.chkRelay[2]->isChecked()};

            way.leave(d);
            turns();
            EXPECT_EQ(env.prompts.texts(), way.refused ? QStringList{refusal} : QStringList{});
            EXPECT_EQ(d.isVisible(), !way.closes);
            if (way.refused) {
                EXPECT_EQ(QApplication::focusWidget(), d.txtRelay[1]);
                EXPECT_EQ(d.txtRelay[1]->selectedText(), QStringLiteral("12.5"));
                // A click that took the focus does not get through.
                EXPECT_EQ(d.chkRelay[1]->isChecked(), switches[0]);
                EXPECT_EQ(d.chkRelay[2]->isChecked(), switches[1]);
            }
            EXPECT_TRUE(sent().isEmpty());
        }));
        EXPECT_EQ(box.reg(0xF501), 0);
        EXPECT_EQ(box.reg(0xF502), 120);
    }
}

TEST_F(RadioDialogs, TypedTimeoutsInEveryLocale)
{
    // What a user types is checked and written as the same number: "1,000" is a thousand where a
    // comma groups and one where it is the decimal mark; "1.000" where a point groups could be
    // either and is refused with both; a fraction in any notation is refused and nothing is
    // written.
    auto& box = add(5, ModelCode::KORO);
    box.setRegs(0xF501, {7, 8});
    open(5);
    struct Case {
        QLocale locale;
        const char* text;
        int written;  // -1: refused
        const char* refusal = "Value must be non fractional";
    };
    const QLocale c = QLocale::c();
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale fr(QLocale::French, QLocale::France);
    const Case cases[] = {
        {c, "1,000", 1000},  {c, "12.5", -1}, {c, "12,5", -1, "Value must be numeric"},
        {de, "1.000", -1, "Switch 1 Timeout: \"1.000\" can mean 1000 or 1,000: type 1000 or 1,000."},
        {de, "1000", 1000}, {de, "1,000", 1},
        {de, "12,5", -1},    {fr, "1 000", 1000}, {fr, "12,5", -1}, {fr, "300", 300},
    };
    for (const Case& k : cases) {
        testsupport::PinnedLocale pinned(k.locale);
        SCOPED_TRACE(testsupport::LocaleName(k.locale) + " " + k.text);
        box.setReg(0xF501, 7);
        env.prompts.shown.clear();
        ASSERT_TRUE(whileShown<frmKOROTimeouts>([&] { frmKOROTimeouts::Display(sensor); }, [&](frmKOROTimeouts& d) {
            d.txtRelay[1]->setText(QString::fromUtf8(k.text));
            sent();
            d.cmdOK->click();
            if (k.written < 0) {
                EXPECT_EQ(env.prompts.texts().last(), QLatin1String(k.refusal));
                EXPECT_TRUE(sent().isEmpty());
            }
        }));
        EXPECT_EQ(box.reg(0xF501), k.written < 0 ? 7 : k.written);
        EXPECT_EQ(box.reg(0xF502), 8);
    }
}

TEST_F(RadioDialogs, TimeoutsDoNotOpenOnAFailedReadAndStayOpenOnAFailedWrite)
{
    gComm.giRetries = 0;
    auto& box = add(5, ModelCode::KORO);
    open(5);
    failNext(5, 0xF502, 0xF502);
    EXPECT_FALSE(whileShown<frmKOROTimeouts>([&] { frmKOROTimeouts::Display(sensor); }, [](frmKOROTimeouts&) {}));
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_TRUE(env.prompts.shown[0].title.endsWith(QStringLiteral("Read Koro Timeouts")));

    env.prompts.shown.clear();
    box.setReg(0xF501, 7);
    box.setReg(0xF509, 30);
    gTicks.glRadioTimeout = 300;
    ASSERT_TRUE(whileShown<frmKOROTimeouts>([&] { frmKOROTimeouts::Display(sensor); }, [&](frmKOROTimeouts& d) {
        failNext(5, 0xF501, 0xF501);
        d.txtRelay[1]->setText(QStringLiteral("9"));
        d.cmdOK->click();
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(env.prompts.shown.size(), 1u);
        EXPECT_TRUE(env.prompts.shown[0].title.endsWith(QStringLiteral("Write Koro Timeouts")));
    }));
    // The radio's own write (30 s) was answered before switch 1's failed: the awake time follows it.
    EXPECT_EQ(gTicks.glRadioTimeout, 260);
}

// A write of the time-outs whose replies are lost on every try, after it went out: the unit
// holds what was sent, so the one message says it may or may not hold them (before:
// "** Communications Failure **" alone), the dialog stays, and OK sends all three again. The
// radio time-out goes first; once it went out the program's radio-awake time follows it as after
// a write that went through (before, it stayed at 30 s while the radio had taken 30 s, awake
// 26 s, or 20 s, awake 17 s).
TEST_F(RadioDialogs, TimeoutsWhoseReplyWasLostMayBeHeldAndOkSendsThemAgain)
{
    struct Case {
        const char* name;
        int lost;       // the register whose write gets no reply
        int radio;      // the radio time-out the unit holds and the dialog writes back
        int awake;      // the program's radio-awake time after the first OK, in tenths
    };
    const Case cases[] = {{"switch 1's reply lost", 0xF501, 30, 260}, {"the radio's reply lost", 0xF509, 20, 170}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.bus.remove(5);
        auto& box = add(5, ModelCode::KORO);
        box.setRegs(0xF501, {10, 20});
        box.setReg(0xF509, static_cast<std::uint16_t>(c.radio));
        open(5);
        gTicks.glRadioTimeout = 300;
        const int tries = gComm.giRetries + 1;
        ASSERT_TRUE(whileShown<frmKOROTimeouts>([&] { frmKOROTimeouts::Display(sensor); }, [&](frmKOROTimeouts& d) {
            sent();
            env.prompts.shown.clear();
            env.bus.pushFault(5, sim::Fault{sim::Fault::NoReply, 0, tries, {}}.onRegisters(c.lost, c.lost));
            d.txtRelay[1]->setText(QStringLiteral("9"));
            d.cmdOK->click();
            EXPECT_TRUE(d.isVisible());
            ASSERT_EQ(env.prompts.shown.size(), 1u);
            EXPECT_EQ(env.prompts.shown[0].text,
                      QStringLiteral("No reply came after the new time-outs were sent: the unit may or may not hold "
                                     "them now.\r\n\r\nOK sends them again."));
            EXPECT_EQ(env.prompts.shown[0].title, platform::appTitle() + QStringLiteral(" - Write Koro Timeouts"));
            EXPECT_EQ(gTicks.glRadioTimeout, c.awake);
            QStringList expected{write(5, 0xF509, {c.radio})};
            if (c.lost == 0xF501)
                expected << write(5, 0xF501, {9});
            // Before each retry of the write that got no reply, who answers is asked again.
            const QString lost = expected.last();
            for (int t = 1; t < tries; ++t)
                expected += asked(5) + QStringList{lost};
            EXPECT_EQ(sent(), asked(5) + expected);

            env.prompts.shown.clear();
            d.cmdOK->click();
            EXPECT_FALSE(d.isVisible());
            EXPECT_EQ(env.prompts.texts(), QStringList{});
            const QStringList again = sent();
            ASSERT_GE(again.size(), 5);
            EXPECT_EQ(again.mid(0, 2), asked(5));
            EXPECT_EQ(again.mid(2, 3), (QStringList{write(5, 0xF509, {c.radio}), write(5, 0xF501, {9}), write(5, 0xF502, {20})}));
        }));
        EXPECT_EQ(box.reg(0xF501), 9);
        EXPECT_EQ(gTicks.glRadioTimeout, c.awake);
    }
}

TEST_F(RadioDialogs, RfConfigurationChecksTheRoleAndWritesBothWords)
{
    auto& remote = add(1, ModelCode::Orvalle);
    remote.setRegs(0x0100, {3, 0});  // any non-zero role is a remote
    open(1);
    env.prompts.answer(platform::Answer::OK);
    ASSERT_TRUE(whileShown<frmRFConfig>([&] { services::radioWindows().RFConfig(sensor); }, [&](frmRFConfig& d) {
        EXPECT_EQ(env.prompts.texts(), (QStringList{"Remote Radio at Address 1 will conflict with Host radio"}));
        EXPECT_TRUE(d.optRemote->isChecked());
        EXPECT_EQ(d.frRadioData->title(), "Radio Address 1");
        EXPECT_EQ(d.lblHopTime->text(), "0.0 mS");
        d.UDHopTimeUp->click();
        EXPECT_EQ(d.lblHopTime->text(), "7.8 mS");
        d.UDHopTimeDown->click();
        EXPECT_EQ(d.lblHopTime->text(), "46.9 mS");

        // Accept warns again and asks; No writes nothing, Yes writes.
        env.prompts.answer(platform::Answer::OK);
        env.prompts.answer(platform::Answer::No);
        d.btAccept->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(env.prompts.shown.back().text,
                  "Current settings could prevent proper network operation.\r\nDo you wish to continue?");
        sent();
        env.prompts.answer(platform::Answer::OK);
        env.prompts.answer(platform::Answer::Yes);
        d.btAccept->click();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(sent(), asked(1) + QStringList({write(1, 0x0100, {1, 6})}));
        EXPECT_EQ(env.prompts.shown.back().text, "** Radio power must be cycled for these changes to take effect **");
    }));

    // A host at address 1: no warning, Accept writes at once; Cancel writes nothing.
    env.prompts.shown.clear();
    remote.setRegs(0x0100, {0, 20});
    ASSERT_TRUE(whileShown<frmRFConfig>([&] { frmRFConfig::Display(sensor); }, [&](frmRFConfig& d) {
        EXPECT_TRUE(d.optHost->isChecked());
        EXPECT_EQ(d.lblHopTime->text(), "156.3 mS");
        d.UDHopTimeUp->click();
        d.btCancel->click();
    }));
    EXPECT_TRUE(env.prompts.shown.empty());
    EXPECT_EQ(remote.reg(0x0101), 20);

    // A failed read opens nothing.
    gComm.giRetries = 0;
    failNext(1, 0x0100, 0x0101);
    EXPECT_FALSE(whileShown<frmRFConfig>([&] { frmRFConfig::Display(sensor); }, [](frmRFConfig&) {}));
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_TRUE(env.prompts.shown[0].title.endsWith(QStringLiteral("Read Radio Configuration")));
}

// The RF configuration (a host at address 1, hop time 20 stepped up to 21: 0x0000, 0x0015) and the
// power saver's wake interval (Normal Saver read as 119, written back as 119: 0x0077), their
// writes unanswered after the unit took them, then refused: the first says that the unit may or
// may not hold the new value and that the button sends it again, the second that it refused; the
// dialog stays open each time, and the button then writes the same words and closes.
TEST_F(RadioDialogs, TheRadioWritesTellALostReplyAndARefusal)
{
    auto& host = add(1, ModelCode::Orvalle);
    host.setRegs(0x0100, {0, 20});
    auto& box = add(5, ModelCode::KORO);
    box.setReg(0xF508, 119);
    const QString refused = QStringLiteral("** Modbus Error Response **\r\n\r\nThe sensor at address %1 refused the "
                                           "request (exception code 4): it did not take what was sent.");
    for (const sim::Fault::Kind kind : {sim::Fault::NoReply, sim::Fault::Exception}) {
        SCOPED_TRACE(int(kind));
        host.setRegs(0x0100, {0, 20});
        box.setReg(0xF508, 119);
        open(1);
        ASSERT_TRUE(whileShown<frmRFConfig>([&] { frmRFConfig::Display(sensor); }, [&](frmRFConfig& d) {
            d.UDHopTimeUp->click();
            failNext(1, 0x0100, 0x0101, kind);
            sent();
            env.prompts.shown.clear();
            d.btAccept->click();
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(env.prompts.texts(),
                      QStringList{kind == sim::Fault::NoReply
                                      ? QStringLiteral("No reply came after the new radio configuration was sent: the "
                                                       "module may or may not hold it now.\r\n\r\nAccept sends it "
                                                       "again.")
                                      : refused.arg(1)});
            EXPECT_EQ(env.prompts.shown[0].title, platform::appTitle() + QStringLiteral(" - Write Radio Configuration"));
            env.bus.clearFaults();
            Modbus::ForgetOwedReplies();
            sent();
            d.btAccept->click();
            EXPECT_FALSE(d.isVisible());
            EXPECT_EQ(sent(), asked(1) + QStringList({write(1, 0x0100, {0, 21})}));
        }));
        open(5);
        ASSERT_TRUE(whileShown<frmKOROWakeup>([&] { frmKOROWakeup::Display(sensor); }, [&](frmKOROWakeup& d) {
            failNext(5, 0xF508, 0xF508, kind);
            sent();
            env.prompts.shown.clear();
            d.cmdOK->click();
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(env.prompts.texts(),
                      QStringList{kind == sim::Fault::NoReply
                                      ? QStringLiteral("No reply came after the new wake interval was sent: the unit may "
                                                       "or may not use it now.\r\n\r\nOK sends it again.")
                                      : refused.arg(5)});
            EXPECT_EQ(env.prompts.shown[0].title, platform::appTitle() + QStringLiteral(" - KoroTimeouts"));
            env.bus.clearFaults();
            Modbus::ForgetOwedReplies();
            sent();
            d.cmdOK->click();
            EXPECT_FALSE(d.isVisible());
            EXPECT_EQ(sent().mid(0, 3), asked(5) + QStringList({write(5, 0xF508, {119})}));  // then the unit is read again
        }));
    }
}

TEST_F(RadioDialogs, TheHopTimeAndTheWakeIntervalsBoundWriteTheLocalesDecimalMark)
{
    // 20 units of 7.8125 ms are 156.25 ms, 21 units 164.0625 ms: one decimal, halves away from
    // zero. The wake interval's register holds quarter seconds up to 65535: 16383.75 s.
    auto& host = add(1, ModelCode::Orvalle);
    host.setRegs(0x0100, {0, 20});
    add(5, ModelCode::KORO).setReg(0xF508, 119);
    for (const QLocale& locale : testsupport::TypingLocales()) {
        SCOPED_TRACE(testsupport::LocaleName(locale));
        testsupport::PinnedLocale pinned(locale);
        const bool comma = locale != QLocale::c();
        open(1);
        ASSERT_TRUE(whileShown<frmRFConfig>([&] { frmRFConfig::Display(sensor); }, [&](frmRFConfig& d) {
            EXPECT_EQ(d.lblHopTime->text(), comma ? "156,3 mS" : "156.3 mS");
            d.UDHopTimeUp->click();
            EXPECT_EQ(d.lblHopTime->text(), comma ? "164,1 mS" : "164.1 mS");
            d.btCancel->click();
        }));
        open(5);
        env.prompts.shown.clear();
        ASSERT_TRUE(whileShown<frmKOROWakeup>([&] { frmKOROWakeup::Display(sensor); }, [&](frmKOROWakeup& d) {
            d.optMode[std::size_t(PowerSaver::Custom)]->click();
            d.txtRadio->setText(QStringLiteral("16384"));
            d.cmdOK->click();
            ASSERT_EQ(env.prompts.shown.size(), 1u);
            EXPECT_EQ(env.prompts.shown[0].text, comma ? "Value must be <= 16383,75" : "Value must be <= 16383.75");
            d.reject();
        }));
    }
}

TEST_F(RadioDialogs, PowerSaverModesAndTheSuperSaverQuestion)
{
    auto& box = add(5, ModelCode::KORO);
    box.setReg(0xF508, 119);
    open(5);
    ASSERT_TRUE(whileShown<frmKOROWakeup>([&] { services::radioWindows().PowerSaver(sensor); }, [&](frmKOROWakeup& d) {
        EXPECT_TRUE(d.optMode[2]->isChecked());
        EXPECT_EQ(d.txtRadio->text(), "29.75");
        d.optMode[3]->click();
        EXPECT_EQ(d.txtRadio->text(), "7200");
        env.prompts.answer(platform::Answer::No);
        d.cmdOK->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(env.prompts.shown.back().text.startsWith(QStringLiteral("Warning, Super Saver")));
        d.optMode[1]->click();
        d.cmdOK->click();
        EXPECT_FALSE(d.isVisible());
    }));
    EXPECT_EQ(box.reg(0xF508), 20);

    // Normal Saver read as 119 goes back as 119.
    box.setReg(0xF508, 119);
    ASSERT_TRUE(whileShown<frmKOROWakeup>([&] { frmKOROWakeup::Display(sensor); }, [&](frmKOROWakeup& d) {
        d.cmdOK->click();
    }));
    EXPECT_EQ(box.reg(0xF508), 119);

    // Firmware 0.17 has no saver mode.
    env.prompts.shown.clear();
    sim::ProfileOptions old;
    old.firmware = 17;
    add(6, ModelCode::KORO, old);
    open(6);
    EXPECT_FALSE(whileShown<frmKOROWakeup>([&] { frmKOROWakeup::Display(sensor); }, [](frmKOROWakeup&) {}));
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_TRUE(env.prompts.shown[0].text.startsWith(
        QStringLiteral("Saver Mode only available on firmware version 0.18 and later.\r\nThis KoroData is version ")));
}

namespace {

// The radio modem on the computer's port in place of the bus.
class RadioChannelDialog : public ::testing::Test {
protected:
    testsupport::SimEnv env;
    sim::RadioModuleLine radio{env.clock};
    RadioChannelDialog()
    {
        platform::setSerial(&radio);
        radio.open(QStringLiteral("sim"), {}, platform::Handshake::None);
        env.prompts.answer(platform::Answer::OK);  // the warning before the dialog
    }
    bool run(const std::function<void(frmChannel&)>& act)
    {
        bool shown = false;
        QObject guard;
        QTimer::singleShot(0, &guard, [&] {
            auto* d = qobject_cast<frmChannel*>(QApplication::activeModalWidget());
            if (!d)
                return;
            shown = true;
            d->Timer1_Timer();
            act(*d);
            if (d->isVisible())
                d->done(QDialog::Rejected);
        });
        frmChannel::Display();
        return shown;
    }
};

}  // namespace

TEST_F(RadioChannelDialog, ReadsTheChannelAndSetsANewOne)
{
    radio.channel = 2;
    ASSERT_TRUE(run([&](frmChannel& d) {
        EXPECT_EQ(d.cboAddress->currentIndex(), 2);
        EXPECT_TRUE(d.cmdOK->isEnabled());
        const QString response = d.txtResponse->toPlainText();
        EXPECT_TRUE(response.startsWith(QStringLiteral("--waiting---"))) << response.toStdString();
        EXPECT_TRUE(response.contains(QStringLiteral("ATHP"))) << response.toStdString();
        d.cboAddress->setCurrentIndex(5);
        env.prompts.answer(platform::Answer::Yes);
        d.cmdOK->click();
        EXPECT_FALSE(d.isVisible());
    }));
    EXPECT_EQ(radio.storedChannel, 5);
    EXPECT_EQ(env.prompts.texts().last(), "Channel succesfully set to 5.");
    EXPECT_FALSE(radio.isOpen());  // not connected: the port is closed again
}

TEST_F(RadioChannelDialog, AFailedSettingKeepsTheDialogOpen)
{
    radio.ignoreSet = true;
    gAccess.gbConnected = true;
    ASSERT_TRUE(run([&](frmChannel& d) {
        d.cboAddress->setCurrentIndex(4);
        env.prompts.answer(platform::Answer::Yes);
        d.cmdOK->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(env.prompts.texts().last(), "Error setting channel!");
        EXPECT_FALSE(d.cmdOK->isEnabled());
        EXPECT_TRUE(d.cmdCancel->isEnabled());
        d.cmdCancel->click();
    }));
    EXPECT_TRUE(radio.isOpen());  // the Sensor window's connection keeps its port
}

TEST_F(RadioChannelDialog, AnEmptyOrUnlistedReplyIsReported)
{
    radio.silent = true;
    ASSERT_TRUE(run([&](frmChannel& d) {
        EXPECT_EQ(env.prompts.texts().last(), "Unable to read channel!");
        EXPECT_EQ(d.cboAddress->currentIndex(), 0);
    }));

    radio.silent = false;
    radio.reportedChannel = 9;
    env.prompts.shown.clear();
    env.prompts.answer(platform::Answer::OK);
    ASSERT_TRUE(run([&](frmChannel& d) {
        ASSERT_EQ(env.prompts.shown.size(), 2u);
        EXPECT_TRUE(env.prompts.shown[1].text.contains(QStringLiteral("channel 9")));
        EXPECT_EQ(d.cboAddress->currentIndex(), -1);
        EXPECT_FALSE(d.cmdOK->isEnabled());
    }));
}

TEST_F(RadioDialogs, EveryRadioWindowShowsItsTextsInFull)
{
    using testsupport::clippedTexts;
    using testsupport::clippedTextsWhenShown;
    // The texts cut off in a dialog of type D while its command shows it modally.
    const auto modal = [&]<typename D>(D*, const std::function<void()>& display) {
        QStringList clipped{QStringLiteral("<not shown>")};
        whileShown<D>(display, [&](D& d) { clipped = clippedTexts(&d); });
        return clipped;
    };
    struct Case {
        const char* name;
        int model;  // 0: opens without an instrument
        std::function<QStringList()> clipped;
    };
    const std::vector<Case> cases = {
        {"timeouts", ModelCode::KORO,
         [&] { return modal(static_cast<frmKOROTimeouts*>(nullptr), [&] { frmKOROTimeouts::Display(sensor); }); }},
        {"power saver", ModelCode::KORO,
         [&] { return modal(static_cast<frmKOROWakeup*>(nullptr), [&] { frmKOROWakeup::Display(sensor); }); }},
        {"RF configuration", ModelCode::Orvalle,
         [&] { return modal(static_cast<frmRFConfig*>(nullptr), [&] { frmRFConfig::Display(sensor); }); }},
        {"radio channel", 0, [] { frmChannel d; return clippedTextsWhenShown(&d); }},
        {"switch scheduler", 0, [] { frmPowerSched w; return clippedTextsWhenShown(&w); }},
        {"radio sensor mapper", 0, [] { frmRadioMap w; return clippedTextsWhenShown(&w); }},
    };
    int address = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.model != 0) {
            add(address, c.model);
            open(address);
            ++address;
        }
        EXPECT_EQ(c.clipped(), QStringList());
    }
}
