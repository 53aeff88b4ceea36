#pragma once

// Data files made on the fly from simulated logging instruments (tests/support/DataFiles.h),
// read back through CSensor with the shipped reference tables.

#include "ChannelFixture.h"

#include "DataFiles.h"
#include "Flash.h"

#include "link/Globals.h"

#include <QBuffer>
#include <QDir>

#include <cmath>
#include <functional>
#include <vector>

namespace sensortest {

namespace df = testsupport::datafiles;

// When the sessions of the fixtures begin.
inline QDateTime sessionStart() { return QDateTime(QDate(2025, 8, 4), QTime(6, 30, 0)); }

// The fixtures make their files from instruments with the generic channels (unless a test
// passes options of its own), whose typical calibration the expected values are worked from.
inline sim::ProfileOptions genericProfile()
{
    sim::ProfileOptions options;
    options.channels = sim::ChannelSet::Generic;
    return options;
}

class DataFileTest : public ChannelTest {
protected:
    std::vector<qint32> progress;
    std::vector<std::pair<qint32, QString>> blocks;
    // Called for every Progress: may set Cancel.
    std::function<void(qint32, bool&)> onProgress;

    DataFileTest()
    {
        QObject::connect(&sensor, &CSensor::Progress, [this](qint32 record, bool& cancel) {
            progress.push_back(record);
            if (onProgress)
                onProgress(record, cancel);
        });
        QObject::connect(&sensor, &CSensor::ProgressBlock,
                         [this](qint32 count, const QString& title, bool&) { blocks.emplace_back(count, title); });
    }

    ~DataFileTest() override { gMode.gbFactoryMode = false; }

    // A logging instrument of the model at address 7 with one closed session of the given
    // records, one every interval seconds from sessionStart().
    sim::LoggingInstrument& logger(int model, int records, int intervalSeconds = 60)
    {
        sim::LoggingInstrument& inst = sim::addLogger(env.bus, kAddress, model, 0, 0, genericProfile());
        prepare(inst);
        sim::LoggingInstrument::SessionPlan plan;
        plan.name = QStringLiteral("Field run");
        plan.intervalSeconds = intervalSeconds;
        plan.phaseRecords = static_cast<std::uint32_t>(records);
        plan.start = sessionStart();
        inst.startSession(plan);
        inst.logRecords(records);
        inst.terminateSession();
        return inst;
    }
    // Changes the instrument before its session is logged (channels, mask).
    std::function<void(sim::LoggingInstrument&)> prepare = [](sim::LoggingInstrument&) {};

    QString path(const QString& name) const { return QDir(env.dir.path()).filePath(name); }

    // ---- Compensated files ----
    // The two source files of the compensated files: model 1 loggers at 8 (pressure) and 9
    // (barometric pressure), each with one session of no records.
    sim::LoggingInstrument* pressureSource = nullptr;
    sim::LoggingInstrument* baroSource = nullptr;

    void makeSources()
    {
        if (pressureSource)
            return;
        sim::ProfileOptions p = genericProfile();
        p.description = QStringLiteral("Well 3");
        p.serial = 70003;
        pressureSource = &sim::addLogger(env.bus, 8, 1, 1, 0, p);
        sim::ProfileOptions b = genericProfile();
        b.description = QStringLiteral("Baro");
        b.serial = 0x12345;
        baroSource = &sim::addLogger(env.bus, 9, 1, 1, 0, b);
    }

    static QByteArray sessionHeaderOf(const sim::LoggingInstrument& inst)
    {
        return df::wordBytes(inst.flash(std::int64_t(inst.sessionAddress(1)) + 2, 64));
    }

    // The head the fixtures' compensated files carry.
    static df::TvbHead tvbHead()
    {
        df::TvbHead head;
        head.sensorDate = QDateTime(QDate(2025, 8, 5), QTime(17, 4, 9));
        head.sensorPath = QStringLiteral("C:\\Data\\Well 3.tvd");
        head.baroDate = QDateTime(QDate(2025, 8, 5), QTime(16, 59, 1));
        head.baroPath = QStringLiteral("C:\\Data\\Baro.tvd");
        return head;
    }

    // A compensated file of the two sources with these records (the head's record count set).
    QByteArray compensated(const std::vector<df::TvbRecord>& records, df::TvbHead head = tvbHead())
    {
        makeSources();
        head.records = static_cast<qint32>(records.size());
        return df::tvbFile(head, df::legacyImage(*pressureSource), sessionHeaderOf(*pressureSource),
                           df::legacyImage(*baroSource), sessionHeaderOf(*baroSource), records);
    }

    // Record k: its time a minute after the previous, the barometric record's 20 s earlier.
    static df::TvbRecord tvbRecord(int k, float compensatedValue, float temperature, float uncompensated,
                                   std::vector<qint16> counts = {0, 0, 0, 0})
    {
        df::TvbRecord r;
        r.time = stamp(k);
        r.values = {compensatedValue, temperature, uncompensated};
        r.baroTime = stamp(k) - 20.0 / 86400;
        r.counts = std::move(counts);
        return r;
    }

    // Writes the bytes as a file of that name and reads it.
    bool readBytes(const QByteArray& bytes, const QString& name = QStringLiteral("session.tvd"),
                   bool noErrorMsg = false)
    {
        return sensor.ReadFile(df::writeFile(path(name), bytes), noErrorMsg);
    }

    QStringList shown() const { return env.prompts.texts(); }

    // The time stamp of record k (0-based) of the fixtures' sessions.
    static double stamp(int k, int intervalSeconds = 60)
    {
        return sim::dateValue(sessionStart().addSecs(qint64(k) * intervalSeconds));
    }
};

}  // namespace sensortest
