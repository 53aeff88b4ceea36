// A dialog left open while the adapter was out writes, once it is back, only into the instrument
// the dialog was opened for: the adapter may have been plugged into another instrument at the
// same address. Every dialog that writes into the instrument selected in the Sensor window, as
// the program opens it, and the scene as a technician meets it.

#include "KeyboardUser.h"
#include "MenuProgram.h"

#include "ChannelProfiles.h"
#include "Flash.h"
#include "ModelCodes.h"
#include "Profiles.h"
#include "RadioHost.h"
#include "SettingsRegisters.h"
#include "WriteJournal.h"

#include "link/Globals.h"
#include "link/RadioHost.h"
#include "sensor/ChannelTypes.h"
#include "sensor/Models.h"
#include "sensorwindow/frmSensor.h"
#include "shell/Main.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace apptest;

namespace {

constexpr int kAddress = 5;

// A dialog that writes into the selected instrument: the instrument it is tried on (at address 5,
// or the radio box behind the radio host at 3), the command that opens it, the button that writes
// and the one that closes it, and what is typed or chosen before the button.
struct WritingDialog {
    const char* name;
    int model;
    const char* command;
    const char* dialog;
    const char* button;
    const char* cancel;
    std::function<void(QWidget*)> edit;
    std::function<void(sim::ModelInstrument&)> setUp = {};
    int firmware = -1;
};

void type(QWidget* w, const char* box, const char* text)
{
    auto* line = w->findChild<QLineEdit*>(QLatin1String(box));
    ASSERT_NE(line, nullptr) << box;
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, QLatin1String(text));
}

// The entry after the one shown (the first after the last), as a change to write.
void chooseAnother(QWidget* w, const char* list)
{
    auto* combo = w->findChild<QComboBox*>(QLatin1String(list));
    ASSERT_NE(combo, nullptr) << list;
    ASSERT_GT(combo->count(), 1) << list;
    const int entry = (combo->currentIndex() + 1) % combo->count();
    combo->setFocus();
    combo->setCurrentIndex(entry);
    emit combo->activated(entry);
}

// Item Box of page Row of a calibration dialog.
std::function<void(QWidget*)> calibrationItem(int row, int box, const char* text)
{
    return [=](QWidget* w) {
        w->findChild<QListWidget*>(QStringLiteral("lvChannels"))->setCurrentRow(row);
        type(w, QStringLiteral("txtCalValue(%1)").arg(box).toLatin1().constData(), text);
    };
}

const std::vector<WritingDialog>& writingDialogs()
{
    const auto nothing = [](QWidget*) {};
    const auto logger = [](sim::ModelInstrument& i) {
        i.setRegs(0xFD24, {50, 20, 4});
        i.setRegs(0xFD10, {0x0003, 0x0010, 0, 0});
        sim::setChannelType(i, 7, ChannelTypes::Code(ChannelType::TippingBucket));
        for (int c = 0; c < 32; ++c)
            sim::setOneWireId(i, c, QByteArray(8, '\xFF'));
        sim::setOneWireId(i, 1, QByteArray::fromHex("28FF641E0F0000A3"));
    };
    static const std::vector<WritingDialog> dialogs = {
        {"name", ModelCode::KP44, "mnuConfigDescription", "frmDescription", "cmdOK", "Cancel",
         [](QWidget* w) { type(w, "txtSensorName", "Well 9"); }},
        {"serial number", ModelCode::KP44, "mnuConfigFactorySerial", "frmSerialNumber", "cmdOK", "Cancel",
         [](QWidget* w) { type(w, "txtSerialNo", "123456789"); }},
        {"sensor clock", ModelCode::KXR, "mnuConfigClock", "frmSensorClock", "cmdSet", "Cancel",
         [](QWidget* w) {
             w->findChild<QDateEdit*>(QStringLiteral("DTPicker1"))->setDate(QDate(2026, 3, 14));
             w->findChild<QTimeEdit*>(QStringLiteral("DTPicker2"))->setTime(QTime(9, 26, 53));
         },
         logger, 0x0206},
        {"sensor baud rate", ModelCode::KP44, "mnuConfigureBaud", "frmSensorBaud", "cmdOK", "Cancel",
         [](QWidget* w) { chooseAnother(w, "cboBaud"); }},
        {"field calibration", ModelCode::KC40, "mnuConfigFieldCal", "frmFieldCal", "cmdOK", "Cancel",
         calibrationItem(0, 1, "2.5")},
        {"advanced calibration", ModelCode::KC40, "mnuConfigAdvCal", "frmFactoryCal", "cmdOK", "Cancel",
         calibrationItem(1, 2, "0.6")},
        {"channel ranges", ModelCode::KP44, "mnuConfigFactoryRange", "frmRange", "cmdOK", "Cancel", nothing},
        {"direct read units", ModelCode::KP44, "mnuConfigAdvDirectReadUnits", "frmDirectUnits", "cmdOK", "Cancel",
         [](QWidget* w) { chooseAnother(w, "cboPressure"); }},
        {"continuous rate", ModelCode::KP44, "mnuConfigContinuous", "frmContinuous", "cmdOK", "Cancel",
         [](QWidget* w) { chooseAnother(w, "cboRate"); }},
        {"filtering level", ModelCode::KP44, "mnuConfigureFilteringLevel", "frmFilteringLevel", "cmdOK", "Cancel",
         [](QWidget* w) { chooseAnother(w, "cboLevel"); }, [](sim::ModelInstrument& i) { i.setReg(0xFC10, 8); }},
        {"monitor settings", ModelCode::Pelagix, "mnuConfigMonitorSettings", "frmMonitorSettings", "cmdOK", "Close",
         nothing, {}, 0x0100},
        {"warm-up time", ModelCode::KXR, "mnuConfigWarmUp", "frmWarmUp", "cmdOK", "Cancel",
         [](QWidget* w) { type(w, "txtWarmUp", "1500"); }, logger, 0x0206},
        {"accumulator settings", ModelCode::KXR, "mnuConfigAccumulatorSettings", "frmAccumulatorSettings", "cmdOK",
         "Cancel",
         [](QWidget* w) {
             for (QCheckBox* box : w->findChildren<QCheckBox*>())
                 box->setChecked(true);
         },
         logger, 0x0206},
        {"accumulator reset", ModelCode::KXR, "mnuConfigResetAccumulator", "frmResetAccumulator", "cmdOK", "Cancel",
         nothing, logger, 0x0206},
        {"SDI-12 reports", ModelCode::KXR, "mnuConfigAdvSDI12Setup", "frmKXRSDIDesc", "btSave", "Cancel",
         [](QWidget* w) { w->findChildren<QCheckBox*>(QStringLiteral("tbBase")).at(2)->click(); }, logger, 0x0206},
        {"1-Wire table", ModelCode::KXR, "mnuConfigureOneWireTable", "frm1WQuery", "btAdd", "Close",
         [](QWidget* w) {
             w->findChild<QPushButton*>(QStringLiteral("btSaveAll"))->click();  // lists channel 2's ID
             w->findChild<QTableWidget*>(QStringLiteral("fgSensorID"))->setCurrentCell(4, 0);
             w->findChild<QTableWidget*>(QStringLiteral("fgSelect"))->setCurrentCell(0, 0);
         },
         logger, 0x0206},
        {"RF module", ModelCode::Orvalle, "mnuConfigureRadio", "frmRFConfig", "btAccept", "Cancel",
         [](QWidget* w) { w->findChild<QToolButton*>(QStringLiteral("UDHopTimeUp"))->click(); },
         [](sim::ModelInstrument& i) { i.setRegs(0x0100, {1, 20}); }},
        {"radio time-outs", ModelCode::KORO, "mnuConfigTimeouts", "frmKOROTimeouts", "cmdOK", "Cancel", nothing},
        {"radio power saver", ModelCode::KORO, "mnuConfigWakeup", "frmKOROWakeup", "cmdOK", "Cancel", nothing},
    };
    return dialogs;
}

// The radio boxes sit behind the radio host, at 3; every other instrument is on the line at 5.
int addressOf(const WritingDialog& d) { return d.model == ModelCode::KORO ? 3 : kAddress; }

// Another model for the one the dialog was opened for.
int otherModel(int model)
{
    switch (model) {
    case ModelCode::KP44:
        return ModelCode::KC40;
    case ModelCode::KORO:
        return ModelCode::Orvalle;
    case ModelCode::Orvalle:
        return ModelCode::KORO;
    default:
        return ModelCode::KP44;
    }
}

// Writes Serial where an instrument of Model keeps it: 0x8004, low word first, on the new
// layout; 0xF078, high word first, on the old one.
void setSerial(sim::Instrument& inst, int model, quint32 serial)
{
    const auto low = std::uint16_t(serial & 0xFFFF);
    const auto high = std::uint16_t(serial >> 16);
    if (Models::IsNewLayout(model))
        inst.setRegs(0x8004, {low, high});
    else
        inst.setRegs(0xF078, {high, low});
}

// The program on a line with the dialog's instrument (the serial number 10000 + its address),
// scanned, its node selected.
std::unique_ptr<Main> programFor(shelltest::ShellEnv& env, const WritingDialog& d)
{
    env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
    env.ports.openable << QStringLiteral("/dev/simport3");
    gMode.gbFactoryMode = true;  // the serial number and the ranges
    sim::ProfileOptions options;
    options.firmware = d.firmware;
    if (d.model == ModelCode::KORO) {
        auto& host = static_cast<sim::RadioHost&>(
            env.bus.add(std::make_unique<sim::RadioHost>(env.bus, Radio::HostAddress, ModelCode::Halcyne)));
        host.addRemote(sim::makeInstrument(3, ModelCode::KORO, options));
        host.appendRoute({3, 3});
    } else {
        env.bus.add(sim::makeInstrument(kAddress, d.model, options));
    }
    if (d.setUp)
        d.setUp(static_cast<sim::ModelInstrument&>(*env.bus.find(addressOf(d))));
    // The questions before a write (the serial number's, the speed's) answered Yes and OK.
    env.prompts.onShow = [&env](const testsupport::ScriptedPrompts::Shown& shown) {
        if (shown.buttons == platform::Buttons::YesNo)
            env.prompts.answer(platform::Answer::Yes);
        else if (shown.buttons == platform::Buttons::OKCancel)
            env.prompts.answer(platform::Answer::OK);
    };
    std::unique_ptr<Main> main = startProgram(env);
    gAccess.gbAdvancedUnlocked = true;  // the password given
    selectNode(QStringLiteral("P%1").arg(addressOf(d), 3, 10, QLatin1Char('0')));
    return main;
}

// What answers once the adapter is plugged in again.
enum class PluggedBack { Unplugged, Same, Twin, OtherModel };

// What one press of the dialog's button did: its boxes (the questions before a write left out),
// the requests from it on, whether it closed the dialog, and the text of the instrument's node in
// the Sensor window just after it.
struct Press {
    QStringList told;
    std::vector<sim::LoggedRequest> requests;
    bool closed = false;
    QString node;
};

QString nodeText(int address)
{
    const SensorTreeNode* node =
        frmSensor::Instance()->tree().find(QStringLiteral("P%1").arg(address, 3, 10, QLatin1Char('0')));
    return node ? node->text : QString();
}

// Opens the dialog, edits it and, unless the adapter stays in, pulls it out, puts Back at the
// address and plugs it in again; then the button. The wall clock reads 14 March 2026 18:00 at the
// button, the dates the calibrations write.
Press pressAfter(shelltest::ShellEnv& env, Main& main, const WritingDialog& d, PluggedBack back)
{
    const int address = addressOf(d);
    Press press;
    ModalHandler act(d.dialog, [&](QWidget* w) {
        d.edit(w);
        if (back != PluggedBack::Unplugged) {
            env.line.pullOut(QStringLiteral("No such file or directory"));
            if (back == PluggedBack::Twin)
                setSerial(*env.bus.find(address), d.model, 30000 + address);
            if (back == PluggedBack::OtherModel) {
                const bool behindRadio = env.bus.find(address)->behindRadio;
                env.bus.remove(address);
                env.bus.add(sim::makeInstrument(address, otherModel(d.model), {.serial = 20000u + address}))
                    .behindRadio = behindRadio;
            }
            env.line.plugIn();
        }
        env.bus.clearRequests();
        env.prompts.shown.clear();
        env.clock.setWallStart(QDateTime(QDate(2026, 3, 14), QTime(18, 0)).addMSecs(-env.clock.ms()));
        QTest::mouseClick(w->findChild<QPushButton*>(QLatin1String(d.button)), Qt::LeftButton);
        for (const auto& box : env.prompts.shown)
            if (box.buttons == platform::Buttons::OK)
                press.told << box.text;
        press.requests = env.bus.requests();
        press.closed = !w->isVisible();
        press.node = nodeText(address);
        if (w->isVisible())
            closeDialog(w);
    });
    main.RunCommand(QLatin1String(d.command));
    EXPECT_EQ(act.seen, QStringList{QLatin1String(d.dialog)});
    return press;
}

bool isWrite(const sim::LoggedRequest& r)
{
    const int f = r.function();
    const int start = r.frame.size() > 3 ? (std::uint8_t(r.frame[2]) << 8 | std::uint8_t(r.frame[3])) : -1;
    return (f == 5 || f == 6 || f == 15 || f == 16) && start != Radio::WakeTargetRegister;
}

// The writes among Requests, as bytes.
QStringList writes(const std::vector<sim::LoggedRequest>& requests)
{
    QStringList out;
    for (const auto& r : requests)
        if (isWrite(r))
            out << testsupport::hex(r.frame);
    return out;
}

// The questions to Address of who answers there, before the first write: function 17 and a read
// of the serial number (at 0x8004 or 0xF078).
QStringList identityAsked(const std::vector<sim::LoggedRequest>& requests, int address)
{
    QStringList out;
    for (const auto& r : requests) {
        if (isWrite(r))
            break;
        if (r.address() != address)
            continue;
        const int start = r.frame.size() > 3 ? (std::uint8_t(r.frame[2]) << 8 | std::uint8_t(r.frame[3])) : -1;
        if (r.function() == 17)
            out << QStringLiteral("identify");
        else if (r.function() == 3 && (start == 0x8004 || start == 0xF078))
            out << QStringLiteral("serial number");
    }
    return out;
}

QString serialText(quint32 serial) { return QStringLiteral("%1").arg(serial, 10, 10, QLatin1Char('0')); }

QString shownModel(int model) { return QLatin1String(Models::ShownName(model)); }

// The one box of a button that found Found ("a KC40 with serial number 0000020005") at the
// address of the dialog's instrument, read with serial number Serial.
QString anotherAnswers(const WritingDialog& d, const QString& found, quint32 serial)
{
    const int address = addressOf(d);
    return QStringLiteral("Nothing was written to the sensor.\r\n\r\nThe communications port was opened again since this "
                          "dialog read the %1 with serial number %2 at address %3, and another sensor answers there "
                          "now: %4.\r\n\r\n%5 closes this dialog. Then Rescan Sensors (F5), and open the dialog again "
                          "for the sensor on the line.")
        .arg(shownModel(d.model), serialText(serial))
        .arg(address)
        .arg(found, QLatin1String(d.cancel));
}

// Rescan Sensors (F5), and the instrument's node selected and read, as before a dialog is opened
// for the sensor on the line.
void rescan(Main& main, int address)
{
    main.RunCommand(QStringLiteral("mnuViewScanSensors"));
    ASSERT_TRUE(frmSensor::Loaded());
    frmSensor::Instance()->Timer1_Timer();
    selectNode(QStringLiteral("P%1").arg(address, 3, 10, QLatin1Char('0')));
}

}  // namespace

// Every dialog on the way that opens a lost port again, left open while the adapter is out:
// - plugged in again with another instrument at the address (the same model with another serial
//   number; after F5, another model): its button writes nothing (the line sees no write at all),
//   the one box says which sensor answers there and to close the dialog, Rescan Sensors and open
//   it again, the dialog stays open, and the Sensor window's node names what answers, not read;
// - with the same instrument (after F5): the button asks it who it is (function 17, its serial
//   number), then writes exactly what it writes, and says what it says, on a line that never
//   changed, where it asks nothing first.
// The radio boxes are asked through the radio host, at their own address.
TEST(WritesIntoTheInstrumentRead, EveryWritingDialogWritesOnlyIntoTheInstrumentItWasOpenedFor)
{
    for (const WritingDialog& d : writingDialogs()) {
        SCOPED_TRACE(d.name);
        const int address = addressOf(d);
        QStringList written;
        QStringList toldWritten;  // what the dialog says once it has written, if anything
        {
            shelltest::ShellEnv env;
            std::unique_ptr<Main> main = programFor(env, d);
            ASSERT_TRUE(frmSensor::Loaded());
            const Press unchanged = pressAfter(env, *main, d, PluggedBack::Unplugged);
            written = writes(unchanged.requests);
            toldWritten = unchanged.told;
            EXPECT_FALSE(written.isEmpty());
            EXPECT_EQ(identityAsked(unchanged.requests, address), QStringList{});
            closeProgram(main);
        }
        shelltest::ShellEnv env;
        std::unique_ptr<Main> main = programFor(env, d);
        ASSERT_TRUE(frmSensor::Loaded());

        const Press twin = pressAfter(env, *main, d, PluggedBack::Twin);
        EXPECT_EQ(writes(twin.requests), QStringList{});
        EXPECT_EQ(twin.told, QStringList{anotherAnswers(
                                 d, QStringLiteral("a %1 with serial number %2")
                                        .arg(shownModel(d.model), serialText(30000 + address)),
                                 10000 + address)});
        EXPECT_FALSE(twin.closed);
        EXPECT_EQ(twin.node, QStringLiteral("%1: serial number %2, not read")
                                 .arg(shownModel(d.model), serialText(30000 + address)));

        // The instrument itself in again: found after F5, and plugged in again under the dialog.
        setSerial(*env.bus.find(address), d.model, 10000 + address);
        rescan(*main, address);
        const Press same = pressAfter(env, *main, d, PluggedBack::Same);
        EXPECT_EQ(identityAsked(same.requests, address),
                  (QStringList{QStringLiteral("identify"), QStringLiteral("serial number")}));
        EXPECT_EQ(writes(same.requests), written);
        EXPECT_EQ(same.told, toldWritten);

        rescan(*main, address);
        const Press other = pressAfter(env, *main, d, PluggedBack::OtherModel);
        const int model = otherModel(d.model);
        EXPECT_EQ(writes(other.requests), QStringList{});
        // The serial number dialog has given the instrument the number typed.
        const quint32 serial = QLatin1String(d.dialog) == QLatin1String("frmSerialNumber") ? 123456789 : 10000 + address;
        EXPECT_EQ(other.told, QStringList{anotherAnswers(d,
                                                         QStringLiteral("a %1 with serial number %2")
                                                             .arg(shownModel(model), serialText(20000 + address)),
                                                         serial)});
        EXPECT_FALSE(other.closed);
        EXPECT_EQ(other.node,
                  QStringLiteral("%1: serial number %2, not read").arg(shownModel(model), serialText(20000 + address)));
        closeProgram(main);
    }
}

// As a technician meets it: the KC40 at 3 selected, Field Calibration opened by Ctrl+F, a value
// typed, the laptop closed and the adapter pulled out; at the next site it is plugged into a KP44
// at address 3. OK: nothing goes into the KP44, one box says that a KP40 with serial number
// 0000020003 answers there, and the Sensor window no longer shows the KC40 there. Esc closes the
// dialog; a click on the node shows the KP44 by its name, and so does F5, as the box says. Field Calibration opened on it, a value
// typed, the adapter pulled out and plugged in again into the same KP44: OK writes it (2.5 =
// 0.625 x 2^2: 0xA000, 0x0002 in item 1 of channel 2) and closes.
TEST(WritesIntoTheInstrumentRead, AFieldCalibrationLeftOpenAcrossAnUnplugWritesOnlyIntoItsOwnInstrument)
{
    KeyboardProgram p;
    shelltest::ShellEnv& env = p.program.env;
    selectNode(QStringLiteral("P003"));
    p.nodeReadTick();
    ASSERT_EQ(nodeText(3), QStringLiteral("KC40: Sensor 3"));
    gAccess.gbAdvancedUnlocked = true;

    QStringList told;
    bool stayedOpen = false;
    p.keys.whenOpen(QStringLiteral("frmFieldCal"), [&](QWidget* d) {
        auto* item = d->findChild<QLineEdit*>(QStringLiteral("txtCalValue(1)"));
        item->setFocus();
        item->selectAll();
        p.keys.type(QStringLiteral("2.5"));
        env.line.pullOut(QStringLiteral("No such file or directory"));
        env.bus.remove(3);
        env.bus.add(sim::makeInstrument(3, ModelCode::KP44, {.serial = 20003}));
        env.line.plugIn();
        env.bus.clearRequests();
        env.prompts.shown.clear();
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        told = env.prompts.texts();
        stayedOpen = d->isVisible();
        p.keys.press(Qt::Key_Escape);
    });
    p.keys.press(Qt::CTRL | Qt::Key_F);
    ASSERT_EQ(p.keys.unopened(), QStringList{});
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(told, QStringList{QStringLiteral(
                        "Nothing was written to the sensor.\r\n\r\nThe communications port was opened again since this "
                        "dialog read the KC40 with serial number 0000010003 at address 3, and another sensor answers "
                        "there now: a KP40 with serial number 0000020003.\r\n\r\nCancel closes this dialog. Then Rescan "
                        "Sensors (F5), and open the dialog again for the sensor on the line.")});
    EXPECT_EQ(sim::writeJournal(env.bus, 3).size(), 0u);
    EXPECT_EQ(p.program.writes(), QStringList{});
    // The Sensor window shows what answers there, and nothing of the KC40.
    EXPECT_EQ(nodeText(3), QStringLiteral("KP40: serial number 0000020003, not read"));
    frmSensor& sensors = *frmSensor::Instance();
    EXPECT_EQ(sensors.findChild<QLabel*>(QStringLiteral("lblNoSensor"))->text(), QStringLiteral("Can't read selected sensor"));
    EXPECT_TRUE(sensors.findChild<QLabel*>(QStringLiteral("lblNoSensor"))->isVisibleTo(&sensors));
    EXPECT_FALSE(sensors.findChild<QWidget*>(QStringLiteral("picPanelSensor"))->isVisibleTo(&sensors));

    // A click on the node reads what answers there in full.
    sensors.Tree_NodeClick(QStringLiteral("P003"));
    sensors.Timer1_Timer();
    EXPECT_EQ(nodeText(3), QStringLiteral("KP40: Sensor 3"));
    EXPECT_FALSE(sensors.findChild<QLabel*>(QStringLiteral("lblNoSensor"))->isVisibleTo(&sensors));
    EXPECT_TRUE(sensors.findChild<QWidget*>(QStringLiteral("picPanelSensor"))->isVisibleTo(&sensors));

    // As the box says: F5, and the dialog again for the sensor on the line.
    env.prompts.shown.clear();
    p.keys.press(Qt::Key_F5);
    p.nodeReadTick();
    selectNode(QStringLiteral("P003"));
    p.nodeReadTick();
    EXPECT_EQ(nodeText(3), QStringLiteral("KP40: Sensor 3"));
    bool closed = false;
    p.keys.whenOpen(QStringLiteral("frmFieldCal"), [&](QWidget* d) {
        d->findChild<QListWidget*>(QStringLiteral("lvChannels"))->setCurrentRow(1);
        auto* item = d->findChild<QLineEdit*>(QStringLiteral("txtCalValue(1)"));
        item->setFocus();
        item->selectAll();
        p.keys.type(QStringLiteral("2.5"));
        env.line.pullOut(QStringLiteral("No such file or directory"));
        env.line.plugIn();
        env.prompts.shown.clear();
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        closed = !d->isVisible();
        if (!closed)
            p.keys.press(Qt::Key_Escape);
    });
    p.program.writes();
    p.keys.press(Qt::CTRL | Qt::Key_F);
    EXPECT_TRUE(closed);
    EXPECT_EQ(env.prompts.texts(), QStringList{});
    EXPECT_EQ(sim::wordsWrittenAt(env.bus, 3, sim::fieldItemRegister(*env.bus.find(3), 1, 1)),
              (std::vector<int>{0xA000, 0x0002}));
}
