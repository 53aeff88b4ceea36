/*
 * Merges a pressure sensor's file with a barometric file into one compensated file.
 * WriteCompensated runs refusalOf first, which also fills the Roles that tell writeRecords where
 * each file keeps pressure and temperature. The head and the two configuration blocks come next,
 * then the records, collected in a block buffer. All of it goes through a QSaveFile, so the target
 * is replaced only by a successful commit. Records are numbered from 1 in both files, while
 * channels count from 0.
 */
#include "datafiles/CompensatedWriter.h"

#include "Version.h"
#include "link/Numeric.h"
#include "link/UtilsHelpers.h"
#include "platform/FileWrite.h"
#include "sensor/SensorData.h"
#include "sensor/DomainCodes.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace datafiles {

namespace {

// Added only to the compensated pressure, after the conversion to base units, when the pressure
// channel's range text ends in S.
constexpr double kSealedOffset = 14.7;
// Time stamps count in days, so this is one hour.
constexpr double kGapDays = 1.0 / 24;
constexpr int kProgressEvery = 100;

// Channel indexes within a record. Adding 2 gives the column of the same channel's raw counts,
// which relies on the two-channel check in refusalOf.
struct Roles {
    int pressure = 0;
    int temperature = 1;
};

// The two models hold their channels in opposite order: KP44 has pressure in channel 1, so its
// pressure counts come from column 3. For another model the roles stay untouched and the caller
// must refuse the file.
bool rolesOf(qint32 model, Roles& roles)
{
    if (Models::Is(model, Model::KP40)) {
        roles = {0, 1};
        return true;
    }
    if (Models::Is(model, Model::KP44)) {
        roles = {1, 0};
        return true;
    }
    return false;
}

// Text that is too long loses its start, not its end. At width 10, "1.2.3" gets five blanks in
// front.
QByteArray rightAligned(const QByteArray& text, int width)
{
    if (text.size() >= width)
        return text.right(width);
    return QByteArray(width - text.size(), ' ') + text;
}

// Cuts the end or pads with blanks, so whatever follows keeps its fixed offset in the file.
QByteArray fitted(QByteArray bytes, int size)
{
    bytes = bytes.left(size);
    if (bytes.size() < size)
        bytes.append(QByteArray(size - bytes.size(), ' '));
    return bytes;
}

// The result is 20 bytes in every case: a file whose date cannot be read gives an empty text,
// which is padded with blanks.
QByteArray fileDate(const QString& path)
{
    const QDateTime when = QFileInfo(path).lastModified();
    return when.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss ")).toLatin1().leftJustified(20, ' ', true);
}

QByteArray configImage(const SensorData& s)
{
    return Models::Is(s.SensorCode(), Model::KP44) ? s.CreateHeaderOld() : s.HeaderBytes();
}

// The bits pass through an integer to get little-endian order on any machine; the target may be
// unaligned, as at record offset 20.
void putDouble(char* p, double v)
{
    quint64 bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    qToLittleEndian(bits, p);
}

void putSingle(char* p, double v)
{
    const float f = static_cast<float>(v);
    quint32 bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    qToLittleEndian(bits, p);
}

// Counts that are not finite or too large for 64 bits are stored as 0, because converting them
// would be undefined. Others are rounded before they are narrowed.
void putCount(char* p, double count)
{
    qint64 whole = 0;
    if (std::isfinite(count) && std::fabs(count) < 9.0e18)
        whole = Numeric::RoundEvenInt(count);
    qToLittleEndian(static_cast<qint16>(Utils::ToSigned16(static_cast<qint32>(whole & 0xFFFFFFFF))), p);
}

}  // namespace

QString NotPressureSensorText(bool baroFile)
{
    return baroFile ? QStringLiteral("Barometric File not from a KP40 sensor!")
                    : QStringLiteral("Data File not from a KP40 sensor!");
}

namespace {

// Why the two files cannot be compensated, or nothing when they can; gives each file's roles.
QString refusalOf(const CompensationJob& job, Roles& s, Roles& b)
{
    const SensorData& src = *job.source;
    const SensorData& baro = *job.baro;
    if (!rolesOf(src.SensorCode(), s))
        return NotPressureSensorText(false);
    if (!rolesOf(baro.SensorCode(), b))
        return NotPressureSensorText(true);
    if (src.ChannelsUsedCount() != 2 || baro.ChannelsUsedCount() != 2)
        return QStringLiteral("Both files must hold exactly two channels (pressure and temperature): ") +
               Utils::FileNameOf(src.ChannelsUsedCount() != 2 ? job.sourcePath : job.baroPath);
    if (baro.RecordCount() < 1)
        return QStringLiteral("The barometric data file holds no records: ") + Utils::FileNameOf(job.baroPath);
    const QByteArray sourcePath = job.sourcePath.toUtf8();
    const QByteArray baroPath = job.baroPath.toUtf8();
    // The limit counts UTF-8 bytes, not characters, so accented names reach it sooner; exactly 128
    // bytes still fits. Beyond that, rightAligned would drop the start of the path.
    if (sourcePath.size() > kTvbPathBytes || baroPath.size() > kTvbPathBytes)
        return QStringLiteral("The path of %1 is longer than %2 bytes and does not fit the compensated "
                              "file's head. Move the files to a shorter path.")
            .arg(Utils::FileNameOf(sourcePath.size() > kTvbPathBytes ? job.sourcePath : job.baroPath))
            .arg(kTvbPathBytes);
    return {};
}

// The compensated file's head: its own, then the two sensors' configurations and sessions.
QByteArray compensatedHead(const CompensationJob& job, qint32 count)
{
    const SensorData& src = *job.source;
    const SensorData& baro = *job.baro;
    const QByteArray sourcePath = job.sourcePath.toUtf8();
    const QByteArray baroPath = job.baroPath.toUtf8();
    QByteArray head;
    head.reserve(kTvbHeadBytes);
    head += "tvq+.tvb";
    head += rightAligned(QStringLiteral("%1.%2.%3").arg(version::Major).arg(version::Minor).arg(version::Revision).toLatin1(), 10);
    head += rightAligned(src.SensorTypeText().toLatin1(), 6);
    head += "\r\n";
    head += fileDate(job.sourcePath);
    head += rightAligned(sourcePath, kTvbPathBytes);
    head += "\r\n";
    head += fileDate(job.baroPath);
    head += rightAligned(baroPath, kTvbPathBytes);
    head += "\r\n";
    char numbers[8];
    // These eight bytes start at offset 326 of the head: the record count, the channel count, then
    // the derived size, which is 16 for two channels.
    qToLittleEndian<qint32>(count, numbers);
    qToLittleEndian<qint16>(src.ChannelCount(), numbers + 4);
    qToLittleEndian<qint16>(static_cast<qint16>(src.ChannelCount() * 6 + 4), numbers + 6);
    head.append(numbers, 8);
    head = fitted(head, kTvbHeadBytes);
    head += fitted(configImage(src), 256);
    head += fitted(src.SessionHeaderString(), 128);
    head += fitted(configImage(baro), 256);
    head += fitted(baro.SessionHeaderString(), 128);
    return head;
}

// Writes the source's records, each with the barometric record nearest in time, in blocks.
bool writeRecords(QSaveFile& file, const CompensationJob& job, const Roles& s, const Roles& b, bool& gapFound,
                  QString& writeError)
{
    const SensorData& src = *job.source;
    const SensorData& baro = *job.baro;
    const qint32 count = src.RecordCount();
    bool ok = true;
    double k0 = 0;
    const QString range = src.ChannelRangeText(s.pressure);
    if (!range.isEmpty() && range.back().toUpper() == QLatin1Char('S'))
        k0 = kSealedOffset;
    // A negative field calibration value means the pressure reads with its sign turned, so the air
    // pressure is added and the sealed offset changes sign too. With p = -30 and bp = 14, d is
    // -16, the mirror of 30 - 14 = 16.
    const bool flip = src.FieldCal(s.pressure, 1) < 0;
    if (flip)
        k0 = -k0;
    const double slopeP = src.ChannelUnitsSlope(s.pressure);
    const double offsetP = src.ChannelUnitsOffset(s.pressure);
    const double slopeT = src.ChannelUnitsSlope(s.temperature);
    const double offsetT = src.ChannelUnitsOffset(s.temperature);

    const qint32 baroCount = baro.RecordCount();
    // k is the paired barometric record; current and next hold the times of k and k + 1 and must
    // move with it.
    qint32 k = 0;
    double current = baro.TimeStamp(0);
    double next = baro.TimeStamp(1);
    constexpr qint32 kBlockRecords = 8192;
    QByteArray block(kBlockRecords * kTvbRecordBytes, '\0');
    qint32 inBlock = 0;
    for (qint32 r = 1; r <= count && ok; ++r) {
        const double t = src.TimeStamp(r);
        // Only a strictly nearer record is taken, so a tie keeps the earlier one. With barometric
        // times 10:00 and 10:15, 10:07 stays with the first and 10:08 moves to the second. As k
        // never steps back, a source time that jumps back keeps its later partner.
        while (k < baroCount && std::fabs(t - next) < std::fabs(t - current)) {
            ++k;
            current = next;
            next = baro.TimeStamp(k + 1);
        }
        if (k < 1) {
            // A time that compares with nothing (not a number): the first barometric record.
            k = 1;
            current = baro.TimeStamp(1);
            next = baro.TimeStamp(std::min(2, baroCount + 1));
        }
        // Written as a negated comparison so that a difference that is not a number counts as a
        // gap too.
        if (!(std::fabs(t - current) <= kGapDays))
            gapFound = true;
        const double p = src.Data(r, s.pressure);
        const double bp = baro.Data(k, b.pressure);
        const double d = flip ? p + bp : p - bp;
        char* rec = block.data() + qsizetype(inBlock) * kTvbRecordBytes;
        // The fields below fill all 36 bytes, so nothing of an earlier block shows through when
        // the buffer is reused.
        putDouble(rec, t);
        // Subtracting the offset and dividing by the slope undoes the channel's unit conversion.
        putSingle(rec + 8, (d - offsetP) / slopeP + k0);
        putSingle(rec + 12, (src.Data(r, s.temperature) - offsetT) / slopeT);
        putSingle(rec + 16, (p - offsetP) / slopeP);
        putDouble(rec + 20, current);
        putCount(rec + 28, src.Data(r, s.pressure + 2));
        putCount(rec + 30, src.Data(r, s.temperature + 2));
        putCount(rec + 32, baro.Data(k, b.pressure + 2));
        putCount(rec + 34, baro.Data(k, b.temperature + 2));
        if (++inBlock == kBlockRecords) {
            ok = platform::WriteAll(file, block, writeError);
            inBlock = 0;
        }
        if (r % kProgressEvery == 0 && job.progress)
            job.progress(r);
    }
    // The last block is cut to the records it holds; the rest of the buffer may still carry those
    // of the block before.
    if (ok && inBlock > 0)
        ok = platform::WriteAll(file, block.left(qsizetype(inBlock) * kTvbRecordBytes), writeError);
    return ok;
}

}  // namespace

CompensationResult WriteCompensated(const CompensationJob& job)
{
    CompensationResult result;
    Roles s, b;
    result.error = refusalOf(job, s, b);
    if (!result.error.isEmpty())
        return result;

    const QByteArray head = compensatedHead(job, job.source->RecordCount());
    QSaveFile file(job.outputPath);
    if (QString refusal; !platform::OpenSaveFile(file, refusal)) {
        result.error = QStringLiteral("Cannot create \"%1\": %2").arg(QDir::toNativeSeparators(job.outputPath), refusal);
        return result;
    }
    QString writeError;
    // The records are tried only once the head is written, since they must start right behind it.
    const bool ok = platform::WriteAll(file, head, writeError) &&
                    writeRecords(file, job, s, b, result.gapFound, writeError);
    if (!ok || !platform::CommitFile(file, writeError)) {
        // The whole path: the folder at fault shows, as in the program's other writers' messages.
        result.error = QStringLiteral("Error writing \"%1\": %2").arg(QDir::toNativeSeparators(job.outputPath), writeError);
        file.cancelWriting();
        // A gap noted before the failure would describe a file that does not exist.
        result.gapFound = false;
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace datafiles
