// The settings dialogs show and write back only what was read from the instrument: a block that a
// click's read lost is read again when the dialog opens; when that read is lost too, one box says
// which block and that the dialog does not open, and nothing is written. A block read whole is not
// read again.

#include "ModelCodes.h"
#include "SettingsFixture.h"

#include "settings/frmContinuous.h"
#include "settings/frmDescription.h"
#include "settings/frmDirectUnits.h"
#include "settings/frmRange.h"
#include "settings/frmSerialNumber.h"

#include "WriteJournal.h"

#include <QComboBox>

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

using namespace settingstest;

namespace {

constexpr int kAddress = 4;

// The first register of the area a new-layout instrument's header word places.
int area(const sim::Instrument& inst, int word) { return 0x8000 + inst.reg(0x8000 + word); }

}  // namespace

TEST_F(SettingsTest, ADialogReadsTheBlockItShowsWhenItWasNotReadOrDoesNotOpen)
{
    const int tries = gComm.giRetries + 1;
    struct Case {
        const char* name;
        std::function<sim::Instrument&(sim::Bus&)> make;
        // The block lost: pushes its fault for Times requests.
        std::function<void(sim::Bus&, sim::Instrument&, int times)> lose;
        QString lost;  // the head of the box when the dialog's read is lost too
        QString caption;
        // Opens the dialog; Shows checks it as it opens on a clean line.
        std::function<bool(CSensor&, const std::function<void(QWidget&)>&)> display;
        std::function<void(QWidget&, const sim::Instrument&)> shows;
    };
    const auto loseRegister = [](int reg) {
        return [reg](sim::Bus& bus, sim::Instrument&, int times) {
            bus.pushFault(kAddress, sim::Fault{sim::Fault::NoReply, 0, times, {}}.onRegisters(reg, reg));
        };
    };
    const auto loseArea = [](int word) {
        return [word](sim::Bus& bus, sim::Instrument& inst, int times) {
            const int at = area(inst, word);
            bus.pushFault(kAddress, sim::Fault{sim::Fault::NoReply, 0, times, {}}.onRegisters(at, at));
        };
    };
    // A dialog of type D on the sensor.
    const auto dialog = [](auto display, auto* typed) {
        using D = std::remove_pointer_t<decltype(typed)>;
        return [display](CSensor& sensor, const std::function<void(QWidget&)>& act) {
            return testsupport::whileShown<D>([&] { display(sensor); }, [&](D& d) {
                act(d);
                d.reject();
            });
        };
    };
    const Case cases[] = {
        {"old layout serial number", [](sim::Bus& bus) -> sim::Instrument& { return bus.add(sim::makeInstrument(kAddress, ModelCode::KP40)); },
         loseRegister(0xF078), QStringLiteral("The sensor's serial number"), QStringLiteral("Program Sensor Serial Number"),
         dialog([](CSensor& s) { frmSerialNumber::Display(s); }, static_cast<frmSerialNumber*>(nullptr)),
         [](QWidget& d, const sim::Instrument&) {
             EXPECT_EQ(static_cast<frmSerialNumber&>(d).txtSerialNo->text(), QStringLiteral("0000010004"));
         }},
        {"old layout ranges", [](sim::Bus& bus) -> sim::Instrument& { return bus.add(sim::makeInstrument(kAddress, ModelCode::KP40)); },
         loseRegister(0xF050), QStringLiteral("The sensor's channel table"), QStringLiteral("Set Sensor Range"),
         dialog([](CSensor& s) { frmRange::Display(s); }, static_cast<frmRange*>(nullptr)),
         [](QWidget& d, const sim::Instrument& inst) {
             // Channel 0's slope, the second word of its entry.
             EXPECT_EQ(static_cast<frmRange&>(d).txtScale[0]->text(), QString::number(inst.reg(0xF001)));
         }},
        {"channel table", [](sim::Bus& bus) -> sim::Instrument& { return bus.add(sim::makeInstrument(kAddress, ModelCode::KP44)); },
         loseArea(16), QStringLiteral("The sensor's channel table"), QStringLiteral("Set Sensor Range"),
         dialog([](CSensor& s) { frmRange::Display(s); }, static_cast<frmRange*>(nullptr)),
         [](QWidget& d, const sim::Instrument& inst) {
             EXPECT_EQ(static_cast<frmRange&>(d).txtScale[1]->text(), QString::number(inst.reg(channelEntry(inst, 1) + 2)));
         }},
        {"field calibration", [](sim::Bus& bus) -> sim::Instrument& { return bus.add(sim::makeInstrument(kAddress, ModelCode::KP44)); },
         loseArea(27), QStringLiteral("The field calibration block"), QStringLiteral("Select Direct Read Units"),
         dialog([](CSensor& s) { frmDirectUnits::Display(s); }, static_cast<frmDirectUnits*>(nullptr)),
         [](QWidget& d, const sim::Instrument&) {
             EXPECT_GE(static_cast<frmDirectUnits&>(d).cboTemperature->currentIndex(), 0);
         }},
        // The interval of model 1 is item 7 of its advanced block, which lies inside the 96 words of
        // its channel table: the table's read goes through first.
        {"old layout advanced calibration",
         [](sim::Bus& bus) -> sim::Instrument& { return bus.add(sim::makeInstrument(kAddress, ModelCode::KP40)); },
         [](sim::Bus& bus, sim::Instrument&, int times) {
             if (times > gComm.giRetries + 1)
                 bus.pushFault(kAddress, sim::Fault{sim::Fault::Delay, 0, 1, {}}.onRegisters(0xF000, 0xF000));
             bus.pushFault(kAddress, sim::Fault{sim::Fault::NoReply, 0, times, {}}.onRegisters(0xF020, 0xF020));
         },
         QStringLiteral("The advanced calibration block"), QStringLiteral("Continuous Rate"),
         dialog([](CSensor& s) { frmContinuous::Display(s); }, static_cast<frmContinuous*>(nullptr)),
         [](QWidget& d, const sim::Instrument&) {
             // 0 in the block stands for 100 ms.
             EXPECT_EQ(static_cast<frmContinuous&>(d).txtInterval->text(), QStringLiteral("100"));
         }},
        // Behind the banner, OK's place depends on the sessions: a logger holding two.
        {"session list",
         [](sim::Bus& bus) -> sim::Instrument& { return sim::addLogger(bus, kAddress, ModelCode::KC40, 2, 20); },
         loseArea(12), QStringLiteral("The sensor's session list"), QStringLiteral("Set Sensor Name"),
         dialog([](CSensor& s) { frmDescription::Display(s); }, static_cast<frmDescription*>(nullptr)),
         [](QWidget& d, const sim::Instrument&) {
             auto& name = static_cast<frmDescription&>(d);
             EXPECT_FALSE(name.cmdOK->isVisible());
             EXPECT_TRUE(name.lblNoSessions->isVisible());
         }},
    };
    for (const bool lostAgain : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (lostAgain ? ", lost again" : ", read when the dialog opens"));
            sim::Instrument& inst = c.make(env.bus);
            // The click's read, and (lost again) the dialog's.
            c.lose(env.bus, inst, lostAgain ? 2 * tries : tries);
            sensor.QueryInitialize(kAddress);
            ASSERT_FALSE(sensor.WasRead(CSensor::ReadPart::Whole));
            env.prompts.shown.clear();
            sent();
            bool checked = false;
            const bool shown = c.display(sensor, [&](QWidget& d) {
                EXPECT_EQ(d.windowTitle(), c.caption);
                c.shows(d, inst);
                checked = true;
            });
            EXPECT_EQ(shown, !lostAgain);
            EXPECT_EQ(checked, !lostAgain);
            // Nothing written but the flash page selections of the session names' reads.
            for (const sim::JournalWrite& w : sim::writeJournal(env.bus))
                EXPECT_EQ(w.start, 0xF800);
            if (lostAgain) {
                ASSERT_EQ(env.prompts.shown.size(), 1u) << env.prompts.texts().join('\n').toStdString();
                EXPECT_EQ(env.prompts.shown[0].text,
                          c.lost + QStringLiteral(" could not be read, so ") + c.caption +
                              QStringLiteral(" does not open: it shows and writes back only what was read from the "
                                             "sensor.\r\n\r\n** Communications Failure **"));
                EXPECT_EQ(env.prompts.shown[0].title, platform::appTitle() + QStringLiteral(" - ") + c.caption);
            } else {
                EXPECT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join('\n').toStdString();
                // Read once, and only what was missing: a second opening reads nothing of it.
                sent();
                c.display(sensor, [](QWidget&) {});
                for (const QString& q : sent())
                    EXPECT_NE(q.mid(3, 2), QStringLiteral("03")) << q.toStdString();
            }
            env.bus.remove(kAddress);
            env.bus.clearFaults();
            env.prompts.shown.clear();
            sensor.Clear(false);
        }
    }
}
