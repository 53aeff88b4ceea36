// The continuous rate, warm-up, filtering-level and sensor baud-rate dialogs.

#include "WritePermitForTests.h"
#include "Locales.h"
#include "SettingsFixture.h"

#include "link/Modbus.h"
#include "platform/AppSettings.h"
#include "settings/ContinuousRate.h"
#include "settings/LineSettings.h"
#include "settings/frmContinuous.h"
#include "settings/frmFilteringLevel.h"
#include "settings/frmSensorBaud.h"
#include "settings/frmWarmUp.h"

#include <QScrollBar>

#include <functional>

using namespace settingstest;

namespace {

constexpr int kAddress = 7;

// What OK shows when the port dies under its write, the port then opened again for what follows.
QStringList okWhileThePortDies(testsupport::TablesEnv& env, const std::function<void()>& ok)
{
    env.prompts.shown.clear();
    // The first write goes out (after the question of who answers), and the port dies under it.
    bool written = false;
    env.portDiesUnderTheFirstWrite(written);
    ok();
    env.bus.setReplyFilter({});
    EXPECT_TRUE(written);
    env.line.failReads(QString());
    const QStringList told = env.prompts.texts();
    Modbus::ForgetLineLossTold();
    env.line.open(QStringLiteral("sim"), platform::SerialSettings{}, platform::Handshake::None);
    return told;
}

// The one box of a port lost under the write of Change: the loss, that the sensor may or may not
// have taken it, and what to do (without a Sensor window that can open the port again: Cancel,
// then Rescan Sensors).
QString lostUnder(const testsupport::TablesEnv& env, const char* change)
{
    return Modbus::LineLostSentence(env.line.device()) +
           QStringLiteral("\r\n\r\nThe sensor may or may not have taken %1. Nothing more can be written now: Cancel "
                          "closes this dialog without its values, and Rescan Sensors (F5) opens the port again and "
                          "shows what the sensor holds.")
               .arg(QLatin1String(change));
}

TEST(ContinuousRateRules, RatesIntervalsAndThePreselection)
{
    EXPECT_EQ(ContinuousRate::Rates(1, 0x00FF), (QStringList{"10", "6", "5", "4", "3", "2"}));
    EXPECT_EQ(ContinuousRate::Rates(1, 0x0100), (QStringList{"8", "4", "2"}));
    EXPECT_EQ(ContinuousRate::Rates(7, 0x0206), QStringList{"2"});
    EXPECT_EQ(ContinuousRate::Rates(10, 1), (QStringList{"4", "2"}));
    EXPECT_TRUE(ContinuousRate::Rates(4, 1).isEmpty());
    EXPECT_EQ(ContinuousRate::IntervalOf(3), 333);
    EXPECT_EQ(ContinuousRate::IntervalOf(6), 166);
    EXPECT_EQ(ContinuousRate::IntervalOf(10), 100);
    const QStringList rates{"4", "2"};
    struct Case {
        double interval;
        int entry;
    };
    for (const Case& c : {Case{250, 0}, Case{240, 0}, Case{500, 1}, Case{1000, -1}, Case{300, -1}, Case{0, -1}})
        EXPECT_EQ(ContinuousRate::Preselect(rates, c.interval), c.entry) << c.interval;
}

TEST_F(SettingsTest, ContinuousRateWritesTheIntervalOfTheChosenRate)
{
    add(kAddress, 6).setReg(0x8012, 250);
    open(kAddress);
    frmContinuous d;
    ASSERT_TRUE(d.Load(sensor));
    EXPECT_EQ(d.cboRate->currentText(), QStringLiteral("4"));
    EXPECT_EQ(d.txtInterval->text(), QStringLiteral("250"));
    EXPECT_TRUE(d.txtInterval->isReadOnly());
    d.cboRate->setCurrentIndex(1);
    d.cboRate_Click();
    EXPECT_EQ(d.txtInterval->text(), QStringLiteral("500"));

    // The replies to the interval's write are lost on every try after the instrument took it: one
    // box says that it may or may not sample at the new interval (before, "** Communications
    // Failure **" alone), the dialog stays, and OK sends both writes again.
    failNext(kAddress, 0xFC00, 0xFC00);
    d.cmdOK_Click();
    EXPECT_NE(d.result(), QDialog::Accepted);
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].title, platform::appTitle() + QStringLiteral(" - Continous Interval"));
    EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Warning);
    EXPECT_EQ(env.prompts.shown[0].text,
              QStringLiteral("No reply came after the new interval of 500 ms was sent: the sensor may or may not "
                             "sample at it now.\r\n\r\nOK sends it again."));
    EXPECT_EQ(env.bus.find(kAddress)->reg(0xFC00), 500);
    sent();
    d.cmdOK_Click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(sent(), asked(kAddress) + (QStringList{write(kAddress, 0xFC00, {500}), write(kAddress, 0x8012, {500})}));

    // The port dies under the write: one box, the loss's, says the same and how to see what the
    // sensor holds.
    frmContinuous again;
    ASSERT_TRUE(again.Load(sensor));
    EXPECT_EQ(okWhileThePortDies(env, [&] { again.cmdOK_Click(); }),
              QStringList{lostUnder(env, "the new continuous interval")});
    EXPECT_NE(again.result(), QDialog::Accepted);
}

TEST_F(SettingsTest, ContinuousRateWithoutAChoiceRewritesTheInstrumentsIntervalButNeverNone)
{
    sim::Instrument& inst = add(kAddress, 12);
    inst.setReg(0x8012, 1000);  // rate 1: on no list
    open(kAddress);
    frmContinuous d;
    ASSERT_TRUE(d.Load(sensor));
    EXPECT_EQ(d.cboRate->currentIndex(), -1);
    // No entry holds the rate, but the list shows it instead of opening blank.
    EXPECT_EQ(d.cboRate->placeholderText(), QStringLiteral("1"));
    d.cmdOK_Click();
    EXPECT_EQ(sent(), asked(kAddress) + (QStringList{write(kAddress, 0xFC00, {1000}), write(kAddress, 0x8012, {1000})}));

    inst.setReg(0x8012, 0);
    open(kAddress);
    frmContinuous none;
    ASSERT_TRUE(none.Load(sensor));
    none.cmdOK_Click();
    EXPECT_EQ(env.prompts.texts(), QStringList{"Must be numeric."});
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(SettingsTest, ContinuousRateShowsARateOnNoListAsTheUsersLocaleWritesIt)
{
    // 300 ms: 2000 / 300 = 6.67, rounded 7, halved: 3.5 a second, which no entry offers.
    add(kAddress, 12).setReg(0x8012, 300);
    for (const QLocale& locale : testsupport::TypingLocales()) {
        SCOPED_TRACE(testsupport::LocaleName(locale));
        testsupport::PinnedLocale pinned(locale);
        open(kAddress);
        frmContinuous d;
        ASSERT_TRUE(d.Load(sensor));
        EXPECT_EQ(d.cboRate->currentIndex(), -1);
        EXPECT_EQ(d.cboRate->placeholderText(), locale == QLocale::c() ? QStringLiteral("3.5") : QStringLiteral("3,5"));
        EXPECT_EQ(d.txtInterval->text(), QStringLiteral("300"));
    }
}

TEST(WarmUpRules, TheBoxsChecks)
{
    struct Case {
        const char* text;
        bool accepted;
        const char* message;
        const char* after;
    };
    const char* low = "Warning: Delays of less than 750 mS may cause unstable readings. Use this lower setting with care.";
    for (const Case& c : {Case{"500", true, low, "500"}, Case{"750", true, "", "750"}, Case{"32750", true, "", "32750"},
                          Case{"625", false, "Delay must be multiple of 250.", "500"},
                          Case{"875", false, "Delay must be multiple of 250.", "1000"},
                          Case{"33000", false, "Delay must be between 500 and 32750.", "33000"},
                          Case{"499", false, "Delay must be between 500 and 32750.", "499"},
                          Case{"x", false, "Delay must be numeric", "x"},
                          // Milliseconds are whole: a fraction is named, not rounded to a step.
                          Case{"1000.5", false, "Warm-Up time takes a whole number: \"1000.5\" is 1000.5.", "1000.5"}}) {
        const WarmUp::Verdict v = WarmUp::Check(QLatin1String(c.text));
        EXPECT_EQ(v.accepted, c.accepted) << c.text;
        EXPECT_EQ(v.message, QLatin1String(c.message)) << c.text;
        EXPECT_EQ(v.text, QLatin1String(c.after)) << c.text;
    }
}

TEST_F(SettingsTest, WarmUpReadsAndWritesTheDelay)
{
    sim::LoggingInstrument& inst = logger(kAddress, 5);
    inst.setReg(0xFD00, 1250);
    open(kAddress);
    {
        frmWarmUp d;
        ASSERT_TRUE(d.Load(sensor));
        EXPECT_EQ(d.txtWarmUp->text(), QStringLiteral("1250"));
        d.UpDown1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(d.txtWarmUp->text(), QStringLiteral("1500"));
        d.txtWarmUp->setText(QStringLiteral("875"));
        sent();
        d.cmdOK_Click();  // refused, and rewritten to the nearest multiple
        EXPECT_EQ(d.txtWarmUp->text(), QStringLiteral("1000"));
        EXPECT_TRUE(sent().isEmpty());
        // The replies to the delay's write are lost on every try after the instrument took it:
        // one box says that it may or may not use the new delay (before, "*** Warmup Time
        // Programming Failed ***", though the instrument had taken it), the dialog stays, and OK
        // sends it again.
        failNext(kAddress, 0xFD00, 0xFD00);
        env.prompts.shown.clear();
        d.cmdOK_Click();
        ASSERT_EQ(env.prompts.shown.size(), 1u);
        EXPECT_EQ(env.prompts.shown[0].text,
                  QStringLiteral("No reply came after the new warm-up time of 1000 ms was sent: the sensor may or may "
                                 "not use it now.\r\n\r\nOK sends it again."));
        EXPECT_EQ(env.prompts.shown[0].title, platform::appTitle() + QStringLiteral(" - Set Warmup"));
        EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Warning);
        EXPECT_EQ(inst.reg(0xFD00), 1000);
        EXPECT_NE(d.result(), QDialog::Accepted);
        sent();
        d.cmdOK_Click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(sent(), asked(kAddress) + QStringList{write(kAddress, 0xFD00, {1000})});
    }
    // The port dies under the write: one box, the loss's, says the same and how to see what the
    // sensor holds.
    {
        frmWarmUp d;
        ASSERT_TRUE(d.Load(sensor));
        EXPECT_EQ(okWhileThePortDies(env, [&] { d.cmdOK_Click(); }), QStringList{lostUnder(env, "the new warm-up time")});
        EXPECT_NE(d.result(), QDialog::Accepted);
        open(kAddress);
    }
    // A delay that cannot be read opens nothing.
    env.prompts.shown.clear();
    failNext(kAddress, 0xFD00, 0xFD00);
    frmWarmUp d;
    EXPECT_FALSE(d.Load(sensor));
    EXPECT_EQ(env.prompts.shown.size(), 1u);

    // With sessions the banner shows and has no override.
    inst.addSessions(1, 2);
    open(kAddress);
    gAccess.gbAdvancedUnlocked = true;
    env.desktop.ctrl = env.desktop.alt = true;
    frmWarmUp busy;
    ASSERT_TRUE(busy.Load(sensor));
    EXPECT_TRUE(busy.cmdOK->isHidden());
    busy.lblNoSessions_Click();
    EXPECT_TRUE(busy.cmdOK->isHidden());
}

// A French "1.500" is 1.5 milliseconds: Enter from the box is refused under the box's caption, not
// with the range, and nothing is written.
TEST_F(SettingsTest, WarmUpRefusesAFractionTypedInTheBoxUnderItsName)
{
    using testsupport::turns;
    logger(kAddress, 5).setReg(0xFD00, 1250);
    open(kAddress);
    testsupport::PinnedLocale french(QLocale(QLocale::French, QLocale::France));
    const auto display = [&] { services::settingsDialogs().WarmUp(sensor); };
    ASSERT_TRUE(whileShown<frmWarmUp>(display, [&](frmWarmUp& d) {
        ASSERT_TRUE(testsupport::activate(d));
        d.txtWarmUp->setFocus(Qt::MouseFocusReason);
        turns();
        QTest::keyClick(d.txtWarmUp, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(d.txtWarmUp, QStringLiteral("1.500"));
        sent();
        env.prompts.shown.clear();
        QTest::keyClick(d.txtWarmUp, Qt::Key_Return);
        turns();
        EXPECT_EQ(env.prompts.texts(), QStringList{QStringLiteral("Warm-Up time takes a whole number: \"1.500\" is 1,5.")});
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(sent().isEmpty());
        d.cmdCancel->click();
    }));
}

TEST_F(SettingsTest, FilteringLevelOffersTheOtherLevels)
{
    sim::LoggingInstrument& inst = logger(kAddress, 12);
    inst.setReg(0xFC10, 8);
    inst.addSessions(1, 2);  // the level can be changed while sessions run
    open(kAddress);
    frmFilteringLevel d;
    ASSERT_TRUE(d.Load(sensor));
    EXPECT_EQ(d.cboLevel->currentText(), QStringLiteral("8"));
    EXPECT_FALSE(d.cmdOK->isHidden());
    EXPECT_FALSE(d.cmdOK->isEnabled());
    d.cboLevel->setCurrentIndex(2);
    d.cboLevel_Click();
    EXPECT_TRUE(d.cmdOK->isEnabled());
    sent();
    d.cmdOK_Click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(sent(), asked(kAddress) + QStringList{write(kAddress, 0xFC10, {3})});

    // The replies to the level's write are lost on every try after the instrument took it: one
    // box says that it may or may not filter at the new level (before, "** Communications
    // Failure **" alone), the dialog stays, and OK sends it again. The port dying under the write:
    // the loss's box says the same.
    frmFilteringLevel lost;
    ASSERT_TRUE(lost.Load(sensor));
    lost.cboLevel->setCurrentIndex(4);
    lost.cboLevel_Click();
    failNext(kAddress, 0xFC10, 0xFC10);
    env.prompts.shown.clear();
    lost.cmdOK_Click();
    EXPECT_NE(lost.result(), QDialog::Accepted);
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].text,
              QStringLiteral("No reply came after the new filtering level 5 was sent: the sensor may or may not filter "
                             "at it now.\r\n\r\nOK sends it again."));
    EXPECT_EQ(env.prompts.shown[0].title, platform::appTitle() + QStringLiteral(" - Filtering Level"));
    EXPECT_EQ(inst.reg(0xFC10), 5);
    sent();
    lost.cmdOK_Click();
    EXPECT_EQ(lost.result(), QDialog::Accepted);
    EXPECT_EQ(sent(), asked(kAddress) + QStringList{write(kAddress, 0xFC10, {5})});
    frmFilteringLevel died;
    ASSERT_TRUE(died.Load(sensor));
    died.cboLevel->setCurrentIndex(1);
    died.cboLevel_Click();
    EXPECT_EQ(okWhileThePortDies(env, [&] { died.cmdOK_Click(); }), QStringList{lostUnder(env, "the new filtering level")});
    EXPECT_NE(died.result(), QDialog::Accepted);
    open(kAddress);

    // A level no entry holds is shown all the same; nothing is selected, so OK stays off.
    inst.setReg(0xFC10, 0);
    frmFilteringLevel zero;
    ASSERT_TRUE(zero.Load(sensor));
    EXPECT_EQ(zero.cboLevel->currentIndex(), -1);
    EXPECT_EQ(zero.cboLevel->placeholderText(), QStringLiteral("0"));
    EXPECT_FALSE(zero.cmdOK->isEnabled());

    failNext(kAddress, 0xFC10, 0xFC10);
    frmFilteringLevel unread;
    EXPECT_FALSE(unread.Load(sensor));
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Unable to read filtering level from sensor!"));
}

TEST(SensorBaudRules, ThePresentEntryFollowsThePortSettings)
{
    EXPECT_EQ(SensorBaud::PresentEntry(QStringLiteral("9600,n,8,1")), 2);
    EXPECT_EQ(SensorBaud::PresentEntry(QStringLiteral("19200,n,8,1")), 1);
    EXPECT_EQ(SensorBaud::PresentEntry(QStringLiteral("4800,n,8,1")), 0);
    EXPECT_EQ(SensorBaud::PresentEntry(QStringLiteral("38400,n,8,1")), 0);
    EXPECT_EQ(SensorBaud::WithBaud(QStringLiteral("38400,e,8,2"), 2), QStringLiteral("9600,e,8,2"));
}

class BaudTest : public SettingsTest {
protected:
    void SetUp() override
    {
        add(kAddress, 12);
        env.bus.checkSpeed = true;
        open(kAddress);
    }
    QString portSettings() { return AppSettings::GetText(QStringLiteral("COM"), QStringLiteral("PortSettings")); }
};

TEST_F(BaudTest, TheFilteringLevelIsOneRegister)
{
    gComm.giRetries = 0;
    env.bus.find(kAddress)->setReg(0xFC10, 6);
    int level = -1;
    EXPECT_EQ(FilteringLevel::Read(kAddress, level), stsOK);
    EXPECT_EQ(level, 6);
    EXPECT_EQ(FilteringLevel::Write(WritePermitForTests::At(kAddress), 2), stsOK);
    EXPECT_EQ(sent(), (QStringList{read(kAddress, 0xFC10, 1), write(kAddress, 0xFC10, {2})}));
    EXPECT_EQ(env.bus.find(kAddress)->reg(0xFC10), 2);

    failNext(kAddress, 0xFC10, 0xFC10);
    EXPECT_NE(FilteringLevel::Read(kAddress, level), stsOK);
    EXPECT_EQ(level, 6);
    EXPECT_TRUE(env.prompts.shown.empty());
}

TEST_F(BaudTest, TheSpeedIsProvedByAnAnswerAtTheNewSpeed)
{
    gComm.giRetries = 0;
    EXPECT_EQ(SensorBaud::Write(WritePermitForTests::At(kAddress), 1), stsOK);
    EXPECT_EQ(sent(), QStringList{write(kAddress, 0xFC20, {1})});
    EXPECT_EQ(env.bus.find(kAddress)->baud, 19200);

    struct Case {
        const char* what;
        const char* before;
        const char* after;
        bool proved;
        bool asked;  // register 0 was asked for at the speed of After
    };
    // In order: the line is where the case before left it.
    for (const Case& c : {Case{"an answer at the new speed", "38400,n,8,1", "19200,n,8,1", true, true},
                          Case{"silence at another speed: back to before", "19200,n,8,1", "9600,n,8,1", false, true},
                          Case{"settings no port takes: back to before", "19200,n,8,1", "fast,n,8,1", false, false}}) {
        EXPECT_EQ(SensorBaud::Prove(kAddress, QLatin1String(c.before), QLatin1String(c.after)), c.proved) << c.what;
        EXPECT_EQ(env.line.settings().baud, 19200) << c.what;
        EXPECT_EQ(sent(), c.asked ? QStringList{read(kAddress, 0, 1)} : QStringList{}) << c.what;
    }
    EXPECT_TRUE(env.prompts.shown.empty());
}

TEST_F(BaudTest, TheChangeIsProvedAtTheNewSpeedAndThePortFollows)
{
    frmSensorBaud d;
    ASSERT_TRUE(d.Load(sensor));
    EXPECT_EQ(d.cboBaud->currentIndex(), 0);
    EXPECT_FALSE(d.cmdOK->isEnabled());
    d.cboBaud->setCurrentIndex(0);
    d.cboBaud_Click();
    EXPECT_FALSE(d.cmdOK->isEnabled());  // the present speed is never written

    d.cboBaud->setCurrentIndex(2);
    d.cboBaud_Click();
    EXPECT_TRUE(d.cmdOK->isEnabled());
    env.prompts.answer(platform::Answer::Cancel);
    d.cmdOK_Click();
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_TRUE(d.cmdOK->isEnabled());

    env.prompts.shown.clear();
    env.prompts.answer(platform::Answer::OK);
    d.cmdOK_Click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_EQ(env.prompts.shown.size(), 2u);
    EXPECT_EQ(env.prompts.shown[0].text, QStringLiteral("This will change the baud rate on the sensor."));
    EXPECT_EQ(env.prompts.shown[1].text, SensorBaud::SuccessText(2));
    EXPECT_EQ(env.prompts.shown[1].title, QStringLiteral("Sensor Baud Rate"));
    EXPECT_EQ(sent(), asked(kAddress) + (QStringList{write(kAddress, 0xFC20, {2}), read(kAddress, 0, 1)}));
    EXPECT_EQ(env.line.settings().baud, 9600);
    EXPECT_EQ(portSettings(), QStringLiteral("9600,n,8,1"));
    // The instrument answers the program at its new speed.
    EXPECT_EQ(sensor.QuerySensorStatus(), stsOK);
}

TEST_F(BaudTest, AnInstrumentSilentAtTheNewSpeedIsAFailureAndThePortStays)
{
    frmSensorBaud d;
    ASSERT_TRUE(d.Load(sensor));
    d.cboBaud->setCurrentIndex(1);
    env.prompts.answer(platform::Answer::OK);
    failNext(kAddress, 0, 0);
    d.cmdOK_Click();
    // The register write went through: the instrument may be at 19200 now, and the user is told.
    EXPECT_EQ(env.prompts.texts().last(),
              QStringLiteral("Baud rate change failed!\r\nThe sensor took the change but did not answer at 19200 baud: it "
                             "may now be at 19200 baud. Quorvex still talks at 38400 baud; if the sensor no longer "
                             "answers, choose 19200 under Options > Baud Rate... and Rescan Sensors (F5)."));
    EXPECT_EQ(env.line.settings().baud, 38400);
    EXPECT_TRUE(portSettings().isEmpty());
}

// The write of the speed (19200: index 1) answered otherwise than by its echo. Before a retry the
// write asks who answers: an instrument that took it answers at 19200 only, so nothing answers
// and the retry is not sent; one that did not take it is asked and sent the write again. A lost
// reply is settled by asking at 19200, then at 38400:
// taken, the port follows as after an echo; still at 38400, it did not take it and OK sends it
// again; silent at both, it may or may not be at 19200, and the port stays. A reply to another
// write is told as such, a refusal as one, and the port stays.
TEST_F(BaudTest, AWriteWithoutItsEchoIsSettledByAskingAtBothSpeeds)
{
    gComm.giRetries = 1;
    const QString request = write(kAddress, 0xFC20, {1});
    const QString probe = read(kAddress, 0, 1);
    const QString who = sensortest::idRequest(kAddress);
    const QStringList whoAnswers = asked(kAddress);
    // The instrument back at 38400 and the reply Reply (none when empty) to the speed's write: as if
    // the request never arrived, or the instrument refused it.
    const auto undoTheWrite = [this](QByteArray reply) {
        env.bus.setReplyFilter([this, reply](const QByteArray& frame, std::vector<sim::ReplyPart> parts) {
            if (frame.size() > 3 && frame[1] == 16 && frame[2] == char(0xFC) && frame[3] == 0x20) {
                env.bus.find(kAddress)->baud = 38400;
                return reply.isEmpty() ? std::vector<sim::ReplyPart>{} : std::vector<sim::ReplyPart>{{reply, 1000}};
            }
            return parts;
        });
    };
    struct Case {
        const char* what;
        std::function<void()> fault;
        QStringList wire;
        QString told;
        bool closes;
        int baud;  // the port's, and the instrument's
        bool askedAgain = true;  // OK again asks who answers (the line no longer shows it)
    };
    const QString notTaken = QStringLiteral(
        "Baud rate change failed!\r\nNo reply came after the new speed of 19200 baud was sent, and the sensor still "
        "answers at 38400 baud: it did not take the change.\r\n\r\nOK sends it again.");
    const QString neither = QStringLiteral(
        "Baud rate change failed!\r\nNo reply came after the new speed of 19200 baud was sent, and the sensor answers "
        "neither at 19200 nor at 38400 baud now: it may or may not be at 19200 baud. Quorvex still talks at 38400 "
        "baud; if the sensor no longer answers, choose 19200 under Options > Baud Rate... and Rescan Sensors (F5).");
    const Case cases[] = {
        {"its reply lost after it took it: the answer at 19200 proves it",
         [&] { failNext(kAddress, 0xFC20, 0xFC20); }, {request, who, who, probe}, SensorBaud::SuccessText(1), true, 19200},
        {"its request lost: still at 38400", [&] { undoTheWrite({}); },
         QStringList{request} + whoAnswers + QStringList{request, probe, probe, probe}, notTaken, false, 38400},
        {"taken, then silent at both speeds",
         [&] {
             failNext(kAddress, 0xFC20, 0xFC20);
             failNext(kAddress, 0, 0);
         },
         {request, who, who, probe, probe, probe, probe}, neither, true, 38400},
        // The reply to tell is the write's own, not that of the reads after it.
        {"answered by another write's echo: still at 38400",
         [&] { undoTheWrite(Modbus::AppendCRC(QByteArray::fromHex("0710FC220001"))); },
         {request, request, probe, probe, probe},
         QStringLiteral("Baud rate change failed!\r\nThe reply that came after the new speed of 19200 baud was sent "
                        "does not tell whether the sensor took it, and the sensor still answers at 38400 baud: it did "
                        "not take the change.\r\n\r\nOK sends it again."),
         false, 38400},
        {"refused", [&] { undoTheWrite(Modbus::AppendCRC(QByteArray::fromHex("079004"))); }, {request, request},
         QStringLiteral("Baud rate change failed!\r\n\r\nThe sensor at address 7 refused the request (exception "
                        "code 4): it did not take what was sent."),
         false, 38400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.bus.find(kAddress)->baud = 38400;
        AppSettings::SaveText(QStringLiteral("COM"), QStringLiteral("PortSettings"), QStringLiteral("38400,n,8,1"));
        frmSensorBaud d;
        ASSERT_TRUE(d.Load(sensor));
        d.cboBaud->setCurrentIndex(1);
        d.cboBaud_Click();
        env.prompts.answer(platform::Answer::OK);
        c.fault();
        sent();
        env.prompts.shown.clear();
        d.cmdOK_Click();
        env.bus.setReplyFilter({});
        env.bus.clearFaults();
        EXPECT_EQ(sent(), asked(kAddress) + c.wire);
        ASSERT_EQ(env.prompts.shown.size(), 2u);  // the question, then the outcome
        EXPECT_EQ(env.prompts.shown[1].text, c.told);
        EXPECT_EQ(env.prompts.shown[1].title, QStringLiteral("Sensor Baud Rate"));
        EXPECT_EQ(d.result() == QDialog::Accepted, c.closes);
        EXPECT_EQ(env.line.settings().baud, c.baud);
        EXPECT_EQ(portSettings(), QStringLiteral("%1,n,8,1").arg(c.baud));
        if (c.baud == 19200)
            EXPECT_EQ(env.bus.find(kAddress)->baud, 19200);
        if (!c.closes) {
            // As it says: OK sends it again, and now it goes through.
            env.prompts.shown.clear();
            d.cmdOK_Click();
            EXPECT_EQ(sent(), (c.askedAgain ? asked(kAddress) : QStringList()) + QStringList({request, probe}));
            EXPECT_EQ(env.prompts.shown.back().text, SensorBaud::SuccessText(1));
            EXPECT_EQ(env.bus.find(kAddress)->baud, 19200);
        }
        // Back to 38400 for the next case.
        env.line.open(QStringLiteral("sim"), platform::SerialSettings{}, platform::Handshake::None);
        Modbus::ForgetOwedReplies();
    }
}

}  // namespace

// The warm-up time, filtering level and continuous interval writes answered otherwise than by their
// echo: a reply came, so the box never says "No reply came" or "may or may not". An echo of another
// start, or an exception an earlier try may have sent, is told as a reply that does not tell
// whether the write was taken; the dialog stays.
TEST_F(SettingsTest, ARateLevelOrWarmUpWriteAnsweredByAnotherReplyIsNotToldAsNoReply)
{
    std::unique_ptr<QDialog> shown;
    std::function<void()> arm;  // the faults of the write, set once the dialog has read the value
    // Loads D, lets Choose pick a new value and presses OK; true when the dialog stays.
    const auto ok = [&]<typename D>(std::function<void(D&)> choose) {
        auto* d = new D;
        shown.reset(d);
        if (!d->Load(sensor))
            return false;
        choose(*d);
        arm();
        d->cmdOK_Click();
        return d->result() != QDialog::Accepted;
    };
    struct Dialog {
        const char* name;
        int model, reg;
        std::function<bool()> okClicked;
    };
    const Dialog dialogs[] = {
        {"warm-up", 5, 0xFD00,
         [&] { return ok(std::function<void(frmWarmUp&)>([](frmWarmUp& d) { d.txtWarmUp->setText("1000"); })); }},
        {"filtering level", 12, 0xFC10, [&] {
             return ok(std::function<void(frmFilteringLevel&)>([](frmFilteringLevel& d) {
                 d.cboLevel->setCurrentIndex(2);
                 d.cboLevel_Click();
             }));
         }},
        {"continuous interval", 6, 0xFC00, [&] {
             return ok(std::function<void(frmContinuous&)>([](frmContinuous& d) {
                 d.cboRate->setCurrentIndex(1);
                 d.cboRate_Click();
             }));
         }},
    };
    // Under the status box's heading, or the warm-up's own words.
    const QString unmatched = QStringLiteral("The sensor at address 7 answered, but the reply does not tell whether it "
                                             "answers this request: ");
    for (const Dialog& dialog : dialogs) {
        QByteArray echo = QByteArray::fromHex("0710");
        echo.append(char((dialog.reg + 2) >> 8)).append(char((dialog.reg + 2) & 0xFF)).append(char(0)).append(char(1));
        struct Reply {
            const char* what;
            std::vector<sim::Fault> faults;  // on the write's tries, in turn
            QString detail;
        } replies[] = {
            {"echoed with another start", {{sim::Fault::Raw, 0, 2, Modbus::AppendCRC(echo)}},
             unmatched + QStringLiteral("it names 1 register from register %1, where 1 register from register %2 "
                                        "were written.")
                             .arg(dialog.reg + 2)
                             .arg(dialog.reg)},
            {"the first try's reply lost, the retry refused", {{sim::Fault::NoReply}, {sim::Fault::Exception, 3}},
             unmatched + QStringLiteral("an exception reply (code 3) to the write sent again, after a try of it that "
                                        "got no reply and may have been taken.")},
        };
        for (const Reply& r : replies) {
            SCOPED_TRACE(std::string(dialog.name) + ", " + r.what);
            sim::Instrument& inst = add(kAddress, dialog.model);
            inst.setReg(0xFD00, 1250);
            inst.setReg(0xFC10, 8);
            inst.setReg(0x8012, 250);
            open(kAddress);
            arm = [&] {
                for (const sim::Fault& f : r.faults)
                    env.bus.pushFault(kAddress, f.onRegisters(dialog.reg, dialog.reg));
            };
            env.prompts.shown.clear();
            EXPECT_TRUE(dialog.okClicked());
            ASSERT_EQ(env.prompts.shown.size(), 1u);
            const QString box = env.prompts.shown[0].text;
            EXPECT_FALSE(box.contains(QStringLiteral("No reply came"))) << box.toStdString();
            EXPECT_TRUE(box.contains(r.detail)) << box.toStdString();
            shown.reset();
            env.bus.clearFaults();
            env.bus.remove(kAddress);
        }
    }
}
