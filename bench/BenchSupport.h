#pragma once

// What the data-file benchmarks share: the large logger file they read and the process's memory
// figures (Linux).

#include "DataFiles.h"
#include "Flash.h"

#include "sensor/CSensor.h"

#include <QDateTime>
#include <QDir>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

// A data file of a model 5 logger with channels 0 to 7 enabled and a 250 ms continuous interval:
// Records records of 8 mixed channels, four to a second. Written into Folder as FileName.
inline QString makeLoggerFile(const QString& folder, const QString& fileName, int records)
{
    constexpr int kChannels = 8;
    sim::Bus bus;
    sim::LoggingInstrument& inst = sim::addLogger(bus, 7, 5);
    inst.setReg(0x8000 + 10, 0xFF);
    inst.setReg(0x8000 + 18, 250);
    sim::LoggingInstrument::SessionPlan plan;
    plan.name = QStringLiteral("Benchmark");
    plan.intervalSeconds = 1;
    plan.start = QDateTime(QDate(2025, 8, 4), QTime(0, 0), Qt::UTC);
    inst.startSession(plan);
    QByteArray bytes;
    bytes.reserve(qsizetype(records) * (2 + kChannels) * 2);
    std::vector<std::uint16_t> words(kChannels);
    for (int k = 0; k < records; ++k) {
        for (int c = 0; c < kChannels; ++c)
            words[std::size_t(c)] = static_cast<std::uint16_t>(8000 + 1000 * c + (k * (c + 3)) % 2048);
        bytes += testsupport::datafiles::record(plan.start.addSecs(k / 4), words);
    }
    const QString path = QDir(folder).filePath(fileName);
    testsupport::datafiles::writeFile(path, testsupport::datafiles::fromLogger(inst, 1, bytes).bytes());
    return path;
}

// Resets the peak resident memory, so the next reading covers only what follows.
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A field of /proc/self/status in megabytes ("VmHWM:" the peak, "VmRSS:" the present).
inline double statusMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            double kb = 0;
            status >> kb;
            return kb / 1024;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

inline double peakMegabytes() { return statusMegabytes("VmHWM:"); }
inline double residentMegabytes() { return statusMegabytes("VmRSS:"); }

// The record table of a data file: rows 0 to RecordCount of 2n + 1 values, and the time stamps
// 0 to RecordCount + 1.
inline double tableMegabytes(const CSensor& sensor)
{
    const double rows = double(sensor.RecordCount()) + 1;
    const double columns = 2.0 * sensor.ChannelsUsedCount() + 1;
    return (rows * columns + rows + 1) * sizeof(double) / (1024 * 1024);
}

}  // namespace bench
