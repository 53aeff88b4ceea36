// Arbitrary bytes as a compensated file, read from memory, as they are or laid over a valid one;
// then its barometric half alone. Neither may crash or read outside the file; a file that reads
// has a consistent record table and head.

#include "DataFileSeeds.h"

#include "sensor/CSensor.h"

#include <QBuffer>

namespace {

// Gives the fuzzer a well-formed starting point: two simulated loggers, one for pressure and one
// for the barometer, each supply an image and session bytes, which are joined with a head and five
// records.
QByteArray compensatedSeed()
{
    namespace df = testsupport::datafiles;
    sim::Bus bus;
    sim::LoggingInstrument& pressure = sim::addLogger(bus, 7, 1, 1, 0);
    sim::LoggingInstrument& baro = sim::addLogger(bus, 8, 1, 1, 0);
    const auto session = [](const sim::LoggingInstrument& inst) {
        return df::wordBytes(inst.flash(std::int64_t(inst.sessionAddress(1)) + 2, 64));
    };
    df::TvbHead head;
    head.sensorDate = QDateTime(QDate(2025, 8, 5), QTime(17, 4, 9));
    head.sensorPath = QStringLiteral("C:\\Data\\Well 3.tvd");
    head.baroDate = head.sensorDate;
    head.baroPath = QStringLiteral("C:\\Data\\Baro.tvd");
    std::vector<df::TvbRecord> records;
    // Both stamps of a record are equal and grow by 1/1440 per step, so k = 4 gives 45000 + 4/1440
    // on each side.
    for (int k = 0; k < 5; ++k)
        records.push_back({45000.0 + k / 1440.0, {1.5f, 20, 15.2f}, 45000.0 + k / 1440.0, {1, -2, 3, -4}});
    // Taken from the vector so that the head's count agrees with the records written.
    head.records = static_cast<qint32>(records.size());
    return df::tvbFile(head, df::legacyImage(pressure), session(pressure), df::legacyImage(baro), session(baro),
                       records);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Built on the first call only; setUp has to run before the seed is composed.
    static const QByteArray seed = [] {
        fuzzseeds::setUp();
        return compensatedSeed();
    }();
    if (size == 0)
        return 0;
    // The first byte only picks the mode: 8 takes the rest as the file itself, 9 lays it over the
    // seed.
    QByteArray file = data[0] % 4 == 0
                          ? QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1))
                          : fuzzseeds::overlay(seed, data + 1, size - 1);
    // The buffer works on file without copying it, so file must outlive both reads.
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);

    CSensor sensor;
    if (sensor.ReadFile(buffer, QStringLiteral("fuzz.tvb"))) {
        const qint32 n = sensor.RecordCount();
        // Widened to 64 bits before multiplying, so a huge record count cannot overflow and slip
        // under the file size.
        if (!sensor.IsTVB() || n < 0 || qint64(n) * 2 * sensor.RecordSize() > file.size())
            __builtin_trap();
        (void)sensor.Timestamp2(n + 1);
        for (int c = 0; c < 3 * sensor.ChannelsUsedCount() + 2; ++c)
            (void)sensor.DataFormatted(n, c);
        (void)sensor.BaroSensorFile();
        (void)sensor.BaroSensorFileDate();
        (void)sensor.BaroBaroFileDate();
    }

    // Runs even when the full read was refused, on the same buffer, which is not rewound here.
    CSensor baro;
    if (baro.ExtractBaroData(buffer, QStringLiteral("fuzz.tvb"))) {
        const qint32 n = baro.RecordCount();
        if (n < 0 || baro.IsTVB())
            __builtin_trap();
        (void)baro.Data(n, 0);
    }
    return 0;
}
