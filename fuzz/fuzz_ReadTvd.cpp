// Arbitrary bytes as a sensor data file, read from memory: either as they are, or laid over a
// valid file of one of four kinds (new-layout logger with user units, old layout, conductivity,
// model 12). The reader must refuse or read, never crash or read outside the file; a file it
// reads has a consistent record table.

#include "DataFileSeeds.h"

#include "sensor/CSensor.h"

#include <QBuffer>

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<QByteArray> seeds = [] {
        fuzzseeds::setUp();
        return std::vector<QByteArray>{fuzzseeds::dataFile(5, 4), fuzzseeds::dataFile(1, 4),
                                       fuzzseeds::dataFile(10, 4), fuzzseeds::dataFile(12, 150)};
    }();
    if (size == 0)
        return 0;
    const int mode = data[0] % 10;
    QByteArray file = mode < 2 ? QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1))
                               : fuzzseeds::overlay(seeds[static_cast<std::size_t>(mode % 4)], data + 1, size - 1);
    gMode.gbFactoryMode = mode % 2 == 1;  // the older-interface question is answered OK: read anyway

    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    CSensor sensor;
    QObject::connect(&sensor, &CSensor::Progress, [mode](qint32 record, bool& cancel) {
        if (mode == 7 && record == 100)
            cancel = true;
    });
    const bool read = sensor.ReadFile(buffer, QStringLiteral("fuzz.tvd"), mode == 4);
    if (!read)
        return 0;

    const qint32 n = sensor.RecordCount();
    if (n < 0 || sensor.TimeStamp(0) != 0 || sensor.TimeStamp(n + 1) <= 0)
        __builtin_trap();
    const int columns = 2 * sensor.ChannelsUsedCount() + 1;
    if (qint64(n) * 2 * sensor.RecordSize() > file.size())
        __builtin_trap();  // more records than the file holds
    for (int c = 0; c < columns; ++c) {
        (void)sensor.Data(n, c);
        (void)sensor.DataFormatted(n, c);
    }
    for (int c = 0; c < CSensor::MaxChannels; ++c) {
        if (std::isnan(sensor.DataVariance(c)) != std::isnan(sensor.DataStdDev(c)))
            __builtin_trap();
        (void)sensor.ChannelHeader(c);
        (void)sensor.FormatChannelValue(c, sensor.DataMean(c));
    }
    return 0;
}
