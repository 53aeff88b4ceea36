#pragma once

// Shared by the data-file fuzz targets: a silent world (no message box, unit tables that name a
// user unit), valid files made by the test writer from simulated instruments, and the way an
// input is laid over one of them, so that the fuzzer reaches deep into the readers at once
// instead of first having to find their signatures.

#include "DataFiles.h"
#include "Flash.h"

#include "link/Globals.h"
#include "platform/Platform.h"
#include "sensor/UnitsTables.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzseeds {

class SilentPrompts : public platform::Prompts {
public:
    platform::Answer message(const QString&, platform::Icon, platform::Buttons, const QString&,
                             platform::Answer defaultAnswer) override
    {
        return defaultAnswer;
    }
};

inline void setUp()
{
    static SilentPrompts prompts;
    platform::setPrompts(&prompts);
    gsUnitsName.clear();
    gsngUnitsSlope.clear();
    gsngUnitsOffset.clear();
    giUnitsDecPlaces.clear();
    for (int code = 0; code <= 18; ++code) {
        const bool user = code == 8 || code == 14;
        gsUnitsName << (user ? QStringLiteral("User Defined") : QStringLiteral("Units"));
        gsngUnitsSlope << (code == 6 ? 1000.0f : 1.0f);
        gsngUnitsOffset << (code == 2 ? 32.0f : 0.0f);
        giUnitsDecPlaces << static_cast<qint16>(code % 4);
    }
}

// Session 1 of a logger of the model with a few records, as an upload writes it.
inline QByteArray dataFile(int model, int records)
{
    sim::Bus bus;
    sim::LoggingInstrument& inst = sim::addLogger(bus, 7, model);
    if (model == 5)
        inst.setReg(0x8000 + 10, 0x1A7);  // channels 0-2, 5, 7, 8: a current loop and digital inputs
    sim::LoggingInstrument::SessionPlan plan;
    plan.name = QStringLiteral("Fuzz");
    plan.intervalSeconds = 1;
    plan.phaseRecords = static_cast<std::uint32_t>(records);
    plan.start = QDateTime(QDate(2025, 8, 4), QTime(6, 30));
    inst.startSession(plan);
    inst.logRecords(records);
    inst.terminateSession();
    return testsupport::datafiles::fromLogger(inst, 1).bytes();
}

// Input bytes over a seed file: groups of three bytes, a 16-bit position (high byte first) and
// a value written there; a position from 0xFF00 on cuts the file to (low byte x 16 + value)
// bytes instead.
inline QByteArray overlay(QByteArray file, const std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i + 3 <= size && !file.isEmpty(); i += 3) {
        const int position = data[i] << 8 | data[i + 1];
        if (position >= 0xFF00)
            file.truncate((position & 0xFF) * 16 + data[i + 2]);
        else
            file[position % file.size()] = static_cast<char>(data[i + 2]);
    }
    return file;
}

}  // namespace fuzzseeds
