#pragma once

// The large logger file the data-file benchmarks read, made with the tests' data-file writer,
// and the units tables they convert with.

#include "DataFiles.h"
#include "Flash.h"

#include "sensor/UnitsTables.h"

#include <QDateTime>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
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

// The units tables: codes 0 to 18 named "Units", with code % 4 decimals. Fahrenheit: the
// temperature codes 2 and 16 convert to degrees Fahrenheit (x 1.8 + 32), the others stay as read.
// UserDefined: codes 8 and 14 are named "User Defined", as channels in user units are.
inline void setUnits(bool fahrenheit, bool userDefined)
{
    for (int code = 0; code <= 18; ++code) {
        const bool user = userDefined && (code == 8 || code == 14);
        const bool temperature = fahrenheit && (code == 2 || code == 16);
        gsUnitsName << (user ? QStringLiteral("User Defined") : QStringLiteral("Units"));
        gsngUnitsSlope << (temperature ? 1.8f : 1.0f);
        gsngUnitsOffset << (temperature ? 32.0f : 0.0f);
        giUnitsDecPlaces << static_cast<qint16>(code % 4);
    }
}

// The records of the large logger file.
constexpr int kLoggerFileRecords = 1000000;

// A folder of the benchmark program's own for the files it makes, removed when the program ends.
inline QTemporaryDir& scratchFolder()
{
    static QTemporaryDir dir;
    return dir;
}

// The large logger file: a model 5 logger with channels 0 to 7, four records a second,
// kLoggerFileRecords records, made in the scratch folder on first use.
inline const QString& loggerFile()
{
    static const QString path =
        makeLoggerFile(scratchFolder().path(), QStringLiteral("logger.tvd"), kLoggerFileRecords);
    return path;
}

}  // namespace bench
