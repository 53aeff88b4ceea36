#pragma once

// A logging instrument on the simulated bus, read the way the Sensor window reads it, and the
// data files an upload of its sessions must give, made by the tests' own writer.

#include "sessions/DataFileWriter.h"

#include "SensorFixture.h"

#include "DataFiles.h"
#include "Flash.h"

#include <QDir>
#include <QFile>

namespace uploadtest {

namespace df = testsupport::datafiles;

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A read of an instrument's flash as the request log shows it: the flash address of its first
// word (from the page last selected) and its word count. A read that follows a page selection
// begins a block (the program selects the page of every block it reads); the reads after it
// without one are the rest of that block.
struct WireRead {
    qint64 address = 0;
    int words = 0;
    bool startsBlock = false;
};

inline std::vector<WireRead> flashReadsOnTheWire(const std::vector<sim::LoggedRequest>& log, int address, qint64 pageWords)
{
    const auto word = [](const QByteArray& f, int at) {
        return static_cast<std::uint8_t>(f.at(at)) << 8 | static_cast<std::uint8_t>(f.at(at + 1));
    };
    std::vector<WireRead> out;
    qint64 page = 0;
    bool selected = false;
    for (const sim::LoggedRequest& r : log) {
        if (r.address() != address || r.frame.size() < 8)
            continue;
        const int start = word(r.frame, 2);
        if (r.function() == 16 && start == 0xF800 && r.frame.size() >= 11) {
            page = word(r.frame, 7);
            selected = true;
        } else if (r.function() == 3 && start < 0x8000) {
            out.push_back({page * pageWords + start, word(r.frame, 4), selected});
            selected = false;
        }
    }
    return out;
}

// Starts session Name on the instrument as the program does and logs Records records into it; the
// session runs on. The records logged, -1 when the start was refused.
inline int startLogging(sim::LoggingInstrument& i, const QString& name, int records)
{
    sim::LoggingInstrument::SessionPlan plan;
    plan.name = name;
    return i.startSession(plan) ? i.logRecords(records) : -1;
}

class UploadTest : public sensortest::SensorTest {
protected:
    sim::LoggingInstrument* inst = nullptr;

    // A logger of the model at address with closed sessions, read in full by the sensor object.
    sim::LoggingInstrument& logger(int address, int model, int sessions, int records, const sim::ProfileOptions& options = {})
    {
        inst = &sim::addLogger(env.bus, address, model, sessions, records, options);
        reread(address);
        return *inst;
    }

    void reread(int address)
    {
        EXPECT_EQ(sensor.QueryInitialize(address), stsOK);
        sent();
    }

    QString path(const QString& name) const { return QDir(env.dir.path()).filePath(name); }

    // The file an upload of session n writes now, by the tests' writer.
    df::TvdParts expected(const sim::LoggingInstrument& i, int n) const
    {
        df::TvdParts parts = df::fromLogger(i, n);
        if (i.newLayout()) {
            df::TextHead head = df::headOf(i, n);
            head.version = DataFileWriter::ProgramVersion();
            parts.head = df::textHead(head);
        }
        return parts;
    }

    DataFileWriter::Result write(const QString& file, int session, bool interactive, bool append = false,
                                 qint32 earlier = 0, DataFileWriter::Progress* progress = nullptr,
                                 int block = DataFileWriter::SmallBlockWords)
    {
        DataFileWriter::SessionFileWriter writer(sensor, block);
        DataFileWriter::Request r;
        r.sessionIndex = session;
        r.sessionName = sensor.Sessions().value(session - 1);
        r.path = file;
        r.append = append;
        r.earlierCount = earlier;
        r.interactive = interactive;
        return writer.Write(r, progress);
    }
};

}  // namespace uploadtest
