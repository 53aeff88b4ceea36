/*
 * Builds data files in memory as byte arrays, from the registers and flash of a simulated
 * instrument or from plain structs, and writes them to disk on request. For a sensor file,
 * fromLogger gathers head, configuration, session header and records as separate parts, so a test
 * can alter one before joining them. For a compensated file, tvbFile puts a fixed-size head, two
 * configuration images and two session headers before the records. Instrument words go out high
 * byte first, while the compensated file's own numbers go out low byte first.
 */
#include "DataFiles.h"

#include "ChannelProfiles.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace testsupport::datafiles {

namespace {

constexpr int kBase = 0x8000;
constexpr int kLegacyBlock = 0xF000;
constexpr int kLegacyWords = 128;
constexpr int kSessionHeaderWords = 64;
constexpr int kRecordsOffset = 60;

const char* const kModelNames[] = {"none", "KP40",    "KORO", "Pelagix", "MVQ",  "KXR", "KC40",
                                   "ZKXR", "Halcyne", "Orvalle", "KC44", "MVQE", "KP44"};

QByteArray line(const QByteArray& text) { return text + "\r\n"; }

quint32 registerLong(const sim::Instrument& inst, int reg)
{
    // The low word comes first: registers 0x2345 and 0x0001 give 0x12345. Widening before the
    // shift keeps a high word of 0x8000 or more out of an int's sign bit.
    return static_cast<quint32>(inst.reg(reg)) | static_cast<quint32>(inst.reg(reg + 1)) << 16;
}

// A text of the instrument as a head line holds it: blanks at both ends off, then each control
// character (a CR or LF among them) as a blank.
QString headLine(QByteArray bytes)
{
    // Trimming comes before the replacement, so a control character at an end survives as a blank:
    // "ab" and a CR gives "ab" and one blank.
    while (bytes.startsWith(' '))
        bytes.remove(0, 1);
    while (bytes.endsWith(' '))
        bytes.chop(1);
    for (char& c : bytes) {
        // Plain char may be signed, which would make 0x80 to 0x9F negative and catch bytes above
        // 0x9F too.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            c = ' ';
    }
    return QString::fromLatin1(bytes);
}

QByteArray rightAligned(const QString& text, int width)
{
    QByteArray bytes = text.toLatin1();
    if (bytes.size() < width)
        bytes.prepend(QByteArray(width - bytes.size(), ' '));
    // A text longer than the field loses its beginning, so a long path keeps its file name. "KP40"
    // in six places gets two blanks in front.
    return bytes.right(width);
}

QByteArray dateText(const QDateTime& t, QChar dateSep, QChar timeSep)
{
    // A valid time takes 20 bytes with its closing blank, which the fixed positions in tvbHead
    // count on.
    const QByteArray d(1, dateSep.toLatin1());
    const QByteArray s(1, timeSep.toLatin1());
    return t.toString(QStringLiteral("yyyy")).toLatin1() + d + t.toString(QStringLiteral("MM")).toLatin1() + d +
           t.toString(QStringLiteral("dd")).toLatin1() + ' ' + t.toString(QStringLiteral("HH")).toLatin1() + s +
           t.toString(QStringLiteral("mm")).toLatin1() + s + t.toString(QStringLiteral("ss")).toLatin1() + ' ';
}

template <typename T>
void appendLittle(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

void appendDouble(QByteArray& out, double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    appendLittle(out, bits);
}

void appendSingle(QByteArray& out, float value)
{
    quint32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    appendLittle(out, bits);
}

}  // namespace

QByteArray numberText(qint64 value)
{
    // The smallest qint64 must not be passed, since its negation overflows.
    return (value < 0 ? QByteArray("-") : QByteArray(" ")) + QByteArray::number(value < 0 ? -value : value) + ' ';
}

QByteArray textHead(const TextHead& h)
{
    QByteArray out;
    out += line("VQK:TVQ+");
    out += line(h.model.toLatin1());
    out += line(h.description.toLatin1());
    out += line(numberText(h.serial));
    out += line(h.session.toLatin1());
    out += line(numberText(h.records));
    out += line("");
    out += line(QByteArray::number(h.mask, 16).toUpper());
    out += line("");
    out += line(numberText(h.address));
    out += line(h.firmware.toLatin1());
    out += line(h.version.toLatin1());
    // Dashes fill up to byte 126 and line adds CR LF, making 128. Texts that already reach past
    // 126 get no dashes, and the head grows beyond 128 bytes.
    out += line(QByteArray(std::max<qsizetype>(0, 126 - out.size()), '-'));
    return out;
}

QByteArray wordBytes(const std::vector<std::uint16_t>& words)
{
    QByteArray out;
    for (const std::uint16_t w : words) {
        out.append(static_cast<char>(w >> 8));
        out.append(static_cast<char>(w & 0xFF));
    }
    return out;
}

QByteArray record(const QDateTime& time, const std::vector<std::uint16_t>& words)
{
    const auto stamp = sim::packedDateWords(time);
    std::vector<std::uint16_t> all{stamp[0], stamp[1]};
    all.insert(all.end(), words.begin(), words.end());
    return wordBytes(all);
}

TextHead headOf(const sim::LoggingInstrument& inst, int session)
{
    TextHead h;
    const int model = inst.model();
    h.model = QLatin1String(model >= 0 && model <= 12 ? kModelNames[model] : "Unknown");
    // Register 20 holds the description's length in words, register 21 its offset from kBase.
    const int nameWords = inst.reg(kBase + 20);
    const int nameAddr = kBase + inst.reg(kBase + 21);
    h.description = headLine(wordBytes(inst.regs(nameAddr, nameWords)));
    h.serial = static_cast<qint32>(registerLong(inst, kBase + 4));
    const std::uint32_t at = inst.sessionAddress(session);
    h.session = headLine(wordBytes(inst.flash(at + 2, 10)));
    h.records = inst.sessionRecords(session);
    // Model 6 gets the fixed mask 3; its mask registers are not read.
    h.mask = model == 6 ? 3u : registerLong(inst, kBase + 10);
    h.address = inst.address();
    // High and low byte are each padded to two places, so 0x0105 becomes " 1. 5".
    h.firmware = QStringLiteral("%1.%2").arg(inst.state.firmware >> 8, 2).arg(inst.state.firmware & 0xFF, 2);
    return h;
}

TvdParts fromLogger(const sim::LoggingInstrument& inst, int session)
{
    // The records the instrument logged into the session, as its flash holds them.
    const std::int64_t first = std::int64_t(inst.sessionAddress(session)) + kRecordsOffset;
    const QByteArray records = wordBytes(inst.flash(first, inst.sessionRecords(session) * inst.recordWords()));
    return fromLogger(inst, session, records);
}

TvdParts fromLogger(const sim::LoggingInstrument& inst, int session, const QByteArray& records)
{
    TvdParts parts;
    if (inst.newLayout()) {
        parts.head = textHead(headOf(inst, session));
        // The block's first register holds its length in words, so the size follows the
        // instrument.
        parts.config = wordBytes(inst.regs(kBase, inst.reg(kBase)));
    } else {
        parts.config = legacyImage(inst);
    }
    // These 64 words run from +2 to +65 while records start at +60, so the last six come from the
    // record area.
    parts.session = wordBytes(inst.flash(std::int64_t(inst.sessionAddress(session)) + 2, kSessionHeaderWords));
    // Records passed in are not counted: the head keeps the number the instrument logged.
    parts.records = records;
    return parts;
}

QByteArray legacyImage(const sim::ModelInstrument& inst) { return wordBytes(inst.regs(kLegacyBlock, kLegacyWords)); }

QByteArray tvbHead(const TvbHead& h)
{
    QByteArray out = "tvq+.tvb";
    out += rightAligned(h.version, 10);
    out += rightAligned(h.sensorType, 6);
    out += "\r\n";
    out += dateText(h.sensorDate, h.dateSeparator, h.timeSeparator);
    out += rightAligned(h.sensorPath, 128);
    out += "\r\n";
    out += dateText(h.baroDate, h.dateSeparator, h.timeSeparator);
    out += rightAligned(h.baroPath, 128);
    out += "\r\n";
    appendLittle<qint32>(out, h.records);
    appendLittle<qint16>(out, h.channels);
    appendLittle<qint16>(out, static_cast<qint16>(6 * h.channels + 4));
    // With valid dates the fields take 26 + 150 + 150 + 8 = 334 bytes, leaving 178 blanks.
    out += QByteArray(512 - out.size(), ' ');
    return out;
}

QByteArray tvbRecord(const TvbRecord& r)
{
    // Nothing here checks the vector sizes against the head's channels. Two channels need three
    // values and four counts, 8 + 12 + 8 + 8 = 36 bytes.
    QByteArray out;
    appendDouble(out, r.time);
    for (const float v : r.values)
        appendSingle(out, v);
    appendDouble(out, r.baroTime);
    for (const qint16 c : r.counts)
        appendLittle<qint16>(out, c);
    return out;
}

QByteArray tvbFile(const TvbHead& head, const QByteArray& pressureImage, const QByteArray& pressureSession,
                   const QByteArray& baroImage, const QByteArray& baroSession, const std::vector<TvbRecord>& records)
{
    // With images of 256 bytes and session headers of 128, records begin at byte 1280. The caller
    // sets head.records; it is not taken from the vector.
    QByteArray out = tvbHead(head) + pressureImage + pressureSession + baroImage + baroSession;
    for (const TvbRecord& r : records)
        out += tvbRecord(r);
    return out;
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return path;
}

}  // namespace testsupport::datafiles
