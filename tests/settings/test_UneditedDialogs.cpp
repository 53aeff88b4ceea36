// Every settings dialog that writes numbers (the clock aside), opened on a simulated instrument
// and committed with nothing edited, under C, de_DE and fr_FR: whatever it writes is word for
// word what the instrument held, however its boxes showed the values.

#include "ModelCodes.h"
#include "SettingsFixture.h"

#include "radio/frmKOROTimeouts.h"
#include "radio/frmKOROWakeup.h"
#include "radio/frmRFConfig.h"
#include "radio/ui/RadioService.h"
#include "settings/frmAccumulatorSettings.h"
#include "settings/frmContinuous.h"
#include "settings/frmKXRSDIDesc.h"
#include "settings/frmMonitorSettings.h"
#include "settings/frmRange.h"
#include "settings/frmSerialNumber.h"
#include "settings/frmWarmUp.h"

#include "Locales.h"
#include "WriteJournal.h"

#include <functional>

using namespace settingstest;

namespace {

constexpr int kAddress = 4;

// One row of the test. setUp and commit are kept as functions so that a single loop can run every
// dialog. A row that leaves out the last field gets a readOffset of 0, so its words are compared
// at the register they were written to.
struct Unedited {
    const char* name;
    int model;
    int firmware;                                  // -1: the model's own
    std::function<void(sim::ModelInstrument&)> setUp;  // the instrument's settings, before it is read
    std::function<void(CSensor&)> commit;           // opens the dialog and commits it untouched
    int readOffset = 0;                             // where a written word was read: one register up for the flow settings
};

// Builds the commit step of a row from a dialog's static Display function and the click that
// accepts it. D has to be named at the call, because it can't be deduced from a lambda passed as a
// std::function.
template <typename D>
std::function<void(CSensor&)> committed(void (*display)(CSensor&), std::function<void(D&)> click)
{
    // Captured by value: both are parameters of committed and are gone by the time the row runs.
    return [display, click](CSensor& sensor) {
        EXPECT_TRUE(testsupport::whileShown<D>([&] { display(sensor); }, click));
    };
}

// The base fixture is built before Install runs, and Remove runs before the base is torn down, so
// the radio service is present only while the fixture exists.
class UneditedDialogs : public SettingsTest {
protected:
    UneditedDialogs() { RadioService::Install(); }
    ~UneditedDialogs() override { RadioService::Remove(); }
};

}  // namespace

TEST_F(UneditedDialogs, WriteBackWhatTheyRead)
{
    // Built once and reused for every locale, so a row keeps no state: setUp gets a newly added
    // instrument on each pass.
    const std::vector<Unedited> cases = {
        {"serial number", ModelCode::KXR, -1, {},
         committed<frmSerialNumber>(&frmSerialNumber::Display, [](frmSerialNumber& d) { d.cmdOK->click(); })},
        {"channel ranges", ModelCode::KP44, -1, {}, committed<frmRange>(&frmRange::Display, [](frmRange& d) { d.cmdOK->click(); })},
        {"continuous rate", ModelCode::KP44, -1,
         [](sim::ModelInstrument& i) {
             // Both registers get the same number, so the dialog starts from 250 whichever of them
             // it reads.
             i.setReg(0xFC00, 250);
             i.setReg(0x8012, 250);  // the header's copy
         },
         committed<frmContinuous>(&frmContinuous::Display, [](frmContinuous& d) { d.cmdOK->click(); })},
        {"warm-up time", ModelCode::KXR, -1, [](sim::ModelInstrument& i) { i.setReg(0xFD00, 1250); },
         committed<frmWarmUp>(&frmWarmUp::Display, [](frmWarmUp& d) { d.cmdOK->click(); })},
        // Limits in counts that the display rounds (three decimals of a pressure), a sample
        // temperature, monitoring every 5 s of the pressure channel.
        {"monitor settings", ModelCode::Pelagix, 0x0100,
         [](sim::ModelInstrument& i) { i.setRegs(0xFC10, {5, 3, 1, 1, 101, 199, 307, 401}); },
         committed<frmMonitorSettings>(&frmMonitorSettings::Display, [](frmMonitorSettings& d) { d.cmdOK->click(); })},
        {"accumulator", ModelCode::KXR, -1,
         [](sim::ModelInstrument& i) {
             // Fills 0xFD24 to 0xFD26 with 50, 20 and 4, one register above the block at 0xFD23
             // that the check below treats specially.
             i.setRegs(0xFD24, {50, 20, 4});
             i.setReg(0xFD20, 1);
         },
         committed<frmAccumulatorSettings>(&frmAccumulatorSettings::Display, [](frmAccumulatorSettings& d) { d.cmdOK->click(); }),
         1},
        {"SDI-12 reports", ModelCode::KXR, -1, [](sim::ModelInstrument& i) { i.setRegs(0xFD10, {0x0003, 0x0100, 0, 1}); },
         committed<frmKXRSDIDesc>(&frmKXRSDIDesc::Display, [](frmKXRSDIDesc& d) { d.btSave->click(); })},
        {"radio time-outs", ModelCode::KORO, -1,
         [](sim::ModelInstrument& i) {
             i.setRegs(0xF501, {1000, 120});
             i.setReg(0xF509, 30);
         },
         committed<frmKOROTimeouts>(&frmKOROTimeouts::Display, [](frmKOROTimeouts& d) { d.cmdOK->click(); })},
        {"power saver", ModelCode::KORO, -1, [](sim::ModelInstrument& i) { i.setReg(0xF508, 119); },
         committed<frmKOROWakeup>(&frmKOROWakeup::Display, [](frmKOROWakeup& d) { d.cmdOK->click(); })},
        {"radio module", ModelCode::Halcyne, -1, [](sim::ModelInstrument& i) { i.setRegs(0x0100, {0, 20}); },
         committed<frmRFConfig>(&frmRFConfig::Display, [](frmRFConfig& d) { d.btAccept->click(); })},
    };
    // The locale is the outer loop, so pinned stays alive while all the rows run under it.
    for (const QLocale& locale : testsupport::TypingLocales()) {
        testsupport::PinnedLocale pinned(locale);
        for (const Unedited& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " under " + testsupport::LocaleName(locale));
            const int address = c.model == ModelCode::Halcyne ? 1 : kAddress;
            sim::ProfileOptions options;
            options.firmware = c.firmware;
            sim::ModelInstrument& inst = add(address, c.model, options);
            // Some rows pass {} here, and calling an empty std::function would throw.
            if (c.setUp)
                c.setUp(inst);
            // Opened after setUp, so that the sensor meets the prepared registers.
            open(address);
            // Covers all 65536 registers, so a register number serves directly as the index. Taken
            // after opening and before the dialog, it holds what the dialog had to read.
            const std::vector<std::uint16_t> before = inst.regs(0, 0x10000);
            // Journal entries up to this count came before the dialog and are not checked.
            const std::size_t earlier = sim::writeJournal(env.bus, address).size();
            c.commit(sensor);  // every question answered with its default button

            const std::vector<sim::JournalWrite> journal = sim::writeJournal(env.bus, address);
            // Without this, a dialog that wrote nothing would pass, as the loop below would have
            // no entries. A failure here ends the whole test, while a wrong word further down is
            // reported and the checks go on.
            ASSERT_GT(journal.size(), earlier) << "nothing was written";
            for (std::size_t w = earlier; w < journal.size(); ++w) {
                const sim::JournalWrite& write = journal[w];
                for (std::size_t k = 0; k < write.words.size(); ++k) {
                    const int reg = write.start + static_cast<int>(k);
                    // The shift applies only to a block that starts at 0xFD23. With an offset of
                    // 1, its first word is compared with 0xFD24, which held 50, and its second
                    // with 0xFD25, which held 20. Other writes of the same dialog are compared in
                    // place.
                    const int readFrom = reg + (write.start == 0xFD23 ? c.readOffset : 0);
                    // The match is exact: the monitor limit of 101 at 0xFC14 fails if it comes
                    // back as 100 or 102 after rounding in the display.
                    EXPECT_EQ(write.words[k], before[std::size_t(readFrom)])
                        << "register 0x" << std::hex << reg << " was 0x" << before[std::size_t(readFrom)];
                }
            }
            // Frees the address, which nearly all rows share, for the next instrument. The inst
            // reference must not be used after this.
            env.bus.remove(address);
            env.prompts.shown.clear();
        }
    }
}
