// Every write into an instrument goes only into the one the action was opened for: the adapter
// may stay in while the lead moves to another instrument at the same address, or be plugged into
// another one. Every action that writes into the instrument selected in the Sensor window, as the
// program opens it, and the scene as a technician meets it.

#include "KeyboardUser.h"
#include "MenuProgram.h"

#include "ChannelProfiles.h"
#include "Firmware.h"
#include "Flash.h"
#include "HexFiles.h"
#include "LeadMoveTime.h"
#include "PtyServer.h"
#include "ModelCodes.h"
#include "Profiles.h"
#include "RadioHost.h"
#include "SettingsRegisters.h"
#include "WriteJournal.h"

#include "app/InstallServices.h"
#include "link/Globals.h"
#include "platform/QtSerialLine.h"
#include "link/RadioHost.h"
#include "sensor/ChannelTypes.h"
#include "sensor/Models.h"
#include "sensor/RegisterMap.h"
#include "sessions/frmSession.h"
#include "sensorwindow/frmSensor.h"
#include "shell/Main.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

using namespace apptest;

namespace {

constexpr int kAddress = 5;

// An action that writes into the instrument selected in the Sensor window: the instrument it is
// tried on (at address 5, or the radio box behind the radio host at 3; Make, when given, builds
// it), how it runs (Run calls Tried::move at the moment the action is open: before the button
// that writes, or at the question before the write), and what is typed or chosen first.
struct Tried;
struct Action {
    const char* name;
    int model;
    std::function<void(Tried&)> run;
    std::function<void(sim::ModelInstrument&)> setUp = {};
    int firmware = -1;
};

// One try of an action: the program, and the move of the lead (done once, when Run says).
struct Tried {
    shelltest::ShellEnv& env;
    Main& main;
    int address;
    std::function<void()> move;
    QStringList named;  // what the action showed beyond its boxes (a batch row's status)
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

// The dialog the command opens: Edit, the lead moves, then the button; a dialog still open is
// closed.
std::function<void(Tried&)> inDialog(const char* command, const char* dialog, const char* button,
                                     std::function<void(QWidget*)> edit = {})
{
    return [=](Tried& t) {
        ModalHandler act(dialog, [&](QWidget* w) {
            if (edit)
                edit(w);
            t.move();
            QTest::mouseClick(w->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
            if (w->isVisible())
                closeDialog(w);
        });
        t.main.RunCommand(QLatin1String(command));
        EXPECT_EQ(act.seen, QStringList{QLatin1String(dialog)});
    };
}

// A command that writes at once (the lead moved just before it), or after a question (the lead
// moves while the question is up).
std::function<void(Tried&)> command(const char* item, bool movesAtTheQuestion = false)
{
    return [=](Tried& t) {
        if (!movesAtTheQuestion)
            t.move();
        t.main.RunCommand(QLatin1String(item));
    };
}

// Session > New: the Session window for the selected instrument, a name, the lead moves, Start.
void sessionWindowStart(Tried& t)
{
    t.main.RunCommand(QStringLiteral("mnuSessionNew"));
    frmSession* w = frmSession::Instance();
    ASSERT_NE(w, nullptr);
    type(w, "txtSessionID", "Pier");
    t.move();
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("cmdStart")), Qt::LeftButton);
    if (frmSession::Instance())
        frmSession::Instance()->mnuFileClose();
}

// Batch Session Erase: the selected instrument's row ticked (the only one on the line), OK, the
// lead moves while the question is up; what each row says is kept.
void batchErase(Tried& t)
{
    ModalHandler act("frmBatchOperations", [&](QWidget* w) {
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        auto* rows = w->findChild<QTreeWidget*>(QStringLiteral("lv"));
        for (int r = 0; rows && r < rows->topLevelItemCount(); ++r)
            t.named << rows->topLevelItem(r)->text(3);
        closeDialog(w);
    });
    t.main.RunCommand(QStringLiteral("mnuSessionBatchErase"));
    EXPECT_EQ(act.seen, QStringList{QStringLiteral("frmBatchOperations")});
}

// Download Firmware with an image of the instrument's size; the lead moves at the question that
// asks for the go-ahead.
void downloadFirmware(Tried& t)
{
    const QString file = t.env.dir.filePath(QStringLiteral("image.hex"));
    QFile hex(file);
    ASSERT_TRUE(hex.open(QIODevice::WriteOnly));
    hex.write(firmwaretest::hexFile(QByteArray(8192, '\x5a')));
    hex.close();
    t.env.prompts.answerOpen(file);
    gAccess.gbAdvancedUnlocked = true;
    t.main.RunCommand(QStringLiteral("mnuConfigAdvFirmware"));
    t.env.prompts.openAnswers.clear();
}

// A data logger in a session, with two sessions in its flash; Paused: its session paused.
std::function<void(sim::ModelInstrument&)> inSession(bool paused = false)
{
    return [=](sim::ModelInstrument& i) {
        auto& logger = static_cast<sim::LoggingInstrument&>(i);
        logger.addSessions(2, 10);
        logger.state.session = paused ? 2 : 3;
    };
}

const std::vector<Action>& actions()
{
    const auto logger = [](sim::ModelInstrument& i) {
        i.setRegs(0xFD24, {50, 20, 4});
        i.setRegs(0xFD10, {0x0003, 0x0010, 0, 0});
        sim::setChannelType(i, 7, ChannelTypes::Code(ChannelType::TippingBucket));
        for (int c = 0; c < 32; ++c)
            sim::setOneWireId(i, c, QByteArray(8, '\xFF'));
        sim::setOneWireId(i, 1, QByteArray::fromHex("28FF641E0F0000A3"));
    };
    static const std::vector<Action> table = {
        {"name", ModelCode::KP44,
         inDialog("mnuConfigDescription", "frmDescription", "cmdOK", [](QWidget* w) { type(w, "txtSensorName", "Well 9"); })},
        {"serial number", ModelCode::KP44,
         inDialog("mnuConfigFactorySerial", "frmSerialNumber", "cmdOK",
                  [](QWidget* w) { type(w, "txtSerialNo", "123456789"); })},
        {"sensor clock", ModelCode::KXR,
         inDialog("mnuConfigClock", "frmSensorClock", "cmdSet",
                  [](QWidget* w) {
                      w->findChild<QDateEdit*>(QStringLiteral("DTPicker1"))->setDate(QDate(2026, 3, 14));
                      w->findChild<QTimeEdit*>(QStringLiteral("DTPicker2"))->setTime(QTime(9, 26, 53));
                  }),
         logger, 0x0206},
        {"sensor baud rate", ModelCode::KP44,
         inDialog("mnuConfigureBaud", "frmSensorBaud", "cmdOK", [](QWidget* w) { chooseAnother(w, "cboBaud"); })},
        {"field calibration", ModelCode::KC40,
         inDialog("mnuConfigFieldCal", "frmFieldCal", "cmdOK", calibrationItem(0, 1, "2.5"))},
        {"advanced calibration", ModelCode::KC40,
         inDialog("mnuConfigAdvCal", "frmFactoryCal", "cmdOK", calibrationItem(1, 2, "0.6"))},
        {"channel ranges", ModelCode::KP44, inDialog("mnuConfigFactoryRange", "frmRange", "cmdOK")},
        {"direct read units", ModelCode::KP44,
         inDialog("mnuConfigAdvDirectReadUnits", "frmDirectUnits", "cmdOK",
                  [](QWidget* w) { chooseAnother(w, "cboPressure"); })},
        {"continuous rate", ModelCode::KP44,
         inDialog("mnuConfigContinuous", "frmContinuous", "cmdOK", [](QWidget* w) { chooseAnother(w, "cboRate"); })},
        {"filtering level", ModelCode::KP44,
         inDialog("mnuConfigureFilteringLevel", "frmFilteringLevel", "cmdOK",
                  [](QWidget* w) { chooseAnother(w, "cboLevel"); }),
         [](sim::ModelInstrument& i) { i.setReg(0xFC10, 8); }},
        {"monitor settings", ModelCode::Pelagix, inDialog("mnuConfigMonitorSettings", "frmMonitorSettings", "cmdOK"), {},
         0x0100},
        {"warm-up time", ModelCode::KXR,
         inDialog("mnuConfigWarmUp", "frmWarmUp", "cmdOK", [](QWidget* w) { type(w, "txtWarmUp", "1500"); }), logger,
         0x0206},
        {"accumulator settings", ModelCode::KXR,
         inDialog("mnuConfigAccumulatorSettings", "frmAccumulatorSettings", "cmdOK",
                  [](QWidget* w) {
                      for (QCheckBox* box : w->findChildren<QCheckBox*>())
                          box->setChecked(true);
                  }),
         logger, 0x0206},
        {"accumulator reset", ModelCode::KXR, inDialog("mnuConfigResetAccumulator", "frmResetAccumulator", "cmdOK"),
         logger, 0x0206},
        {"SDI-12 reports", ModelCode::KXR,
         inDialog("mnuConfigAdvSDI12Setup", "frmKXRSDIDesc", "btSave",
                  [](QWidget* w) { w->findChildren<QCheckBox*>(QStringLiteral("tbBase")).at(2)->click(); }),
         logger, 0x0206},
        {"1-Wire table", ModelCode::KXR,
         inDialog("mnuConfigureOneWireTable", "frm1WQuery", "btAdd",
                  [](QWidget* w) {
                      w->findChild<QPushButton*>(QStringLiteral("btSaveAll"))->click();  // lists channel 2's ID
                      w->findChild<QTableWidget*>(QStringLiteral("fgSensorID"))->setCurrentCell(4, 0);
                      w->findChild<QTableWidget*>(QStringLiteral("fgSelect"))->setCurrentCell(0, 0);
                  }),
         logger, 0x0206},
        {"RF module", ModelCode::Orvalle,
         inDialog("mnuConfigureRadio", "frmRFConfig", "btAccept",
                  [](QWidget* w) { w->findChild<QToolButton*>(QStringLiteral("UDHopTimeUp"))->click(); }),
         [](sim::ModelInstrument& i) { i.setRegs(0x0100, {1, 20}); }},
        {"radio time-outs", ModelCode::KORO, inDialog("mnuConfigTimeouts", "frmKOROTimeouts", "cmdOK")},
        {"radio power saver", ModelCode::KORO, inDialog("mnuConfigWakeup", "frmKOROWakeup", "cmdOK")},
        {"sensor address", ModelCode::KP44,
         inDialog("mnuConfigAddress", "frmAddress", "cmdOK",
                  [](QWidget* w) { w->findChild<QComboBox*>(QStringLiteral("cboAddress"))->setCurrentText(QStringLiteral(" 7")); })},
        {"session pause", ModelCode::KP44, command("mnuSessionPause"), inSession()},
        {"session resume", ModelCode::KP44, command("mnuSessionResume"), inSession(true)},
        {"session terminate", ModelCode::KP44, command("mnuSessionTerminate", true), inSession()},
        {"erase all sessions", ModelCode::KP44, command("mnuSessionsErase", true), inSession()},
        {"batch session erase", ModelCode::KP44, batchErase, inSession()},
        {"session window start", ModelCode::KP44, sessionWindowStart},
        {"initialize", ModelCode::KC40, inDialog("mnuUtilitiesInitialize", "frmSensorInitialize", "cmdOK")},
        {"initialize: clear", ModelCode::KC40, inDialog("mnuUtilitiesInitialize", "frmSensorInitialize", "cmdClear")},
        {"download firmware", ModelCode::KXR, downloadFirmware, {}, 0x0206},
    };
    return table;
}

// The radio boxes sit behind the radio host, at 3; every other instrument is on the line at 5.
int addressOf(const Action& a) { return a.model == ModelCode::KORO ? 3 : kAddress; }

// Another model for the one the action was opened for.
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

// The instrument of the action's model at its address (the serial number 10000 + its address
// unless Serial is given), as quorvex-sim serves one (a logger takes a firmware download).
std::unique_ptr<sim::ModelInstrument> instrumentFor(sim::Bus& bus, const Action& a, int model, quint32 serial = 0)
{
    sim::ProfileOptions options;
    options.firmware = model == a.model ? a.firmware : -1;
    options.serial = serial;
    if (serial != 0)
        options.description = QStringLiteral("Moved in");
    return sim::makeServedInstrument(bus, addressOf(a), model, options);
}

// The real line: the simulator's bus served on a pseudo-terminal, opened through QSerialPort, on
// the system's clock (moved on by the time a lead move takes, instead of waiting for it).
struct RealLine {
    platform::QtSerialLine line;
    testsupport::SteppedClock clock;
    std::unique_ptr<sim::PtyServer> server;
    shelltest::ShellEnv* env = nullptr;
    ~RealLine()
    {
        line.close();
        server.reset();
        if (env) {
            platform::setSerial(&env->line);
            platform::setClock(&env->clock);
        }
    }
};

// The program on a line with the action's instrument (on the pseudo-terminal of Real when given),
// scanned, its node selected.
std::unique_ptr<Main> programFor(shelltest::ShellEnv& env, const Action& a, RealLine* real = nullptr)
{
    if (real) {
        real->env = &env;
        real->server = env.serveOnCom3();
        env.ports.openable << (real->server ? real->server->path() : QString());
    } else {
        env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
        env.ports.openable << QStringLiteral("/dev/simport3");
    }
    gMode.gbFactoryMode = true;  // the serial number and the ranges
    if (a.model == ModelCode::KORO) {
        auto& host = static_cast<sim::RadioHost&>(
            env.bus.add(std::make_unique<sim::RadioHost>(env.bus, Radio::HostAddress, ModelCode::Halcyne)));
        host.addRemote(instrumentFor(env.bus, a, a.model));
        host.appendRoute({3, 3});
    } else {
        env.bus.add(instrumentFor(env.bus, a, a.model));
    }
    if (a.setUp)
        a.setUp(static_cast<sim::ModelInstrument&>(*env.bus.find(addressOf(a))));
    std::unique_ptr<Main> main;
    if (real) {
        main = env.start();
        platform::setSerial(&real->line);
        platform::setClock(&real->clock);
        // On the system's clock the scan takes the address alone, with a time-out a pseudo-terminal
        // meets at once.
        gComm.giTimeout = 100;
        gComm.giMinAddress = addressOf(a);
        gComm.giMaxAddress = addressOf(a);
        program::InstallServices();
        main->RunCommand(QStringLiteral("mnuViewScanSensors"));
        if (frmSensor* w = frmSensor::Instance())
            w->Timer1_Timer();
    } else {
        main = startProgram(env);
    }
    gAccess.gbAdvancedUnlocked = true;  // the password given
    selectNode(QStringLiteral("P%1").arg(addressOf(a), 3, 10, QLatin1Char('0')));
    return main;
}

QString nodeText(int address)
{
    const SensorTreeNode* node =
        frmSensor::Instance()->tree().find(QStringLiteral("P%1").arg(address, 3, 10, QLatin1Char('0')));
    return node ? node->text : QString();
}

bool isWrite(const sim::LoggedRequest& r)
{
    const int f = r.function();
    const int start = r.frame.size() > 3 ? (std::uint8_t(r.frame[2]) << 8 | std::uint8_t(r.frame[3])) : -1;
    return (f == 5 || f == 6 || f == 15 || f == 16) && start != Radio::WakeTargetRegister;
}

// The writes among Requests, as bytes: every write into the instrument but a flash page chosen for
// a read (which selects what the window registers show and changes nothing the instrument keeps).
QStringList writes(const std::vector<sim::LoggedRequest>& requests)
{
    QStringList out;
    for (const auto& r : requests) {
        const int start = r.frame.size() > 3 ? (std::uint8_t(r.frame[2]) << 8 | std::uint8_t(r.frame[3])) : -1;
        if (isWrite(r) && !(start == RegisterMap::Flash::PageRegister && r.frame.size() == 11))
            out << testsupport::hex(r.frame);
    }
    return out;
}

// The questions to Address of who answers there, before the first write: function 17 and a read
// of the serial number (at 0x8004 or 0xF078).
QStringList identityAsked(const std::vector<sim::LoggedRequest>& requests, int address)
{
    QStringList out;
    for (const auto& r : requests) {
        if (isWrite(r) && !writes({r}).isEmpty())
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

// Rescan Sensors (F5), and the instrument's node selected and read, as before an action is opened
// for the sensor on the line.
void rescan(Main& main, int address)
{
    main.RunCommand(QStringLiteral("mnuViewScanSensors"));
    ASSERT_TRUE(frmSensor::Loaded());
    frmSensor::Instance()->Timer1_Timer();
    selectNode(QStringLiteral("P%1").arg(address, 3, 10, QLatin1Char('0')));
}

// Where the lead goes while the action is open.
enum class Lead { Stays, Twin, OtherModel };

// What one try did from the moment the lead moved: the requests, the boxes (questions left out)
// and what the action named besides, and the node of the address in the Sensor window after it.
struct Outcome {
    std::vector<sim::LoggedRequest> requests;
    QStringList told;
    QString node;
    bool moved = false;
};

Outcome tryAction(shelltest::ShellEnv& env, Main& main, const Action& a, Lead lead)
{
    const int address = addressOf(a);
    Outcome out;
    std::size_t requestsFrom = 0;
    std::size_t shownFrom = 0;
    Tried t{env, main, address, {}, {}};
    t.move = [&] {
        if (out.moved)
            return;
        out.moved = true;
        // The user's time at the dialog or the question: longer than a lead takes to move, so the
        // line shows no longer who answers, whether the lead moved or not.
        if (auto* stepped = dynamic_cast<testsupport::SteppedClock*>(&platform::clock()))
            stepped->leadMoveTakesTime();
        else
            testsupport::leadMoveTakesTime(env.clock);
        if (lead == Lead::Twin)
            env.bus.moveLead(instrumentFor(env.bus, a, a.model, 30000u + quint32(address)));
        if (lead == Lead::OtherModel)
            env.bus.moveLead(instrumentFor(env.bus, a, otherModel(a.model), 20000u + quint32(address)));
        requestsFrom = env.bus.requests().size();
        shownFrom = env.prompts.shown.size();
    };
    // The questions before a write are answered Yes and OK; the lead moves while the first is up
    // if it has not yet.
    env.prompts.onShow = [&](const testsupport::ScriptedPrompts::Shown& shown) {
        if (shown.buttons == platform::Buttons::YesNo || shown.buttons == platform::Buttons::OKCancel) {
            const platform::Answer yes =
                shown.buttons == platform::Buttons::YesNo ? platform::Answer::Yes : platform::Answer::OK;
            t.move();
            env.prompts.answer(yes);
        }
    };
    env.clock.setWallStart(QDateTime(QDate(2026, 3, 14), QTime(18, 0)).addMSecs(-env.clock.ms()));
    a.run(t);
    env.prompts.onShow = {};
    EXPECT_TRUE(out.moved) << "the action never came to its write";
    const std::vector<sim::LoggedRequest> all = env.bus.requests();
    out.requests.assign(all.begin() + long(std::min(requestsFrom, all.size())), all.end());
    for (std::size_t i = shownFrom; i < env.prompts.shown.size(); ++i)
        if (env.prompts.shown[i].buttons == platform::Buttons::OK)
            out.told << env.prompts.shown[i].text;
    out.told << t.named;
    out.node = frmSensor::Loaded() ? nodeText(address) : QString();
    return out;
}

}  // namespace

// Every action that writes into the instrument the Sensor window selected, the adapter left in
// while the lead moves to another instrument at the same address as the action is open (the
// port never closes):
// - the same model with another serial number, and another model: nothing written into it (the
//   line sees no write at all but a flash page chosen for a read), one box (or the batch row)
//   names what answers, and the Sensor window's node names it, not read;
// - the lead not moved: the action asks who answers (function 17, then the serial number: two
//   requests) before its first write, and writes.
// The user takes longer at the dialog (or its question) than a lead takes to move, so the line
// never shows that the instrument is still the one read.
static void everyActionWritesOnlyIntoItsInstrument(bool onAPseudoTerminal, const std::set<QString>& only = {})
{
    for (const Action& a : actions()) {
        if (!only.empty() && !only.count(QLatin1String(a.name)))
            continue;
        SCOPED_TRACE(a.name);
        const int address = addressOf(a);
        shelltest::ShellEnv env;
        std::optional<RealLine> real;
        if (onAPseudoTerminal)
            real.emplace();
        std::unique_ptr<Main> main = programFor(env, a, real ? &*real : nullptr);
        ASSERT_TRUE(frmSensor::Loaded());
        for (const Lead lead : {Lead::Twin, Lead::OtherModel}) {
            SCOPED_TRACE(lead == Lead::Twin ? "the same model, another serial number" : "another model");
            const int model = lead == Lead::Twin ? a.model : otherModel(a.model);
            const quint32 serial = (lead == Lead::Twin ? 30000u : 20000u) + quint32(address);
            const Outcome moved = tryAction(env, *main, a, lead);
            EXPECT_EQ(writes(moved.requests), QStringList{});
            EXPECT_EQ(moved.told.filter(QStringLiteral("%1 with serial number %2").arg(shownModel(model), serialText(serial)))
                              .size() +
                          moved.told.filter(QStringLiteral("(%1, serial number %2)").arg(shownModel(model), serialText(serial)))
                              .size(),
                      1)
                << moved.told.join(QStringLiteral(" | ")).toStdString();
            EXPECT_EQ(moved.told.size(), 1) << moved.told.join(QStringLiteral(" | ")).toStdString();
            // The node names what answers: not read, or read in full where the action reads the
            // instrument again when it ends (the name, the batch erase).
            EXPECT_TRUE(moved.node ==
                            QStringLiteral("%1: serial number %2, not read").arg(shownModel(model), serialText(serial)) ||
                        moved.node == QStringLiteral("%1: Moved in").arg(shownModel(model)))
                << moved.node.toStdString();
            // The lead back, and the instrument read again (F5), as the box says.
            ASSERT_TRUE(env.bus.moveLeadBack(address));
            rescan(*main, address);
        }
        const Outcome same = tryAction(env, *main, a, Lead::Stays);
        EXPECT_EQ(identityAsked(same.requests, address),
                  (QStringList{QStringLiteral("identify"), QStringLiteral("serial number")}));
        EXPECT_FALSE(writes(same.requests).isEmpty());
        closeProgram(main);
    }
}

TEST(WritesIntoTheInstrumentRead, EveryActionWritesOnlyIntoTheInstrumentItWasOpenedFor)
{
    everyActionWritesOnlyIntoItsInstrument(false);
}

// The same through QSerialPort on a pseudo-terminal, on the system's clock: an action of each
// kind (a settings dialog, a calibration, the address, a session command with and without its
// question, the batch erase, the Session window's Start, the initialisation, the firmware).
TEST(WritesIntoTheInstrumentRead, EveryKindOfActionOnARealSerialLine)
{
    everyActionWritesOnlyIntoItsInstrument(
        true, {QStringLiteral("name"), QStringLiteral("field calibration"), QStringLiteral("sensor address"),
               QStringLiteral("session pause"), QStringLiteral("erase all sessions"), QStringLiteral("batch session erase"),
               QStringLiteral("session window start"), QStringLiteral("initialize"), QStringLiteral("download firmware")});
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
                        "Nothing was written to the sensor.\r\n\r\nThis dialog was opened for the KC40 with serial number "
                        "0000010003 at address 3, and another sensor answers there now: a KP40 with serial number "
                        "0000020003.\r\n\r\nCancel closes this dialog. Then Rescan Sensors (F5), and open the dialog again "
                        "for the sensor on the line.")});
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
