// CSensor: channel configuration: the channel tables of both layouts with their texts, the
// channel map and record size, the derived texts, and the writes of ranges, codes and texts.

#include "sensor/CSensor.h"

#include "link/Numeric.h"
#include "link/UtilsHelpers.h"
#include "sensor/Elements.h"
#include "sensor/Range.h"
#include "sensor/RegisterMap.h"
#include "sensor/SensorTexts.h"
#include "sensor/UnitsTables.h"
#include "sensor/SensorUtils.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace RM = RegisterMap;
namespace CI = RegisterMap::ChannelInfo;

namespace {

// Base units: what a type shows when the display tables hold no unit for it.
constexpr double kBaseSlope = 1;
constexpr double kBaseOffset = 0;
constexpr qint16 kBaseDecPlaces = 2;

// Word i of a table, 0 past its end.
qint32 wordAt(const RegisterWords& words, qint64 i)
{
    // Each word is masked to 16 bits, so a caller sees 0 to 65535 and never a negative number.
    // Offsets that carry a sign must go through ToSigned16 afterwards.
    return i >= 0 && static_cast<std::size_t>(i) < words.size() ? (words[static_cast<std::size_t>(i)] & 0xFFFF) : 0;
}

// A share of a text area in characters or words: size / channels (x 2 for characters), halves
// to even.
int share(double size, int channels, int factor)
{
    // The size is a double, so the fraction survives until the one rounding at the end. An area of
    // 40 words for 4 channels gives 10 words with factor 1 and 20 characters with factor 2. The
    // channel count must not be 0; the callers rule that out first.
    return static_cast<int>(Numeric::RoundEvenInt(size / channels * factor));
}

// What a heading shows for a text of an instrument that was not read.
constexpr char kNotReadShown[] = "(not read)";

// The unit chosen for a channel type is the channel's own user unit ("USER...").
bool showsUserUnit(qint32 code)
{
    // The code is checked against the table's length before it is used as an index. The comparison
    // ignores case, and the answer depends on the unit table as it stands, not on the text a
    // channel shows now.
    return code >= 0 && code < gsUnitsName.size() && gsUnitsName.at(code).left(4).toUpper() == QLatin1String("USER");
}

// The ion-selective kinds named by advanced item 6.
QString iseKind(qint64 kind)
{
    switch (kind) {
    case 0:
        return QStringLiteral("Other");
    case 1:
        return QStringLiteral("Chloride");
    case 2:
        return QStringLiteral("Bromide");
    default:
        return {};
    }
}

}  // namespace

// ---- Reading --------------------------------------------------------------------------------------

StatusCode CSensor::QueryChannelInfoBlock() { return ReadChannelInfo(true); }

// Leaves the marks and texts of descriptions and user units alone on the new layout. The old
// layout takes its descriptions from the table, so there they are renewed as well.
StatusCode CSensor::ReadChannelTable() { return ReadChannelInfo(false); }

// Reads in a fixed order: entries, then texts if asked for, then gains, and marks the table as
// read at the very end. A failure of the entries or the gains therefore leaves it marked as not
// read.
StatusCode CSensor::ReadChannelInfo(bool WithTexts)
{
    using Part = SensorImage::Part;
    // What an earlier read left is not the instrument's until read again.
    image_.markRead(Part::ChannelTable, false);
    if (WithTexts) {
        image_.markRead(Part::ChannelDescriptions, false);
        image_.markRead(Part::ChannelUserUnits, false);
    }
    // With no initialized image there is nothing to ask the instrument for. The call succeeds, yet
    // the marks dropped above stay dropped.
    if (!image_.initialized)
        return stsOK;
    if (!image_.newInterface)
        return QueryChannelInfoBlockOld();
    // Beyond the reading buffer, or no channels to share the text areas: nothing can be read.
    if (image_.channelCount < 1 || image_.channelCount > CI::MaxChannels)
        return stsUnrecognizedParameter;
    // Exceptions thrown while reading or decoding become a status here, and the table keeps its
    // "not read" mark.
    try {
        StatusCode rc = ReadChannelEntries();
        if (rc != stsOK) {
            ForgetChannelTable();
            return rc;
        }
        // A text area that cannot be read does not stop the operation: its texts are shown as
        // not read.
        if (WithTexts) {
            ReadChannelDescriptions();
            ReadChannelUserUnits();
        }
        // Must follow the entries: decoding them sets the range code of each channel, and the gain
        // registers then replace those of channels 2 to 4.
        rc = ReadChannelGains();
        if (rc != stsOK)
            return rc;
        // The decoding took the units of the types anew: the user units and factors read stay.
        if (Models::IsLogger(image_.sensorCode)) {
            // Matters most for a read without texts: decoding has just put the table's "USER..."
            // name back, and the user units of the earlier read are copied over it again.
            if (image_.wasRead(Part::ChannelUserUnits))
                SetUserUnitsTexts();
            if (image_.wasRead(Part::FieldCal))
                SetUserUnitFactors();
        }
        image_.markRead(Part::ChannelTable);
        return stsOK;
    } catch (const std::exception&) {
        return stsException;
    }
}

void CSensor::ForgetChannelTable()
{
    // What an earlier read of the table left is nobody's now (the codes, which lay out the
    // record, were forgotten with the header: ClearHeaderFields).
    image_.channelElementCode.fill(0);
    image_.channelRangeCode.fill(0);
    image_.channelSlope.fill(0);
    image_.channelOffset.fill(0);
    // Channel comments are not among the texts cleared: they have their own read,
    // QueryChannelComments, and their own mark.
    for (auto* texts : {&image_.channelDescription, &image_.channelUserUnits, &image_.channelRangeText})
        for (QString& text : *texts)
            text.clear();
}

// Fetches the whole table in one request. The caller has already held the channel count within 1
// to CI::MaxChannels, and nothing is decoded unless the read succeeds.
StatusCode CSensor::ReadChannelEntries()
{
    const int count = image_.channelCount;
    RegisterWords words(static_cast<std::size_t>(count) * CI::EntryWords, 0);
    const StatusCode rc = Modbus::ReadRegisters(image_.modbusAddress, image_.channelInfoAddr, count * CI::EntryWords, words,
                                                Op(CI::OpRead));
    if (rc == stsOK)
        DecodeChannelInfo(words, 0);
    return rc;
}

// Shared by descriptions, user units and comments. Size counts words, so twice as many bytes are
// read: 40 words for 4 channels are 80 bytes, split into 20 characters each.
StatusCode CSensor::ReadChannelTextArea(qint32 Address, qint16 Size, const char* Operation,
                                        std::array<QString, MaxChannels>& Texts, SensorImage::Part Part)
{
    // The old texts go before the request is made, so a failed read leaves empty texts and not
    // those of an earlier read.
    for (int n = 0; n < std::min<int>(image_.channelCount, MaxChannels); ++n)
        Texts[static_cast<std::size_t>(n)].clear();
    // No area: the channels have no such texts, which is all there is to know.
    if (Size <= 0 || image_.channelCount < 1) {
        // Marked as read although nothing was transferred; otherwise an instrument without such an
        // area would be reported as one whose texts could not be read.
        image_.markRead(Part);
        return stsOK;
    }
    QByteArray bytes;
    const StatusCode rc = Modbus::ReadBytes(image_.modbusAddress, Address, 2 * Size, bytes, Op(Operation));
    image_.markRead(Part, rc == stsOK);
    // A part of the area is no text of the instrument's: nothing of it is kept.
    if (rc == stsOK)
        SplitTextArea(bytes, share(Size, image_.channelCount, 2), Texts);
    return rc;
}

// On the new layout this reads the text area alone. On the old one it reads the whole table again,
// which also sets the channel count, the units and the ranges anew.
StatusCode CSensor::ReadChannelDescriptions()
{
    // The old layout names its channels by their types, read with its table.
    if (!image_.newInterface)
        return image_.initialized ? QueryChannelInfoBlockOld() : stsOK;
    return ReadChannelTextArea(image_.chDescAddr, image_.chDescSize, CI::OpDescriptions, image_.channelDescription,
                               SensorImage::Part::ChannelDescriptions);
}

StatusCode CSensor::ReadChannelUserUnits()
{
    // Only the data loggers have user units.
    if (!Models::IsLogger(image_.sensorCode)) {
        // For other models the part counts as read without a request, so no heading or report
        // claims that user units are outstanding.
        image_.markRead(SensorImage::Part::ChannelUserUnits);
        return stsOK;
    }
    const StatusCode rc = ReadChannelTextArea(image_.chUUnitsAddr, image_.chUUnitsSize, CI::OpUserUnits,
                                              image_.channelUserUnits, SensorImage::Part::ChannelUserUnits);
    // Runs after a failed read too. The texts were cleared by then, so the affected channels lose
    // the "USER..." name, and ChannelHeader shows them as not read.
    SetUserUnitsTexts();
    return rc;
}

StatusCode CSensor::ReadChannelGains()
{
    if (!Models::IsLogger(image_.sensorCode))
        return stsOK;
    // Channels 2 to 4 take their range codes from the gain registers.
    for (int i = 0; i < RM::Gain::Words; ++i) {
        RegisterWords gain(1, 0);
        // One register per request, so a failure part way leaves the channels before it with their
        // new range codes and the later ones as they were.
        const StatusCode rc = Modbus::ReadRegisters(image_.modbusAddress, RM::Gain::Start + i, 1, gain, Op(RM::Gain::OpName));
        if (rc != stsOK)
            return rc;
        image_.channelRangeCode[static_cast<std::size_t>(RM::Gain::FirstChannel + i)] = gain[0] & 0xFFFF;
        // What was remembered about a gain register is dropped once that register has been read.
        // This happens register by register, so after a failure the ones not reached keep their
        // remembered state.
        gainWritten_[static_cast<std::size_t>(i)].reset();
        gainUnknown_[static_cast<std::size_t>(i)] = false;
    }
    return stsOK;
}

// Two reads that depend on each other: the table has a fixed size and its decoding finds the
// channel count, which then sets how many range codes are requested.
StatusCode CSensor::QueryChannelInfoBlockOld()
{
    namespace L = RM::Legacy;
    using Part = SensorImage::Part;
    RegisterWords words(L::ChannelTableWords, 0);
    StatusCode rc = Modbus::ReadRegisters(image_.modbusAddress, L::ChannelTable, L::ChannelTableWords, words, Op(CI::OpRead));
    if (rc != stsOK) {
        ForgetChannelTable();
        return rc;
    }
    DecodeChannelInfoOld(words, 0);
    image_.markRead(Part::ChannelDescriptions);  // the types' names
    image_.markRead(Part::ChannelUserUnits);     // none on the old layout
    // The ranges are the range codes' texts: none until they are read.
    for (int n = 0; n < image_.channelCount; ++n) {
        // Done before the second request, so if the range codes cannot be read the channels show
        // no range, not one left from another read.
        image_.channelRangeCode[static_cast<std::size_t>(n)] = 0;
        image_.channelRangeText[static_cast<std::size_t>(n)].clear();
    }
    // An empty table is a complete result: it is marked as read, and a request for zero registers
    // is avoided.
    if (image_.channelCount == 0) {
        image_.markRead(Part::ChannelTable);
        return stsOK;
    }
    RegisterWords ranges(static_cast<std::size_t>(image_.channelCount), 0);
    rc = Modbus::ReadRegisters(image_.modbusAddress, L::RangeCodes, image_.channelCount, ranges, Op(L::OpRangeCodes));
    if (rc != stsOK)
        return rc;
    for (int n = 0; n < image_.channelCount; ++n) {
        const std::size_t c = static_cast<std::size_t>(n);
        image_.channelRangeCode[c] = ranges[c] & 0xFFFF;
        // The range text depends on the model, the channel's type and its range code together, so
        // it can be made only after both the table and the codes are in.
        image_.channelRangeText[c] = Range::RangeText(image_.sensorCode, image_.channelCode[c], image_.channelRangeCode[c]);
    }
    image_.markRead(Part::ChannelTable);
    return stsOK;
}

// Without a usable comment area a size of 0 is passed. ReadChannelTextArea then clears the texts,
// marks the part as read and returns stsOK with no request.
StatusCode CSensor::QueryChannelComments()
{
    return ReadChannelTextArea(image_.chCommentAddr, HasChannelComments() ? image_.chCommentSize : 0, CI::OpComments,
                               image_.channelComment, SensorImage::Part::ChannelComments);
}

// Gives phrases for what a finished read had to leave out. The list is empty until the image is
// initialized and the configuration has been read, as nothing can be said to be passed over before
// that.
QStringList SensorData::PartsPassedOver() const
{
    using Part = SensorImage::Part;
    QStringList parts;
    if (!image_.initialized || !image_.wasRead(Part::Configuration))
        return parts;
    if (image_.partNotRead(Part::SerialNumber))
        parts << QStringLiteral("its serial number");
    // The sessions are read last: a list that was asked for and did not come is no empty one.
    if (image_.sessionListFailed && image_.partNotRead(Part::Sessions))
        parts << QStringLiteral("its session list");
    // The texts come after the table: without it the read stopped there.
    if (image_.wasRead(Part::ChannelTable)) {
        if (image_.partNotRead(Part::ChannelDescriptions))
            parts << QStringLiteral("its channel descriptions");
        if (image_.partNotRead(Part::ChannelUserUnits))
            parts << QStringLiteral("its channels' user units");
    }
    return parts;
}

bool SensorData::HasChannelComments() const
{
    // The area must hold at least MinCommentWords for each channel. The test for channels matters:
    // with a count of 0 the minimum is 0 too, and even an empty area would pass.
    return image_.newInterface && image_.channelCount > 0 && image_.chCommentSize >= CI::MinCommentWords * image_.channelCount;
}

// Cuts the area into equal fields by position; no separator is looked for. With a share of 20
// characters, channel index 2 takes characters 40 to 59. Bytes that arrived short give empty or
// shortened texts, since mid stops at the end.
void CSensor::SplitTextArea(const QByteArray& Bytes, int ShareChars, std::array<QString, MaxChannels>& Texts) const
{
    const int count = std::min<int>(image_.channelCount, MaxChannels);
    // A share of 0 leaves the texts as the caller cleared them.
    if (ShareChars <= 0)
        return;
    // Latin-1 turns each byte into one character, so positions in the text equal byte positions in
    // the area. A multi-byte decoding would shift the later channels' fields.
    const QString text = QString::fromLatin1(Bytes);
    for (int n = 0; n < count; ++n)
        Texts[static_cast<std::size_t>(n)] = SensorTexts::TrimBlanks(text.mid(qsizetype(n) * ShareChars, ShareChars));
}

// ---- Decoding -------------------------------------------------------------------------------------

void CSensor::DecodeChannelInfo(const RegisterWords& Words, int Start)
{
    // The count is also held to the size of the arrays, because it comes from the instrument's
    // data and not from this function.
    const int count = std::clamp<int>(image_.channelCount, 0, MaxChannels);
    for (int n = 0; n < count; ++n) {
        const std::size_t c = static_cast<std::size_t>(n);
        const qint64 at = qint64(Start) + qint64(n) * CI::EntryWords;
        // One word holds two codes: the type in the low byte, the element in the high byte. A word
        // of 0x0203 gives type 3 and element 2; QueryChannelCodeWrite packs them the same way.
        const qint32 codeWord = wordAt(Words, at + CI::CodeWord);
        image_.channelCode[c] = codeWord & 0xFF;
        image_.channelElementCode[c] = static_cast<qint16>(codeWord >> 8);
        image_.channelRangeCode[c] = wordAt(Words, at + CI::RangeWord);
        image_.channelSlope[c] = wordAt(Words, at + CI::SlopeWord);
        // The offset is signed and the slope is not: a word of 0xFFFF is an offset of -1 but would
        // be a slope of 65535.
        image_.channelOffset[c] = Utils::ToSigned16(wordAt(Words, at + CI::OffsetWord));
        image_.channelRangeText[c] = Range::RangeText(image_.sensorCode, image_.channelCode[c], image_.channelRangeCode[c]);
        // Fills text, slope, offset and decimals from the display tables. SetThermistorUnitsText
        // must come later in the loop, as this call would overwrite its "Ohms".
        SetChannelUnits(n);
        if (ChannelTypes::IsThermistor(image_.channelCode[c])) {
            // A user thermistor's range is its rating; a slope of 0 gives no rating and keeps the
            // table's text.
            if (image_.channelRangeCode[c] == CI::UserThermistorRange && image_.channelSlope[c] > 0)
                image_.channelRangeText[c] =
                    QString::number(static_cast<qint64>(CI::UserThermistorCounts) / image_.channelSlope[c]) +
                    QStringLiteral("K ohm");
        }
        SetThermistorUnitsText(n);
    }
    // Comes after the loop because the record size adds up the words of each enabled channel's
    // type, and needs all codes in place.
    BuildChannelMap();
}

// The old table carries no count: its first entry without a known type ends it. If entries 0 and 1
// have types and entry 2 has none, the count is 2.
void CSensor::DecodeChannelInfoOld(const RegisterWords& Words, int Start)
{
    constexpr int entries = RM::Legacy::ChannelTableWords / RM::Legacy::ChannelEntryWords;
    // Stands when no entry ends the table, that is when all of them are in use.
    int count = entries;
    for (int n = 0; n < entries; ++n) {
        const std::size_t c = static_cast<std::size_t>(n);
        const qint64 at = qint64(Start) + qint64(n) * RM::Legacy::ChannelEntryWords;
        const qint32 codeWord = wordAt(Words, at);
        image_.channelCode[c] = codeWord & 0xFF;
        image_.channelElementCode[c] = static_cast<qint16>(codeWord >> 8);
        if (ChannelTypes::Of(image_.channelCode[c]) == ChannelType::None) {
            count = n;
            break;
        }
        // Words 1 and 2 of an entry are slope and offset. The range code is not part of the entry
        // here; it has registers of its own.
        image_.channelSlope[c] = wordAt(Words, at + 1);
        image_.channelOffset[c] = Utils::ToSigned16(wordAt(Words, at + 2));
        SetChannelUnits(n);
    }
    image_.channelCount = static_cast<qint16>(count);
    // The description is the type's name (after the codes, which the ISE kind does not need).
    for (int n = 0; n < count; ++n)
        image_.channelDescription[static_cast<std::size_t>(n)] = ChannelTypeName(n);
    // Every channel of the table is logged, whatever a mask would say.
    image_.channelsUsedMask = static_cast<qint32>(RM::Legacy::Model1Mask);
    // Sets up the map directly, so the mask is not consulted as it would be in BuildChannelMap.
    SetAllChannelsUsed(count);
}

// Takes the type code as an index into four parallel tables. It replaces the unit text whatever it
// was, so user units and "Ohms" have to be applied again after each call.
void CSensor::SetChannelUnits(int Channel)
{
    const std::size_t c = static_cast<std::size_t>(Channel);
    const qint32 code = image_.channelCode[c];
    // The code must lie inside all four tables; if one is shorter, the channel gets the base units
    // as a whole, not a mix of table values and defaults.
    if (code >= 0 && code < gsUnitsName.size() && code < gsngUnitsSlope.size() && code < gsngUnitsOffset.size() &&
        code < giUnitsDecPlaces.size()) {
        image_.channelUnitsText[c] = gsUnitsName.at(code);
        image_.channelUnitsSlope[c] = gsngUnitsSlope.at(code);
        image_.channelUnitsOffset[c] = gsngUnitsOffset.at(code);
        image_.channelUnitsDecPlaces[c] = giUnitsDecPlaces.at(code);
    } else {
        image_.channelUnitsText[c].clear();
        image_.channelUnitsSlope[c] = kBaseSlope;
        image_.channelUnitsOffset[c] = kBaseOffset;
        image_.channelUnitsDecPlaces[c] = kBaseDecPlaces;
    }
}

// Changes the text alone; slope, offset and decimals stay those of the type. It has to run after
// SetChannelUnits.
void CSensor::SetThermistorUnitsText(int Channel)
{
    const std::size_t c = static_cast<std::size_t>(Channel);
    if (ChannelTypes::IsThermistor(image_.channelCode[c]) && gbThermistorAsOhms &&
        !Models::Is(image_.sensorCode, Model::KP44))
        image_.channelUnitsText[c] = QStringLiteral("Ohms");
}

// Replaces the text of those channels whose type is set to a user unit in the tables; the others
// keep theirs. Needs channelUserUnits to be filled, and SetChannelUnits to have run before.
void CSensor::SetUserUnitsTexts()
{
    const int count = std::clamp<int>(image_.channelCount, 0, MaxChannels);
    for (int n = 0; n < count; ++n) {
        const std::size_t c = static_cast<std::size_t>(n);
        if (showsUserUnit(image_.channelCode[c]))
            image_.channelUnitsText[c] = image_.channelUserUnits[c];
    }
}

// Works out the shown units again from the codes already held, without a request to the
// instrument, so it can follow a change of the display tables.
void CSensor::ApplyDisplayUnits()
{
    const int count = std::clamp<int>(image_.channelCount, 0, MaxChannels);
    for (int n = 0; n < count; ++n) {
        SetChannelUnits(n);
        // Keeps to what the two decoders do: the old layout's decoder does not turn thermistor
        // units into ohms either.
        if (image_.newInterface)
            SetThermistorUnitsText(n);
    }
    if (Models::IsLogger(image_.sensorCode)) {
        SetUserUnitsTexts();
        SetUserUnitFactors();
    }
    // A compensated file's uncompensated pressure, beyond its channels, is shown as its pressure.
    if (image_.isTVB && count > 0 && count < MaxChannels) {
        // The index equals the channel count, one past the last channel, hence the test for room
        // in the arrays. It is done last so that channel 0 already has its final slope and offset.
        const std::size_t u = static_cast<std::size_t>(count);
        image_.channelUnitsSlope[u] = image_.channelUnitsSlope[0];
        image_.channelUnitsOffset[u] = image_.channelUnitsOffset[0];
    }
}

// Derives everything from the mask, the count and the types. With 4 channels and a mask of binary
// 1011, channels 0, 1 and 3 are enabled, the map begins 0, 1, 3 and the used count is 3.
void CSensor::BuildChannelMap()
{
    image_.channelsUsedCount = 0;
    image_.recordSize = 2;  // the two time words
    image_.channelEnabled.fill(false);
    const int count = std::min<int>(image_.channelCount, MaxChannels);
    // Unsigned, so that a mask with its top bit set can be shifted without a sign being drawn in.
    const auto mask = static_cast<quint32>(image_.channelsUsedMask);
    for (int i = 0; i < count; ++i) {
        // The mask has 32 bits, and shifting by 32 or more is undefined in C++; channels from
        // index 32 on count as not enabled.
        const bool enabled = i < 32 && ((mask >> i) & 1u);
        image_.channelEnabled[static_cast<std::size_t>(i)] = enabled;
        if (!enabled)
            continue;
        image_.channelMap[static_cast<std::size_t>(image_.channelsUsedCount)] = i;
        ++image_.channelsUsedCount;
        // Types may take different numbers of words, so the size is added up and not taken from
        // the channel count.
        image_.recordSize += static_cast<qint16>(ChannelTypes::RecordWords(image_.channelCode[static_cast<std::size_t>(i)]));
    }
}

void CSensor::SetAllChannelsUsed(int Count)
{
    Count = std::clamp(Count, 0, MaxChannels);
    image_.channelEnabled.fill(false);
    for (int i = 0; i < Count; ++i) {
        image_.channelEnabled[static_cast<std::size_t>(i)] = true;
        image_.channelMap[static_cast<std::size_t>(i)] = i;
    }
    image_.channelsUsedCount = static_cast<qint16>(Count);
    // One word for each channel plus the two time words: 8 channels make a record of 10 words.
    image_.recordSize = static_cast<qint16>(Count + 2);
}

// ---- Per-channel properties ---------------------------------------------------------------------

bool SensorData::ChannelEnabled(int Channel) const
{
    return ValidChannel(Channel) && image_.channelEnabled[static_cast<std::size_t>(Channel)];
}

// Goes from a position among the logged channels to the channel's index. Positions from
// channelsUsedCount on have no meaning, as building the map does not clear them.
qint32 SensorData::ChannelMap(int Position) const
{
    return ChannelEntry(image_.channelMap, Position);
}

qint32 SensorData::ChannelCode(int Channel) const
{
    return ChannelEntry(image_.channelCode, Channel);
}

qint16 SensorData::ChannelElementCode(int Channel) const
{
    return ChannelEntry(image_.channelElementCode, Channel);
}

qint32 SensorData::ChannelRangeCode(int Channel) const
{
    return ChannelEntry(image_.channelRangeCode, Channel);
}

qint32 SensorData::ChannelSlope(int Channel) const
{
    return ChannelEntry(image_.channelSlope, Channel);
}

qint32 SensorData::ChannelOffset(int Channel) const
{
    return ChannelEntry(image_.channelOffset, Channel);
}

// The stored text as it is, empty when it was not read. ChannelDescriptionShown is the form meant
// for display.
QString SensorData::ChannelDescription(int Channel) const
{
    return ChannelEntry(image_.channelDescription, Channel);
}

QString SensorData::ChannelComment(int Channel) const
{
    return ChannelEntry(image_.channelComment, Channel);
}

QString SensorData::ChannelUserUnits(int Channel) const
{
    return ChannelEntry(image_.channelUserUnits, Channel);
}

QString SensorData::ChannelRangeText(int Channel) const
{
    return ChannelEntry(image_.channelRangeText, Channel);
}

QString SensorData::ChannelUnitsText(int Channel) const
{
    return ChannelEntry(image_.channelUnitsText, Channel);
}

// A channel that is not valid is ignored without notice. The text lasts until the units are next
// taken from the tables.
void SensorData::SetChannelUnitsText(int Channel, const QString& Text)
{
    if (ValidChannel(Channel))
        image_.channelUnitsText[static_cast<std::size_t>(Channel)] = Text;
}

double SensorData::ChannelUnitsSlope(int Channel) const
{
    return ChannelEntry(image_.channelUnitsSlope, Channel);
}

double SensorData::ChannelUnitsOffset(int Channel) const
{
    return ChannelEntry(image_.channelUnitsOffset, Channel);
}

qint16 SensorData::ChannelUnitsDecPlaces(int Channel) const
{
    return ChannelEntry(image_.channelUnitsDecPlaces, Channel);
}

// The name comes from the type code; an ion-selective channel whose advanced item is present also
// gets its kind, so item 6 at 1.0 adds " - Chloride".
QString SensorData::ChannelTypeName(int Channel) const
{
    if (!ValidChannel(Channel))
        return {};
    const qint32 code = image_.channelCode[static_cast<std::size_t>(Channel)];
    QString name = Utils::ParamName(code);
    constexpr int kIseKindItem = 6;
    if (ChannelTypes::Of(code) == ChannelType::ISE && image_.advancedCal.has(Channel, kIseKindItem)) {
        const double kind = Numeric::RoundEven(image_.advancedCal.at(Channel, kIseKindItem));
        name += QStringLiteral(" - ");
        // Converting NaN, an infinity or a number too large for the integer type is undefined, so
        // such values are kept from the cast and add no kind.
        if (std::isfinite(kind) && std::fabs(kind) < 1e9)
            name += iseKind(static_cast<qint64>(kind));
    }
    return name;
}

QString SensorData::ChannelElementText(int Channel) const
{
    // The thermistor's rating and temperature span are advanced items 7, 8 and 9.
    constexpr int kRatingItem = 7;
    constexpr int kMaxTempItem = 9;
    // Without item 9 the result is empty for every type, not just for thermistors, because all
    // three items are passed on below.
    if (!ValidChannel(Channel) || !image_.advancedCal.has(Channel, kMaxTempItem))
        return {};
    const std::size_t c = static_cast<std::size_t>(Channel);
    return Elements::ElementText(image_.channelCode[c], image_.channelElementCode[c], image_.channelRangeCode[c],
                                 image_.advancedCal.at(Channel, kRatingItem), image_.advancedCal.at(Channel, kRatingItem + 1),
                                 image_.advancedCal.at(Channel, kMaxTempItem));
}

QString SensorData::ChannelDescriptionShown(int Channel) const
{
    if (image_.partNotRead(SensorImage::Part::ChannelDescriptions))
        return QLatin1String(kNotReadShown);
    return SensorTexts::Readable(ChannelDescription(Channel));
}

QString SensorData::ChannelRangeShown(int Channel) const
{
    if (image_.partNotRead(SensorImage::Part::ChannelTable))
        return QStringLiteral("not read");
    return ChannelRangeText(Channel);
}

// Joins description and unit without a space: "Depth" and "m" give "Depth(m)". If the descriptions
// were not read, the same channel shows "(not read)(m)".
QString SensorData::ChannelHeader(int Channel) const
{
    // A heading of every window and grid: a description that cannot be printed says so, and
    // neither a description nor a user unit that was not read is shown as the instrument's.
    const bool userUnit = Models::IsLogger(image_.sensorCode) && showsUserUnit(ChannelCode(Channel)) &&
                          image_.partNotRead(SensorImage::Part::ChannelUserUnits);
    const QString units = userUnit ? QLatin1String(kNotReadShown) : ChannelUnitsText(Channel);
    return ChannelDescriptionShown(Channel) + QLatin1Char('(') + units + QLatin1Char(')');
}

// ---- Writing --------------------------------------------------------------------------------------

StatusCode CSensor::QueryChannelRangeInfoWrite(const Modbus::WritePermit& Permit, int Channel, int RangeCode, qint32 ScaleVal, int Offset)
{
    if (Channel < 0 || Channel >= image_.channelCount)
        return stsUnrecognizedParameter;
    const QString description = Op(CI::OpRangeWrite);

    if (Models::Is(image_.sensorCode, Model::KP40)) {
        namespace L = RM::Legacy;
        // The added 1 steps over the entry's code word to its slope and offset. The range code
        // lies in a separate block, so it takes a second write, made only if the first succeeds.
        StatusCode rc = Modbus::WriteRegisters(Permit, L::ChannelTable + L::ChannelEntryWords * Channel + 1,
                                               description, {double(ScaleVal), double(Offset)});
        if (rc == stsOK)
            rc = Modbus::WriteRegisters(Permit, L::RangeCodes + Channel, description, {double(RangeCode)});
        return rc;
    }

    // The channels that take the triple, by the model's rule.
    std::vector<int> channels;
    // A sensor code that belongs to no model counts as Model::None, leaves the list empty and is
    // refused below.
    switch (Models::Of(image_.sensorCode).value_or(Model::None)) {
    case Model::Pelagix:
        // Two groups share their settings: channel 0 also sets channel 5, and channel 1 sets 1 to
        // 4. Asking for another channel is refused.
        if (Channel == 0)
            channels = {0, 5};
        else if (Channel == 1)
            channels = {1, 2, 3, 4};
        break;
    case Model::MVQ:
        // Channel 0 sets the even channels 0 to 14 and channel 1 the odd ones 1 to 15, eight each.
        if (Channel <= 1)
            for (int c = Channel; c <= Channel + 14; c += 2)
                channels.push_back(c);
        break;
    case Model::MVQE:
        // Every fourth channel: 0, 4 and so on to 60, or 1, 5 and so on to 61, which makes 16
        // channels for each request.
        if (Channel <= 1)
            for (int c = Channel; c <= Channel + 60; c += 4)
                channels.push_back(c);
        break;
    case Model::KXR:
    case Model::KC40:
    case Model::ZKXR:
    case Model::KC44:
    case Model::KP44:
        channels = {Channel};
        break;
    case Model::None:
    case Model::KP40:
    case Model::KORO:
    case Model::Halcyne:
    case Model::Orvalle:
        break;
    }
    if (channels.empty())
        return stsUnrecognizedParameter;

    // A triple beyond the table would overwrite the blocks that follow it: those channels are
    // left out.
    StatusCode rc = stsOK;
    for (const int c : channels) {
        // The requested channel is itself in each list and was checked at the start, so at least
        // one write takes place.
        if (c >= image_.channelCount)
            continue;
        // Range code, slope and offset lie in consecutive words, so one write covers them. The
        // image is not changed here: it shows the new values after the table is read again.
        rc = Modbus::WriteRegisters(Permit, image_.channelInfoAddr + CI::EntryWords * c + CI::RangeWord, description,
                                    {double(RangeCode), double(ScaleVal), double(Offset)});
        // Stops at the first failure; channels written before it keep the new triple.
        if (rc != stsOK)
            return rc;
    }
    return rc;
}

StatusCode CSensor::QueryChannelCodeWrite(const Modbus::WritePermit& Permit, int Channel, qint32 ChannelCode, int ElementCode)
{
    // Both codes must fit in a byte, because they share one register: a larger type code would
    // spill into the element's half.
    if (!image_.newInterface || Channel < 0 || Channel >= image_.channelCount || ChannelCode < 0 || ChannelCode > 0xFF ||
        ElementCode < 0 || ElementCode > 0xFF)
        return stsUnrecognizedParameter;
    const std::size_t c = static_cast<std::size_t>(Channel);
    image_.channelCode[c] = ChannelCode;
    image_.channelElementCode[c] = static_cast<qint16>(ElementCode);
    // Type 3 with element 2 is sent as 3 + 256 * 2 = 515, the word that DecodeChannelInfo takes
    // apart again.
    return Modbus::WriteRegisters(Permit, image_.channelInfoAddr + CI::EntryWords * Channel + CI::CodeWord,
                                  Op(CI::OpCodeWrite), {double(ChannelCode + 256 * ElementCode)});
}

StatusCode CSensor::WriteTextShare(const Modbus::WritePermit& Permit, qint32 Start, int ByteCount, const QString& Text, const QString& Description)
{
    // Cut to the channel's share so that a long text cannot run into the next channel's field.
    // Latin-1 keeps one byte for each character, matching how the area is split on reading.
    QByteArray bytes = Text.toLatin1().left(ByteCount);
    return Modbus::WriteBlock(Permit, Start, bytes, ByteCount, Description, WritesSilent());
}

StatusCode CSensor::QueryChannelDescriptionWrite(const Modbus::WritePermit& Permit, int Channel, const QString& NewDescription)
{
    if (!image_.newInterface || Channel < 0 || Channel >= image_.channelCount || image_.chDescSize <= 0)
        return stsUnrecognizedParameter;
    // Addresses count words and lengths count bytes. With 40 words for 4 channels the share is 10,
    // so channel index 2 starts 20 registers into the area and has 20 bytes.
    const int words = share(image_.chDescSize, image_.channelCount, 1);
    // A small area can round to no words at all: 2 words for 5 channels are 0.4 each, which gives
    // 0.
    if (words <= 0)
        return stsUnrecognizedParameter;
    // The image keeps the text in full, even where the write cuts it to the share.
    image_.channelDescription[static_cast<std::size_t>(Channel)] = NewDescription;
    // The channel number added to the operation's name counts from 1, while Channel counts from 0.
    return WriteTextShare(Permit, image_.chDescAddr + Channel * words, 2 * words, NewDescription,
                          Op(CI::OpDescriptionWrite) + QString::number(Channel + 1));
}

StatusCode CSensor::QueryChannelUserUnitsWrite(const Modbus::WritePermit& Permit, int Channel, const QString& NewUserUnits)
{
    if (!image_.newInterface || Channel < 0 || Channel >= image_.channelCount || image_.chUUnitsSize <= 0)
        return stsUnrecognizedParameter;
    const int words = share(image_.chUUnitsSize, image_.channelCount, 1);
    if (words <= 0)
        return stsUnrecognizedParameter;
    // This sets the stored user unit; the shown unit text follows when SetUserUnitsTexts next
    // copies it.
    image_.channelUserUnits[static_cast<std::size_t>(Channel)] = NewUserUnits;
    return WriteTextShare(Permit, image_.chUUnitsAddr + Channel * words, 2 * words, NewUserUnits,
                          Op(CI::OpUserUnitsWrite) + QString::number(Channel + 1));
}

StatusCode CSensor::QueryChannelCommentWrite(const Modbus::WritePermit& Permit, int Channel, const QString& Comment)
{
    // HasChannelComments also covers the layout and the size of the area, so the share below
    // cannot be 0 for lack of an area.
    if (!HasChannelComments() || Channel < 0 || Channel >= image_.channelCount)
        return stsUnrecognizedParameter;
    // The share unrounded: the start and the length are rounded apart.
    const double words = double(image_.chCommentSize) / image_.channelCount;
    image_.channelComment[static_cast<std::size_t>(Channel)] = Comment;
    // Rounding after the multiplication keeps the error from growing with the channel: with 100
    // words for 3 channels, index 2 starts at 66.67, rounded to 67, where a share rounded first
    // would give 66.
    return WriteTextShare(Permit, image_.chCommentAddr + static_cast<qint32>(Numeric::RoundEvenInt(Channel * words)),
                          static_cast<int>(Numeric::RoundEvenInt(2 * words)), Comment, Op(CI::OpCommentWrite));
}
