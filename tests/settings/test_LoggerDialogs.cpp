// The data loggers' SDI-12 reports, accumulator settings and accumulator reset, and the
// direct-read units.

#include "SettingsFixture.h"

#include "settings/DirectUnits.h"
#include "settings/LoggerSettings.h"
#include "settings/frmAccumulatorSettings.h"
#include "settings/frmDirectUnits.h"
#include "settings/frmKXRSDIDesc.h"

#include <QCheckBox>
#include <QTabBar>

using namespace settingstest;

namespace {

constexpr int kAddress = 9;

TEST(SdiMasks, BoxesAndMasks)
{
    EXPECT_EQ(SdiReports::ChecksFromMask(0x0205, 8), (std::vector<bool>{1, 0, 1, 0, 0, 0, 0, 0}));
    // Bits of channels the logger lacks are dropped; beyond the 15 boxes they are kept.
    EXPECT_EQ(SdiReports::MaskFromChecks({1, 0, 1, 0, 0, 0, 0, 0}, 8, 0x0205), 0x0005);
    std::vector<bool> all(15, true);
    EXPECT_EQ(SdiReports::MaskFromChecks(all, 16, 0x8000), 0xFFFF);
    EXPECT_EQ(SdiReports::MaskFromChecks(all, 16, 0x0000), 0x7FFF);
    EXPECT_EQ(SdiReports::Count(0x0FFF, 12), 12);
    EXPECT_FALSE(SdiReports::TooMany(9));
    EXPECT_TRUE(SdiReports::TooMany(10));
}

TEST_F(SettingsTest, SdiReportsKeepEveryReportsEditsUntilSave)
{
    sim::LoggingInstrument& inst = logger(kAddress, 5);  // 12 channels
    inst.setRegs(0xFD10, {0x0003, 0x2000, 0x0000, 0x0001});
    inst.addSessions(1, 2);  // opens also with sessions
    open(kAddress);
    frmKXRSDIDesc d;
    ASSERT_TRUE(d.Load(sensor));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("KXR SDI-12 Report Descriptors"));
    EXPECT_TRUE(d.tbBase[11]->isEnabled());
    EXPECT_FALSE(d.tbBase[12]->isEnabled());
    EXPECT_TRUE(d.tbBase[0]->isChecked());
    EXPECT_EQ(d.lblNParams->text(), QStringLiteral("2"));

    // Report 1: loading it changes boxes, so its bit 13 (no such channel) goes.
    d.ReportTabs->setCurrentIndex(1);
    EXPECT_EQ(d.lblNParams->text(), QStringLiteral("0"));
    for (int i = 0; i < 10; ++i)
        d.tbBase[i]->setChecked(true);
    EXPECT_EQ(d.lblNParams->text(), QStringLiteral("10"));
    EXPECT_FALSE(d.lblWarning->isHidden());
    d.tbBase[9]->setChecked(false);
    EXPECT_TRUE(d.lblWarning->isHidden());
    d.tbBase[9]->setChecked(true);

    d.ReportTabs->setCurrentIndex(3);
    d.ReportTabs->setCurrentIndex(1);
    EXPECT_EQ(d.lblNParams->text(), QStringLiteral("10"));
    sent();
    d.btSave_Click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(sent(), asked(kAddress) + QStringList{write(kAddress, 0xFD10, {0x0003, 0x03FF, 0x0000, 0x0001})});
}

TEST_F(SettingsTest, SdiReportsThatCannotBeReadOpenNothingAndAFailedSaveStays)
{
    sim::Instrument& inst = add(kAddress, 7);
    inst.setReg(0x8000 + 19, 50);  // not initialised: the dialog opens all the same
    open(kAddress);
    failNext(kAddress, 0xFD10, 0xFD13);
    {
        frmKXRSDIDesc d;
        EXPECT_FALSE(d.Load(sensor));
        EXPECT_EQ(env.prompts.shown.size(), 1u);
    }
    frmKXRSDIDesc d;
    ASSERT_TRUE(d.Load(sensor));
    failNext(kAddress, 0xFD10, 0xFD13);
    d.btSave_Click();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(env.prompts.shown.back().title, platform::appTitle() + QStringLiteral(" - Write SDI-12 Descriptors"));
}

TEST_F(SettingsTest, AccumulatorSettingsReadValidateAndWriteInOrder)
{
    sim::LoggingInstrument& inst = logger(kAddress, 5);  // firmware 0x0206: reset at 0xFD22
    inst.setRegs(0xFD24, {50, 20, 4});
    inst.setReg(0xFD20, 1);
    open(kAddress);
    frmAccumulatorSettings d;
    ASSERT_TRUE(d.Load(sensor));
    EXPECT_EQ(d.txtMinSwitchClosed->text(), QStringLiteral("50"));
    EXPECT_EQ(d.txtMinSwitchOpen->text(), QStringLiteral("20"));
    EXPECT_EQ(d.txtDivider->text(), QStringLiteral("4"));
    EXPECT_TRUE(d.chkAutoReset->isChecked());
    EXPECT_FALSE(d.chkResetNow->isChecked());

    struct Case {
        const char* text;
        const char* message;
    };
    for (const Case& c : {Case{"0", "Values must be between 1 and 65535."}, Case{"65536", "Values must be between 1 and 65535."},
                          Case{"12a", "Values must be numeric"},
                          Case{"2.5", "Pre-scale divider takes a whole number: \"2.5\" is 2.5."}, Case{"1", nullptr},
                          Case{"65535", nullptr}}) {
        d.txtDivider->setText(QLatin1String(c.text));
        env.prompts.shown.clear();
        EXPECT_EQ(d.Validate(d.txtDivider), c.message == nullptr) << c.text;
        if (c.message) {
            EXPECT_EQ(env.prompts.texts(), QStringList{QLatin1String(c.message)}) << c.text;
        }
    }

    // The flow settings go one register below where they are read; without "Reset Now" no reset.
    d.chkAutoReset->setChecked(false);
    sent();
    failNext(kAddress, 0xFD20, 0xFD20);
    d.cmdOK_Click();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral("Writing the auto-reset setting to the sensor failed after it was sent: the sensor "
                                         "may or may not hold it now.\r\nWritten before it: the flow configuration."
                                         "\r\n\r\nThe values are still in this dialog: OK writes them again, the "
                                         "auto-reset setting included; Cancel leaves the sensor as it is now.")});
    EXPECT_EQ(env.prompts.shown.back().title, QStringLiteral("Set AutoClear Configuration"));
    EXPECT_EQ(inst.regs(0xFD24, 3), (std::vector<std::uint16_t>{50, 20, 65535}));
    sent();
    d.chkResetNow->setChecked(true);
    d.cmdOK_Click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(sent(), asked(kAddress) + (QStringList{write(kAddress, 0xFD23, {50, 20, 65535}), write(kAddress, 0xFD20, {0}),
                                   write(kAddress, 0xFD22, {2})}));
}

// The logger answers the flow configuration one register above where it takes it: what OK
// writes is what the dialog shows when it opens again.
TEST_F(SettingsTest, AccumulatorSettingsShowWhatWasSetWhenOpenedAgain)
{
    logger(kAddress, 5);
    open(kAddress);
    {
        frmAccumulatorSettings d;
        ASSERT_TRUE(d.Load(sensor));
        d.txtMinSwitchClosed->setText(QStringLiteral("20"));
        d.txtMinSwitchOpen->setText(QStringLiteral("30"));
        d.txtDivider->setText(QStringLiteral("5"));
        d.chkAutoReset->setChecked(true);
        d.cmdOK->click();
        ASSERT_EQ(d.result(), QDialog::Accepted);
    }
    frmAccumulatorSettings again;
    ASSERT_TRUE(again.Load(sensor));
    EXPECT_EQ(again.txtMinSwitchClosed->text(), QStringLiteral("20"));
    EXPECT_EQ(again.txtMinSwitchOpen->text(), QStringLiteral("30"));
    EXPECT_EQ(again.txtDivider->text(), QStringLiteral("5"));
    EXPECT_TRUE(again.chkAutoReset->isChecked());
    sent();
    again.cmdOK->click();  // unchanged: the same words go back
    // At once after the first OK, every request answered since: nothing is asked first.
    EXPECT_EQ(sent().value(0), write(kAddress, 0xFD23, {20, 30, 5}));
}

TEST_F(SettingsTest, AccumulatorDialogsWithSessions)
{
    sim::LoggingInstrument& inst = logger(kAddress, 5, {.firmware = 0x0201, .description = {}, .serial = 0});
    inst.addSessions(1, 2);
    open(kAddress);
    gAccess.gbAdvancedUnlocked = true;
    env.desktop.ctrl = env.desktop.alt = true;
    frmAccumulatorSettings settings;
    ASSERT_TRUE(settings.Load(sensor));
    EXPECT_TRUE(settings.cmdOK->isHidden());
    settings.lblNoSessions_Click();  // no override here
    EXPECT_TRUE(settings.cmdOK->isHidden());

    frmResetAccumulator reset;
    ASSERT_TRUE(reset.Load(sensor));
    EXPECT_FALSE(reset.cmdOK->isHidden());
    EXPECT_TRUE(reset.cmdOK->isEnabled());
    failNext(kAddress, 0xFD20, 0xFD20);
    reset.cmdOK_Click();
    EXPECT_NE(reset.result(), QDialog::Accepted);
    // Its echo lost: the reset is not sent again (nothing the instrument shows tells whether it
    // took it); OK sends it once more.
    EXPECT_EQ(sent().count(write(kAddress, 0xFD20, {2})), 1);
    env.bus.clearFaults();
    reset.cmdOK_Click();
    EXPECT_EQ(reset.result(), QDialog::Accepted);
    EXPECT_EQ(sent(), asked(kAddress) + QStringList{write(kAddress, 0xFD20, {2})});  // firmware 512 to 517
}

// ---- Direct-read units ----------------------------------------------------------------------------

class UnitsTest : public SettingsTest {
protected:
    sim::Instrument& logger5(std::uint32_t mask, int firmware = 0x0206)
    {
        sim::Instrument& inst = add(kAddress, 5, {.firmware = firmware, .description = {}, .serial = 0});
        setMask(inst, mask);
        return inst;
    }
    QVector<DirectUnits::Row> rows()
    {
        QVector<DirectUnits::Row> out;
        for (const DirectUnits::RowPlan& r : DirectUnits::Rows(sensor))
            out << r.row;
        return out;
    }
    DirectUnits::UnitClasses classes()
    {
        QFile f(QDir(env.programDir()).filePath(QStringLiteral("units.inf")));
        f.open(QIODevice::ReadOnly);
        QString error;
        return *DirectUnits::ParseClasses(f.readAll(), &error);
    }
};

TEST_F(UnitsTest, RowsFollowTheModelFirmwareAndEnabledChannels)
{
    using R = DirectUnits::Row;
    struct Case {
        int model;
        int firmware;
        std::uint32_t mask;
        QVector<R> rows;
    };
    for (const Case& c : {Case{3, 0x0100, 3, {}}, Case{3, 0x0101, 3, {R::Temperature}},
                          Case{10, 0x0105, 3, {R::Temperature, R::Pressure}}, Case{5, 0x01FF, 0x7F, {}},
                          Case{7, 0x0206, 0x7F, {}}, Case{5, 0x0206, 0x04, {R::MilliVolt}},
                          Case{5, 0x0206, 0x50, {R::Voltage, R::CurrentLoop}},
                          Case{5, 0x0206, 0x7F, {R::Temperature, R::MilliVolt, R::Voltage, R::CurrentLoop}}}) {
        SCOPED_TRACE(c.model * 100000 + c.firmware);
        env.bus.remove(kAddress);
        setMask(add(kAddress, c.model, {.firmware = c.firmware, .description = {}, .serial = 0}), c.mask);
        open(kAddress);
        EXPECT_EQ(rows(), c.rows);
    }
    // The probes' temperature channels bring the temperature row too.
    env.bus.remove(kAddress);
    sim::Instrument& inst = logger5(1u << 10);
    setChannel(inst, 10, 11, 1, 100, 0);
    open(kAddress);
    EXPECT_EQ(rows(), QVector<R>{R::Temperature});
}

TEST_F(UnitsTest, DataLoggerPlans)
{
    sim::Instrument& inst = logger5(0x7F | (1u << 8));
    setChannel(inst, 8, 11, 1, 100, 0);
    open(kAddress);
    const DirectUnits::UnitClasses units = classes();
    const QVector<DirectUnits::RowPlan> plan = DirectUnits::Rows(sensor);
    ASSERT_EQ(plan.size(), 4);
    using W = DirectUnits::ItemWrite;

    // The fourth temperature entry: resistance on channels 0 and 1 only.
    EXPECT_EQ(DirectUnits::Entries(plan[0], units).value(3).name, QStringLiteral("Ohms"));
    EXPECT_EQ(DirectUnits::Plan(sensor, plan, {3, -1, -1, -1}, units),
              (QVector<W>{{true, 0, 10, 0}, {false, 0, 10, 3}, {false, 0, 11, 1}, {false, 0, 12, 0},
                          {true, 1, 10, 0}, {false, 1, 10, 3}, {false, 1, 11, 1}, {false, 1, 12, 0}}));

    // Fahrenheit: channels 0 and 1, then every channel from 8 on that the logger has.
    const QVector<W> f = DirectUnits::Plan(sensor, plan, {1, -1, -1, -1}, units);
    ASSERT_EQ(f.size(), 8 + 3 * 4);  // channels 8 to 11
    EXPECT_EQ(f[0], (W{true, 0, 10, 1}));
    EXPECT_EQ(f[2], (W{false, 0, 11, 1.8}));
    EXPECT_EQ(f[3], (W{false, 0, 12, 32}));
    EXPECT_EQ(f.back(), (W{false, 11, 12, 32}));

    // "User Defined" keeps each channel's own factor and offset (items 5 and 6).
    sensor.SetFieldCal(3, 5, 2.5);
    sensor.SetFieldCal(3, 6, -1);
    sensor.SetFieldCal(4, 5, 4);
    sensor.SetFieldCal(4, 6, 0.5);
    EXPECT_EQ(DirectUnits::Plan(sensor, plan, {-1, -1, 2, -1}, units),
              (QVector<W>{{false, 3, 10, 2}, {false, 3, 11, 2.5}, {false, 3, 12, -1},
                          {false, 4, 10, 2}, {false, 4, 11, 4}, {false, 4, 12, 0.5}}));
    EXPECT_EQ(DirectUnits::Preselect(2.5, 3), 2);
    EXPECT_EQ(DirectUnits::Preselect(3, 3), -1);
    EXPECT_EQ(DirectUnits::Preselect(-1, 3), -1);
}

TEST_F(UnitsTest, DialogWritesTheChosenUnitAndStaysOpenOnAFailure)
{
    add(kAddress, 12);
    open(kAddress);
    frmDirectUnits d;
    ASSERT_TRUE(d.Load(sensor));
    EXPECT_FALSE(d.cboTemperature->isHidden());
    EXPECT_FALSE(d.cboPressure->isHidden());
    EXPECT_TRUE(d.cbomV->isHidden());
    EXPECT_FALSE(d.cmdOK->isEnabled());
    EXPECT_EQ(d.cboPressure->itemText(1), QStringLiteral("kPa"));
    d.cboPressure->setCurrentIndex(1);
    emit d.cboPressure->activated(1);
    EXPECT_TRUE(d.cmdOK->isEnabled());

    // Refused: the dialog's own words, what the sensor answered, and that nothing was written.
    // (The serial number at 0x8004, asked first, is answered.)
    failNext(kAddress, 0x8006, 0xFFFF, sim::Fault::Exception);
    env.prompts.shown.clear();
    d.cmdOK_Click();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral("Error writing new values to sensor\r\n\r\nNothing was written to the sensor: "
                                         "it refused the Temperature units.\r\n\r\nThe values are still in this "
                                         "dialog: OK writes them again, Cancel leaves the sensor as it is now.")});
    sent();
    d.cmdOK_Click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Items 5, 6, 7 of channel 0, then of channel 1; the refusal was an answer, so the line still
    // shows who answers, and nothing is asked first.
    EXPECT_EQ(sent().size(), 6);
    EXPECT_EQ(sensor.FieldCal(1, 5), 1);
    EXPECT_FLOAT_EQ(sensor.FieldCal(1, 6), 6.894757);

    // A model without rows says so and opens nothing.
    env.bus.remove(kAddress);
    add(kAddress, 7);
    open(kAddress);
    frmDirectUnits none;
    EXPECT_FALSE(none.Load(sensor));
    EXPECT_EQ(env.prompts.texts(), QStringList{"No direct units can be set on enabled channels."});
}

}  // namespace
