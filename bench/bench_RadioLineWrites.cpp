// The writes of four actions into an instrument on a slow radio line, as the user gives them in
// the program's own windows: every reply of the line comes 400 ms after its request, and the link
// runs at the radio network preset (1500 ms time-out, three retries). Set Sensor Name (the name
// dialog's OK), Field Calibration's OK (an item of a KC40's channel), Session Start (the Session
// window's Start, the clock set to the PC's) and Erase All Sessions (a KP44 holding two). The line
// runs on the virtual clock, so the line time of each (what the user waits) is exact and costs no
// real time; the node of the instrument is read just before the dialog opens.
//
// Each action is measured twice: given at once ("at_once": the OK right after the dialog opened),
// and after the dialog stood open two seconds ("after_2s": a user filling it in, the line quiet
// meanwhile).
//   line_s     the line time from the click to the end of its last request (the time column)
//   requests   the requests the action sent
//   boxes      the boxes it showed (questions included)
//
// The benchmark uses only what older versions of the program have too (the windows' object
// names, Main::RunCommand, the simulator's bus), so that it builds there for a side-by-side run.

#include "BenchSupport.h"

#include "app/InstallServices.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "platform/Places.h"
#include "sensor/Models.h"
#include "sensorwindow/frmSensor.h"
#include "sessions/frmSession.h"
#include "shell/Main.h"

#include "Flash.h"
#include "Profiles.h"
#include "SimLine.h"
#include "VirtualClock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

constexpr qint64 kReplyDelayUs = 400000;
constexpr int kName = 5;      // a KP44: the name, Session Start
constexpr int kField = 6;     // a KC40: Field Calibration
constexpr int kErase = 7;     // a KP44 holding two sessions: Erase All Sessions

// No key held, no beep, no document opened.
class Desktop : public platform::Desktop {
public:
    bool ctrlDown() override { return false; }
    bool altDown() override { return false; }
    void beep() override {}
    platform::Pointer pointer() override { return pointer_; }
    void setPointer(platform::Pointer pointer) override { pointer_ = pointer; }
    bool openDocument(const QString&) override { return true; }

private:
    platform::Pointer pointer_ = platform::Pointer::Default;
};

// Every question answered Yes (OK), every box noted.
class YesPrompts : public platform::Prompts {
public:
    int shown = 0;
    platform::Answer message(const QString&, platform::Icon, platform::Buttons buttons, const QString&,
                             platform::Answer defaultAnswer) override
    {
        ++shown;
        switch (buttons) {
        case platform::Buttons::YesNo:
        case platform::Buttons::YesNoCancel: return platform::Answer::Yes;
        case platform::Buttons::OKCancel: return platform::Answer::OK;
        default: return defaultAnswer;
        }
    }
};

// The program on the slow line: the three instruments, the main window with every window's
// service, the Sensor window with the line scanned.
struct World {
    QTemporaryDir dir;
    platform::FixedPlaces places{dir.path(), dir.path(), dir.filePath(QStringLiteral("bench.ini"))};
    YesPrompts prompts;
    Desktop desktop;
    sim::VirtualClock clock;
    sim::Bus bus;
    sim::SimLine line{bus, clock};
    std::unique_ptr<Main> main;

    World()
    {
        clock.eventTurnMs = 0;
        platform::setPlaces(&places);
        platform::setPrompts(&prompts);
        platform::setDesktop(&desktop);
        platform::setClock(&clock);
        bus.add(sim::makeInstrument(kName, Models::Code(Model::KP44)));
        bus.add(sim::makeInstrument(kField, Models::Code(Model::KC40)));
        auto& logger = static_cast<sim::LoggingInstrument&>(bus.add(sim::makeInstrument(kErase, Models::Code(Model::KP44))));
        logger.addSessions(2, 10);
        bus.addReplyFilter([](const QByteArray&, std::vector<sim::ReplyPart> reply) {
            for (sim::ReplyPart& part : reply)
                part.delayUs += kReplyDelayUs;
            return reply;
        });
        line.open(QStringLiteral("sim"), platform::SerialSettings{}, platform::Handshake::None);
        platform::setSerial(&line);
        main = std::make_unique<Main>();
        main->resize(1000, 700);
        main->show();
        platform::setSerial(&line);
        program::InstallServices();
        QCoreApplication::processEvents();
        gAccess.gbConnected = true;
        gAccess.gbAdvancedUnlocked = true;
        gComm.giMinAddress = kName;
        gComm.giMaxAddress = kErase;
        gComm.giTimeout = 1500;
        gComm.giRetries = 3;
        frmSensor::Install();
        frmSensor::Display(0, 999);
        if (frmSensor* w = frmSensor::Instance())
            w->Timer1_Timer();
    }
    ~World()
    {
        if (frmSensor* w = frmSensor::Instance())
            w->CloseWindow();
        main.reset();
        QCoreApplication::processEvents();
        platform::setSerial(nullptr);
        platform::setClock(nullptr);
        platform::setDesktop(nullptr);
        platform::setPrompts(nullptr);
        platform::setPlaces(nullptr);
    }

    bool ready() const { return frmSensor::Instance() && frmSensor::CurrentSensor(); }

    // The instrument's node selected and read, as a click on it reads it.
    void select(int address)
    {
        frmSensor* w = frmSensor::Instance();
        w->Tree_NodeClick(QStringLiteral("P%1").arg(address, 3, 10, QLatin1Char('0')));
        w->Timer1_Timer();
    }
};

// What one click cost.
struct Cost {
    qint64 lineMs = 0;
    std::size_t requests = 0;
    int boxes = 0;
};

// Clicks Button after WaitMs of the user's time (the line quiet), and measures the click.
Cost click(World& w, QAbstractButton* button, int waitMs)
{
    w.clock.advanceMs(waitMs);
    w.bus.clearRequests();
    const int boxes = w.prompts.shown;
    const qint64 start = w.clock.ms();
    if (button)
        button->click();
    return {w.clock.ms() - start, w.bus.requests().size(), w.prompts.shown - boxes};
}

QWidget* openWindow(const char* name)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String(name) && top->isVisible())
            return top;
    return nullptr;
}

// Runs Act in the modal dialog Command opens, once it shows; the dialog is closed after it if
// it is still open.
void inDialog(World& w, const char* command, const char* dialog, const std::function<void(QWidget*)>& act)
{
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* d = openWindow(dialog);
        if (!d)
            return;
        poll.stop();
        act(d);
        if (d->isVisible())
            d->close();
    });
    poll.start();
    w.main->RunCommand(QLatin1String(command));
}

void report(benchmark::State& state, const Cost& cost)
{
    state.SetIterationTime(double(cost.lineMs) / 1000.0);
    state.counters["line_s"] = double(cost.lineMs) / 1000.0;
    state.counters["requests"] = double(cost.requests);
    state.counters["boxes"] = cost.boxes;
}

void SetSensorName(benchmark::State& state)
{
    const int waitMs = int(state.range(0));
    for (auto _ : state) {
        World w;
        if (!w.ready()) {
            state.SkipWithError("the Sensor window found no instrument");
            break;
        }
        w.select(kName);
        Cost cost;
        inDialog(w, "mnuConfigDescription", "frmDescription", [&](QWidget* d) {
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("txtSensorName"));
            if (name)
                name->setText(QStringLiteral("Well 9"));
            cost = click(w, d->findChild<QAbstractButton*>(QStringLiteral("cmdOK")), waitMs);
        });
        report(state, cost);
    }
}

void FieldCalibrationOK(benchmark::State& state)
{
    const int waitMs = int(state.range(0));
    for (auto _ : state) {
        World w;
        if (!w.ready()) {
            state.SkipWithError("the Sensor window found no instrument");
            break;
        }
        w.select(kField);
        Cost cost;
        inDialog(w, "mnuConfigFieldCal", "frmFieldCal", [&](QWidget* d) {
            if (auto* channels = d->findChild<QListWidget*>(QStringLiteral("lvChannels")))
                channels->setCurrentRow(0);
            if (auto* item = d->findChild<QLineEdit*>(QStringLiteral("txtCalValue(1)")))
                item->setText(QStringLiteral("2.5"));
            cost = click(w, d->findChild<QAbstractButton*>(QStringLiteral("cmdOK")), waitMs);
        });
        report(state, cost);
    }
}

void SessionStartClicked(benchmark::State& state)
{
    const int waitMs = int(state.range(0));
    for (auto _ : state) {
        World w;
        if (!w.ready()) {
            state.SkipWithError("the Sensor window found no instrument");
            break;
        }
        w.select(kName);
        w.main->RunCommand(QStringLiteral("mnuSessionNew"));
        frmSession* session = frmSession::Instance();
        if (!session) {
            state.SkipWithError("no Session window");
            break;
        }
        if (auto* id = session->findChild<QLineEdit*>(QStringLiteral("txtSessionID")))
            id->setText(QStringLiteral("Pier"));
        const Cost cost = click(w, session->findChild<QAbstractButton*>(QStringLiteral("cmdStart")), waitMs);
        if (frmSession* open = frmSession::Instance())
            open->close();
        QCoreApplication::processEvents();
        report(state, cost);
    }
}

void EraseAllSessions(benchmark::State& state)
{
    const int waitMs = int(state.range(0));
    for (auto _ : state) {
        World w;
        if (!w.ready()) {
            state.SkipWithError("the Sensor window found no instrument");
            break;
        }
        w.select(kErase);
        // The menu item stands for the click; the question it asks is answered at once.
        w.clock.advanceMs(waitMs);
        w.bus.clearRequests();
        const int boxes = w.prompts.shown;
        const qint64 start = w.clock.ms();
        w.main->RunCommand(QStringLiteral("mnuSessionsErase"));
        report(state, {w.clock.ms() - start, w.bus.requests().size(), w.prompts.shown - boxes});
    }
}

}  // namespace

BENCHMARK(SetSensorName)->ArgName("wait_ms")->Arg(0)->Arg(2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(FieldCalibrationOK)->ArgName("wait_ms")->Arg(0)->Arg(2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(SessionStartClicked)->ArgName("wait_ms")->Arg(0)->Arg(2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(EraseAllSessions)->ArgName("wait_ms")->Arg(0)->Arg(2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) { return bench::runBenchmarks<QApplication>(argc, argv); }
