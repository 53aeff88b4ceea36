/*
 * Builds typical channel data and writes it into, and reads it from, a simulated instrument's
 * register image. The image itself tells where everything lies: places reads the new layout's
 * header or scans the old table, advancedPlace and fieldPlace turn a channel and item into a
 * register and a number form, and putItem and getItem convert on the way in and out. Values from
 * typicalChannel go in through putChannel, and channelReading later picks live words by the type
 * code then in the table. Places are worked out afresh at each use, so the header or old table
 * must be in the image before layoutChannels runs.
 */
#include "ChannelProfiles.h"

#include "Profiles.h"

#include "sensor/DomainCodes.h"
#include "sensor/RegisterMap.h"

#include <algorithm>
#include <cmath>

namespace RM = RegisterMap;

namespace sim {

namespace {

constexpr double kMantissaOne = 8388608.0;  // 2^23
// One past the largest mantissa. A normalised mantissa lies from half of this up to one below it,
// so 23 bits hold it.
constexpr std::int64_t kMantissaLimit = 8388608;
// The exponent is a sign bit and seven bits of magnitude, not a biased number, hence the same
// limit in both directions.
constexpr int kMaxExponent = 127;
const QDate kDayZero(1899, 12, 30);
const QDate kLegacyDayZero(2005, 1, 1);  // model 1's channel dates count from here

// Where an instrument keeps its channels.
struct Places {
    bool newLayout = false;
    // With 0 channels, advancedPlace and fieldPlace refuse every item.
    int count = 0;
    int info = 0;  // channel table
    // The block's first register, and the items one channel has in it, counting the date as item
    // 0.
    int advanced = 0, advancedItems = 0;
    int field = 0, fieldItems = 0;
    // For each text area, its first register and the words one channel gets. They stay 0 in the
    // old layout, which has no texts.
    int desc = 0, descWords = 0;
    int comment = 0, commentWords = 0;
    int units = 0, unitsWords = 0;
};

int headerWord(const ModelInstrument& inst, int word) { return inst.reg(RM::MemoryMap::Base + word); }

// The header gives an area as an offset from the header's own start, so Base is added to get a
// register.
int headerAddress(const ModelInstrument& inst, int word) { return RM::MemoryMap::Base + headerWord(inst, word); }

// Channels share an area equally. Words left over by the division belong to no channel, and a
// count of 0 gives 0 instead of dividing by zero.
int perChannel(int size, int count) { return count > 0 ? size / count : 0; }

// Finds the channel areas from the registers as they stand now. A result goes stale once the
// header or the old layout's channel table is written.
Places places(const ModelInstrument& inst)
{
    namespace M = RM::MemoryMap;
    Places p;
    if (inst.newLayout()) {
        p.newLayout = true;
        p.count = headerWord(inst, M::ChannelCount);
        // This offset alone takes two header words, low word first: 0x0100 followed by 0x0001
        // gives 0x10100.
        p.info = M::Base + (headerWord(inst, M::ChannelInfoAddr) | headerWord(inst, M::ChannelInfoAddr + 1) << 16);
        p.advanced = headerAddress(inst, M::AdvancedCalAddr);
        // An item takes two registers. A block of 64 words for 4 channels leaves 16 words each, so
        // 8 items: the date and seven values.
        p.advancedItems = perChannel(headerWord(inst, M::AdvancedCalSize), p.count) / 2;
        p.field = headerAddress(inst, M::FieldCalAddr);
        p.fieldItems = perChannel(headerWord(inst, M::FieldCalSize), p.count) / 2;
        p.desc = headerAddress(inst, M::ChDescAddr);
        p.descWords = perChannel(headerWord(inst, M::ChDescSize), p.count);
        p.comment = headerAddress(inst, M::ChCommentAddr);
        p.commentWords = perChannel(headerWord(inst, M::ChCommentSize), p.count);
        p.units = headerAddress(inst, M::ChUUnitsAddr);
        p.unitsWords = perChannel(headerWord(inst, M::ChUUnitsSize), p.count);
        return p;
    }
    namespace L = RM::Legacy;
    const int entries = L::ChannelTableWords / L::ChannelEntryWords;
    // The old layout has no channel count: the first entry with a type byte of 0 ends the table,
    // and entries behind it are not counted. The limit on entries keeps the scan inside the table
    // when every entry is in use.
    while (p.count < entries && (inst.reg(L::ChannelTable + L::ChannelEntryWords * p.count) & 0xFF) != 0)
        ++p.count;
    p.info = L::ChannelTable;
    p.advanced = L::AdvancedCal;
    p.advancedItems = L::AdvancedCalItems;
    p.field = L::FieldCal;
    p.fieldItems = L::FieldCalItems;
    return p;
}

// The register of a calibration item, -1 where it has none; legacyDate tells that the register
// holds model 1's channel date (a SensorFloat day count since 2005), plainDate a PackedDateTime.
enum class Form { Float, PackedDate, LegacyDate };
struct ItemPlace {
    // The default is "no place", so returning {} is enough to make putItem do nothing and getItem
    // return 0.
    int reg = -1;
    Form form = Form::Float;
};

ItemPlace advancedPlace(const ModelInstrument& inst, const Places& p, int channel, int item)
{
    if (channel < 0 || channel >= p.count || item < 0 || item >= p.advancedItems)
        return {};
    // Channels follow one another, each with all its items. With 8 items a channel, item 2 of
    // channel 1 starts 2 * (8 + 2) = 20 words into the block.
    if (p.newLayout)
        return {p.advanced + 2 * (channel * p.advancedItems + item), item == 0 ? Form::PackedDate : Form::Float};
    // In the old layout only this model has calibration places, and only for its first two
    // channels.
    if (!Models::Is(inst.model(), Model::KP40) || channel > 1)
        return {};
    namespace LC = RM::LegacyCal;
    if (channel == 0) {
        if (item == 0)
            return {p.advanced + LC::Channel0Date, Form::LegacyDate};
        if (item == 4)
            return {};  // the block's own date lies there
        return {p.advanced + 2 * item, Form::Float};
    }
    if (item == 0)
        return {p.advanced + LC::Channel1Date, Form::LegacyDate};
    // Items 1 to 3 start at offsets 0, 2 and 4 from Channel1Items.
    if (item <= 3)
        return {p.advanced + LC::Channel1Items + 2 * (item - 1), Form::Float};
    // The pair at offset 6 is skipped, so the numbering no longer subtracts 1: item 4 starts at
    // offset 8 and item 7 at offset 14.
    return {p.advanced + LC::Channel1Items + 2 * item, Form::Float};  // items 4 to 7 from word 24
}

ItemPlace fieldPlace(const ModelInstrument& inst, const Places& p, int channel, int item)
{
    if (channel < 0 || channel >= p.count || item < 0 || item >= p.fieldItems)
        return {};
    if (p.newLayout)
        return {p.field + 2 * (channel * p.fieldItems + item), item == 0 ? Form::PackedDate : Form::Float};
    if (!Models::Is(inst.model(), Model::KP40) || channel > 1)
        return {};
    namespace LC = RM::LegacyCal;
    if (item == 0)
        return {p.field + LC::FieldDates + 2 * channel, Form::PackedDate};
    // The dates lie apart from the values here, so item 1 is the first pair of its channel's run,
    // hence the - 1.
    return {p.field + 2 * (LC::FieldItemsPerChannel * channel + item - 1), Form::Float};
}

void putPair(Instrument& inst, int reg, const std::array<std::uint16_t, 2>& words)
{
    inst.setReg(reg, words[0]);
    inst.setReg(reg + 1, words[1]);
}

void putItem(ModelInstrument& inst, const ItemPlace& at, double value)
{
    // Writing to an item without a place is silently dropped, which lets putChannel loop over all
    // item numbers without knowing the gaps.
    if (at.reg < 0)
        return;
    switch (at.form) {
    case Form::Float:
        putPair(inst, at.reg, sensorFloatWords(value));
        break;
    case Form::PackedDate:
        // A value of 0 means 30 December 1899, which packedDateWords can't hold, so it is stored
        // as two zero words and getItem gives 0 back.
        putPair(inst, at.reg, packedDateWords(fromDateValue(value)));
        break;
    case Form::LegacyDate:
        // Rebases the value from 1899 to 2005: 1 March 2024, 10:00 is 45352.4167, less 38353 gives
        // 6999.4167. At that size the last mantissa bit is worth 1/1024 day, about 84 seconds, so
        // a date read back may differ by up to some 42 seconds.
        putPair(inst, at.reg, sensorFloatWords(value - dateValue(QDateTime(kLegacyDayZero, QTime(0, 0)))));
        break;
    }
}

double getItem(const ModelInstrument& inst, const ItemPlace& at)
{
    if (at.reg < 0)
        return 0;
    const std::uint16_t first = inst.reg(at.reg);
    const std::uint16_t second = inst.reg(at.reg + 1);
    switch (at.form) {
    case Form::Float:
        return sensorFloatValue(first, second);
    case Form::PackedDate: {
        const QDateTime value = packedDateValue(first, second);
        // Two zero words, or fields that form no calendar date, read as 0, the value for "no
        // date".
        return value.isValid() ? dateValue(value) : 0;
    }
    case Form::LegacyDate:
        return sensorFloatValue(first, second) + dateValue(QDateTime(kLegacyDayZero, QTime(0, 0)));
    }
    return 0;
}

// The description an instrument typically gives a channel of the type.
QString typeDescription(int code)
{
    // A code outside the table is not an error here; it gets the same neutral text as type None.
    const std::optional<ChannelType> type = ChannelTypes::Of(code);
    if (!type)
        return QStringLiteral("Channel");
    switch (*type) {
    case ChannelType::None: return QStringLiteral("Channel");
    case ChannelType::Pressure: return QStringLiteral("Level");
    case ChannelType::Thermistor: return QStringLiteral("Temperature");
    case ChannelType::PH: return QStringLiteral("pH");
    case ChannelType::ISE: return QStringLiteral("Chloride");
    case ChannelType::Redox: return QStringLiteral("Redox");
    case ChannelType::Conductivity: return QStringLiteral("Conductivity");
    case ChannelType::MilliVolt: return QStringLiteral("Voltage");
    case ChannelType::CurrentLoop: return QStringLiteral("Current");
    case ChannelType::Pulse: return QStringLiteral("Pulse count");
    case ChannelType::DissolvedOxygen: return QStringLiteral("Dissolved oxygen");
    case ChannelType::OxygenTemperature: return QStringLiteral("DO temperature");
    case ChannelType::Pressure2: return QStringLiteral("Pressure");
    case ChannelType::OneWireTemperature: return QStringLiteral("Probe temp");
    case ChannelType::Digital: return QStringLiteral("Digital input");
    case ChannelType::Nitrate: return QStringLiteral("Nitrate");
    case ChannelType::Thermistor2: return QStringLiteral("Temperature");
    case ChannelType::MicroVolt: return QStringLiteral("Millivolts");
    case ChannelType::TippingBucket: return QStringLiteral("Rainfall");
    }
    return QStringLiteral("Channel");
}

QString textAt(const ModelInstrument& inst, int start, int words)
{
    QByteArray bytes;
    for (int i = 0; i < words; ++i) {
        const std::uint16_t w = inst.reg(start + i);
        // Each register holds two Latin-1 characters, the first in the high byte: 0x4142 reads as
        // "AB".
        bytes.append(static_cast<char>(w >> 8));
        bytes.append(static_cast<char>(w & 0xFF));
    }
    return QString::fromLatin1(bytes).trimmed();
}

}  // namespace

// ---- Number and date formats ------------------------------------------------------------------------

std::array<std::uint16_t, 2> sensorFloatWords(double value)
{
    // Zero has no normalised mantissa and NaN no counterpart in the format, so both become the
    // zero pattern.
    if (value == 0 || std::isnan(value))
        return {0, 0};
    const bool negative = value < 0;
    int e = 0;
    const double f = std::frexp(std::fabs(value), &e);  // 0.5 <= f < 1
    std::int64_t m = static_cast<std::int64_t>(std::nearbyint(f * kMantissaOne));
    // Rounding can lift a fraction just below 1 to exactly 2^23, which needs a 24th bit. Halving
    // the mantissa and raising the exponent keeps the value and restores the range.
    if (m >= kMantissaLimit) {
        m /= 2;
        ++e;
    }
    // Tested after the rounding step, since that can raise the exponent from 127 to 128. Values
    // too large become the largest magnitude the format holds, with their sign kept.
    if (e > kMaxExponent || std::isinf(value)) {
        e = kMaxExponent;
        m = kMantissaLimit - 1;
    } else if (e < -kMaxExponent) {
        return {0, 0};  // below what the format holds
    }
    // For 22.5, frexp gives 0.703125 and exponent 5, the mantissa is 5898240, and the words are
    // 0xB400 and 0x0005. For -0.25 it gives 0.5 and -1, and the words are 0x8000 and 0x0181.
    const auto first = static_cast<std::uint16_t>(m >> 7);
    const auto second = static_cast<std::uint16_t>((m & 0x7F) << 9 | (negative ? 0x100 : 0) | (e < 0 ? 0x80 : 0) |
                                                   std::abs(e));
    return {first, second};
}

double sensorFloatValue(std::uint16_t first, std::uint16_t second)
{
    // Puts the mantissa's upper 16 and lower 7 bits together again. The words 0x8000 and 0x0181
    // give 4194304, which is 0.5, then exponent -1 and the sign bit make -0.25.
    const double m = double(first) * 128 + (second >> 9);
    const int e = (second & 0x80) ? -(second & 0x7F) : (second & 0x7F);
    const double v = std::ldexp(m / kMantissaOne, e);
    return (second & 0x100) ? -v : v;
}

std::array<std::uint16_t, 2> packedDateWords(const QDateTime& value)
{
    // The year has six bits counted from 2000, so 2063 is the last one that fits; a later year
    // would run out of the word.
    if (!value.isValid() || value.date().year() < 2000 || value.date().year() > 2063)
        return {0, 0};
    const QDate d = value.date();
    const QTime t = value.time();
    // 2 June 2025, 14:30:00 packs to 0xE780 and 0x6584. The hour needs five bits but only four are
    // left in the first word, so hour 19 puts 3 there and its top bit into bit 0 of the second.
    // Milliseconds are dropped.
    return {static_cast<std::uint16_t>(t.second() | t.minute() << 6 | (t.hour() & 0xF) << 12),
            static_cast<std::uint16_t>(t.hour() >> 4 | d.day() << 1 | d.month() << 6 | (d.year() - 2000) << 10)};
}

QDateTime packedDateValue(std::uint16_t first, std::uint16_t second)
{
    if (first == 0 && second == 0)
        return {};
    const QDate d(2000 + (second >> 10), (second >> 6) & 0xF, (second >> 1) & 0x1F);
    const QTime t((first >> 12) | (second & 1) << 4, (first >> 6) & 0x3F, first & 0x3F);
    return QDateTime(d, t);
}

double dateValue(const QDateTime& value)
{
    // The whole part counts calendar days and the fraction is the time of day, also before day
    // zero: 2 June 2025, 14:30 is 45810.6042.
    return double(kDayZero.daysTo(value.date())) + value.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime fromDateValue(double days)
{
    if (!std::isfinite(days))
        return {};
    // Rounding down, not towards zero, keeps the time of day positive: -0.25 splits into day -1
    // and 0.75, which is 18:00 on 29 December 1899.
    const double whole = std::floor(days);
    const auto ms = static_cast<qint64>(std::llround((days - whole) * 86400000.0));
    // The time is added to midnight because the rounded milliseconds can come to a full 86400000.
    // That moves on to the next day, where a QTime could not hold it.
    return QDateTime(kDayZero.addDays(static_cast<qint64>(whole)), QTime(0, 0)).addMSecs(ms);
}

// ---- Typical channels ---------------------------------------------------------------------------------

SimChannel typicalChannel(int model, int code, int channel)
{
    // Each case below builds a whole new SimChannel and assigns it over this one, so the
    // description, comment and dates set here must be passed along in its list. The list follows
    // the member order of SimChannel and leaves out reading, which stays empty so that
    // channelReading uses the typical words.
    SimChannel ch;
    ch.code = code;
    ch.description = typeDescription(code);
    ch.comment = QStringLiteral("Checked on site, ch %1").arg(channel + 1);
    ch.advancedDate = QDateTime(QDate(2025, 6, 2), QTime(14, 30));
    ch.fieldDate = QDateTime(QDate(2025, 7, 15), QTime(9, 5, 30));
    // Thermistor coefficients of a 10 kilo-ohm element (A, B, C), its rating and span.
    const std::vector<double> thermistor = {1, 0, 2, 0.001129241, 0.0002341077, 8.775468e-08, 10, -10, 50};
    // An unknown code takes the None case and keeps the struct's defaults: slope 1000, no
    // calibration items.
    switch (ChannelTypes::Of(code).value_or(ChannelType::None)) {
    case ChannelType::Pressure:  // pressure: quadratic temperature terms m2, m1, m0, -, b2, b1, b0
        ch = {code, 1, 1, 1971, 0, ch.description, ch.comment, {}, ch.advancedDate, ch.fieldDate,
              {0, 0, 1, 0, 0, 0, 0}, {1, 0}};
        break;
    case ChannelType::Thermistor:
    case ChannelType::Thermistor2:
        ch = {code, 2, 2, 218, 0, ch.description, ch.comment, {}, ch.advancedDate, ch.fieldDate, thermistor, {1, 0}};
        break;
    case ChannelType::PH:  // pH: m, b, -, filling solution, type, -, P, H; field M, I, Ref1, Ref2, Cal Temp
        ch = {code, 1, 0, 27307, 0, ch.description, ch.comment, {}, ch.advancedDate, ch.fieldDate,
              {1, 0, 0, 1, 1, 0, -59.16, -0.1984}, {1, 0, 7, 4, 25}};
        break;
    case ChannelType::ISE:  // ion-selective electrode, kind 1 (chloride)
        ch = {code, 1, 0, 27307, 0, ch.description, ch.comment, {}, ch.advancedDate, ch.fieldDate,
              {1, 0, 0, 1, 1, 1, -59.16, -0.1984}, {1, 0, 10, 100, 25}};
        break;
    case ChannelType::Redox:  // Redox: field item 2 the offset
        ch = {code, 1, 0, 27307, 0, ch.description, ch.comment, {}, ch.advancedDate, ch.fieldDate,
              {1, 0, 0, 1, 1, 0, 0, 0.5}, {0, 0}};
        break;
    case ChannelType::Conductivity:  // conductivity: cell constant; field reference temperature, linear, coefficient, TDS,
             // cell 2, m, b
        ch = {code, 1, 1, 1000, 0, ch.description, ch.comment, {}, ch.advancedDate, ch.fieldDate,
              {0, 1, 1, 1}, {25, 0, 2, 0.65, 1, 1, 0}};
        break;
    case ChannelType::MilliVolt:  // field m, b, range, user units, scale, offset, decimals, min, max
        ch = {code, 0, 1, 10923, 0, ch.description, ch.comment, QStringLiteral("ft"), ch.advancedDate, ch.fieldDate,
              {1, 0}, {1, 0, 1, 0, 1, 0, 3, -2500, 2500}};
        break;
    case ChannelType::CurrentLoop:
        ch = {code, 0, 1, 1365, 0, ch.description, ch.comment, QStringLiteral("gpm"), ch.advancedDate, ch.fieldDate,
              {1, 0}, {1, 0, 0, 0, 1, 0, 3, 4, 20}};
        break;
    case ChannelType::Pulse:
        ch = {code, 0, 1, 1, 0, ch.description, ch.comment, {}, ch.advancedDate, ch.fieldDate, {1, 0}, {}};
        break;
    case ChannelType::DissolvedOxygen:
    case ChannelType::OxygenTemperature:
        ch = {code, 0, 1, 100, 0, ch.description, ch.comment, {}, ch.advancedDate, ch.fieldDate, {}, {1, 0}};
        break;
    case ChannelType::Pressure2:  // m2, m1, m0, b2, b1, b0, linear a, linear b
        ch = {code, 1, 1, 1971, 0, ch.description, ch.comment, {}, ch.advancedDate, ch.fieldDate,
              {0, 0, 1, 0, 0, 0, 0, 1}, {1, 0}};
        break;
    case ChannelType::OneWireTemperature:
        ch = {code, 4, 0, 16, 0, ch.description, ch.comment, {}, ch.advancedDate, ch.fieldDate, {1, 0}, {1, 0}};
        break;
    case ChannelType::Digital:
        ch = {code, 0, 1, 100, 0, ch.description, ch.comment, QStringLiteral("cfs"), ch.advancedDate, ch.fieldDate,
              {}, {1, 0, 0, 0, 1, 0, 2, 0, 1000}};
        break;
    case ChannelType::Nitrate:  // nitrate: field d0, d1, d2, Ref1 to Ref3, Cal Temp
        ch = {code, 1, 0, 27307, 0, ch.description, ch.comment, {}, ch.advancedDate, ch.fieldDate,
              {1, 0, 0, 1, 1, 1, 0, -0.1984}, {0, 1, 0, 1, 10, 100, 25}};
        break;
    case ChannelType::MicroVolt:
        ch = {code, 0, 0, 218, 0, ch.description, ch.comment, QStringLiteral("mV"), ch.advancedDate, ch.fieldDate,
              {1, 0}, {1, 0, 0, 0, 1, 0, 3, -150, 150}};
        break;
    case ChannelType::TippingBucket:
        ch = {code, 0, 1, 1, 0, ch.description, ch.comment, {}, ch.advancedDate, ch.fieldDate, {1, 0}, {}};
        break;
    case ChannelType::None:  // and a code outside the table: the defaults
        break;
    }
    const std::optional<ChannelType> type = ChannelTypes::Of(code);
    // A voltage channel's field item 3 is its range (on a data logger, its gain).
    if ((type == ChannelType::MilliVolt || type == ChannelType::MicroVolt) && ch.field.size() >= 3)
        ch.field[2] = ch.range;

    if (Models::Is(model, Model::KP40)) {
        // The old pressure sensor: its own table values and calibration arrangement; the
        // thermistor's items are "Tm", "Tzs", "Tb", and channel 1's item 7 the continuous
        // interval (0 stands for 100 ms).
        ch.element = 0;
        // These overrides must follow the switch, which would otherwise replace them. Types other
        // than the two below keep the range, slope and items of the newer instruments.
        ch.comment.clear();
        // The same moment that layoutChannels writes as the calibration block's own date.
        ch.advancedDate = QDateTime(QDate(2024, 3, 1), QTime(10, 0));
        ch.fieldDate = QDateTime(QDate(2024, 4, 2), QTime(11, 30));
        if (type == ChannelType::Pressure) {
            ch.range = 1;
            ch.slope = 3277;
            ch.advanced = {0, 0, 1, 0, 0, 0, 0};
        } else if (type == ChannelType::Thermistor) {
            ch.range = 0;
            ch.slope = 1000;
            ch.advanced = {0.0001, 25, 0, 0, 0, 0, 0};
        }
    }
    return ch;
}

// ---- Writing and reading the image ----------------------------------------------------------------------

void putChannel(ModelInstrument& inst, int channel, const SimChannel& values)
{
    const Places p = places(inst);
    // Type in the low byte, sensing element in the high byte: code 0x12 with element 2 gives
    // 0x0212.
    const std::uint16_t codeWord = static_cast<std::uint16_t>((values.code & 0xFF) | (values.element & 0xFF) << 8);
    if (p.newLayout) {
        const int entry = p.info + RM::ChannelInfo::EntryWords * channel;
        inst.setReg(entry + RM::ChannelInfo::CodeWord, codeWord);
        inst.setReg(entry + RM::ChannelInfo::RangeWord, static_cast<std::uint16_t>(values.range));
        inst.setReg(entry + RM::ChannelInfo::SlopeWord, static_cast<std::uint16_t>(values.slope));
        // A negative offset is stored in two's complement, so -1 becomes 0xFFFF.
        inst.setReg(entry + RM::ChannelInfo::OffsetWord, static_cast<std::uint16_t>(values.offset));
        // A share of 0 words means the header gives the instrument no room for this text, and the
        // value is dropped.
        if (p.descWords > 0)
            putText(inst, p.desc + channel * p.descWords, p.descWords, values.description);
        if (p.commentWords > 0)
            putText(inst, p.comment + channel * p.commentWords, p.commentWords, values.comment);
        if (p.unitsWords > 0)
            putText(inst, p.units + channel * p.unitsWords, p.unitsWords, values.userUnits);
        // A logger keeps the range a second time, as the gain, but only for the few channels that
        // have a gain register. Both copies are written here so that they agree.
        if (Models::IsLogger(inst.model()) && channel >= RM::Gain::FirstChannel &&
            channel < RM::Gain::FirstChannel + RM::Gain::Words)
            inst.setReg(RM::Gain::Start + channel - RM::Gain::FirstChannel, static_cast<std::uint16_t>(values.range));
    } else {
        namespace L = RM::Legacy;
        const int entry = L::ChannelTable + L::ChannelEntryWords * channel;
        inst.setReg(entry, codeWord);
        inst.setReg(entry + 1, static_cast<std::uint16_t>(values.slope));
        inst.setReg(entry + 2, static_cast<std::uint16_t>(values.offset));
        // Old entries have no room for the range code; it goes into a separate list indexed by
        // channel.
        inst.setReg(L::RangeCodes + channel, static_cast<std::uint16_t>(values.range));
    }
    if (channel >= 0) {
        if (static_cast<int>(inst.channelWords.size()) <= channel)
            inst.channelWords.resize(static_cast<std::size_t>(channel) + 1);
        // The code is kept beside the live words so that channelReading can tell when the channel
        // has since been given another type.
        inst.channelWords[static_cast<std::size_t>(channel)] = {values.code, values.reading};
    }
    // The calibration items; the image's places may be fewer than the values.
    const Places q = places(inst);
    putItem(inst, advancedPlace(inst, q, channel, 0), dateValue(values.advancedDate));
    // Items past the end of the given list are set to 0, so nothing of the channel's former type
    // survives. Item k is element k - 1, as the list starts at item 1.
    for (int k = 1; k < q.advancedItems; ++k)
        putItem(inst, advancedPlace(inst, q, channel, k),
                k <= static_cast<int>(values.advanced.size()) ? values.advanced[static_cast<std::size_t>(k - 1)] : 0);
    putItem(inst, fieldPlace(inst, q, channel, 0), dateValue(values.fieldDate));
    for (int k = 1; k < q.fieldItems; ++k)
        putItem(inst, fieldPlace(inst, q, channel, k),
                k <= static_cast<int>(values.field.size()) ? values.field[static_cast<std::size_t>(k - 1)] : 0);
}

void setChannelType(ModelInstrument& inst, int channel, int code)
{
    // Replaces texts, dates, calibration and table entry together, and clears the channel's own
    // live words, so its readings become typical for the new type.
    putChannel(inst, channel, typicalChannel(inst.model(), code, channel));
}

void layoutChannels(ModelInstrument& inst, const std::vector<SimChannel>& channels)
{
    if (!inst.newLayout() && !Models::Is(inst.model(), Model::KP40))
        return;  // radio units and unknown codes keep no channels
    // The count comes from the image before anything is written, so surplus entries in channels
    // are ignored, and with too few entries the remaining channels stay as they were.
    const int count = std::min(places(inst).count, static_cast<int>(channels.size()));
    for (int c = 0; c < count; ++c)
        putChannel(inst, c, channels[static_cast<std::size_t>(c)]);
    // This pair lies where channel 0's item 4 would be. putChannel passes over it, so it is
    // written separately.
    if (Models::Is(inst.model(), Model::KP40))
        putPair(inst, RM::Legacy::AdvancedCal + RM::LegacyCal::BlockDate,
                packedDateWords(QDateTime(QDate(2024, 3, 1), QTime(10, 0))));
}

// ---- Readings ----------------------------------------------------------------------------------------------

std::vector<std::uint16_t> typicalReadingWords(int model, int code)
{
    // Most values are the quantity times the channel's count slope: 12 mA at 1365 gives 16380. The
    // result is never empty, and its length is what channelReading expects of a channel's own
    // words.
    switch (ChannelTypes::Of(code).value_or(ChannelType::None)) {
    case ChannelType::Pressure:  // 10 psi at slope 1971 (KP40: 5 psi at 3277)
        return {Models::Is(model, Model::KP40) ? std::uint16_t(16385) : std::uint16_t(19710)};
    case ChannelType::Thermistor:  // 10 kilo-ohm at slope 218, about 25 degrees (KP40: 22.5 degrees at slope 1000)
        return {Models::Is(model, Model::KP40) ? std::uint16_t(22500) : std::uint16_t(2180)};
    case ChannelType::Thermistor2:  // about 10 kilo-ohm as a share of the full scale at slope 218
        return {1437};
    case ChannelType::PH:
    case ChannelType::ISE:
    case ChannelType::Nitrate:
        return {2731};  // 100 mV at slope 27307
    case ChannelType::Redox:
        return {6827};  // 250 mV
    case ChannelType::Conductivity:             // 1000000 counts: 1000 ohms at slope 1000
        // 1000000 is 0x000F4240, sent low word first.
        return {0x4240, 0x000F};
    case ChannelType::MilliVolt:
        return {10923};  // 1000 mV at slope 10923
    case ChannelType::CurrentLoop:
        return {16380};  // 12 mA at slope 1365
    case ChannelType::Pulse:
        return {0x0042};  // 66 pulses
    case ChannelType::DissolvedOxygen:
        return {825};  // 8.25 ppm
    case ChannelType::OxygenTemperature:
        return {2250};  // 22.50 degrees
    case ChannelType::Pressure2:
        return {19710};
    case ChannelType::OneWireTemperature:
        return {360};  // 22.5 degrees at slope 16
    case ChannelType::Digital:
        return {1234};
    case ChannelType::MicroVolt:
        return {218};  // 1000 microvolts at slope 218
    case ChannelType::TippingBucket:
        return {125};  // 1.25 in
    case ChannelType::None:  // and a code outside the table
        break;
    }
    return {0};
}

std::vector<int> loggedChannels(const ModelInstrument& inst)
{
    std::vector<int> out;
    if (!inst.newLayout() && !Models::Is(inst.model(), Model::KP40))
        return out;
    const Places p = places(inst);
    // The old layout has no mask, so every counted channel passes.
    std::uint32_t mask = 0xFFFFFFFFu;
    if (p.newLayout) {
        namespace M = RM::MemoryMap;
        // A fixed mask, where the model has one, overrides the header's two mask words, which are
        // joined low word first.
        mask = Models::FixedChannelMask(inst.model()) ? Models::FixedChannelMask(inst.model())
                                 : static_cast<std::uint32_t>(headerWord(inst, M::ChannelsUsedMask)) |
                                       static_cast<std::uint32_t>(headerWord(inst, M::ChannelsUsedMask + 1)) << 16;
    }
    // The limit of 32 keeps the shift within the mask's width. With 4 channels a mask of 0x13
    // gives channels 0 and 1; bit 4 lies beyond the count.
    for (int c = 0; c < p.count && c < 32; ++c)
        if (mask >> c & 1u)
            out.push_back(c);
    return out;
}

std::vector<std::uint16_t> channelReading(const ModelInstrument& inst, int channel)
{
    const Places p = places(inst);
    // The type is read from the image, not from what putChannel was given, so a code written
    // straight to the register counts too.
    const int code = (p.newLayout ? inst.reg(p.info + RM::ChannelInfo::EntryWords * channel)
                                  : inst.reg(RM::Legacy::ChannelTable + RM::Legacy::ChannelEntryWords * channel)) &
                     0xFF;
    std::vector<std::uint16_t> words = typicalReadingWords(inst.model(), code);
    if (channel >= 0 && channel < static_cast<int>(inst.channelWords.size())) {
        // The profile's own words, when they still fit the channel's type.
        const ModelInstrument::ChannelWords& own = inst.channelWords[static_cast<std::size_t>(channel)];
        // Both tests matter: a changed type makes the stored words meaningless, and an empty or
        // wrongly sized list would shift every later channel in the reading.
        if (own.code == code && own.words.size() == words.size())
            words = own.words;
    }
    return words;
}

std::vector<std::uint16_t> typicalReading(const ModelInstrument& inst)
{
    std::vector<std::uint16_t> out;
    // Channels are not evenly spaced in the result: a conductivity channel takes two words, so
    // three channels with one of them give four words.
    for (const int c : loggedChannels(inst))
        for (const std::uint16_t w : channelReading(inst, c))
            out.push_back(w);
    return out;
}

double advancedItem(const ModelInstrument& inst, int channel, int item)
{
    return getItem(inst, advancedPlace(inst, places(inst), channel, item));
}

double fieldItem(const ModelInstrument& inst, int channel, int item)
{
    return getItem(inst, fieldPlace(inst, places(inst), channel, item));
}

void setAdvancedItem(ModelInstrument& inst, int channel, int item, double value)
{
    // For item 0 the value is a date-time value in days, whichever form the register holds;
    // putItem converts it.
    putItem(inst, advancedPlace(inst, places(inst), channel, item), value);
}

void setFieldItem(ModelInstrument& inst, int channel, int item, double value)
{
    putItem(inst, fieldPlace(inst, places(inst), channel, item), value);
}

QString channelText(const ModelInstrument& inst, int channel, ChannelText which)
{
    const Places p = places(inst);
    // Only the new layout has texts. An area with 0 words a channel passes this test and yields an
    // empty string.
    if (!p.newLayout || channel < 0 || channel >= p.count)
        return {};
    switch (which) {
    case ChannelText::Description:
        return textAt(inst, p.desc + channel * p.descWords, p.descWords);
    case ChannelText::Comment:
        return textAt(inst, p.comment + channel * p.commentWords, p.commentWords);
    case ChannelText::UserUnits:
        return textAt(inst, p.units + channel * p.unitsWords, p.unitsWords);
    }
    return {};
}

}  // namespace sim
