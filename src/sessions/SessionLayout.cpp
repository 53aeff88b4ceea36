/*
 * Converts a session header between plain fields and the two word layouts, and picks the way and
 * address for starting a new session. Names, intervals and two-word counts go through shared
 * helpers, and each encoder has a decoder that must use the same word positions and word order.
 * Reading tolerates a short word list, while writing relies on the encoder having sized the list
 * first.
 */
#include "sessions/SessionLayout.h"

#include "sessions/PhaseTable.h"

#include "sensor/DomainCodes.h"

#include <QChar>

#include <algorithm>

namespace SessionLayout {

namespace {

// An index outside the list reads as 0, which lets the decoders take short input without checks of
// their own. The mask keeps the low 16 bits of the wider element.
quint16 word(const RegisterWords& words, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < words.size() ? static_cast<quint16>(words[static_cast<std::size_t>(index)] & 0xFFFF) : 0;
}

// Words 0x86A0 and 0x0001 give 0x000186A0, which is 100000.
quint32 longLowFirst(const RegisterWords& words, int index)
{
    return quint32(word(words, index)) | quint32(word(words, index + 1)) << 16;
}

quint32 longHighFirst(const RegisterWords& words, int index)
{
    return quint32(word(words, index)) << 16 | quint32(word(words, index + 1));
}

// There is no range check, so the list must already hold index. Bits above the low 16 are dropped,
// so a two-word value needs two calls, the high half shifted down by 16.
void put(RegisterWords& words, int index, quint32 value) { words[static_cast<std::size_t>(index)] = static_cast<qint32>(value & 0xFFFF); }

quint8 latin1(QChar c) { return c.unicode() < 256 ? static_cast<quint8>(c.unicode()) : static_cast<quint8>('?'); }

}  // namespace

// Counting stops at the first zero count: records of 5, 0, 7 give 1, and the third phase is
// ignored.
int Header::phasesInUse() const
{
    int n = 0;
    while (n < MaxPhases && phases[static_cast<std::size_t>(n)].records != 0)
        ++n;
    return n;
}

// The 17th at 08:30:15 gives a high word of 17 * 256 + 8 = 4360 and a low word of 30 * 256 + 15 =
// 7695. A valid day is at least 1, so even midnight leaves the high word nonzero and delayed()
// true.
void Header::setDelayedStart(const QDateTime& start)
{
    const QDate d = start.date();
    const QTime t = start.time();
    delayedHigh = static_cast<quint16>(d.day() * 256 + t.hour());
    delayedLow = static_cast<quint16>(t.minute() * 256 + t.second());
}

// Padding to exactly 20 characters keeps both at() calls in range. "AB" packs to 0x4142, or to
// 0x4241 with the first character in the low byte.
std::array<quint16, 10> PackName(const QString& name, bool firstInLowByte)
{
    QString padded = name.left(NameChars);
    padded = padded.leftJustified(NameChars, QLatin1Char(' '));
    std::array<quint16, 10> out{};
    for (int k = 0; k < 10; ++k) {
        const quint16 first = latin1(padded.at(2 * k));
        const quint16 second = latin1(padded.at(2 * k + 1));
        out[static_cast<std::size_t>(k)] = firstInLowByte ? static_cast<quint16>(second << 8 | first) : static_cast<quint16>(first << 8 | second);
    }
    return out;
}

// The padding blanks are not trimmed, so a short name comes back longer than it was packed and a
// decoded Header need not equal the one encoded.
QString UnpackName(const RegisterWords& words, int index, bool firstInLowByte)
{
    QByteArray bytes;
    for (int k = 0; k < 10; ++k) {
        const quint16 w = word(words, index + k);
        const char hi = static_cast<char>(w >> 8);
        const char lo = static_cast<char>(w & 0xFF);
        bytes.append(firstInLowByte ? lo : hi);
        bytes.append(firstInLowByte ? hi : lo);
    }
    return QString::fromLatin1(bytes);
}

// 93784 seconds is 1 day 02:03:04, giving low = 3 * 256 + 4 = 772 and high = 1 * 256 + 2 = 258.
IntervalWords IntervalFromSeconds(qint64 seconds)
{
    const qint64 s = std::clamp<qint64>(seconds, 0, PhaseTable::LongestInterval);
    const qint64 days = s / 86400;
    const qint64 hours = s % 86400 / 3600;
    const qint64 minutes = s % 3600 / 60;
    return {static_cast<quint16>(minutes * 256 + s % 60), static_cast<quint16>(days * 256 + hours)};
}

IntervalWords IntervalFromText(const QString& text) { return IntervalFromSeconds(PhaseTable::ParsePeriod(text)); }

// A continuous interval comes out as "00/00:00:00", so callers that show it differently must test
// continuous() first. Two digits is a minimum width; a byte above 99 prints three.
QString IntervalText(const IntervalWords& interval)
{
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(interval.high >> 8) + QLatin1Char('/') + two(interval.high & 0xFF) + QLatin1Char(':') + two(interval.low >> 8) +
           QLatin1Char(':') + two(interval.low & 0xFF);
}

RegisterWords EncodeHeader(const Header& h)
{
    RegisterWords w(HeaderWords, 0);
    const auto name = PackName(h.name);
    for (int k = 0; k < 10; ++k)
        put(w, k, name[static_cast<std::size_t>(k)]);
    for (int i = 0; i < MaxPhases; ++i) {
        const Phase& p = h.phases[static_cast<std::size_t>(i)];
        put(w, 10 + 4 * i, p.interval.low);
        put(w, 11 + 4 * i, p.interval.high);
        put(w, 12 + 4 * i, p.records & 0xFFFF);
        put(w, 13 + 4 * i, p.records >> 16);
    }
    // The cast keeps the bit pattern of a negative delta: -5 is stored as 65531, and
    // DecodeHeader's cast to qint16 restores it.
    put(w, 50, static_cast<quint16>(h.eventDelta));
    put(w, 51, h.eventInterval.low);
    put(w, 52, h.eventInterval.high);
    put(w, 53, h.eventRecords & 0xFFFF);
    put(w, 54, h.eventRecords >> 16);
    put(w, 55, h.eventParam);
    put(w, 56, h.delayedLow);
    put(w, 57, h.delayedHigh);
    return w;
}

// All ten phases are decoded, even those after a zero record count; phasesInUse() tells which ones
// matter.
Header DecodeHeader(const RegisterWords& w)
{
    Header h;
    h.name = UnpackName(w, 0);
    for (int i = 0; i < MaxPhases; ++i) {
        Phase& p = h.phases[static_cast<std::size_t>(i)];
        p.interval = {word(w, 10 + 4 * i), word(w, 11 + 4 * i)};
        p.records = longLowFirst(w, 12 + 4 * i);
    }
    h.eventDelta = static_cast<qint16>(word(w, 50));
    h.eventInterval = {word(w, 51), word(w, 52)};
    h.eventRecords = longLowFirst(w, 53);
    h.eventParam = word(w, 55);
    h.delayedLow = word(w, 56);
    h.delayedHigh = word(w, 57);
    return h;
}

RegisterWords EncodeLegacyStart(const Header& h)
{
    RegisterWords w(LegacyStartWords, 0);
    put(w, 0, h.delayed() ? 1 : 0);
    const auto name = PackName(h.name, true);
    for (int k = 0; k < 10; ++k)
        put(w, 1 + k, name[static_cast<std::size_t>(k)]);
    for (int i = 0; i < MaxPhases; ++i) {
        const Phase& p = h.phases[static_cast<std::size_t>(i)];
        put(w, 11 + 4 * i, p.interval.high);
        put(w, 12 + 4 * i, p.interval.low);
        put(w, 13 + 4 * i, p.records >> 16);
        put(w, 14 + 4 * i, p.records & 0xFFFF);
    }
    // The event parameter comes before the delta here but last of the event words in EncodeHeader,
    // so one layout is not simply the other shifted by a word.
    put(w, 51, h.eventParam);
    put(w, 52, static_cast<quint16>(h.eventDelta));
    put(w, 53, h.eventInterval.high);
    put(w, 54, h.eventInterval.low);
    put(w, 55, h.eventRecords >> 16);
    put(w, 56, h.eventRecords & 0xFFFF);
    put(w, 57, h.delayedHigh);
    put(w, 58, h.delayedLow);
    return w;
}

// Word 0, the start flag, is not read, because delayed() works it out from the two delayed-start
// words.
Header DecodeLegacyStart(const RegisterWords& w)
{
    Header h;
    h.name = UnpackName(w, 1, true);
    for (int i = 0; i < MaxPhases; ++i) {
        Phase& p = h.phases[static_cast<std::size_t>(i)];
        // IntervalWords lists low before high, while this block stores high first, so the later
        // word is passed first.
        p.interval = {word(w, 12 + 4 * i), word(w, 11 + 4 * i)};
        p.records = longHighFirst(w, 13 + 4 * i);
    }
    h.eventParam = word(w, 51);
    h.eventDelta = static_cast<qint16>(word(w, 52));
    h.eventInterval = {word(w, 54), word(w, 53)};
    h.eventRecords = longHighFirst(w, 55);
    h.delayedHigh = word(w, 57);
    h.delayedLow = word(w, 58);
    return h;
}

RegisterWords EncodeMark()
{
    RegisterWords w;
    Modbus::LongToRegisters(w, 0, MarkValue);
    w.resize(MarkWords, 0);
    return w;
}

// The firmware matters only for KP40; any other model takes the new layout whatever its firmware.
StartPath StartPathFor(qint32 model, qint32 firmware)
{
    if (!Models::Is(model, Model::KP40))
        return StartPath::NewLayout;
    return Firmware::KP40FixedSessionHeader(firmware) ? StartPath::Model1Fixed : StartPath::Legacy;
}

// Only the new layout uses freePointer: 5000 gives 5002. A caller must not use the legacy result
// of -1 as an address.
qint64 HeaderAddress(StartPath path, qint64 freePointer)
{
    switch (path) {
    case StartPath::NewLayout:
        return freePointer + HeaderOffset;
    case StartPath::Model1Fixed:
        return Model1HeaderAddress;
    case StartPath::Legacy:
        break;
    }
    return -1;
}

}  // namespace SessionLayout
