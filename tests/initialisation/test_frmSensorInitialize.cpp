// The initialisation dialog's wiring: what it opens with, its refusals, the serial number box,
// and OK, Clear and Cancel reaching the instrument (or not).

#include "initialisation/frmSensorInitialize.h"

#include "initialisation/InitialisationPlan.h"
#include "link/Globals.h"
#include "sensor/RegisterMap.h"
#include "sensor/CSensor.h"
#include "shell/Services.h"

#include "LayoutChecks.h"
#include "Profiles.h"
#include "RadioHost.h"
#include "../sensor/TablesEnv.h"
#include "WriteJournal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int kAddress = 9;

class InitDialog : public ::testing::Test {
protected:
    testsupport::TablesEnv env;
    CSensor sensor;

    InitDialog()
    {
        env.useShippedTables();
        frmSensorInitialize::Install();
    }
    ~InitDialog() override
    {
        services::setInitialisation(nullptr);
        gbRepeater = gbCellNet = gbRFWakeEnable = gbFactoryMode = gbRadioWakeOnFailure = false;
        glSensorCodes.fill(SensorModel::None);
    }

    sim::ModelInstrument& add(int model, int firmware, bool wiped)
    {
        sim::ProfileOptions options;
        options.firmware = firmware;
        options.serial = 1234;
        auto& inst = static_cast<sim::ModelInstrument&>(env.bus.add(sim::makeInstrument(kAddress, model, options)));
        if (wiped)
            sim::wipeConfiguration(inst);
        EXPECT_EQ(sensor.QueryInitialize(kAddress), stsOK);
        env.bus.clearRequests();
        return inst;
    }

    // Opens the dialog the way the shell does and runs Body while it is shown; true when it
    // was shown at all.
    bool withDialog(const std::function<void(frmSensorInitialize&)>& body)
    {
        bool shown = false;
        // The timer goes with this call, so a dialog that never opened leaves nothing behind.
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            frmSensorInitialize* d = frmSensorInitialize::Instance();
            if (!d)
                return;
            shown = true;
            body(*d);
            if (frmSensorInitialize::Instance() && d->isVisible())
                d->reject();
        });
        timer.start(0);
        services::initialisation().Display(sensor);
        return shown;
    }
};

}  // namespace

TEST_F(InitDialog, OpensWithTheInstrumentsEntries)
{
    add(SensorModel::KC44, 0x0105, false);
    const bool shown = withDialog([](frmSensorInitialize& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Initialize KC40 Sensor"));
        EXPECT_EQ(d.txtSensorName->text(), QStringLiteral("New KC40"));
        EXPECT_EQ(d.txtSerialNo->text(), QStringLiteral("0000001234"));
        EXPECT_EQ(d.txtSensorName->maxLength(), 24);
        EXPECT_FALSE(d.cboKXRDigital->isVisibleTo(&d));
        EXPECT_FALSE(d.chkInitCal->isVisibleTo(&d));
        EXPECT_TRUE(d.chkInitCal->isChecked());
        EXPECT_TRUE(d.cmdOK->isDefault());
        EXPECT_EQ(d.lblBanner->text(), QStringLiteral("Do not Initialize the sensor using Radio or Modem!"));
    });
    EXPECT_TRUE(shown);
}

TEST_F(InitDialog, RefusesOverRepeaterRadioOrModem)
{
    add(SensorModel::KC40, 0x0105, true);
    struct Case {
        bool* flag;
        const char* text;
    } cases[] = {{&gbRepeater, "Cannot Initialize while in repeater mode!"},
                 {&gbCellNet, "Do not Initialize the sensor using Radio or Modem!"},
                 {&gbRFWakeEnable, "Do not Initialize the sensor using Radio or Modem!"}};
    for (const Case& c : cases) {
        env.prompts.shown.clear();
        *c.flag = true;
        EXPECT_FALSE(withDialog([](frmSensorInitialize&) {}));
        *c.flag = false;
        EXPECT_EQ(env.prompts.texts(), QStringList{QString::fromLatin1(c.text)});
        EXPECT_EQ(env.prompts.shown.front().icon, platform::Icon::Critical);
    }
    EXPECT_TRUE(env.bus.requests().empty());
}

// What a scan leaves when it found the radio host at address 1: the host in the table of
// instruments found, and the link waking the others through it. Neither needs the radio
// wake-up setting.
void hostFoundByScan()
{
    glSensorCodes[Radio::HostAddress] = RegisterMap::RouteTable::HostModel;
    gbRadioWakeOnFailure = true;
}

TEST_F(InitDialog, RefusesAnInstrumentBehindTheRadioHost)
{
    auto& host = static_cast<sim::RadioHost&>(env.bus.add(std::make_unique<sim::RadioHost>(env.bus)));
    host.addRemote(sim::makeInstrument(kAddress, SensorModel::KC40));
    hostFoundByScan();
    ASSERT_EQ(sensor.QueryInitialize(kAddress), stsOK);
    env.bus.clearRequests();
    ASSERT_FALSE(gbRFWakeEnable);
    EXPECT_FALSE(withDialog([](frmSensorInitialize&) {}));
    EXPECT_EQ(env.prompts.texts(), QStringList{"Do not Initialize the sensor using Radio or Modem!"});
    EXPECT_EQ(env.prompts.shown.front().icon, platform::Icon::Critical);
    EXPECT_TRUE(sim::writeJournal(env.bus).empty());

    // The host itself is reached directly.
    EXPECT_FALSE(SensorInit::ReachedThroughRadioHost(1, RegisterMap::RouteTable::HostModel, true));
    // Either sign of the host is enough.
    EXPECT_TRUE(SensorInit::ReachedThroughRadioHost(kAddress, SensorModel::None, true));
    EXPECT_TRUE(SensorInit::ReachedThroughRadioHost(kAddress, RegisterMap::RouteTable::HostModel, false));
    EXPECT_FALSE(SensorInit::ReachedThroughRadioHost(kAddress, SensorModel::KC40, false));
}

// The dialog opened over a direct line; before OK or Clear a scan finds the radio host, or
// the line becomes a radio or cellular one. Each refuses, writes nothing and stays open.
TEST_F(InitDialog, OkAndClearAskAgainBeforeTheyWrite)
{
    add(SensorModel::KC40, 0x0105, true);
    const std::function<void()> changes[] = {hostFoundByScan, [] { gbRFWakeEnable = true; },
                                             [] { gbCellNet = true; }};
    for (const auto& change : changes) {
        for (const bool clear : {false, true}) {
            env.prompts.shown.clear();
            env.prompts.answer(platform::Answer::Yes);
            EXPECT_TRUE(withDialog([&](frmSensorInitialize& d) {
                change();
                (clear ? d.cmdClear : d.cmdOK)->click();
                EXPECT_TRUE(d.isVisible());
            }));
            glSensorCodes.fill(SensorModel::None);
            gbRadioWakeOnFailure = gbRFWakeEnable = gbCellNet = false;
            EXPECT_EQ(env.prompts.texts(), QStringList{"Do not Initialize the sensor using Radio or Modem!"});
            EXPECT_TRUE(sim::writeJournal(env.bus).empty());
        }
    }
}

TEST_F(InitDialog, SerialNumberBoxAndOK)
{
    add(SensorModel::KC40, 0x0105, true);
    withDialog([this](frmSensorInitialize& d) {
        // A fraction is refused and the dialog stays open, nothing sent.
        d.txtSerialNo->setText(QStringLiteral("12.5"));
        d.cmdOK->click();
        EXPECT_EQ(env.prompts.texts(), QStringList{"Serial number must be an integer."});
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(sim::writeJournal(env.bus).empty());
        // A whole number is shown as ten digits when the box is checked.
        d.txtSerialNo->setText(QStringLiteral("12"));
        EXPECT_TRUE(d.txtSerialNo_Validate());
        EXPECT_EQ(d.txtSerialNo->text(), QStringLiteral("0000000012"));
        d.txtSensorName->setText(QStringLiteral("Pond"));
        d.cmdOK->click();
        EXPECT_FALSE(d.isVisible());  // closed after a success
    });
    // The instrument reads back with the entries.
    ASSERT_EQ(sensor.Refresh(), stsOK);
    EXPECT_TRUE(sensor.Initialized());
    EXPECT_EQ(sensor.SerialNo(), 12);
    EXPECT_EQ(sensor.Description(), QStringLiteral("Pond"));
}

TEST_F(InitDialog, CancelWithABadSerialClosesSilently)
{
    add(SensorModel::KC40, 0x0105, true);
    withDialog([](frmSensorInitialize& d) {
        d.txtSerialNo->setText(QStringLiteral("abc"));
        d.cmdCancel->click();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(env.prompts.shown.empty());
    EXPECT_TRUE(sim::writeJournal(env.bus).empty());
}

TEST_F(InitDialog, LoggerDigitalTypeAndCalibrationCheckBoxInFactoryMode)
{
    gbFactoryMode = true;
    add(SensorModel::ZKXR, 0x0105, false);
    withDialog([this](frmSensorInitialize& d) {
        EXPECT_TRUE(d.cboKXRDigital->isVisibleTo(&d));
        EXPECT_TRUE(d.lblKXRDigital->isVisibleTo(&d));
        EXPECT_EQ(d.cboKXRDigital->count(), 5);
        EXPECT_EQ(d.cboKXRDigital->itemText(4), QStringLiteral("Tipping Bucket"));
        // An initialised instrument in factory mode may skip the calibrations, after a warning.
        ASSERT_TRUE(d.chkInitCal->isVisibleTo(&d));
        d.chkInitCal->click();
        EXPECT_EQ(env.prompts.texts(),
                  QStringList{"Warning - turning off this box s/b done only if you know exactly what you're doing!"});
        d.chkInitCal->click();
        EXPECT_EQ(env.prompts.shown.size(), 1u);
    });
}

TEST_F(InitDialog, ClearErasesAndCloses)
{
    add(SensorModel::KC40, 0x0105, false);
    env.prompts.answer(platform::Answer::Yes);
    withDialog([](frmSensorInitialize& d) {
        d.cmdClear->click();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(sim::writeJournal(env.bus, kAddress).size(), 20u);
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Remove power to the sensor before re-initializing."));
}

TEST_F(InitDialog, ShowsItsTextsInFullForEveryKindOfInstrument)
{
    struct Case {
        int model;
        bool factory;  // the logger's digital type and the calibration box shown too
    };
    int address = 1;
    for (const Case c : {Case{SensorModel::KC44, false}, Case{SensorModel::Pelagix, false},
                         Case{SensorModel::ZKXR, true}, Case{SensorModel::KXR, true}}) {
        SCOPED_TRACE(c.model);
        gbFactoryMode = c.factory;
        sim::ProfileOptions options;
        options.serial = 1234;
        env.bus.add(sim::makeInstrument(address, c.model, options));
        ASSERT_EQ(sensor.QueryInitialize(address), stsOK);
        ++address;
        EXPECT_TRUE(withDialog([](frmSensorInitialize& d) {
            EXPECT_EQ(testsupport::clippedTexts(&d), QStringList());
        }));
    }
}
