// The background monitor settings dialog on a simulated instrument with a digital output: what
// it shows from the block, what OK and Apply write, and what they refuse.

#include "ModelCodes.h"
#include "SettingsFixture.h"

#include "settings/frmMonitorSettings.h"

#include "ChannelProfiles.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTableWidget>

using namespace settingstest;

namespace {

constexpr int kAddress = 4;
constexpr int kPressure = 1;  // the instrument's second channel: pressure, in units other than pH or degrees

class MonitorDialog : public SettingsTest {
protected:
    sim::ModelInstrument* inst = nullptr;
    void SetUp() override
    {
        sim::ProfileOptions options;
        options.firmware = 0x0100;  // the digital output is fitted up to firmware 1.0
        options.channels = sim::ChannelSet::Generic;  // its second channel a pressure channel
        inst = &add(kAddress, ModelCode::Pelagix, options);
        // Interval 5 s, low pair monitored (bit 0 for pressure), channel position 1, normally
        // asserted, limits in block order Low Outside, Low Inside, High Inside, High Outside.
        inst->setRegs(0xFC10, {5, 1, 1, 1, 100, 200, 300, 400});
        open(kAddress);
        // Unit gains where the simulated calibration leaves none, so every display value has a count.
        const int c = sensor.ChannelMap(kPressure);
        if (sensor.FieldCal(c, 1) == 0)
            sensor.SetFieldCal(c, 1, 1);
        if (sensor.AdvancedCal(c, 1) == 0)
            sensor.SetAdvancedCal(c, 1, 1);
        ASSERT_TRUE(sensor.ConvertUnitsToCounts(c, 1.0, 0));
        ASSERT_TRUE(sensor.HasDigitalOut());
        ASSERT_FALSE(Monitor::HighPairFirst(sensor.ChannelUnitsText(sensor.ChannelMap(kPressure))));
    }
    QString shown(int count)
    {
        const int c = sensor.ChannelMap(kPressure);
        return sensor.FormatChannelValue(c, sensor.ConvertCounts(count, temperature(), c));
    }
    double temperature() { return sensor.FieldCal(0, 3); }
};

TEST_F(MonitorDialog, OpensWithTheBlockInTheChannelsUnitsAndOrder)
{
    frmMonitorSettings d;
    ASSERT_TRUE(d.Load(sensor));
    EXPECT_EQ(sent(), QStringList{read(kAddress, 0xFC10, 8)});
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Sensor Monitor Settings"));
    EXPECT_EQ(d.cmdCancel->text(), QStringLiteral("Close"));
    EXPECT_TRUE(d.chkEnable->isChecked());
    EXPECT_EQ(d.cboInterval->currentText(), QStringLiteral("0:00:05"));
    EXPECT_EQ(d.cboChannel->currentIndex(), kPressure);
    EXPECT_TRUE(d.optSense[1]->isChecked());
    EXPECT_FALSE(d.chkHighLimits->isChecked());
    EXPECT_TRUE(d.chkLowLimits->isChecked());
    EXPECT_EQ(d.txtLimits[1]->text(), shown(400));  // High Outside is word 7
    EXPECT_EQ(d.txtLimits[4]->text(), shown(100));  // Low Outside is word 4
    EXPECT_FALSE(d.txtLimits[1]->isEnabled());
    EXPECT_TRUE(d.txtLimits[3]->isEnabled());
    // The stage table only with test mode and the Debug Channel Math window.
    EXPECT_TRUE(d.grid->isHidden());

    // A channel position the instrument does not have selects the first channel.
    inst->setReg(0xFC12, 40);
    frmMonitorSettings other;
    ASSERT_TRUE(other.Load(sensor));
    EXPECT_EQ(other.cboChannel->currentIndex(), 0);
}

TEST_F(MonitorDialog, OkWritesTheBlockAndOnlyACheckedControlLine)
{
    frmMonitorSettings d;
    ASSERT_TRUE(d.Load(sensor));
    d.chkHighLimits->setChecked(true);
    d.chkLimits_Click();
    const int c = sensor.ChannelMap(kPressure);
    const QStringList texts{QStringLiteral("0.4"), QStringLiteral("0.3"), QStringLiteral("0.2"), QStringLiteral("0.1")};
    std::vector<int> counts;
    for (int k = 1; k <= 4; ++k) {
        d.txtLimits[k]->setText(texts[k - 1]);
        counts.push_back(*sensor.ConvertUnitsToCounts(c, texts[k - 1].toDouble(), temperature()) & 0xFFFF);
    }
    sent();
    d.cmdOK_Click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const QStringList frames = sent();
    // The expected temperature as a field calibration item, the block, then the status; no 0xFC20.
    ASSERT_GE(frames.size(), 3);
    EXPECT_TRUE(frames.contains(write(kAddress, 0xFC10, {5, 3, kPressure, 1, counts[3], counts[2], counts[1], counts[0]})))
        << frames.join(QStringLiteral("\n")).toStdString();
    for (const QString& f : frames)
        EXPECT_FALSE(f.startsWith(QStringLiteral("04 10 FC 20"))) << f.toStdString();

    // Assert: the control line is written and the status shows it.
    frmMonitorSettings again;
    ASSERT_TRUE(again.Load(sensor));
    again.chkSetState[1]->setChecked(true);
    again.chkSetState_Click(1);
    again.chkSetState[0]->setChecked(true);
    again.chkSetState_Click(0);
    EXPECT_FALSE(again.chkSetState[1]->isChecked());
    again.chkSetState[1]->setChecked(true);
    again.chkSetState_Click(1);
    sent();
    again.cmdApply_Click();
    EXPECT_TRUE(sent().contains(write(kAddress, 0xFC20, {1})));
    EXPECT_TRUE(inst->state.digitalOut);
    EXPECT_TRUE(sensor.DigitalOut());
}

TEST_F(MonitorDialog, RefusalsWriteNothing)
{
    struct Case {
        const char* what;
        std::function<void(frmMonitorSettings&)> change;
        QString message;
    };
    const std::vector<Case> cases = {
        {"limits out of order",
         [](frmMonitorSettings& d) {
             d.txtLimits[3]->setText(QStringLiteral("5"));
             d.txtLimits[4]->setText(QStringLiteral("5"));
         },
         QStringLiteral("Low Outside must be less than Low Inside!")},
        {"a limit beyond a 16-bit count", [](frmMonitorSettings& d) { d.txtLimits[1]->setText(QStringLiteral("1e9")); },
         QStringLiteral("High Outside is beyond the range the sensor can monitor!")},
        // Every box reads whole and names itself when it holds no number (never 0, never the
        // number the text starts with).
        {"an expected temperature that is no number",
         [](frmMonitorSettings& d) { d.txtLimits[0]->setText(QStringLiteral("abc")); },
         QStringLiteral("Expected Temperature must be a number.")},
        {"a limit that is no number", [](frmMonitorSettings& d) { d.txtLimits[3]->setText(QStringLiteral("12abc")); },
         QStringLiteral("Low Inside must be a number.")},
        {"an interval beyond 16 bits",
         [](frmMonitorSettings& d) {
             d.cboInterval->setEditText(QStringLiteral("20:00:00"));
             d.cboInterval_LostFocus();
         },
         QStringLiteral("Monitoring Interval must be from 0:00:00 to 18:12:15!")},
    };
    for (const Case& c : cases) {
        frmMonitorSettings d;
        ASSERT_TRUE(d.Load(sensor)) << c.what;
        c.change(d);
        sent();
        env.prompts.shown.clear();
        d.cmdApply_Click();
        EXPECT_TRUE(sent().isEmpty()) << c.what;
        ASSERT_EQ(env.prompts.texts(), QStringList{c.message}) << c.what;
    }
}

// A pH channel's counts depend on the expected temperature: a temperature at which the limits
// no longer fit a count is refused under its own name, not under the first limit's.
TEST_F(MonitorDialog, ATemperatureThatPutsTheLimitsOutOfRangeIsNamed)
{
    sim::setChannelType(*inst, kPressure, ChannelTypes::Code(ChannelType::PH));
    open(kAddress);
    ASSERT_EQ(sensor.ChannelUnitsText(sensor.ChannelMap(kPressure)).toUpper(), QStringLiteral("PH"));
    frmMonitorSettings d;
    ASSERT_TRUE(d.Load(sensor));
    ASSERT_EQ(d.cboChannel->currentIndex(), kPressure);
    d.txtLimits[1]->setText(QStringLiteral("9"));
    d.cmdApply_Click();
    ASSERT_TRUE(env.prompts.texts().isEmpty()) << env.prompts.texts().join(" | ").toStdString();
    sent();
    d.txtLimits[0]->setText(QStringLiteral("1e9"));
    d.cmdApply_Click();
    EXPECT_EQ(env.prompts.texts(),
              QStringList{"Expected Temperature puts the limits beyond the range the sensor can monitor!"});
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(MonitorDialog, FailedExchangesAreShownAndKeepTheDialogOpen)
{
    // A block that cannot be read is not offered for writing.
    failNext(kAddress, 0xFC10, 0xFC17);
    frmMonitorSettings unread;
    EXPECT_FALSE(unread.Load(sensor));
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].title, platform::appTitle() + QStringLiteral(" - Background Monitor"));

    // The replies lost after the instrument took the write: one box says what went through, that
    // the failed step may or may not be held, and what was not sent.
    const QString again = QStringLiteral("\r\n\r\nThe values are still in this dialog: OK writes them again, %1 "
                                         "included; Cancel leaves the sensor as it is now.");
    struct Case {
        int reg;
        const char* title;
        QString told;
    } cases[] = {
        {0xFC10, " - Set Background Monitoring",
         QStringLiteral("Writing the monitor settings to the sensor failed after it was sent: the sensor may or may not "
                        "hold it now.\r\nWritten before it: the expected temperature.\r\nNot written: the control "
                        "line's release.") +
             again.arg(QStringLiteral("the monitor settings"))},
        {0xFC20, " - Set Digital IO",
         QStringLiteral("Writing the control line's release to the sensor failed after it was sent: the sensor may or "
                        "may not hold it now.\r\nWritten before it: the expected temperature and the monitor "
                        "settings.") +
             again.arg(QStringLiteral("the control line's release"))},
    };
    for (const Case& c : cases) {
        frmMonitorSettings d;
        ASSERT_TRUE(d.Load(sensor));
        d.chkSetState[0]->setChecked(true);
        env.prompts.shown.clear();
        failNext(kAddress, c.reg, c.reg);
        d.cmdOK_Click();
        EXPECT_NE(d.result(), QDialog::Accepted) << c.reg;
        EXPECT_EQ(env.prompts.texts(), QStringList{c.told}) << c.reg;
        EXPECT_EQ(env.prompts.shown[0].title, platform::appTitle() + QLatin1String(c.title)) << c.reg;
        env.bus.clearFaults();
    }
}

TEST_F(MonitorDialog, EnableMonitoringAndTheIntervalBox)
{
    frmMonitorSettings d;
    ASSERT_TRUE(d.Load(sensor));
    d.chkEnable->setChecked(false);
    d.chkEnable_Click();
    EXPECT_EQ(d.cboInterval->currentText(), QStringLiteral("Off"));
    EXPECT_FALSE(d.cboInterval->isEnabled());
    EXPECT_EQ(d.interval(), 0);
    d.chkEnable->setChecked(true);
    d.chkEnable_Click();
    EXPECT_EQ(d.cboInterval->currentText(), QStringLiteral("0:00:02"));
    d.cboInterval->setEditText(QStringLiteral("1:30"));
    d.cboInterval_LostFocus();
    EXPECT_EQ(d.cboInterval->currentText(), QStringLiteral("0:01:30"));
    sent();
    d.cmdApply_Click();
    const QStringList frames = sent();
    ASSERT_FALSE(frames.isEmpty());
    bool found = false;
    for (const QString& f : frames)
        found = found || f.startsWith(QStringLiteral("04 10 FC 10 00 08 10 00 5A"));
    EXPECT_TRUE(found) << frames.join(QStringLiteral("\n")).toStdString();
}

}  // namespace

TEST_F(MonitorDialog, ApplyTakesNoIntervalStillBeingTypedAndOkDoes)
{
    // The interval box left for Apply with the mouse is not checked: the interval written is the
    // one read; OK takes the typed one.
    using testsupport::turns;
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Apply");
        ASSERT_TRUE(whileShown<frmMonitorSettings>([&] { services::settingsDialogs().MonitorSettings(sensor); },
                                                   [&](frmMonitorSettings& d) {
            ASSERT_TRUE(testsupport::activate(d));
            QLineEdit* interval = d.cboInterval->lineEdit();
            interval->setFocus(Qt::MouseFocusReason);
            turns();
            QTest::keyClick(interval, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(interval, QStringLiteral("1:30"));
            sent();
            QPushButton* button = ok ? d.cmdOK : d.cmdApply;
            QTest::mousePress(button, Qt::LeftButton);
            turns();
            QTest::mouseRelease(button, Qt::LeftButton);
            turns();
            const QStringList frames = sent();
            const QString block = QStringLiteral("04 10 FC 10 00 08 10 00 ") + QLatin1String(ok ? "5A" : "05");
            EXPECT_EQ(frames.filter(block).size(), 1)
                << frames.join(QStringLiteral("\n")).toStdString();
        }));
    }
}
