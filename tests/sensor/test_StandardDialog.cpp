// The common start of the configuration dialogs: title, refusal with a beep, OK button and
// no-sessions banner.

#include "SensorFixture.h"

#include "sensor/ui/StandardDialog.h"

#include <QLabel>
#include <QPushButton>

using namespace sensortest;

namespace {

// A simulated instrument is put on the bus and scanned with QueryScan, then StandardDialogStart is
// given a dialog's widgets and the tests check what it did to them and whether it beeped. The last
// test asks the sensor for its decision through StandardDialogState, without widgets.
constexpr int kAddress = 3;

// Starts opposite to what an accepted start leaves: OK hidden and disabled, banner showing. The
// checks therefore pass only if the start changes all three.
struct DialogWidgets {
    QLabel title;
    QPushButton ok;
    QLabel banner;
    DialogWidgets()
    {
        ok.setVisible(false);
        ok.setEnabled(false);
        banner.setText(CSensor::NoSessionsText());
        banner.setVisible(true);
    }
};

TEST_F(SensorTest, DialogStartOnAnInitialisedInstrumentWithoutSessions)
{
    add(kAddress, 10, {.firmware = -1, .description = QStringLiteral("Intake"), .serial = 0});
    ASSERT_EQ(sensor.QueryScan(kAddress), stsOK);
    DialogWidgets w;
    EXPECT_TRUE(StandardDialogStart(sensor, &w.title, &w.ok, &w.banner));
    EXPECT_EQ(w.title.text(), QStringLiteral("KC40: Intake"));
    EXPECT_TRUE(w.title.font().bold());
    EXPECT_EQ(w.title.font().pointSize(), 12);
    EXPECT_FALSE(w.ok.isHidden());
    EXPECT_TRUE(w.ok.isEnabled());
    EXPECT_TRUE(w.banner.isHidden());
    EXPECT_EQ(env.desktop.beeps, 0);
    EXPECT_EQ(CSensor::NoSessionsText(), QStringLiteral("Can only be changed when there are no sessions on the sensor!"));
}

TEST_F(SensorTest, DialogStartRefusesAnInstrumentThatIsNotInitialised)
{
    sim::ModelInstrument& inst = add(kAddress, 5);
    // Set before the scan, so that QueryScan already meets the low version.
    inst.setReg(0x8000 + 19, 102);  // interface version below the model's minimum
    ASSERT_EQ(sensor.QueryScan(kAddress), stsOK);
    DialogWidgets w;
    // The banner may be left out of the call.
    EXPECT_FALSE(StandardDialogStart(sensor, &w.title, &w.ok));
    EXPECT_EQ(env.desktop.beeps, 1);
    // The title is filled in even on refusal; without a description it falls back to "Sensor" and
    // the address.
    EXPECT_EQ(w.title.text(), QStringLiteral("KXR: Sensor 3"));
}

TEST_F(SensorTest, DialogStartDecision)
{
    CSensor::DialogStart start = sensor.StandardDialogState();
    EXPECT_TRUE(start.refuse);  // a new object is not initialised
    add(kAddress, 1);
    ASSERT_EQ(sensor.QueryScan(kAddress), stsOK);
    start = sensor.StandardDialogState();
    EXPECT_FALSE(start.refuse);
    EXPECT_TRUE(start.okVisible);
    EXPECT_FALSE(start.bannerVisible);
    EXPECT_EQ(start.title, QStringLiteral("KP40: Sensor 3"));
}

}  // namespace
