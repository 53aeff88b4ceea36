// The calibration dialogs on simulated instruments: what OK writes (from the instrument's
// register image and the write journal), Cancel, failed writes, the sessions guard, the help
// pane, the measure flow and the reading window's power-up.

#include "CalFixture.h"

#include "ModelCodes.h"
#include "calibration/CalMath.h"
#include "calibration/frmCalMeasure.h"
#include "calibration/frmFactoryCal.h"
#include "calibration/frmFieldCal.h"
#include "link/DateTime.h"
#include "shell/Services.h"
#include "ParamCodes.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>

#include <cmath>

using namespace caltest;

namespace {

constexpr int kAddress = 7;

int fieldBlock(const sim::Instrument& inst) { return 0x8000 + inst.reg(0x8000 + 27); }
int advancedBlock(const sim::Instrument& inst) { return 0x8000 + inst.reg(0x8000 + 23); }
int channelTable(const sim::Instrument& inst) { return 0x8000 + inst.reg(0x8000 + 16); }

bool anyText(const testsupport::ScriptedPrompts& prompts, const QString& part)
{
    for (const QString& t : prompts.texts())
        if (t.contains(part))
            return true;
    return false;
}

}  // namespace

// ---- Field calibration ----------------------------------------------------------------------------

class FieldCal : public CalTest {};

TEST_F(FieldCal, OkWritesTheEditedPageAndKeepsTheOthers)
{
    auto& inst = instrument(kAddress, ModelCode::KP44);
    const double before0 = sim::fieldItem(inst, 0, 1);
    const double date0 = sim::fieldItem(inst, 0, 0);
    const double offset1 = sim::fieldItem(inst, 1, 2);
    open(kAddress);
    const double now = DateTime::Now();

    ASSERT_TRUE(whileShown<frmFieldCal>([&] { services::calibration().FieldCal(sensor); }, [&](frmFieldCal& d) {
        EXPECT_EQ(d.lvChannels->count(), 2);
        d.lvChannels->setCurrentRow(1);
        EXPECT_FALSE(d.ValuesChanged());
        d.txtCalValue[1]->setText(QStringLiteral("1.5"));
        EXPECT_TRUE(d.ValuesChanged());
        d.cmdOK->click();
        EXPECT_FALSE(d.isVisible());
    }));
    EXPECT_DOUBLE_EQ(sim::fieldItem(inst, 1, 1), 1.5);
    EXPECT_NEAR(sim::fieldItem(inst, 1, 2), offset1, 1e-3);  // the offset shown in display units goes back
    EXPECT_GE(sim::fieldItem(inst, 1, 0), now - 1.0 / 1440);
    EXPECT_DOUBLE_EQ(sim::fieldItem(inst, 0, 1), before0);   // the page not edited keeps its items
    EXPECT_NEAR(sim::fieldItem(inst, 0, 0), date0, 3.0 / 86400);
    // The model was read back.
    EXPECT_DOUBLE_EQ(sensor.FieldCal(1, 1), 1.5);
    EXPECT_TRUE(env.main.enabled);
}

TEST_F(FieldCal, CancelWritesNothing)
{
    instrument(kAddress, ModelCode::KP44);
    open(kAddress);
    ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
        d.txtCalValue[1]->setText(QStringLiteral("3"));
        d.txtChannelDesc->setText(QStringLiteral("changed"));
        d.cmdCancel->click();
    }));
    EXPECT_TRUE(sim::registerWrites(env.bus, kAddress).empty());
}

// The comments the dialog shows (and writes back once one of them changes) are read as it opens:
// when that read is lost on every try, one box says so and the dialog does not open (before: the
// comments showed blank, as if the instrument held none).
TEST_F(FieldCal, CommentsThatCannotBeReadKeepTheDialogShut)
{
    sim::Instrument& inst = instrument(kAddress, ModelCode::KP44);
    open(kAddress);
    const int comments = 0x8000 + inst.reg(0x8000 + 33);
    failRegisters(kAddress, comments, comments);
    EXPECT_FALSE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [](frmFieldCal&) {}));
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].text,
              QStringLiteral("The channel comments could not be read, so Field Calibration does not open: it shows and "
                             "writes back only what was read from the sensor.\r\n\r\n** Communications Failure **"));
    EXPECT_TRUE(sim::registerWrites(env.bus, kAddress).empty());
    EXPECT_TRUE(env.main.enabled);
}

// A block write that fails, its reply lost after the instrument took it or an exception reply:
// the dialog stays with its edits, and the one failed step brings one box, the dialog's, which
// says what the instrument may hold (before, the link's "Error writing ... to sensor!" came
// first). How an exception reply to a write is classified is the link's: only its one box is
// checked here.
TEST_F(FieldCal, FailedWriteKeepsTheDialogAndItsEdits)
{
    struct Case {
        const char* name;
        sim::Fault::Kind fault;
        const char* told;  // nullptr: any one box about the block
    };
    const Case cases[] = {
        {"reply lost", sim::Fault::NoReply,
         "Writing the calibration block to the sensor failed after it was sent: the sensor may or may not hold it "
         "now.\r\nNot written: everything after it.\r\n\r\nThe values are still in this dialog: OK writes them again, "
         "the calibration block included; Cancel leaves the sensor as it is now."},
        {"exception reply", sim::Fault::Exception, nullptr},
    };
    int address = kAddress;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& inst = instrument(++address, ModelCode::KP44);
        open(address);
        const int block = fieldBlock(inst);
        ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
            d.txtCalValue[1]->setText(QStringLiteral("2.25"));
            failNext(address, block, block + 40, c.fault);
            d.cmdOK->click();
            EXPECT_TRUE(d.isVisible());
            ASSERT_EQ(env.prompts.texts().size(), 1) << env.prompts.texts().join(QLatin1Char('\n')).toStdString();
            if (c.told)
                EXPECT_EQ(env.prompts.texts().constFirst(), QLatin1String(c.told));
            else
                EXPECT_TRUE(env.prompts.texts().constFirst().contains(QStringLiteral("the calibration block")));
            EXPECT_DOUBLE_EQ(d.WorkingCopy().at(0, 1), 2.25);
            EXPECT_DOUBLE_EQ(Calibration::Val(d.txtCalValue[1]->text()), 2.25);
            // A second OK writes the block again and closes.
            d.cmdOK->click();
            EXPECT_FALSE(d.isVisible());
        }));
        EXPECT_DOUBLE_EQ(sim::fieldItem(inst, 0, 1), 2.25);
    }
}

TEST_F(FieldCal, NonNumericBoxIsRefusedAtOkAndNothingIsWritten)
{
    instrument(kAddress, ModelCode::KP44);
    open(kAddress);
    ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
        d.txtCalValue[2]->setText(QStringLiteral("abc"));  // never left: only the commit checks it
        d.cmdOK->click();
        EXPECT_TRUE(d.isVisible());
    }));
    EXPECT_TRUE(anyText(env.prompts, QStringLiteral("Cal value must be numeric!")));
    EXPECT_TRUE(sim::registerWrites(env.bus, kAddress).empty());
}

TEST_F(FieldCal, SessionsHideOkUntilTheOverrideWithThePassword)
{
    auto& inst = instrument(kAddress, ModelCode::KP44);
    inst.addSessions(1, 5);
    open(kAddress);
    ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
        EXPECT_FALSE(d.cmdOK->isVisible());
        EXPECT_TRUE(d.lblNoSessions->isVisible());
        EXPECT_EQ(d.lblNoSessions->text(), QStringLiteral("Can only be changed when there are no sessions on the sensor!"));
        d.lblNoSessions_Click();  // no Ctrl+Alt
        EXPECT_FALSE(d.cmdOK->isVisible());
        env.desktop.ctrl = env.desktop.alt = true;
        gAccess.gbAdvancedUnlocked = true;
        d.lblNoSessions_Click();
        EXPECT_TRUE(d.cmdOK->isVisible());
        env.desktop.ctrl = env.desktop.alt = false;
    }));
    bool logged = false;
    for (const QString& line : env.log.texts())
        logged = logged || line.contains(QStringLiteral("Service override"));
    EXPECT_TRUE(logged);
}

TEST_F(FieldCal, HelpPaneLoadsAndUnderlinesTheClickedStep)
{
    instrument(kAddress, ModelCode::KP44);
    placeHelpFiles();
    open(kAddress);
    ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
        ASSERT_TRUE(d.HelpLoaded());
        EXPECT_TRUE(d.rtfHelp->isVisible());
        EXPECT_TRUE(d.rtfHelp->toPlainText().contains(QStringLiteral("reference thermometer")));
        const int at = static_cast<int>(d.rtfHelp->toPlainText().indexOf(QStringLiteral("Type the reference")));
        d.ClickHelp(at + 3);
        EXPECT_GT(d.HelpStep(), 0);
        QTextCursor c(d.rtfHelp->document());
        c.setPosition(at + 3);
        EXPECT_TRUE(c.charFormat().fontUnderline());
    }));
}

TEST_F(FieldCal, HelpTextWithTooManyLinesOrMissingClosesThePane)
{
    instrument(kAddress, ModelCode::KP44);
    open(kAddress);
    auto lines = [](int n) {
        QByteArray html("<html><body>");
        for (int i = 0; i < n; ++i)
            html += "<p>line</p>";
        return html + "</body></html>";
    };
    for (const auto& [count, shown] : {std::pair{0, false}, std::pair{100, true}, std::pair{101, false}}) {
        if (count > 0)
            env.write(QStringLiteral("FieldCal_DigitalTemperature.html"), lines(count));
        ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
            EXPECT_EQ(d.HelpLoaded(), shown) << count;
            EXPECT_EQ(d.rtfHelp->isVisible(), shown) << count;
        }));
    }
}

TEST_F(FieldCal, MeasureFillsTheMeasuredBoxAndRemembersTheFirstPoint)
{
    auto& inst = instrument(kAddress, ModelCode::KP44);
    inst.scriptedReadings.push_back(sim::readingWithChannel(inst, 1, {12000}));
    open(kAddress);
    QString shownInReading;
    ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
        d.lvChannels->setCurrentRow(1);
        d.txtCalc[0]->setText(QStringLiteral("10"));
        QTimer::singleShot(0, &d, [&] {
            frmCalMeasure* m = frmCalMeasure::Instance();
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->windowTitle(), QStringLiteral("Reading ") + d.txtChannelDesc->text());
            m->Timer1_Timer();
            shownInReading = m->txtCalc[0]->text();
            m->cmdOK->click();
        });
        d.cmdCalc_Click(0);
        EXPECT_FALSE(d.txtCalc[1]->text().isEmpty());
        EXPECT_EQ(d.txtCalc[1]->text(), shownInReading);
        // One point: b = actual - stored slope x measured, Apply enabled.
        EXPECT_TRUE(d.cmdApply->isEnabled());
        EXPECT_TRUE(d.txtSlope->text().isEmpty());
        const double expected = 10 - sensor.FieldCal(1, 1) * Calibration::Val(d.txtCalc[1]->text());
        EXPECT_NEAR(Calibration::Val(d.txtOffset->text()), expected, 0.01);
    }));
    const QString key = QStringLiteral("#%1-2").arg(sensor.SerialNo());
    ASSERT_TRUE(frmFieldCal::Measured().contains(key));
    EXPECT_TRUE(frmFieldCal::Measured().value(key).startsWith(shownInReading + QLatin1Char(',')));
}

// ---- Reading window -------------------------------------------------------------------------------

class CalMeasure : public CalTest {};

TEST_F(CalMeasure, LoggerPowersUpCountsDownAndPowersDown)
{
    auto& inst = instrument(kAddress, ModelCode::KXR);
    inst.setReg(0xFD00, 3000);
    open(kAddress);
    env.main.statusHistory.clear();
    for (const bool ok : {false, true}) {
        env.bus.clearRequests();
        QStringList beforeShown;
        QObject guard;
        QTimer::singleShot(0, &guard, [&] {
            beforeShown = sent();
            frmCalMeasure* m = frmCalMeasure::Instance();
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->windowTitle(), QStringLiteral("Reading Level"));
            EXPECT_EQ(m->lblCalcUnits[0]->text(), QStringLiteral("mV"));
            EXPECT_FALSE(m->txtCalc[1]->isVisibleTo(m));
            (ok ? m->cmdOK : m->cmdCancel)->click();
        });
        EXPECT_EQ(frmCalMeasure::Display(QStringLiteral("Level"), QStringLiteral("mV"), sensor), ok);
        // Power on and the warm-up read at once: the instrument was just read (then powered off
        // after being asked again), and the line shows it is still the one there. The warm-up (3
        // seconds without a request) leaves the line quiet for longer than a lead takes to move:
        // who answers is asked before the power goes off.
        EXPECT_EQ(beforeShown, QStringList({write(kAddress, 0xF500, {30}), read(kAddress, 0xFD00, 1)}));
        EXPECT_EQ(sent(), sensortest::identityAsked(kAddress) + QStringList({write(kAddress, 0xF500, {0})}));
    }
    QStringList texts;
    for (const auto& [text, ext] : env.main.statusHistory)
        texts << text + QLatin1Char('|') + ext;
    EXPECT_TRUE(texts.contains(QStringLiteral("Powering up...|3 sec"))) << texts.join(QLatin1Char(';')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Powering up...|1 sec")));
    EXPECT_FALSE(frmCalMeasure::Loaded());
}

TEST_F(CalMeasure, OtherModelsSendNothingAndValuesReachTheLines)
{
    instrument(kAddress, ModelCode::KP44);
    open(kAddress);
    frmCalMeasure::DisplayValue(0, QStringLiteral("1"), QString());  // not loaded: nothing
    QObject guard;
    QTimer::singleShot(0, &guard, [&] {
        frmCalMeasure* m = frmCalMeasure::Instance();
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(sent().isEmpty());
        m->Timer1_Timer();
        EXPECT_TRUE(m->Shape1->isVisible());
        EXPECT_EQ(env.sensor.readings, 1);
        frmCalMeasure::DisplayValue(1, QStringLiteral("21.50"), QStringLiteral("°C"));
        EXPECT_TRUE(m->txtCalc[1]->isVisible());
        EXPECT_EQ(m->lblCalcUnits[1]->text(), QStringLiteral("°C"));
        EXPECT_FALSE(m->Shape1->isVisible());
        frmCalMeasure::DisplayValue(2, QStringLiteral("x"), QString());
        EXPECT_EQ(m->txtCalc[0]->text(), QString());
        QTest::keyClick(m, Qt::Key_Escape);
    });
    EXPECT_FALSE(frmCalMeasure::Display(QStringLiteral("T"), QString(), sensor));
    // The live reading went to the instrument; no power switching.
    for (const auto& w : sim::registerWrites(env.bus, kAddress))
        EXPECT_NE(w.start, 0xF500);
}

// ---- Advanced calibration -------------------------------------------------------------------------

class FactoryCal : public CalTest {};

TEST_F(FactoryCal, OkWritesBlockThenMaskThenEraseThenChannelCodes)
{
    auto& inst = instrument(kAddress, ModelCode::KXR);
    open(kAddress);
    ASSERT_TRUE(whileShown<frmFactoryCal>([&] { services::calibration().FactoryCal(sensor); }, [&](frmFactoryCal& d) {
        ASSERT_TRUE(d.HasCheckBoxes());
        EXPECT_EQ(d.lvChannels->item(0)->text(), QStringLiteral("ch 1 - Temperature B"));
        EXPECT_EQ(d.lvChannels->item(2)->checkState(), Qt::Checked);
        d.txtCalValue[1]->setText(QStringLiteral("1.25"));
        // Another thermistor for channel 0: the 30K (element 4) of its range, which held 2.
        const int thirtyK = d.cboThermistor->findText(QStringLiteral("30K"), Qt::MatchStartsWith);
        ASSERT_GE(thirtyK, 0);
        d.cboThermistor->setCurrentIndex(thirtyK);
        d.cboThermistor_Click();
        d.lvChannels->item(2)->setCheckState(Qt::Unchecked);
        d.cmdOK->click();
        EXPECT_FALSE(d.isVisible());
    }));
    // Every write of OK, in order: the block in requests of at most 96 registers, the advanced
    // calibration date, the enable mask, the erase of every session, then the code word of the
    // thermistor channel 0 with its new element (16 + 4 x 256); nothing else.
    std::vector<int> expected;
    const int block = advancedBlock(inst);
    const int blockWords = inst.reg(0x8000 + 22);
    for (int at = 0; at < blockWords; at += 96)
        expected.push_back(block + at);
    for (const int start : {0x8018, 0x800A, 0xFA00, channelTable(inst)})
        expected.push_back(start);
    EXPECT_EQ(writeStarts(kAddress), expected);
    EXPECT_DOUBLE_EQ(sim::advancedItem(inst, 0, 1), 1.25);
    EXPECT_EQ(inst.reg(0x800A), 3);
    EXPECT_EQ(inst.reg(channelTable(inst)), 0x0410);
}

TEST_F(FactoryCal, ChangedMaskWithSessionsNeedsOverrideAndConfirmation)
{
    auto& inst = instrument(kAddress, ModelCode::KXR);
    inst.addSessions(2, 5);
    open(kAddress);
    ASSERT_TRUE(whileShown<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, [&](frmFactoryCal& d) {
        EXPECT_FALSE(d.cmdOK->isVisible());
        d.lvChannels->item(2)->setCheckState(Qt::Unchecked);
        d.cmdOK_Click();  // without the override: refused
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(anyText(env.prompts, QStringLiteral("no sessions on the sensor")));
        EXPECT_TRUE(sim::registerWrites(env.bus, kAddress).empty());

        gAccess.gbAdvancedUnlocked = true;
        env.desktop.ctrl = env.desktop.alt = true;
        d.lblNoSessions_Click();
        env.desktop.ctrl = env.desktop.alt = false;
        EXPECT_TRUE(d.cmdOK->isVisible());
        env.prompts.answer(platform::Answer::No);
        d.cmdOK->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(anyText(env.prompts, QStringLiteral("erases all 2 sessions")));
        EXPECT_TRUE(sim::registerWrites(env.bus, kAddress).empty());

        env.prompts.answer(platform::Answer::Yes);
        d.cmdOK->click();
        EXPECT_FALSE(d.isVisible());
    }));
    const std::vector<int> starts = writeStarts(kAddress);
    EXPECT_NE(std::find(starts.begin(), starts.end(), 0xFA00), starts.end());
    EXPECT_EQ(inst.reg(0x800A), 3);
}

TEST_F(FactoryCal, ConductivityPageKeepsTheStoredCellValues)
{
    auto& inst = instrument(kAddress, ModelCode::KC40);
    sim::setAdvancedItem(inst, 1, 3, 12.88);
    sim::setAdvancedItem(inst, 1, 4, 12.5);
    open(kAddress);
    ASSERT_TRUE(whileShown<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, [&](frmFactoryCal& d) {
        EXPECT_FALSE(d.HasCheckBoxes());
        d.lvChannels->setCurrentRow(1);
        EXPECT_TRUE(d.framCalcConductivity->isVisible());
        EXPECT_NEAR(Calibration::Val(d.txtCalValue[3]->text()), 12.88, 1e-3);
        EXPECT_NEAR(Calibration::Val(d.txtCalValue[4]->text()), 12.5, 1e-3);
        // The cell calculator: expected 12.88 over measured 12.5.
        d.txtCalc[5]->setText(QStringLiteral("12.88"));
        d.txtCalc[4]->setText(QStringLiteral("12.5"));
        EXPECT_EQ(d.txtCalc[6]->text(), Calibration::Fixed(1.0304, 3));
        EXPECT_TRUE(d.cmdApplyCond->isEnabled());
        d.cmdApplyCond->click();
        EXPECT_EQ(d.txtCalValue[2]->text(), Calibration::Fixed(1.030, 3));
        d.cmdOK->click();
    }));
    EXPECT_NEAR(sim::advancedItem(inst, 1, 2), 1.03, 1e-5);
    EXPECT_NEAR(sim::advancedItem(inst, 1, 3), 12.88, 1e-4);
    EXPECT_NEAR(sim::advancedItem(inst, 1, 4), 12.5, 1e-4);
}

TEST_F(FactoryCal, LiveReadingsReachTheCalculatorOnlyWhileMeasuring)
{
    instrument(kAddress, ModelCode::KXR);
    open(kAddress);
    ASSERT_TRUE(whileShown<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, [&](frmFactoryCal& d) {
        d.lvChannels->setCurrentRow(2);
        d.txtCalc[1]->setText(QStringLiteral("5"));
        sensor.QueryReadings();  // the Sensor window's own reading
        EXPECT_EQ(d.txtCalc[1]->text(), QStringLiteral("5"));

        QTimer::singleShot(0, &d, [&] {
            frmCalMeasure* m = frmCalMeasure::Instance();
            ASSERT_NE(m, nullptr);
            m->Timer1_Timer();
            EXPECT_EQ(m->txtCalc[0]->text(), d.txtCalc[1]->text());
            m->cmdOK->click();
        });
        d.cmdCalc_Click(0);
        EXPECT_NE(d.txtCalc[1]->text(), QStringLiteral("5"));
        EXPECT_EQ(d.txtCalc[1]->text(), Calibration::Fixed(sensor.Results(2, 1), 2));
    }));
}

TEST_F(FactoryCal, CancelWritesNothing)
{
    instrument(kAddress, ModelCode::KXR);
    open(kAddress);
    ASSERT_TRUE(whileShown<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, [&](frmFactoryCal& d) {
        d.txtCalValue[1]->setText(QStringLiteral("9"));
        d.lvChannels->item(1)->setCheckState(Qt::Unchecked);
        d.cmdCancel->click();
    }));
    EXPECT_TRUE(sim::registerWrites(env.bus, kAddress).empty());
}

// ---- Field calibration: conductivity, user units and the channel-math window ----------------------

TEST_F(FieldCal, NonLinearNeedsTheReferenceOf25)
{
    sim::ProfileOptions old;
    old.firmware = 3;
    old.channels = sim::ChannelSet::Generic;  // CELL 2 of 1
    instrument(kAddress, ModelCode::KC40, old);
    open(kAddress);
    ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
        d.lvChannels->setCurrentRow(1);
        EXPECT_TRUE(d.framCalcConductivity->isVisible());
        EXPECT_FALSE(d.framCalc->isVisible());
        EXPECT_EQ(d.MeasureUnits(), QStringLiteral("µS/cm"));
        // The page put the stored CELL 2 (1) into the calculator.
        EXPECT_EQ(d.txtCalc[4]->text(), Calibration::Fixed(1, 3));
        EXPECT_TRUE(d.cboCondRefTemp->isVisible());
        d.cboCondRefTemp->setCurrentIndex(1);
        d.txtCalValue[1]->setText(QStringLiteral("20"));
        d.chkCondNonLinear->setChecked(false);
        d.chkCondNonLinear_Click();

        // Cancel: the box goes back to linear.
        env.prompts.answer(platform::Answer::Cancel);
        d.chkCondNonLinear->setChecked(true);
        d.chkCondNonLinear_Click();
        EXPECT_FALSE(d.chkCondNonLinear->isChecked());
        EXPECT_EQ(d.txtCalValue[2]->text(), QStringLiteral("0"));
        EXPECT_TRUE(d.txtCalValue[3]->isVisible());
        EXPECT_TRUE(anyText(env.prompts, QStringLiteral("reference temperature of 25 °C. Set it now?")));

        // OK: the reference becomes 25 and is locked, the coefficient row goes.
        env.prompts.answer(platform::Answer::OK);
        d.chkCondNonLinear->setChecked(true);
        d.chkCondNonLinear_Click();
        EXPECT_TRUE(d.chkCondNonLinear->isChecked());
        EXPECT_EQ(d.cboCondRefTemp->currentText(), QStringLiteral("25"));
        EXPECT_EQ(d.txtCalValue[1]->text(), QStringLiteral("25"));
        EXPECT_EQ(d.txtCalValue[2]->text(), QStringLiteral("1"));
        EXPECT_FALSE(d.txtCalValue[3]->isVisible());

        // CELL 2 outside 0 to 2 tints the box and disables its Apply.
        d.txtCalc[4]->setText(QStringLiteral("2.5"));
        EXPECT_FALSE(d.cmdApplyCond->isEnabled());
        d.spinCELL->setValue(750);
        EXPECT_EQ(d.txtCalc[4]->text(), Calibration::Fixed(0.75, 3));
    }));
}

TEST_F(FieldCal, LoggerOffsetInUserUnitsGoesBackThroughScaleAndOffset)
{
    auto& inst = instrument(kAddress, ModelCode::KXR);
    // Channel 2, a voltage input: m 1, b 0, user scale 2, user offset 1, 1 user decimal.
    sim::setFieldItem(inst, 2, 1, 1);
    sim::setFieldItem(inst, 2, 2, 0);
    sim::setFieldItem(inst, 2, 5, 2);
    sim::setFieldItem(inst, 2, 6, 1);
    sim::setFieldItem(inst, 2, 7, 1);
    open(kAddress);
    gsUnitsName[ParamCode::MilliVolt] = QStringLiteral("User");
    ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
        d.lvChannels->setCurrentRow(2);
        // b x scale + (1 - m) x offset with user decimals + 1.
        EXPECT_EQ(d.txtCalValue[2]->text(), Calibration::Fixed(0, 2));
        EXPECT_TRUE(d.txtKXRUserUnits->isEnabled());
        EXPECT_TRUE(d.cboKXRRange->isVisible());
        d.txtCalValue[2]->setText(QStringLiteral("5"));
        d.cmdOK->click();
        EXPECT_FALSE(d.isVisible());
    }));
    EXPECT_DOUBLE_EQ(sim::fieldItem(inst, 2, 2), 2.5);
}

// ---- Both dialogs: the bottom strip ---------------------------------------------------------------

class CalStrip : public CalTest {
protected:
    // Clicks on the strip named StripName: outside test mode and without both Ctrl and Alt
    // nothing shows; in test mode with Ctrl+Alt the focus label shows and its 100 ms timer runs,
    // the focus goes to the channel list, and each tick names the dialog (Prefix), the focused
    // control and a text box's text (Box: item box 1); a second such click hides the label and
    // stops the timer.
    void checkStrip(CalDialog& d, const QString& stripName, const QString& prefix, QLineEdit* box)
    {
        auto* strip = d.findChild<QWidget*>(stripName);
        ASSERT_NE(strip, nullptr);
        ASSERT_EQ(d.lblFocus->parentWidget(), strip);
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        EXPECT_EQ(d.Timer1->interval(), 100);
        env.desktop.ctrl = env.desktop.alt = true;
        QTest::mouseClick(strip, Qt::LeftButton);
        EXPECT_FALSE(d.lblFocus->isVisible());
        gMode.gbTestMode = true;
        env.desktop.alt = false;
        QTest::mouseClick(strip, Qt::LeftButton);
        EXPECT_FALSE(d.lblFocus->isVisible());

        env.desktop.alt = true;
        box->setFocus();
        QTest::mouseClick(strip, Qt::LeftButton);
        EXPECT_TRUE(d.lblFocus->isVisible());
        EXPECT_TRUE(d.Timer1->isActive());
        d.Timer1_Timer();
        EXPECT_EQ(d.lblFocus->text(), prefix + QStringLiteral("lvChannels"));
        box->setFocus();
        d.Timer1_Timer();
        EXPECT_EQ(d.lblFocus->text(), prefix + QStringLiteral("txtCalValue(1) = ") + box->text());

        QTest::mouseClick(strip, Qt::LeftButton);
        EXPECT_FALSE(d.lblFocus->isVisible());
        EXPECT_FALSE(d.Timer1->isActive());
        env.desktop.ctrl = env.desktop.alt = false;
        gMode.gbTestMode = false;
    }
};

TEST_F(CalStrip, CtrlAltInTestModeTogglesTheFocusLabel)
{
    instrument(kAddress, ModelCode::KXR);
    open(kAddress);
    ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
        checkStrip(d, QStringLiteral("Picture1"), QStringLiteral("frmFieldCal."), d.txtCalValue[1]);
    }));
    ASSERT_TRUE(whileShown<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, [&](frmFactoryCal& d) {
        checkStrip(d, QStringLiteral("picBottom"), QStringLiteral("frmFactoryCal."), d.txtCalValue[1]);
    }));
}
