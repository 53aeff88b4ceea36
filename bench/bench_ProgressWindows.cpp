// The processor time the windows of the long operations add to the work they show, for 100,000
// records, with the main window shown (its status bar and activity lights take part), on the
// offscreen platform unless QT_QPA_PLATFORM names another:
//   UploadWindow100k   a session uploaded through the upload window, against the same upload
//                      written without any window (the batch's quiet writer, as bench_Upload)
//   BatchWindow100k    the batch upload through the Batch Operations window, against the batch
//                      upload with no window
//   CsvExportWindow100k  a data file opened in the File Display window and exported as CSV from
//                      it, against the same file read, laid out and written without a window
// Goal: the window costs at most 2 s of processor time on top of the windowless work.
//
// The upload and the batch upload read the in-process simulator, as bench_Upload does: its line
// carries the bytes on the virtual clock at 38,400 baud, so that the windows see the time pass
// as on a real line (about six minutes for the session) while the processor does only the
// program's work and the simulator's. The File Display window runs on the system clock. The
// figures are the process's processor time:
//   window_cpu_s      the run through the window
//   windowless_cpu_s  the same work without a window
//   extra_cpu_s       the difference: what the window costs
//   extra_thread_cpu_s  the same for the program's own thread
//   line_s            the time the upload takes on the line (the virtual clock)
//   a11y_bridge       1 when an accessibility bridge took every change of the windows
//
// On the offscreen platform Qt has no accessibility bridge. bench/with-a11y-bus.sh runs the
// benchmark as on a desktop where a screen reader listens: on a virtual X display, with an
// accessibility bus (at-spi-bus-launcher on a private session bus) and Qt's bridge switched on
// (QT_LINUX_ACCESSIBILITY_ALWAYS_ON), so that every change of a label, bar or state makes Qt
// describe it and send it on the bus; bench.sh runs it both ways.

#include "BenchLoggerFile.h"
#include "BenchSupport.h"

#include "datafiles/ExportTable.h"
#include "datafiles/RecordGrid.h"
#include "datafiles/frmData.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "platform/Places.h"
#include "sensor/CSensor.h"
#include "sensorwindow/BusScan.h"
#include "sensorwindow/SensorTree.h"
#include "sessions/BatchUpload.h"
#include "sessions/DataFileWriter.h"
#include "sessions/UploadSession.h"
#include "sessions/frmBatchOperations.h"
#include "sessions/frmBatchUpload.h"
#include "sessions/frmUpload.h"
#include "shell/Main.h"
#include "shell/Services.h"

#include "SimLine.h"
#include "VirtualClock.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

constexpr int kAddress = 7;
constexpr int kRecords = 100000;

double seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// Processor time of the process and of the program's own thread (Qt's helper threads, such as
// the accessibility bus's, left out).
struct Cpu {
    double process = 0, thread = 0;
    static Cpu now() { return {seconds(CLOCK_PROCESS_CPUTIME_ID), seconds(CLOCK_THREAD_CPUTIME_ID)}; }
    Cpu operator-(const Cpu& o) const { return {process - o.process, thread - o.thread}; }
};

// ---- The seams: no box is shown, no document opened; the files go to the scratch folder ----------

class BenchPrompts : public platform::Prompts {
public:
    QString uploadBase;  // the upload window's file, without its extension
    QStringList shown;   // the boxes' texts

    platform::Answer message(const QString& text, platform::Icon, platform::Buttons, const QString&,
                             platform::Answer defaultAnswer) override
    {
        shown << text;
        if (text.startsWith(QLatin1String("Are you sure you want to upload")))
            return platform::Answer::Yes;
        return defaultAnswer;
    }
    FileChoice getSaveFileNameIndexed(const QString&, const QString&, const QString&, const QString&, int,
                                      platform::ExistingFile) override
    {
        return {{uploadBase}, UploadSession::DataFile};
    }
};

// ---- The world of one benchmark -------------------------------------------------------------------------

// A logger with one closed session of 100,000 six-word records on the simulated line (with
// Line), the seams installed and a scratch folder.
class World {
public:
    explicit World(bool line)
    {
        Modbus::BuildCRCTables();
        Modbus::EndModbusOp();
        places_ = std::make_unique<platform::FixedPlaces>(dir_.path(), dir_.path(), dir_.filePath(QStringLiteral("bench.ini")));
        platform::setPlaces(places_.get());
        platform::setPrompts(&prompts_);
        platform::setDesktop(&desktop_);
        gPrefs.gsDefaultPath = dir_.path();
        if (!line)
            return;

        bench::addLoggedPelagix(bus_, kAddress, kRecords);
        bus_.setTurnaroundUs(0);
        // A turn of events takes no time of the line's.
        clock_.eventTurnMs = 0;
        line_.open(QStringLiteral("sim"), platform::SerialSettings{}, platform::Handshake::None);
        platform::setClock(&clock_);
        platform::setSerial(&line_);
    }
    ~World()
    {
        platform::setSerial(nullptr);
        platform::setClock(nullptr);
        platform::setDesktop(nullptr);
        platform::setPrompts(nullptr);
        platform::setPlaces(nullptr);
    }

    QString path(const QString& name) const { return dir_.filePath(name); }
    BenchPrompts& prompts() { return prompts_; }
    double lineSeconds() { return clock_.ms() / 1000.0; }
    // The main window, shown; the program's line stays the simulator's.
    std::unique_ptr<Main> showMain()
    {
        auto main = std::make_unique<Main>();
        main->resize(1000, 700);
        main->show();
        if (auto* tick = main->findChild<QTimer*>(QStringLiteral("TimerRadio")))
            tick->start();
        if (line_.isOpen())
            platform::setSerial(&line_);
        QCoreApplication::processEvents();
        return main;
    }

private:
    QTemporaryDir dir_;
    std::unique_ptr<platform::FixedPlaces> places_;
    BenchPrompts prompts_;
    bench::QuietDesktop desktop_;
    sim::VirtualClock clock_;
    sim::Bus bus_;
    sim::SimLine line_{bus_, clock_};
};

void report(benchmark::State& state, const Cpu& window, const Cpu& windowless)
{
    state.counters["window_cpu_s"] = window.process;
    state.counters["windowless_cpu_s"] = windowless.process;
    state.counters["extra_cpu_s"] = window.process - windowless.process;
    state.counters["extra_thread_cpu_s"] = window.thread - windowless.thread;
    state.counters["a11y_bridge"] = QAccessible::isActive() ? 1 : 0;
}

// ---- The upload window -----------------------------------------------------------------------------------

void UploadWindow100k(benchmark::State& state)
{
    World world(true);
    CSensor sensor;
    if (sensor.QueryInitialize(kAddress) != stsOK || sensor.RecordsInSession(1) != kRecords) {
        state.SkipWithError("the simulated logger did not read as expected");
        return;
    }
    const QString sessionName = sensor.Sessions().value(0);
    Cpu window, windowless;
    double line = 0;
    for (auto _ : state) {
        const QString quiet = world.path(QStringLiteral("quiet.tvd"));
        QFile::remove(quiet);
        Cpu started = Cpu::now();
        DataFileWriter::SessionFileWriter writer(sensor, DataFileWriter::BlockWordsForLink());
        DataFileWriter::Request request;
        request.sessionIndex = 1;
        request.sessionName = sessionName;
        request.path = quiet;
        const DataFileWriter::Result written = writer.Write(request);
        windowless = Cpu::now() - started;
        if (written.records != kRecords) {
            state.SkipWithError("the windowless upload failed");
            break;
        }

        const std::unique_ptr<Main> main = world.showMain();
        const QString base = world.path(QStringLiteral("window"));
        QFile::remove(base + QStringLiteral(".tvd"));
        world.prompts().uploadBase = base;
        QTimer::singleShot(0, [] {
            frmUpload* w = frmUpload::Instance();
            if (!w)
                return;
            w->findChild<QPushButton*>(QStringLiteral("cmdStart"))->click();
            w->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
        });
        const double lineStart = world.lineSeconds();
        started = Cpu::now();
        frmUpload::Display(sensor, 1, sessionName);
        window = Cpu::now() - started;
        line = world.lineSeconds() - lineStart;
        if (QFileInfo(base + QStringLiteral(".tvd")).size() != QFileInfo(quiet).size()) {
            const std::string said = world.prompts().shown.join(QLatin1Char('|')).toStdString();
            state.SkipWithError(("the upload through the window failed: " + said).c_str());
            break;
        }
    }
    report(state, window, windowless);
    state.counters["line_s"] = line;
}
BENCHMARK(UploadWindow100k)->Unit(benchmark::kSecond)->Iterations(1);

// ---- The batch upload ---------------------------------------------------------------------------------------

class QuietBatchView : public sessions::BatchView {
public:
    void RowChanged(int) override {}
    void Progress(const QString&) override {}
    bool Cancelled() override { return false; }
};

void BatchWindow100k(benchmark::State& state)
{
    World world(true);
    CSensor sensor;
    if (sensor.QueryInitialize(kAddress) != stsOK) {
        state.SkipWithError("the simulated logger did not read as expected");
        return;
    }
    // The Sensor window's tree as a scan leaves it: the instrument and its session.
    SensorTree tree;
    const QString key = SensorTree::SensorKey(kAddress);
    tree.insertRoot(-1, SensorTreeNode{key, BusScan::NodeText(sensor), QStringLiteral("SC3"), QString::number(kAddress)});
    tree.addChild(key, SensorTreeNode{SensorTree::SessionKey(1, kAddress), sensor.Sessions().value(0), QStringLiteral("@0")});

    Cpu window, windowless;
    double line = 0;
    for (auto _ : state) {
        QDir quiet(world.path(QStringLiteral("quiet")));
        QDir windowed(world.path(QStringLiteral("window")));
        quiet.removeRecursively();
        windowed.removeRecursively();
        QDir().mkpath(quiet.path());
        QDir().mkpath(windowed.path());

        std::vector<sessions::BatchRow> rows(1);
        rows[0].checked = true;
        rows[0].text = tree.roots().front().text;
        rows[0].address = kAddress;
        rows[0].model = 3;
        rows[0].sessions = 1;
        QuietBatchView view;
        QString folder = quiet.path();
        Cpu started = Cpu::now();
        BatchUpload::UploadSelectedSensors(folder, rows, view);
        windowless = Cpu::now() - started;
        if (rows[0].status != QLatin1String("Session Uploaded")) {
            state.SkipWithError("the windowless batch upload failed");
            break;
        }

        const std::unique_ptr<Main> main = world.showMain();
        frmBatchOperations w(main.get());
        if (!w.Form_Load(&sensor, &tree) || w.rows().size() != 1) {
            state.SkipWithError("the batch window did not list the logger");
            break;
        }
        w.SetMode(QStringLiteral("UPLOAD"));
        w.show();
        QCoreApplication::processEvents();
        gPrefs.gsDefaultPath = windowed.path();
        QTimer::singleShot(0, [] {
            if (frmBatchUploadFolder* f = frmBatchUploadFolder::Instance())
                f->cmdOK_Click();
        });
        const double lineStart = world.lineSeconds();
        started = Cpu::now();
        w.cmdOK_Click();
        window = Cpu::now() - started;
        line = world.lineSeconds() - lineStart;
        if (w.rows().front().status != QLatin1String("Session Uploaded")) {
            state.SkipWithError("the batch upload through the window failed");
            break;
        }
    }
    report(state, window, windowless);
    state.counters["line_s"] = line;
}
BENCHMARK(BatchWindow100k)->Unit(benchmark::kSecond)->Iterations(1);

// ---- The CSV export -------------------------------------------------------------------------------------------

void CsvExportWindow100k(benchmark::State& state)
{
    World world(false);
    static const QString file =
        bench::makeLoggerFile(bench::scratchFolder().path(), QStringLiteral("export100k.tvd"), kRecords);
    Cpu window, windowless;
    for (auto _ : state) {
        const QString quiet = world.path(QStringLiteral("quiet.csv"));
        Cpu started = Cpu::now();
        {
            CSensor sensor;
            datafiles::RecordGrid grid;
            datafiles::ExportTable table;
            QString error;
            bool ok = sensor.ReadFile(file, true);
            grid.Build(sensor, false, false);
            datafiles::ExportSource source;
            source.sensor = &sensor;
            source.grid = &grid;
            source.recordCount = sensor.RecordCount();
            ok = ok && table.Build(source, error) && datafiles::WriteCsv(table, quiet, error);
            windowless = Cpu::now() - started;
            if (!ok) {
                state.SkipWithError("the windowless export failed");
                break;
            }
        }

        const std::unique_ptr<Main> main = world.showMain();
        const QString out = world.path(QStringLiteral("window.csv"));
        started = Cpu::now();
        if (!frmData::Display(file) || !frmData::Instance()) {
            state.SkipWithError("the file did not open in the window");
            break;
        }
        frmData::Instance()->Export(out, 1);
        window = Cpu::now() - started;
        frmData::Instance()->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (QFileInfo(out).size() != QFileInfo(quiet).size()) {
            state.SkipWithError("the export through the window failed");
            break;
        }
    }
    report(state, window, windowless);
}
BENCHMARK(CsvExportWindow100k)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks<QApplication>(argc, argv, [] {
        bench::setUnits(/*fahrenheit=*/false, /*userDefined=*/false);
        frmData::Install();
    });
}
