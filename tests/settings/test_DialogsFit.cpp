// Every settings dialog, opened on a typical instrument, shows its texts in full.

#include "ModelCodes.h"
#include "SettingsFixture.h"

#include "LayoutChecks.h"

#include "sensor/DomainCodes.h"
#include "settings/frm1WQuery.h"
#include "settings/frmAccumulatorSettings.h"
#include "settings/frmContinuous.h"
#include "settings/frmDescription.h"
#include "settings/frmDirectUnits.h"
#include "settings/frmFilteringLevel.h"
#include "settings/frmKXRSDIDesc.h"
#include "settings/frmMonitorSettings.h"
#include "settings/frmRange.h"
#include "settings/frmSensorBaud.h"
#include "settings/frmSensorClock.h"
#include "settings/frmSerialNumber.h"
#include "settings/frmWarmUp.h"

#include <memory>

using namespace settingstest;
using testsupport::clippedTextsWhenShown;

namespace {

// A dialog type loaded on the instrument as its command opens it.
template <typename D>
std::function<std::unique_ptr<QDialog>(CSensor&)> loaded()
{
    // The explicit return type is needed because the lambda returns either nullptr or a pointer to
    // D, and it lets dialogs of different types share one table. A failed Load becomes a null
    // pointer, which the test checks before using the dialog.
    return [](CSensor& sensor) -> std::unique_ptr<QDialog> {
        auto d = std::make_unique<D>();
        if (!d->Load(sensor))
            return nullptr;
        return d;
    };
}

// Walks a table of dialogs, each paired with a model it can load on, and gives each case an
// instrument of its own.
TEST_F(SettingsTest, EveryDialogShowsItsTextsInFull)
{
    struct Case {
        const char* name;
        int model;
        std::function<std::unique_ptr<QDialog>(CSensor&)> open;
    };
    // The 1-Wire dialog has its own lambda because it is loaded through Form_Load with a pointer
    // and a flag, which the template's Load call does not match.
    const std::vector<Case> cases = {
        {"clock", ModelCode::KC40, loaded<frmSensorClock>()},
        {"name", ModelCode::KXR, loaded<frmDescription>()},
        {"serial number", ModelCode::KXR, loaded<frmSerialNumber>()},
        {"continuous rate", ModelCode::KC40, loaded<frmContinuous>()},
        {"warm-up", ModelCode::KXR, loaded<frmWarmUp>()},
        {"filtering level", ModelCode::KP44, loaded<frmFilteringLevel>()},
        {"sensor baud", ModelCode::KP44, loaded<frmSensorBaud>()},
        {"channel ranges", ModelCode::KP44, loaded<frmRange>()},
        {"direct units", ModelCode::KP44, loaded<frmDirectUnits>()},
        {"SDI-12 reports", ModelCode::KXR, loaded<frmKXRSDIDesc>()},
        {"accumulator", ModelCode::KXR, loaded<frmAccumulatorSettings>()},
        {"reset accumulator", ModelCode::KXR, loaded<frmResetAccumulator>()},
        {"monitor", ModelCode::Pelagix, loaded<frmMonitorSettings>()},
        {"1-Wire IDs", ModelCode::MVQE, [](CSensor& sensor) -> std::unique_ptr<QDialog> {
             auto d = std::make_unique<frm1WQuery>();
             if (!d->Form_Load(&sensor, false))
                 return nullptr;
             return d;
         }},
    };
    // Rises with each case, so no two instruments on the bus share an address.
    int address = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ProfileOptions options;
        if (c.model == ModelCode::Pelagix)
            options.firmware = 0x0100;  // with the digital output the monitor drives
        if (c.model == ModelCode::KXR)
            logger(address, c.model, options);
        else
            add(address, c.model, options);
        // Has to come before the dialog is made, since the dialog loads from the fixture's sensor,
        // which this call sets to the new instrument.
        open(address);
        std::unique_ptr<QDialog> dialog = c.open(sensor);
        // A dialog that fails to load ends the whole test here, whereas clipped texts are reported
        // below and the loop goes on to the next dialog.
        ASSERT_NE(dialog, nullptr);
        // Comparing with an empty list, rather than testing for emptiness, makes a failure print
        // the clipped texts themselves.
        EXPECT_EQ(clippedTextsWhenShown(dialog.get()), QStringList());
        // Closes by way of Cancel, so OK's handling is not run.
        dialog->reject();
        ++address;
    }
}

}  // namespace
