// CSensor: the compensated file (".tvb"), a pressure data file with the barometric pressure
// removed, and the barometric file's identity kept in it.
//
// Layout (offsets in bytes; the head's numbers and the records little-endian, the embedded
// configuration images high byte first as in a data file):
//   0      512-byte head: "tvq+.tvb", the writing program's version, the pressure file's model,
//          then for the pressure file and the barometric file their dates of last modification
//          ("YYYY/MM/DD HH:NN:SS ", 20 characters) and full paths (128 characters, right-aligned),
//          the record count (32-bit) and the channel count (16-bit)
//   512    the pressure file's old-layout configuration image (256) and session header (128)
//   896    the barometric file's image (256) and session header (128)
//   1280   the records, 4 C + 10 words each (C = channel count, 2): the time (double), C + 1
//          singles (compensated pressure, temperature, uncompensated pressure, in base units), the
//          matched barometric record's time (double), then the 16-bit counts of the pressure
//          file's channels and of the barometric file's channels.

#include "sensor/CSensor.h"

#include "link/DateTime.h"
#include "link/UtilsHelpers.h"
#include "platform/Platform.h"
#include "platform/FileKind.h"
#include "sensor/SensorTexts.h"

#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr qint64 kHeadBytes = 512;
constexpr qint64 kPressureHeader = 512;
constexpr qint64 kBaroHeader = 896;
constexpr qint64 kRecordsStart = 1280;
constexpr int kSensorDateAt = 26;
constexpr int kSensorPathAt = 46;
constexpr int kBaroDateAt = 176;
constexpr int kBaroPathAt = 196;
constexpr int kDateChars = 20;
constexpr int kPathChars = 128;
constexpr int kProgressEvery = 100;
constexpr qint64 kReadBlockBytes = 1 << 20;

double readDouble(const unsigned char* p)
{
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float readSingle(const unsigned char* p)
{
    const quint32 bits = qFromLittleEndian<quint32>(p);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// 1 April 3000, the sentinel after the last record.
double endSentinel() { return DateTime::FromParts(3000, 4, 1); }

}  // namespace

// ---- Reading a compensated file -------------------------------------------------------------------

bool CSensor::ReadBaroFile(QIODevice& File)
{
    QByteArray head;
    File.seek(0);
    head = File.read(kHeadBytes);
    image_.baroTVBFileHeader = QString::fromLatin1(head);
    image_.isTVB = true;

    // The pressure file's configuration, always with its messages. A compensated file carries
    // its sources in the old layout only: the records' layout follows from it.
    if (!ReadHeader(File, kPressureHeader, false))
        return false;
    if (image_.newInterface)
        return HeaderRefused(QLatin1String(SensorTexts::kNotDataFile), false, true);

    // The uncompensated pressure, beyond the channels, is shown as the pressure channel is.
    const int c = image_.channelCount;
    if (c >= 0 && c < MaxChannels) {
        const std::size_t u = static_cast<std::size_t>(c);
        image_.channelCode[u] = image_.channelCode[0];
        image_.channelUnitsSlope[u] = image_.channelUnitsSlope[0];
        image_.channelUnitsOffset[u] = image_.channelUnitsOffset[0];
        image_.channelMap[u] = 0;
    }
    image_.recordSize = static_cast<qint16>(4 * c + 10);

    const qint64 recordBytes = 2 * qint64(image_.recordSize);
    const qint64 available = File.size() - kRecordsStart;
    qint64 count = available > 0 ? available / recordBytes : 0;
    count = std::min<qint64>(count, std::numeric_limits<qint32>::max() - 2);
    AllocateRecords(static_cast<qint32>(count));
    image_.timestamp2.assign(static_cast<std::size_t>(image_.recordCount) + 2, 0.0);
    image_.timestamp2.back() = endSentinel();

    bool cancel = false;
    emit ProgressBlock(image_.recordCount, QStringLiteral("Reading Data"), cancel);
    if (!cancel)
        emit Progress(0, cancel);
    if (cancel)
        return false;

    image_.interpolatedTime = true;
    const std::size_t width = static_cast<std::size_t>(image_.dataColumns);
    const std::size_t values = static_cast<std::size_t>(c) + 1;
    if (values + 2 * static_cast<std::size_t>(c) > width)
        return HeaderRefused(QLatin1String(SensorTexts::kNotDataFile), false, true);
    const qint64 secondTime = 8 + 4 * qint64(values);
    const qint64 countsAt = secondTime + 8;
    if (image_.recordCount > 0 && !File.seek(kRecordsStart))
        return false;
    const qint64 perBlock = std::max<qint64>(1, kReadBlockBytes / recordBytes);
    qint32 r = 1;
    while (r <= image_.recordCount) {
        const qint64 inBlock = std::min<qint64>(perBlock, qint64(image_.recordCount) - r + 1);
        const QByteArray block = File.read(inBlock * recordBytes);
        if (block.size() != inBlock * recordBytes) {
            platform::desktop().setPointer(platform::Pointer::Default);
            platform::prompts().critical(QStringLiteral("Error reading the file ") + Utils::FileNameOf(image_.fileName),
                                         platform::appTitle());
            return false;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(block.constData());
        for (qint64 k = 0; k < inBlock; ++k, ++r) {
            const unsigned char* record = bytes + k * recordBytes;
            double* row = image_.data.data() + static_cast<std::size_t>(r) * width;
            image_.timeStamp[static_cast<std::size_t>(r)] = readDouble(record);
            for (std::size_t i = 0; i < values; ++i)
                row[i] = double(readSingle(record + 8 + 4 * i)) * ChannelUnitsSlope(static_cast<int>(i)) +
                         ChannelUnitsOffset(static_cast<int>(i));
            image_.timestamp2[static_cast<std::size_t>(r)] = readDouble(record + secondTime);
            for (std::size_t i = 0; i < 2 * static_cast<std::size_t>(c); ++i)
                row[values + i] = qFromLittleEndian<qint16>(record + countsAt + 2 * qint64(i));
            if (r % kProgressEvery == 0) {
                emit Progress(r, cancel);
                if (cancel)
                    return false;
            }
        }
    }

    ComputeStatistics(cancel);
    if (!cancel)
        ComputeDataStdDev(cancel);
    return !cancel;
}

// ---- The barometric file's identity ---------------------------------------------------------------

bool CSensor::ExtractBaroData(const QString& Filename)
{
    QFile file(Filename);
    QString refused;
    if (!platform::IsRegularOrMissing(Filename))
        refused = QLatin1String(platform::kNotRegularFile);
    else if (!file.open(QIODevice::ReadOnly))
        refused = file.errorString();
    if (!refused.isEmpty()) {
        image_.fileName = Filename;
        platform::prompts().critical(QStringLiteral("Cannot open the file ") + Utils::FileNameOf(Filename) +
                                         QStringLiteral(":\n") + refused,
                                     platform::appTitle());
        return false;
    }
    const bool ok = ExtractBaroData(file, Filename);
    file.close();
    return ok;
}

bool CSensor::ExtractBaroData(QIODevice& Source, const QString& Filename)
{
    image_.fileName = Filename;
    if (!Source.isOpen() || !Source.isReadable() || Source.isSequential()) {
        platform::prompts().critical(QStringLiteral("Cannot read the file ") + Utils::FileNameOf(Filename),
                                     platform::appTitle());
        return false;
    }
    try {
        return ExtractBaroDataFrom(Source);
    } catch (const std::bad_alloc&) {
        AllocateRecordTable(0, true);
        platform::prompts().critical(QStringLiteral("Not enough memory to read the file ") +
                                         Utils::FileNameOf(Filename),
                                     platform::appTitle());
        return false;
    }
}

bool CSensor::ExtractBaroDataFrom(QIODevice& File)
{
    File.seek(0);
    image_.baroTVBFileHeader = QString::fromLatin1(File.read(kHeadBytes));
    if (!ReadHeader(File, kBaroHeader, false))
        return false;
    if (image_.newInterface)
        return HeaderRefused(QLatin1String(SensorTexts::kNotDataFile), false, true);
    const int c = image_.channelCount;
    if (c >= 0 && c < MaxChannels)
        image_.channelCode[static_cast<std::size_t>(c)] = image_.channelCode[0];
    image_.recordSize = static_cast<qint16>(4 * c + 10);
    const qint64 available = File.size() - kRecordsStart;
    qint64 count = available > 0 ? available / (2 * qint64(image_.recordSize)) : 0;
    count = std::min<qint64>(count, std::numeric_limits<qint32>::max() - 2);
    // The count only: no record is read, so none is kept.
    AllocateRecordTable(static_cast<qint32>(count), false);
    bool cancel = false;
    emit Progress(0, cancel);
    return !cancel;
}

// ---- The head's texts -----------------------------------------------------------------------------

// The paths are written as UTF-8 (plain ASCII paths read the same either way).
QString SensorData::BaroSensorFile() const
{
    return SensorTexts::TrimBlanks(QString::fromUtf8(image_.baroTVBFileHeader.mid(kSensorPathAt, kPathChars).toLatin1()));
}

QString SensorData::BaroBaroFile() const
{
    return SensorTexts::TrimBlanks(QString::fromUtf8(image_.baroTVBFileHeader.mid(kBaroPathAt, kPathChars).toLatin1()));
}

double SensorData::BaroSensorFileDate() const { return BaroHeadDate(kSensorDateAt); }

double SensorData::BaroBaroFileDate() const { return BaroHeadDate(kBaroDateAt); }

double SensorData::BaroHeadDate(int Offset) const
{
    // Written as "YYYY/MM/DD HH:NN:SS "; the separators were once the regional settings' own, so
    // any single character that is not a digit is taken as one.
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{4})\\D(\\d{1,2})\\D(\\d{1,2})\\s+(\\d{1,2})\\D(\\d{1,2})\\D(\\d{1,2})\\s*$"));
    const QRegularExpressionMatch m = form.match(image_.baroTVBFileHeader.mid(Offset, kDateChars));
    if (!m.hasMatch())
        return 0;
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    const QDate date(year, month, day);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return 0;
    return DateTime::FromParts(year, month, day, hour, minute, second);
}
