// A data file's text head as the upload composes it, with an instrument name, a session name and
// numbers taken from the input, read back by the data-file reader: whatever the names hold, the
// head's lines stay where they belong (the address and the program version come back as written),
// and a name of plain characters comes back exactly.

#include "DataFileSeeds.h"

#include "sensor/CSensor.h"
#include "sensor/SensorTexts.h"
#include "sessions/DataFileWriter.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace {

std::uint32_t word(const std::uint8_t* data, std::size_t size, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i)
        value = value << 8 | (i < size ? data[i] : 0);
    return value;
}

// No control characters (C0, DEL and the C1 range of Latin-1) and no blanks at either end: such a
// name is shown as it is written.
bool plain(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            return false;
    return SensorTexts::TrimBlanks(text) == text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A new-layout file of a logger; its text head is replaced by the composed one.
    static const QByteArray seed = [] {
        fuzzseeds::setUp();
        return fuzzseeds::dataFile(5, 4);
    }();
    static const DataFileWriter::HeadFields seedFields = [] {
        QByteArray file = seed;
        QBuffer buffer(&file);
        buffer.open(QIODevice::ReadOnly);
        CSensor sensor;
        if (!sensor.ReadFile(buffer, QStringLiteral("seed.tvd"), true))
            __builtin_trap();
        return DataFileWriter::HeadOf(sensor, QStringLiteral("Seed"), sensor.RecordCount());
    }();

    // Bytes 0-1: the address (0 to 32767); 2-5 the serial number; 6-9 the record count; then the
    // instrument name, a zero byte and the session name.
    DataFileWriter::HeadFields fields = seedFields;
    fields.address = static_cast<qint64>(word(data, size, 0) >> 16 & 0x7FFF);
    fields.serial = static_cast<qint32>(word(data, size, 2));
    fields.records = static_cast<qint32>(word(data, size, 6));
    const QByteArray rest = size > 10 ? QByteArray(reinterpret_cast<const char*>(data + 10), static_cast<qsizetype>(size - 10))
                                      : QByteArray();
    const qsizetype split = rest.indexOf('\0');
    fields.description = QString::fromLatin1(split < 0 ? rest : rest.left(split));
    fields.session = split < 0 ? QString() : QString::fromLatin1(rest.mid(split + 1));

    const std::optional<QByteArray> head = DataFileWriter::ComposeHead(fields);
    if (!head)
        return 0;
    if (head->size() != DataFileWriter::HeadBytes)
        __builtin_trap();
    QByteArray file = *head + seed.mid(DataFileWriter::HeadBytes);
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    CSensor sensor;
    // Read without the checks that compare the head with the configuration (the name and the
    // serial number here are the input's, not the instrument's).
    if (!sensor.ReadFile(buffer, QStringLiteral("fuzz.tvd"), true))
        __builtin_trap();
    if (sensor.ModbusAddress() != fields.address || sensor.SoftwareUploadVersion() != fields.version)
        __builtin_trap();  // a line of the head moved
    if (plain(fields.description) && sensor.Description() != fields.description)
        __builtin_trap();
    return 0;
}
