#pragma once

// Data files and compensated files made on the fly from simulated logging instruments, for the
// record grid, the exports and the compensated writer.

#include "DataFileFixture.h"

#include "link/DateTime.h"
#include "sensor/DomainCodes.h"
#include "sensor/RegisterMap.h"

#include <QFile>
#include <QRegularExpression>

#include <memory>

namespace datafilestest {

using namespace sensortest;
namespace RM = RegisterMap;

struct Rec {
    qint64 seconds;  // from sessionStart()
    std::vector<std::uint16_t> words;
};

class DataFilesTest : public DataFileTest {
protected:
    int nextAddress_ = 20;

    // A logging instrument of Model at a fresh address, changed by Tweak, with one closed session
    // named Session whose records are replaced by Records; written as Name and its path returned.
    QString dataFile(int model, const QString& name, const std::vector<Rec>& records,
                     const std::function<void(sim::LoggingInstrument&)>& tweak = {},
                     const QString& session = QStringLiteral("Field run"),
                     sim::ProfileOptions options = genericProfile())
    {
        sim::LoggingInstrument& inst = sim::addLogger(env.bus, nextAddress_++, model, 0, 0, options);
        if (tweak)
            tweak(inst);
        sim::LoggingInstrument::SessionPlan plan;
        plan.name = session;
        plan.intervalSeconds = 60;
        plan.start = sessionStart();
        inst.startSession(plan);
        inst.terminateSession();
        // Words the instrument logs per record beyond the time; missing ones are filled in.
        const std::size_t words = static_cast<std::size_t>(std::max(0, inst.recordWords() - 2));
        QByteArray bytes;
        for (const Rec& r : records) {
            std::vector<std::uint16_t> w = r.words;
            for (std::size_t i = w.size(); i < words; ++i)
                w.push_back(static_cast<std::uint16_t>(1000 * (i + 1) + r.seconds / 60));
            w.resize(words);
            bytes += df::record(sessionStart().addSecs(r.seconds), w);
        }
        return df::writeFile(path(name), df::fromLogger(inst, 1, bytes).bytes());
    }

    // Records every Step seconds whose words count up from Base (one word per channel given).
    static std::vector<Rec> ramp(int count, std::vector<std::uint16_t> base, int step = 60)
    {
        std::vector<Rec> out;
        for (int k = 0; k < count; ++k) {
            std::vector<std::uint16_t> w = base;
            for (auto& v : w)
                v = static_cast<std::uint16_t>(v + k);
            out.push_back({qint64(k) * step, w});
        }
        return out;
    }

    static std::unique_ptr<CSensor> read(const QString& file)
    {
        auto s = std::make_unique<CSensor>();
        EXPECT_TRUE(s->ReadFile(file)) << file.toStdString();
        return s;
    }

    static QByteArray contents(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

}  // namespace datafilestest
