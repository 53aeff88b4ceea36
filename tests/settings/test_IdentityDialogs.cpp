// The shared settings-dialog frame and the clock, name and serial-number dialogs, on simulated
// instruments: what they read, what they put on the wire, and how they refuse.

#include "SettingsFixture.h"

#include "Locales.h"

#include "settings/IdentitySettings.h"
#include "settings/frmDescription.h"
#include "settings/frmSensorClock.h"
#include "settings/frmSerialNumber.h"

#include <QClipboard>
#include <QDateEdit>
#include <QGuiApplication>
#include <QTimeEdit>

using namespace settingstest;

namespace {

constexpr int kAddress = 4;

// Rejects the password dialog that the override asks for.
void cancelPasswordSoon()
{
    QTimer::singleShot(0, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            static_cast<QDialog*>(w)->reject();
    });
}

TEST_F(SettingsTest, EveryDialogOnAnUninitialisedInstrumentOnlyBeeps)
{
    add(kAddress, 5).setReg(0x8000 + 19, 50);  // interface version below the model's minimum
    ASSERT_EQ(sensor.QueryScan(kAddress), stsOK);
    sent();
    auto& dialogs = services::settingsDialogs();
    const std::vector<std::function<void()>> commands = {
        [&] { dialogs.SensorClock(sensor); }, [&] { dialogs.Description(sensor); },
        [&] { dialogs.SerialNumber(sensor); }};
    for (const auto& command : commands) {
        const int beeps = env.desktop.beeps;
        EXPECT_FALSE(whileShown<QDialog>(command, [](QDialog&) {}));
        EXPECT_EQ(env.desktop.beeps, beeps + 1);
    }
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_TRUE(env.prompts.shown.empty());
}

TEST_F(SettingsTest, ClockShowsTheInstrumentsClockAndWritesThePickedOneAsThreeWords)
{
    add(kAddress, 10).setClock(QDateTime(QDate(2031, 7, 4), QTime(6, 5, 4)));
    open(kAddress);
    const bool shown = whileShown<frmSensorClock>([&] { services::settingsDialogs().SensorClock(sensor); },
                                                  [&](frmSensorClock& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("View/Set Sensor Clock"));
        EXPECT_EQ(d.lblSensor->text(), QStringLiteral("KC40: Sensor 4"));
        EXPECT_EQ(d.DTPicker1->date(), QDate(2031, 7, 4));
        EXPECT_EQ(d.DTPicker2->time(), QTime(6, 5, 4));
        EXPECT_EQ(d.DTPicker1->displayFormat(), QStringLiteral("dd-MMM-yyyy"));
        EXPECT_FALSE(d.cmdSysTime->isHidden());
        sent();
        d.DTPicker1->setDate(QDate(2063, 12, 31));
        d.DTPicker2->setTime(QTime(23, 59, 58));
        d.cmdSet->click();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(shown);
    // (2063 - 2000) * 256 + 12, 31 * 256 + 23, 59 * 256 + 58
    EXPECT_EQ(sent(), asked(kAddress) + QStringList{write(kAddress, 0xF400, {63 * 256 + 12, 31 * 256 + 23, 59 * 256 + 58})});
    EXPECT_TRUE(env.prompts.shown.empty());
}

TEST_F(SettingsTest, ClockPickersSpanTheInstrumentsYearsAndThePcClockIsCheckedAgainstThem)
{
    add(kAddress, 10);
    open(kAddress);
    struct Case {
        QDate pc;
        bool usable;
    };
    for (const Case& c : {Case{QDate(1999, 12, 31), false}, Case{QDate(2000, 1, 1), true},
                          Case{QDate(2026, 12, 14), true}, Case{QDate(2063, 12, 31), true},
                          Case{QDate(2064, 1, 1), false}}) {
        SCOPED_TRACE(qPrintable(c.pc.toString(Qt::ISODate)));
        env.clock.setWallStart(QDateTime(c.pc, QTime(12, 0, 0)));
        env.prompts.shown.clear();
        frmSensorClock d;
        ASSERT_TRUE(d.Load(sensor));
        EXPECT_EQ(d.cmdSysTime->isEnabled(), c.usable);
        if (c.usable) {
            EXPECT_TRUE(env.prompts.shown.empty());
        } else {
            ASSERT_EQ(env.prompts.shown.size(), 1u);
            EXPECT_EQ(env.prompts.shown[0].text, SensorClock::PcClockWarning());
            EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Set Sensor Clock"));
        }
        EXPECT_EQ(d.DTPicker1->minimumDate(), QDate(2000, 1, 1));
        EXPECT_EQ(d.DTPicker1->maximumDate(), QDate(2063, 12, 31));
    }
    // An instrument clock that runs into December 1999 (month 0) is shown at the first pickable day.
    EXPECT_EQ(SensorClock::ClampToPickers(QDateTime(QDate(1999, 12, 31), QTime(5, 0))), SensorClock::FirstPickable());
}

TEST_F(SettingsTest, ClockPickersTickUntilTheUserPicks)
{
    add(kAddress, 10).setClock(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 58)));
    open(kAddress);
    frmSensorClock d;
    ASSERT_TRUE(d.Load(sensor));
    EXPECT_EQ(d.DTPicker2->time(), QTime(23, 59, 58));
    // The instrument's clock runs on in the pickers, over midnight and the year's end.
    env.clock.advanceMs(3000);
    d.Tick();
    EXPECT_EQ(d.DTPicker1->date(), QDate(2026, 1, 1));
    EXPECT_EQ(d.DTPicker2->time(), QTime(0, 0, 1));
    // Once the user picks a time it stays, and it is what Set Clock writes.
    d.DTPicker2->setTime(QTime(8, 30, 0));
    env.clock.advanceMs(5000);
    d.Tick();
    EXPECT_EQ(d.DTPicker2->time(), QTime(8, 30, 0));
    EXPECT_EQ(d.DTPicker1->date(), QDate(2026, 1, 1));
    sent();
    d.cmdSet_Click();
    EXPECT_EQ(sent(), asked(kAddress) + QStringList{write(kAddress, 0xF400, {26 * 256 + 1, 1 * 256 + 8, 30 * 256 + 0})});
}

// The clock shown ticks on in whole seconds: Set Clock writes the second the time box shows, never
// the next one (the fraction of the second it ticked from would round it up), ticking or typed
// over.
TEST_F(SettingsTest, ClockSetWritesTheSecondTheTimeBoxShows)
{
    add(kAddress, 10).setClock(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)));
    open(kAddress);
    frmSensorClock d;
    ASSERT_TRUE(d.Load(sensor));
    env.clock.advanceMs(1600);  // 09:26:54.6 on the instrument's clock
    d.Tick();
    ASSERT_EQ(d.DTPicker2->time().toString(QStringLiteral("HH:mm:ss")), QStringLiteral("09:26:54"));
    EXPECT_EQ(d.DTPicker2->time().msec(), 0);
    sent();
    d.cmdSet_Click();
    EXPECT_EQ(sent(), asked(kAddress) + QStringList{write(kAddress, 0xF400, {26 * 256 + 3, 14 * 256 + 9, 26 * 256 + 54})});

    // A time with a fraction (as a box could hold it) is written as the second it shows.
    frmSensorClock again;
    ASSERT_TRUE(again.Load(sensor));
    again.DTPicker2->setTime(QTime(10, 15, 29, 800));
    sent();
    again.cmdSet_Click();
    const QStringList frames = sent();
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(frames.last(), write(kAddress, 0xF400, {26 * 256 + 3, 14 * 256 + 10, 15 * 256 + 29}));
}

// The time box stops ticking once the user is in it: a time typed into it, with ticks of the
// dialog's timer coming between the keys, is the time Set Clock writes, typed over the whole text
// or from the first field on. The box that holds the focus when the dialog opens is not the time
// box, so the clock runs on until the user goes there.
TEST_F(SettingsTest, ClockTimeTypedIntoTheTimeBoxIsNotOverwrittenByTheTicks)
{
    using testsupport::turns;
    struct Typing {
        Qt::Key first;
        Qt::KeyboardModifier modifier;
        const char* keys;
    } const typings[] = {{Qt::Key_A, Qt::ControlModifier, "08:30:00"},
                         {Qt::Key_Home, Qt::NoModifier, "083000"},
                         {Qt::Key_A, Qt::ControlModifier, "8:30:00"}};
    sim::ModelInstrument& inst = add(kAddress, 10);
    for (const Typing& t : typings) {
        SCOPED_TRACE(t.keys);
        inst.setClock(QDateTime(QDate(2026, 12, 16), QTime(19, 14, 27)));
        open(kAddress);
        const auto display = [&] { services::settingsDialogs().SensorClock(sensor); };
        ASSERT_TRUE(whileShown<frmSensorClock>(display, [&](frmSensorClock& d) {
            ASSERT_TRUE(testsupport::activate(d));
            turns();
            EXPECT_NE(QApplication::focusWidget(), d.DTPicker2);
            env.clock.advanceMs(2000);
            d.Tick();
            EXPECT_EQ(d.DTPicker2->time(), QTime(19, 14, 29));

            QTest::mouseClick(d.DTPicker2, Qt::LeftButton);
            turns();
            QTest::keyClick(d.DTPicker2, t.first, t.modifier);
            for (const QChar c : QString::fromLatin1(t.keys)) {
                QTest::keyClicks(d.DTPicker2, QString(c));
                env.clock.advanceMs(250);
                d.Tick();
            }
            EXPECT_EQ(d.DTPicker2->time(), QTime(8, 30, 0));
            // Leaving the box does not start the clock again: the time is the user's.
            QTest::keyClick(d.DTPicker2, Qt::Key_Tab);
            env.clock.advanceMs(1000);
            d.Tick();
            EXPECT_EQ(d.DTPicker2->time(), QTime(8, 30, 0));
            sent();
            QTest::mouseClick(d.cmdSet, Qt::LeftButton);
            turns();
            EXPECT_FALSE(d.isVisible());
        }));
        EXPECT_EQ(sent(), asked(kAddress) + QStringList{write(kAddress, 0xF400, {26 * 256 + 12, 16 * 256 + 8, 30 * 256 + 0})});
    }
}

TEST_F(SettingsTest, ClockSetFromThePcWritesThePcsDateAndTime)
{
    add(kAddress, 12);
    open(kAddress);
    env.clock.setWallStart(QDateTime(QDate(2026, 12, 14), QTime(12, 34, 56)));
    frmSensorClock d;
    ASSERT_TRUE(d.Load(sensor));
    sent();
    const QDateTime now = env.clock.now();
    d.cmdSysTime_Click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const QStringList frames = sent();
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames.mid(0, 2), asked(kAddress));
    EXPECT_EQ(frames[2], write(kAddress, 0xF400, {26 * 256 + 12, 14 * 256 + 12,
                                                  now.time().minute() * 256 + now.time().second()}));
}

TEST_F(SettingsTest, ClockThatCannotBeReadOpensNoDialogAndAFailedWriteKeepsItOpen)
{
    add(kAddress, 10);
    open(kAddress);
    failNext(kAddress, 0xF400, 0xF400);
    {
        frmSensorClock d;
        EXPECT_FALSE(d.Load(sensor));
        ASSERT_EQ(env.prompts.shown.size(), 1u);
        EXPECT_EQ(env.prompts.shown[0].title, platform::appTitle() + QStringLiteral(" - Read Sensor Clock"));
    }
    sent();
    env.prompts.shown.clear();
    frmSensorClock d;
    ASSERT_TRUE(d.Load(sensor));
    d.DTPicker1->setDate(QDate(2040, 2, 29));
    failNext(kAddress, 0xF400, 0xF402);
    d.cmdSet_Click();
    EXPECT_NE(d.result(), QDialog::Accepted);
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].title, platform::appTitle() + QStringLiteral(" - Sensor Clock"));
    EXPECT_EQ(d.DTPicker1->date(), QDate(2040, 2, 29));
}

// A clock write whose replies are lost on every try, after it went out: the instrument's clock
// is set, so the one message says it may or may not have been (before: "** Communications
// Failure **" alone); the dialog stays with the values, and Set Clock sends the same words again.
TEST_F(SettingsTest, AClockWriteWhoseReplyWasLostMayHaveSetTheClockAndGoesAgain)
{
    auto& inst = add(kAddress, 10);
    open(kAddress);
    frmSensorClock d;
    ASSERT_TRUE(d.Load(sensor));
    d.DTPicker1->setDate(QDate(2040, 2, 29));
    d.DTPicker2->setTime(QTime(9, 30, 0));
    sent();
    env.prompts.shown.clear();
    failNext(kAddress, 0xF400, 0xF402);
    d.cmdSet_Click();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral("No reply came after the new date and time were sent: the sensor's clock may "
                                         "or may not have been set.\r\n\r\nSet Clock or Set from System Clock sends "
                                         "them again.")});
    EXPECT_EQ(env.prompts.shown[0].title, platform::appTitle() + QStringLiteral(" - Sensor Clock"));
    EXPECT_EQ(inst.clock().date(), QDate(2040, 2, 29));
    // Who answers, the write; before each retry who answers again (the try before got no reply).
    const QStringList first = sent();
    ASSERT_GE(first.size(), 3);
    QStringList tries = asked(kAddress) + QStringList{first.value(2)};
    for (int retry = 0; retry < gComm.giRetries; ++retry)
        tries += asked(kAddress) + QStringList{first.value(2)};
    EXPECT_EQ(first, tries);
    EXPECT_EQ(d.DTPicker1->date(), QDate(2040, 2, 29));

    env.prompts.shown.clear();
    d.cmdSet_Click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(env.prompts.texts(), QStringList{});
    EXPECT_EQ(sent(), asked(kAddress) + QStringList{first.value(2)});
}

TEST_F(SettingsTest, SessionsHideTheCommitButtonsAndOnlyAnUnlockedOverrideRevealsSetClock)
{
    logger(kAddress, 10).addSessions(1, 5);
    open(kAddress);
    frmSensorClock d;
    ASSERT_TRUE(d.Load(sensor));
    EXPECT_TRUE(d.cmdSet->isHidden());
    EXPECT_TRUE(d.cmdSysTime->isHidden());
    EXPECT_FALSE(d.lblNoSessions->isHidden());
    EXPECT_TRUE(d.lblNoSessions->font().bold());

    // A click without both keys does nothing.
    env.desktop.ctrl = true;
    d.lblNoSessions_Click();
    EXPECT_TRUE(d.cmdSet->isHidden());

    // Both keys, but the password is not given: still hidden, nothing logged.
    env.desktop.alt = true;
    gAccess.gbAdvancedUnlocked = false;
    cancelPasswordSoon();
    d.lblNoSessions_Click();
    EXPECT_TRUE(d.cmdSet->isHidden());
    EXPECT_TRUE(env.log.texts().filter(QStringLiteral("overridden")).isEmpty());

    // Once unlocked, the override shows "Set Clock" only, and is logged.
    gAccess.gbAdvancedUnlocked = true;
    d.lblNoSessions_Click();
    EXPECT_FALSE(d.cmdSet->isHidden());
    EXPECT_TRUE(d.cmdSet->isEnabled());
    EXPECT_TRUE(d.cmdSysTime->isHidden());
    EXPECT_EQ(env.log.texts().filter(QStringLiteral("overridden")),
              QStringList{frmSettingsDialog::OverrideLogLine(QStringLiteral("View/Set Sensor Clock"), sensor)});
}

TEST_F(SettingsTest, OverrideInFactoryModeNeedsNoPassword)
{
    logger(kAddress, 12).addSessions(2, 3);
    open(kAddress);
    gMode.gbFactoryMode = true;
    env.desktop.ctrl = env.desktop.alt = true;
    frmSerialNumber d;
    ASSERT_TRUE(d.Load(sensor));
    EXPECT_TRUE(d.cmdOK->isHidden());
    d.lblNoSessions_Click();
    EXPECT_FALSE(d.cmdOK->isHidden());
    EXPECT_FALSE(gAccess.gbAdvancedUnlocked);
}

TEST_F(SettingsTest, NameIsWrittenAsTypedBlankPaddedAndAFailedWriteKeepsTheDialogOpen)
{
    add(kAddress, 5, {.firmware = 0x0200, .description = QStringLiteral("Old name"), .serial = 0});
    open(kAddress);
    frmDescription d;
    ASSERT_TRUE(d.Load(sensor));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Set Sensor Name"));
    EXPECT_EQ(d.txtSensorName->text(), QStringLiteral("Old name"));
    EXPECT_EQ(d.txtSensorName->selectedText(), QStringLiteral("Old name"));
    EXPECT_EQ(d.txtSensorName->maxLength(), 24);
    EXPECT_FALSE(d.cmdOK->isDefault());

    // A name of blanks goes unchanged (24 blanks in the area).
    d.txtSensorName->setText(QStringLiteral("  "));
    d.cmdOK_Click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    sim::Instrument& inst = *env.bus.find(kAddress);
    const int area = 0x8000 + inst.reg(0x8000 + 21);  // the name area, relative to the block
    EXPECT_EQ(inst.regs(area, 12), std::vector<std::uint16_t>(12, 0x2020));

    frmDescription again;
    ASSERT_TRUE(again.Load(sensor));
    again.txtSensorName->setText(QStringLiteral("Well 7 \u00B5S"));
    failNext(kAddress, area, area + 11);
    again.cmdOK_Click();
    EXPECT_NE(again.result(), QDialog::Accepted);
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].title, platform::appTitle() + QStringLiteral(" - Program Sensor Description"));
    EXPECT_EQ(again.txtSensorName->text(), QStringLiteral("Well 7 \u00B5S"));
    // Its replies were lost, the instrument having taken the name (which the program shows
    // already): said so, not "** Communications Failure **" alone; OK sends it again.
    EXPECT_EQ(env.prompts.shown[0].text,
              QStringLiteral("No reply came after the new name \"Well 7 \u00B5S\" was sent: the sensor may or may not hold "
                             "it now.\r\n\r\nOK sends it again; Rescan Sensors (F5) shows the name the sensor holds."));
    EXPECT_EQ(inst.regs(area, 5), (std::vector<std::uint16_t>{0x5765, 0x6C6C, 0x2037, 0x20B5, 0x5320}));
    env.prompts.shown.clear();
    again.cmdOK_Click();
    EXPECT_EQ(again.result(), QDialog::Accepted);
    EXPECT_EQ(env.prompts.texts(), QStringList());
    ASSERT_TRUE(again.Load(sensor));

    // A character the name area cannot hold is refused before anything is sent.
    sent();
    env.prompts.shown.clear();
    again.txtSensorName->setText(QStringLiteral("Pump \u20AC"));
    again.cmdOK_Click();
    EXPECT_TRUE(sent().isEmpty());
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].text, SensorName::Problem(QStringLiteral("\u20AC")));
}

// A name whose write never left the computer (the port closed under the open dialog): the
// program keeps the name the instrument holds, and the windows are not told of a new one (before,
// the sensor's name and the tree became "New name" while the instrument kept "Old name"); the
// dialog stays open with the typed name.
TEST_F(SettingsTest, ANameThatWasNeverSentLeavesTheNameTheSensorHolds)
{
    add(kAddress, 5, {.firmware = 0x0200, .description = QStringLiteral("Old name"), .serial = 0});
    open(kAddress);
    frmDescription d;
    ASSERT_TRUE(d.Load(sensor));
    d.txtSensorName->setText(QStringLiteral("New name"));
    env.line.close();
    sent();
    env.prompts.shown.clear();
    descriptionChanges = 0;
    d.cmdOK_Click();
    EXPECT_EQ(sent(), QStringList{});
    // Without a Sensor window to open the port again, Cancel and Rescan Sensors are the way.
    EXPECT_EQ(env.prompts.texts(), QStringList{kNothingWrittenPortClosed});
    EXPECT_EQ(env.prompts.shown[0].title, platform::appTitle());
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.txtSensorName->text(), QStringLiteral("New name"));
    EXPECT_EQ(sensor.Description(), QStringLiteral("Old name"));
    EXPECT_EQ(descriptionChanges, 0);
}

TEST_F(SettingsTest, SerialNumberBoxTakesDigitsOnlyAndChecksItsRange)
{
    add(kAddress, 3, {.firmware = -1, .description = {}, .serial = 42});
    open(kAddress);
    frmSerialNumber d;
    ASSERT_TRUE(d.Load(sensor));
    EXPECT_EQ(d.txtSerialNo->text(), QStringLiteral("0000000042"));
    EXPECT_EQ(d.txtSerialNo->maxLength(), 10);

    d.txtSerialNo->clear();
    QTest::keyClicks(d.txtSerialNo, QStringLiteral("4A-2"));
    EXPECT_EQ(d.txtSerialNo->text(), QStringLiteral("42"));
    EXPECT_EQ(env.desktop.beeps, 2);
    QTest::keyClick(d.txtSerialNo, Qt::Key_Backspace);
    EXPECT_EQ(d.txtSerialNo->text(), QStringLiteral("4"));

    struct Case {
        const char* text;
        const char* accepted;  // the rewritten text, nullptr when refused
    };
    for (const Case& c : {Case{"", nullptr}, Case{"2000000000", nullptr}, Case{"9999999999", nullptr},
                          Case{"12a", nullptr}, Case{"-1", nullptr}, Case{"0", "0000000000"},
                          Case{"1999999999", "1999999999"}, Case{" 77 ", "0000000077"}}) {
        SCOPED_TRACE(c.text);
        env.prompts.shown.clear();
        d.txtSerialNo->setText(QLatin1String(c.text));
        EXPECT_EQ(d.txtSerialNo_Validate(), c.accepted != nullptr);
        if (c.accepted) {
            EXPECT_EQ(d.txtSerialNo->text(), QLatin1String(c.accepted));
            EXPECT_TRUE(env.prompts.shown.empty());
        } else {
            ASSERT_EQ(env.prompts.shown.size(), 1u);
            EXPECT_EQ(env.prompts.shown[0].text, QStringLiteral("Serial number must be between 0 and 1999999999."));
        }
    }
}

TEST_F(SettingsTest, SerialNumberLeftForOkIsCheckedOnceAndCancelChecksNothing)
{
    using testsupport::turns;
    add(kAddress, 6);
    open(kAddress);
    const QStringList refusal{SerialNumber::RangeMessage()};
    const auto display = [&] { services::settingsDialogs().SerialNumber(sensor); };
    ASSERT_TRUE(whileShown<frmSerialNumber>(display, [&](frmSerialNumber& d) {
        ASSERT_TRUE(testsupport::activate(d));
        d.txtSerialNo->setFocus(Qt::MouseFocusReason);
        turns();
        QTest::keyClick(d.txtSerialNo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(d.txtSerialNo, Qt::Key_Backspace);
        sent();

        // Tab moves on to OK: the empty box is refused and keeps the focus.
        QTest::keyClick(d.txtSerialNo, Qt::Key_Tab);
        turns();
        EXPECT_EQ(env.prompts.texts(), refusal);
        EXPECT_EQ(QApplication::focusWidget(), d.txtSerialNo);

        // A click on OK takes the focus first and then checks every box: one message, no
        // question, nothing written.
        env.prompts.shown.clear();
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        turns();
        EXPECT_EQ(env.prompts.texts(), refusal);
        EXPECT_EQ(QApplication::focusWidget(), d.txtSerialNo);

        // Cancel checks nothing and closes.
        env.prompts.shown.clear();
        QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
        turns();
        EXPECT_TRUE(env.prompts.texts().isEmpty());
        EXPECT_FALSE(d.isVisible());
        EXPECT_TRUE(sent().isEmpty());
    }));
}

TEST_F(SettingsTest, SerialNumberOutOfRangeIsRefusedByAClickOnOkAndClampedByEnter)
{
    using testsupport::turns;
    add(kAddress, 6);
    open(kAddress);
    const QStringList clamped{QStringLiteral("Do you want to set this sensor's serial number to: 1999999999 ?")};
    const auto display = [&] { services::settingsDialogs().SerialNumber(sensor); };
    ASSERT_TRUE(whileShown<frmSerialNumber>(display, [&](frmSerialNumber& d) {
        ASSERT_TRUE(testsupport::activate(d));
        const auto type = [&](const QString& text) {
            d.txtSerialNo->setFocus(Qt::MouseFocusReason);
            turns();
            QTest::keyClick(d.txtSerialNo, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(d.txtSerialNo, text);
            env.prompts.shown.clear();
        };

        // A click on OK leaves the box, whose check refuses the number: nothing is asked.
        type(QStringLiteral("9999999999"));
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        turns();
        EXPECT_EQ(env.prompts.texts(), QStringList{SerialNumber::RangeMessage()});
        EXPECT_EQ(QApplication::focusWidget(), d.txtSerialNo);

        // Enter runs OK from the box: the number is clamped and asked for. No writes nothing and
        // keeps the dialog with the clamped number.
        type(QStringLiteral("9999999999"));
        env.prompts.answer(platform::Answer::No);
        QTest::keyClick(d.txtSerialNo, Qt::Key_Return);
        turns();
        EXPECT_EQ(env.prompts.texts(), clamped);
        EXPECT_EQ(d.txtSerialNo->text(), QStringLiteral("1999999999"));
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(sent().isEmpty());

        // Yes writes it and closes the dialog.
        type(QStringLiteral("9999999999"));
        env.prompts.answer(platform::Answer::Yes);
        QTest::keyClick(d.txtSerialNo, Qt::Key_Return);
        turns();
        EXPECT_EQ(env.prompts.texts(), clamped);
        EXPECT_FALSE(d.isVisible());
    }));
    // 1999999999 = 0x773593FF: low word first.
    EXPECT_EQ(sent(), asked(kAddress) + QStringList{write(kAddress, 0x8004, {0x93FF, 0x7735})});
    EXPECT_EQ(sensor.SerialNo(), 1999999999);
}

// A number pasted into the box is never rounded into a serial number, whichever way OK is
// reached: Enter from the box, or a click on OK. The refusal names the box; nothing is asked and
// nothing written.
TEST_F(SettingsTest, SerialNumberRefusesAPastedFractionByItsNameWhicheverWayOkIsReached)
{
    using testsupport::turns;
    add(kAddress, 6, {.firmware = -1, .description = {}, .serial = 42});
    open(kAddress);
    const auto display = [&] { services::settingsDialogs().SerialNumber(sensor); };
    ASSERT_TRUE(whileShown<frmSerialNumber>(display, [&](frmSerialNumber& d) {
        ASSERT_TRUE(testsupport::activate(d));
        const auto paste = [&](const QString& text) {
            d.txtSerialNo->setFocus(Qt::MouseFocusReason);
            turns();
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(d.txtSerialNo, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(d.txtSerialNo, Qt::Key_Insert, Qt::ShiftModifier);
            ASSERT_EQ(d.txtSerialNo->text(), text);
            env.prompts.shown.clear();
        };
        sent();
        struct Case {
            QLocale locale;
            const char* text;
            const char* refusal;
        } const cases[] = {
            {QLocale::c(), "12.5", "New Serial Number takes a whole number: \"12.5\" is 12.5."},
            {QLocale(QLocale::French, QLocale::France), "1.500", "New Serial Number takes a whole number: \"1.500\" is 1,5."},
            {QLocale(QLocale::German, QLocale::Germany), "1.500",
             "New Serial Number: \"1.500\" can mean 1500 or 1,500, and the box takes a whole number: type 1500."},
            {QLocale::c(), "12abc", "Serial number must be between 0 and 1999999999."},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            testsupport::PinnedLocale pinned(c.locale);
            const QStringList refusal{QString::fromUtf8(c.refusal)};
            paste(QString::fromUtf8(c.text));
            QTest::keyClick(d.txtSerialNo, Qt::Key_Return);
            turns();
            EXPECT_EQ(env.prompts.texts(), refusal);
            EXPECT_EQ(QApplication::focusWidget(), d.txtSerialNo);
            paste(QString::fromUtf8(c.text));
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
            turns();
            EXPECT_EQ(env.prompts.texts(), refusal);
            EXPECT_TRUE(d.isVisible());
        }
        EXPECT_TRUE(sent().isEmpty());
        d.cmdCancel->click();
    }));
    EXPECT_EQ(sensor.SerialNo(), 42);
}

TEST_F(SettingsTest, SerialNumberIsAskedForThenWrittenLowWordFirst)
{
    add(kAddress, 6);
    open(kAddress);
    frmSerialNumber d;
    ASSERT_TRUE(d.Load(sensor));

    // OK with the focus away from the box (as a click on it leaves it) checks the box first: an
    // out-of-range number is refused before any question.
    d.txtSerialNo->setText(QStringLiteral("9999999999"));
    d.cmdOK_Click();
    ASSERT_EQ(env.prompts.texts(), QStringList{SerialNumber::RangeMessage()});
    EXPECT_TRUE(sent().isEmpty());

    // No: nothing written, the dialog stays with the rewritten text.
    env.prompts.shown.clear();
    d.txtSerialNo->setText(QStringLiteral("123456789"));
    env.prompts.answer(platform::Answer::No);
    d.cmdOK_Click();
    EXPECT_EQ(env.prompts.texts(), QStringList{QStringLiteral("Do you want to set this sensor's serial number to: 0123456789 ?")});
    EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Program Serial Number"));
    EXPECT_EQ(d.txtSerialNo->text(), QStringLiteral("0123456789"));
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_NE(d.result(), QDialog::Accepted);

    // A failed write (shown by the writer) keeps it open; a good one closes it.
    env.prompts.answer(platform::Answer::Yes);
    failNext(kAddress, 0x8004, 0x8005);
    d.cmdOK_Click();
    EXPECT_NE(d.result(), QDialog::Accepted);
    env.prompts.answer(platform::Answer::Yes);
    sent();
    d.cmdOK_Click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // 123456789 = 0x075BCD15: low word 0xCD15 first.
    EXPECT_EQ(sent(), asked(kAddress) + QStringList{write(kAddress, 0x8004, {0xCD15, 0x075B})});
    EXPECT_EQ(sensor.SerialNo(), 123456789);
}

TEST_F(SettingsTest, TheServiceOpensEachDialogModally)
{
    add(kAddress, 10);
    open(kAddress);
    // The shell's commands go through the installed service; each shows its own dialog.
    EXPECT_TRUE(whileShown<frmDescription>([&] { services::settingsDialogs().Description(sensor); },
                                           [](frmDescription& d) { d.cmdCancel->click(); }));
    EXPECT_TRUE(whileShown<frmSerialNumber>([&] { services::settingsDialogs().SerialNumber(sensor); },
                                            [](frmSerialNumber& d) { d.cmdCancel->click(); }));
    EXPECT_TRUE(sent().filter(QRegularExpression(QStringLiteral("^04 10"))).isEmpty());
}

}  // namespace

// A name or clock write answered otherwise than by its echo is told as it was answered: a
// refusal (an exception reply) says the sensor refused it, and the program keeps the name the
// sensor holds; an echo of another start says the reply answers another request (never
// "Unmatched Address Response" nor "No reply came"), and the name follows the write, which the
// sensor may hold; only a write without a whole reply says "may or may not".
TEST_F(SettingsTest, AWriteAnsweredOtherwiseThanByItsEchoIsToldAsItWasAnswered)
{
    struct Case {
        const char* what;
        sim::Fault::Kind kind;
        const char* boxStart;
        bool nameFollows;
    } cases[] = {
        {"refused", sim::Fault::Exception, "** Modbus Error Response **\r\n\r\nThe sensor at address 4 refused the "
                                           "request (exception code 4): it did not take what was sent.",
         false},
        {"another start echoed", sim::Fault::Raw, "** Modbus Unmatched Response **\r\n\r\nThe sensor at address 4 "
                                                  "answered, but the reply does not tell whether it answers this "
                                                  "request: it names 1 register from register 32, where ",
         true},
        {"no reply", sim::Fault::NoReply, "No reply came after", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& inst = add(kAddress, 5, {.firmware = 0x0200, .description = QStringLiteral("Old name"), .serial = 0});
        open(kAddress);
        const int area = 0x8000 + inst.reg(0x8000 + 21);
        const auto fail = [&](int first, int last) {
            sim::Fault fault{c.kind, 0, gComm.giRetries + 1, Modbus::AppendCRC(QByteArray::fromHex("041000200001"))};
            env.bus.pushFault(kAddress, fault.onRegisters(first, last));
        };

        frmDescription name;
        ASSERT_TRUE(name.Load(sensor));
        name.txtSensorName->setText(QStringLiteral("New name"));
        descriptionChanges = 0;
        fail(area, area + 11);
        name.cmdOK_Click();
        EXPECT_NE(name.result(), QDialog::Accepted);
        ASSERT_EQ(env.prompts.shown.size(), 1u);
        const QString box = env.prompts.shown[0].text;
        EXPECT_TRUE(box.startsWith(QString::fromUtf8(c.boxStart))) << box.toStdString();
        EXPECT_FALSE(box.contains(QStringLiteral("Address Response")));
        EXPECT_EQ(box.contains(QStringLiteral("may or may not")), c.kind == sim::Fault::NoReply);
        EXPECT_EQ(sensor.Description(), c.nameFollows ? QStringLiteral("New name") : QStringLiteral("Old name"));
        EXPECT_EQ(descriptionChanges, c.nameFollows ? 1 : 0);

        env.prompts.shown.clear();
        frmSensorClock clock;
        ASSERT_TRUE(clock.Load(sensor));
        fail(0xF400, 0xF402);
        clock.cmdSet_Click();
        EXPECT_NE(clock.result(), QDialog::Accepted);
        ASSERT_EQ(env.prompts.shown.size(), 1u);
        const QString clockBox = env.prompts.shown[0].text;
        EXPECT_TRUE(clockBox.startsWith(c.kind == sim::Fault::Raw ? QStringLiteral("** Modbus Unmatched Response **")
                                                                  : QString::fromUtf8(c.boxStart).left(20)))
            << clockBox.toStdString();
        EXPECT_EQ(clockBox.contains(QStringLiteral("may or may not")), c.kind == sim::Fault::NoReply);
        env.prompts.shown.clear();
        env.bus.clearFaults();
        env.bus.remove(kAddress);
    }
}
