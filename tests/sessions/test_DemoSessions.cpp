// The simulated instruments of the demo as a new user meets them: every instrument that can log
// logs a session the program starts, each phase at its interval until the session ends by
// itself, and an instrument the program has initialised has its whole data area free and logs
// too.

#include "sensor/InstrumentGate.h"
#include "WritePermitForTests.h"
#include "sessions/DataFileWriter.h"
#include "sessions/SessionStart.h"
#include "sensorwindow/BusScan.h"

#include "initialisation/InitialisationRun.h"
#include "link/Globals.h"
#include "sensor/CSensor.h"

#include "sensor/Units.h"

#include "TablesEnv.h"
#include "DataFiles.h"
#include "Demo.h"
#include "Flash.h"
#include "ModelCodes.h"

#include <QDir>
#include <QFile>

#include <cmath>

namespace {

// The Session window's Start: through the gate of the instrument the sensor holds.
bool startSession(CSensor& sensor, SessionStartInput& input)
{
    InstrumentGate gate(sensor);
    return SessionStart::Run(gate, sensor, input);
}

class DemoSessions : public ::testing::Test {
protected:
    testsupport::TablesEnv env;
    CSensor sensor;

    DemoSessions()
    {
        env.useShippedTables();
        EXPECT_TRUE(Units::ReadUnits());
    }

    // The demo's line as quorvex-sim serves it without arguments, its clocks on the PC's time.
    std::vector<sim::LoggingInstrument*> demo()
    {
        sim::addDemoInstruments(env.bus, env.clock.ms(), env.clock.now());
        std::vector<sim::LoggingInstrument*> loggers;
        for (sim::Instrument* i : env.bus.instruments())
            if (auto* logger = dynamic_cast<sim::LoggingInstrument*>(i)) {
                sim::makeLively(*logger, env.clock.ms(), env.clock.now(), 1);
                loggers.push_back(logger);
            }
        return loggers;
    }

    // Session > New with one phase of 100 records five seconds apart, then Start; and a minute
    // later the status block and the session's records as the Sensor window reads them.
    void startAndWait(int address)
    {
        ASSERT_EQ(sensor.QueryInitialize(address), stsOK);
        PhaseTable table;
        table.rows[0].period = QStringLiteral("00/00:00:05");
        table.UpdateDurations();
        SessionStartInput input;
        input.name = QStringLiteral("Five seconds");
        input.table = &table;
        ASSERT_TRUE(startSession(sensor, input));
        env.clock.advanceMs(60'000);
        ASSERT_EQ(sensor.QueryInitialize(address), stsOK);
    }

    // Session > New with the phases (interval text, records text), then Start.
    void start(int address, const std::vector<std::pair<QString, QString>>& phases)
    {
        ASSERT_EQ(sensor.QueryInitialize(address), stsOK);
        PhaseTable table;
        for (std::size_t i = 0; i < phases.size(); ++i) {
            table.rows[i].period = phases[i].first;
            table.rows[i].records = phases[i].second;
        }
        table.phaseCount = static_cast<int>(phases.size());
        table.UpdateDurations();
        SessionStartInput input;
        input.name = QStringLiteral("Phases");
        input.table = &table;
        ASSERT_TRUE(startSession(sensor, input));
    }

    // The instrument's state as the Sensor window shows it on the last session's node.
    QString lastNodeTag(int address)
    {
        EXPECT_EQ(sensor.QueryInitialize(address), stsOK);
        return SessionNodes::Tag(sensor.status(), sensor.RecordsInSession(sensor.Sessions().size()));
    }

    // Uploads the instrument's last session into a data file as the upload window does; the
    // seconds of each record's time stamp after the first record's.
    std::vector<qint64> uploadedSeconds(int address)
    {
        EXPECT_EQ(sensor.QueryInitialize(address), stsOK);
        const int last = sensor.Sessions().size();
        const QString path = QDir(env.dir.path()).filePath(QStringLiteral("upload.tvd"));
        DataFileWriter::SessionFileWriter writer(sensor, DataFileWriter::SmallBlockWords);
        DataFileWriter::Request request;
        request.sessionIndex = last;
        request.sessionName = sensor.Sessions().value(last - 1);
        request.path = path;
        request.interactive = true;
        const DataFileWriter::Result result = writer.Write(request);
        EXPECT_TRUE(result.ok());
        CSensor file;
        EXPECT_TRUE(file.ReadFile(path, true));
        std::vector<qint64> seconds;
        for (int r = 1; r <= file.RecordCount(); ++r)
            seconds.push_back(std::llround((file.TimeStamp(r) - file.TimeStamp(1)) * 86400));
        return seconds;
    }
};

TEST_F(DemoSessions, EveryInstrumentThatCanLogLogsANewSession)
{
    const std::vector<sim::LoggingInstrument*> loggers = demo();
    ASSERT_EQ(loggers.size(), 3u);  // addresses 1, 3 and 5
    for (sim::LoggingInstrument* i : loggers) {
        SCOPED_TRACE(i->address());
        startAndWait(i->address());
        // A record at the start and one every five seconds: 13 in the first minute.
        EXPECT_EQ(sensor.CurrentSessiontRecord(), 13);
        const int last = sensor.Sessions().size();
        EXPECT_EQ(sensor.Sessions().constLast(), QStringLiteral("Five seconds"));
        EXPECT_EQ(sensor.RecordsInSession(last), 13);
        EXPECT_EQ(i->sessionRecords(last), 13);
    }
}

TEST_F(DemoSessions, AnInitialisedInstrumentHasItsWholeDataAreaFreeAndLogs)
{
    demo();
    // The demo's KP44 at address 5, initialised as the Initialize Sensor dialog does it.
    ASSERT_EQ(sensor.QueryInitialize(5), stsOK);
    SensorInit::Input in;
    in.name = QStringLiteral("Fresh");
    in.serial = 815;
    InstrumentGate gate(sensor);
    ASSERT_EQ(SensorInit::Initialise(sensor, gate, in, [] {}), stsOK);
    ASSERT_EQ(sensor.Refresh(), stsOK);
    ASSERT_TRUE(sensor.Initialized());
    ASSERT_TRUE(sensor.Sessions().isEmpty());

    // The flash of 512 x 1024 words, free from the start of the data area the initialisation
    // laid out: configuration 256 words, the session map 32 words behind it, 120 words long.
    EXPECT_EQ(sensor.Flashsize(), 512);
    EXPECT_EQ(sensor.FreePointer(), 256 + 32 + 120);
    EXPECT_EQ(sensor.FreeSpace(), 512 * 1024 - 408);
    ASSERT_EQ(sensor.RecordSize(), 4);
    EXPECT_EQ(sensor.FreeRecords(), (512 * 1024 - 408 - 128) / 4);

    startAndWait(5);
    EXPECT_EQ(sensor.CurrentSessiontRecord(), 13);
    EXPECT_EQ(sensor.RecordsInSession(1), 13);
}

TEST_F(DemoSessions, TheLoggedSessionsReadLikeTheLiveReadingsOfTheSameInstrument)
{
    const std::vector<sim::LoggingInstrument*> loggers = demo();
    for (sim::LoggingInstrument* logger : loggers) {
        SCOPED_TRACE(logger->address());
        // The live reading, as Single takes it.
        ASSERT_EQ(sensor.QueryInitialize(logger->address()), stsOK);
        ASSERT_EQ(sensor.QueryReadings(), stsOK);
        const int channels = sensor.ChannelsUsedCount();
        ASSERT_GT(channels, 0);
        std::vector<double> live;
        for (int i = 0; i < channels; ++i)
            live.push_back(sensor.Data(0, i));

        // A session the program starts, and for instrument 1 the three it held before, as the
        // File Display window shows their upload.
        startAndWait(logger->address());
        const int sessions = static_cast<int>(logger->sessionAddresses().size());
        ASSERT_EQ(sessions, logger->address() == 1 ? 4 : 1);
        for (int s = 1; s <= sessions; ++s) {
            SCOPED_TRACE(s);
            const QString path = QDir(env.dir.path()).filePath(QStringLiteral("session.tvd"));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(testsupport::datafiles::fromLogger(*logger, s).bytes());
            file.close();
            CSensor upload;
            ASSERT_TRUE(upload.ReadFile(path, true));
            ASSERT_GT(upload.RecordCount(), 0);
            // Every value within 2 % of the live one (the readings wander by a few tenths).
            int far = 0;
            for (int r = 1; r <= upload.RecordCount(); ++r)
                for (int i = 0; i < channels; ++i)
                    if (std::abs(upload.Data(r, i) - live[static_cast<std::size_t>(i)]) >
                        0.02 * std::abs(live[static_cast<std::size_t>(i)]))
                        ++far;
            EXPECT_EQ(far, 0) << "record 1 channel 0: " << upload.Data(1, 0) << ", live " << live[0];
        }
    }
}

}  // namespace

namespace {

TEST_F(DemoSessions, EachPhaseLogsAtItsIntervalAndTheSessionEndsAfterTheLast)
{
    demo();
    start(1, {{QStringLiteral("00/00:00:10"), QStringLiteral("6")}, {QStringLiteral("00/00:00:30"), QStringLiteral("4")}});

    // Six records ten seconds apart (0 to 50 s), then the first of phase 2 at 80 s.
    env.clock.advanceMs(100'000);
    EXPECT_EQ(lastNodeTag(1), QStringLiteral(" Active - 7 Records "));
    EXPECT_EQ(sensor.CurrentSessionInterval(), 30);

    // The last record at 170 s; from then on the session has ended and logs nothing more.
    env.clock.advanceMs(80'000);
    EXPECT_EQ(lastNodeTag(1), QStringLiteral(" Complete - 10 Records "));
    env.clock.advanceMs(600'000);
    EXPECT_EQ(lastNodeTag(1), QStringLiteral(" Complete - 10 Records "));
    EXPECT_EQ(sensor.CurrentSessiontRecord(), 10);
    EXPECT_EQ(sensor.CurrentSessionInterval(), 0);
    EXPECT_EQ(uploadedSeconds(1), (std::vector<qint64>{0, 10, 20, 30, 40, 50, 80, 110, 140, 170}));

    // An ended session is not running: the next one starts without a terminate.
    start(1, {{QStringLiteral("00/00:00:10"), QStringLiteral("2")}});
    env.clock.advanceMs(60'000);
    EXPECT_EQ(lastNodeTag(1), QStringLiteral(" Complete - 2 Records "));
}

// The Pelagix and the data loggers sample twice a second in continuous mode (the one rate they
// offer): the rate and the durations the Session window shows for a continuous phase are what
// the simulated instruments log.
TEST_F(DemoSessions, AContinuousPhaseLogsAtTheRateAndForTheDurationTheWindowShows)
{
    for (const int model : {ModelCode::Pelagix, ModelCode::KXR, ModelCode::ZKXR}) {
        SCOPED_TRACE(model);
        const int address = 20 + model;
        sim::LoggingInstrument& logger = sim::addLogger(env.bus, address, model);
        logger.setClock(env.clock.now());
        logger.logOnClock = true;
        ASSERT_EQ(sensor.QueryInitialize(address), stsOK);

        // The window's table for this instrument: "C" typed for 10 records, then 2 records at 2 s.
        PhaseTable table;
        table.model = model;
        table.continuousMs = static_cast<int>(sensor.ContinousInterval());
        table.rows[0].period = QStringLiteral("C");
        table.rows[0].records = QStringLiteral("10");
        table.PeriodLostFocus(0);
        table.SelectPhase(1);
        table.rows[1].period = QStringLiteral("00/00:00:02");
        table.rows[1].records = QStringLiteral("2");
        table.UpdateDurations();
        EXPECT_EQ(table.rows[0].period, QStringLiteral("Continuous (2/s)"));
        EXPECT_EQ(table.rows[0].duration, QStringLiteral("00/00:00:05"));
        EXPECT_EQ(table.total, QStringLiteral("00/00:00:09"));
        SessionStartInput input;
        input.name = QStringLiteral("Burst");
        input.table = &table;
        ASSERT_TRUE(startSession(sensor, input));

        // Ten records in the first five seconds (0 to 4.5 s), the two of phase 2 at 6.5 and 8.5 s.
        env.clock.advanceMs(4'900);
        EXPECT_EQ(lastNodeTag(address), QStringLiteral(" Active - 10 Records "));
        env.clock.advanceMs(4'000);
        EXPECT_EQ(lastNodeTag(address), QStringLiteral(" Complete - 12 Records "));
    }
}

TEST_F(DemoSessions, APauseHoldsTheScheduleAndTerminateKeepsWhatWasLogged)
{
    demo();
    start(3, {{QStringLiteral("00/00:00:10"), QStringLiteral("6")}, {QStringLiteral("00/00:00:30"), QStringLiteral("4")}});
    env.clock.advanceMs(25'000);  // records at 0, 10 and 20 s
    ASSERT_EQ(sensor.SessionPause(WritePermitForTests::For(sensor)), stsOK);
    env.clock.advanceMs(100'000);
    EXPECT_EQ(lastNodeTag(3), QStringLiteral(" Paused - 3 Records "));
    ASSERT_EQ(sensor.SessionResume(WritePermitForTests::For(sensor)), stsOK);
    // The record due at 30 s comes 100 s later, and the next ten seconds after it.
    env.clock.advanceMs(20'000);
    ASSERT_EQ(sensor.SessionTerminate(WritePermitForTests::For(sensor), true), stsOK);
    env.clock.advanceMs(300'000);
    EXPECT_EQ(lastNodeTag(3), QStringLiteral(" Complete - 5 Records "));
    const std::vector<qint64> seconds = uploadedSeconds(3);
    ASSERT_EQ(seconds.size(), 5u);
    EXPECT_EQ(std::vector<qint64>(seconds.begin(), seconds.begin() + 3), (std::vector<qint64>{0, 10, 20}));
    EXPECT_NEAR(seconds[3], 130, 1);
    EXPECT_EQ(seconds[4] - seconds[3], 10);
}

}  // namespace
