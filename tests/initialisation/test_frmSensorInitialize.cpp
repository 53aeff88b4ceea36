// The initialisation dialog's wiring: what it opens with, its refusals, the serial number box,
// and OK, Clear and Cancel reaching the instrument (or not).

#include "ModelCodes.h"
#include "initialisation/frmSensorInitialize.h"

#include "initialisation/InitialisationPlan.h"
#include "link/Globals.h"
#include "sensor/RegisterMap.h"
#include "sensor/CSensor.h"
#include "sensorwindow/BusScan.h"
#include "sensorwindow/SensorTree.h"
#include "shell/Services.h"

#include "LayoutChecks.h"
#include "Locales.h"
#include "Profiles.h"
#include "RadioHost.h"
#include "TablesEnv.h"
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

class NoScanView : public ScanView {
public:
    bool WindowLoaded() override { return false; }
};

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
        gComm.gbRepeater = gComm.gbCellNet = gComm.gbRFWakeEnable = gMode.gbFactoryMode = gRadioState.gbRadioWakeOnFailure = false;
        gAddress.glSensorCodes.fill(ModelCode::None);
        gAddress.glRadioReach.fill(0);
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

    // A walk over the whole range, as the Sensor window's scan makes it.
    void scan()
    {
        SensorTree tree;
        NoScanView view;
        CSensor scanning;
        BusScan walk(scanning, tree, view);
        ASSERT_EQ(walk.FindSensors(0, 999), stsOK);
        env.bus.clearRequests();
        env.prompts.shown.clear();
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
    add(ModelCode::KC44, 0x0105, false);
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
    add(ModelCode::KC40, 0x0105, true);
    struct Case {
        bool* flag;
        const char* text;
    } cases[] = {{&gComm.gbRepeater, "Cannot Initialize while in repeater mode!"},
                 {&gComm.gbCellNet, "Do not Initialize the sensor using Radio or Modem!\n\nThe link is set to run over a "
                              "cellular network in the communication options."},
                 {&gComm.gbRFWakeEnable, "Do not Initialize the sensor using Radio or Modem!\n\nThe radio network wake-up "
                                   "is switched on in the communication options."}};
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

// The old register layout cannot be initialised: the dialog says so, naming the model, before
// any entry is asked for, and nothing goes to the instrument.
TEST_F(InitDialog, RefusesAnInstrumentOfTheOldLayoutBeforeTheForm)
{
    add(ModelCode::KP40, 0x0105, false);
    EXPECT_FALSE(withDialog([](frmSensorInitialize&) {}));
    EXPECT_EQ(env.prompts.texts(), QStringList{QStringLiteral("Cannot Initialize a KP40 sensor: it keeps its configuration "
                                                              "in the old register layout, which this program cannot "
                                                              "initialize.")});
    EXPECT_EQ(env.prompts.shown.front().icon, platform::Icon::Critical);
    EXPECT_TRUE(env.bus.requests().empty());
}

// A scan over a radio host at address 1 with a remote behind it (at 5, woken through the host)
// and an instrument wired beside it (at 3, answering at once): only what the link reaches through
// the host is refused, and the refusal says how it is reached. With a mapped scan, the host's
// route table lists the remote.
TEST_F(InitDialog, RefusesOnlyWhatTheLinkReachesThroughTheRadioHost)
{
    gComm.giMinAddress = 1;
    gComm.giMaxAddress = 6;
    auto& host = static_cast<sim::RadioHost&>(env.bus.add(std::make_unique<sim::RadioHost>(env.bus)));
    host.addRemote(sim::makeInstrument(5, ModelCode::KC40));
    env.bus.add(sim::makeInstrument(3, ModelCode::KC40));
    const QString banner = QStringLiteral("Do not Initialize the sensor using Radio or Modem!\n\n");
    for (const bool mapped : {false, true}) {
        SCOPED_TRACE(mapped ? "mapped scan" : "plain scan");
        gComm.gbMappedScan = mapped;
        if (mapped)
            host.appendRoute({5, 5});
        scan();
        // A mapped scan asks only the addresses of the route table.
        ASSERT_EQ(gAddress.glSensorCodes[3], mapped ? ModelCode::None : ModelCode::KC40);
        ASSERT_EQ(gAddress.glSensorCodes[5], ModelCode::KC40);

        // Beside the host: the dialog opens.
        env.prompts.shown.clear();
        ASSERT_EQ(sensor.QuerySensorID(3), stsOK);
        EXPECT_TRUE(withDialog([](frmSensorInitialize&) {}));
        EXPECT_TRUE(env.prompts.texts().isEmpty()) << env.prompts.texts().join(" | ").toStdString();

        // Behind it: refused, saying how.
        ASSERT_EQ(sensor.QuerySensorID(5), stsOK);
        env.bus.clearRequests();
        EXPECT_FALSE(withDialog([](frmSensorInitialize&) {}));
        const QString how = mapped ? QStringLiteral("the host's route table lists it.")
                                   : QStringLiteral("it answered only after the host had woken it by radio.");
        EXPECT_EQ(env.prompts.texts(),
                  QStringList{banner + QStringLiteral("The sensor at address 5 is reached through the radio host at "
                                                      "address 1: ") + how});
        EXPECT_TRUE(sim::writeJournal(env.bus).empty());

        // The host itself is reached directly.
        EXPECT_TRUE(SensorInit::RadioHostReach(1, RadioReach::Woken | RadioReach::Routed).isEmpty());
    }
    gComm.gbMappedScan = false;
}

// The dialog opened over a direct line; before OK or Clear a scan finds the radio host, or
// the line becomes a radio or cellular one. Each refuses, writes nothing and stays open.
TEST_F(InitDialog, OkAndClearAskAgainBeforeTheyWrite)
{
    add(ModelCode::KC40, 0x0105, true);
    const std::function<void()> changes[] = {[] { gAddress.glRadioReach[kAddress] = RadioReach::Woken; },
                                             [] { gComm.gbRFWakeEnable = true; }, [] { gComm.gbCellNet = true; }};
    for (const auto& change : changes) {
        for (const bool clear : {false, true}) {
            env.prompts.shown.clear();
            env.prompts.answer(platform::Answer::Yes);
            EXPECT_TRUE(withDialog([&](frmSensorInitialize& d) {
                change();
                (clear ? d.cmdClear : d.cmdOK)->click();
                EXPECT_TRUE(d.isVisible());
            }));
            gAddress.glRadioReach.fill(0);
            gRadioState.gbRadioWakeOnFailure = gComm.gbRFWakeEnable = gComm.gbCellNet = false;
            ASSERT_EQ(env.prompts.texts().size(), 1);
            EXPECT_TRUE(env.prompts.texts()[0].startsWith(
                QStringLiteral("Do not Initialize the sensor using Radio or Modem!\n\n")));
            EXPECT_TRUE(sim::writeJournal(env.bus).empty());
        }
    }
}

TEST_F(InitDialog, SerialNumberBoxAndOK)
{
    add(ModelCode::KC40, 0x0105, true);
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

// On a German desktop "1.000" is a thousand or one: the serial number is refused with both
// readings and nothing is sent; "1000" is taken as typed.
TEST_F(InitDialog, SerialNumberWithTwoReadingsIsRefused)
{
    testsupport::PinnedLocale german(QLocale(QLocale::German, QLocale::Germany));
    add(ModelCode::KC40, 0x0105, true);
    withDialog([this](frmSensorInitialize& d) {
        d.txtSerialNo->setText(QStringLiteral("1.000"));
        d.cmdOK->click();
        EXPECT_EQ(env.prompts.texts(), QStringList{"New Serial Number: \"1.000\" can mean 1000 or 1,000: type 1000 or 1,000."});
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(sim::writeJournal(env.bus).empty());
        d.txtSerialNo->setText(QStringLiteral("1000"));
        d.cmdOK->click();
        EXPECT_FALSE(d.isVisible());
    });
    ASSERT_EQ(sensor.Refresh(), stsOK);
    EXPECT_EQ(sensor.SerialNo(), 1000);
}

// An instrument that answers its identification and then no read (its status block gives too
// few bytes) is the one to initialise: the dialog opens from the identification alone, sending
// nothing. OK needs the firmware word: the status block's read fails, and the user decides
// whether to go on with the word the program holds.
TEST_F(InitDialog, OpensFromTheIdentificationAloneAndAsksAboutTheFirmwareAtOK)
{
    add(ModelCode::KC40, 0x0105, true);
    env.bus.pushFault(kAddress, sim::Fault{sim::Fault::ShortData, 0, 50, {}}.onRegisters(0xFF00, 0xFF09));
    sensor.Clear(false);
    ASSERT_EQ(sensor.QuerySensorID(kAddress), stsOK);
    env.bus.clearRequests();
    const bool shown = withDialog([this](frmSensorInitialize& d) {
        EXPECT_TRUE(env.bus.requests().empty());
        EXPECT_TRUE(env.prompts.texts().isEmpty());
        env.prompts.answer(platform::Answer::No);
        d.cmdOK->click();
        ASSERT_EQ(env.prompts.texts().size(), 1);
        EXPECT_TRUE(env.prompts.texts()[0].startsWith(
            QStringLiteral("The firmware version of the sensor could not be read from its status block:\n")))
            << env.prompts.texts()[0].toStdString();
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(sim::writeJournal(env.bus).empty());

        env.prompts.answer(platform::Answer::Yes);
        d.cmdOK->click();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(sim::writeJournal(env.bus).empty());
    env.bus.clearFaults();
    ASSERT_EQ(sensor.Refresh(), stsOK);
    EXPECT_TRUE(sensor.Initialized());
}

TEST_F(InitDialog, CancelWithABadSerialClosesSilently)
{
    add(ModelCode::KC40, 0x0105, true);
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
    gMode.gbFactoryMode = true;
    add(ModelCode::ZKXR, 0x0105, false);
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
    add(ModelCode::KC40, 0x0105, false);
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
    for (const Case c : {Case{ModelCode::KC44, false}, Case{ModelCode::Pelagix, false},
                         Case{ModelCode::ZKXR, true}, Case{ModelCode::KXR, true}}) {
        SCOPED_TRACE(c.model);
        gMode.gbFactoryMode = c.factory;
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
