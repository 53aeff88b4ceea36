#pragma once

// A logging instrument on the simulated bus, read the way the Sensor window reads it, and the
// data files an upload of its sessions must give, made by the tests' own writer.

#include "sessions/DataFileWriter.h"

#include "../sensor/SensorFixture.h"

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
