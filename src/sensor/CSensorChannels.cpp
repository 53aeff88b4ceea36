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
    return i >= 0 && static_cast<std::size_t>(i) < words.size() ? (words[static_cast<std::size_t>(i)] & 0xFFFF) : 0;
}

// A share of a text area in characters or words: size / channels (x 2 for characters), halves
// to even.
int share(double size, int channels, int factor)
{
    return static_cast<int>(Numeric::RoundEvenInt(size / channels * factor));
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

StatusCode CSensor::QueryChannelInfoBlock()
{
    if (!initialized_)
        return stsOK;
    if (!newInterface_)
        return QueryChannelInfoBlockOld();
    // Beyond the reading buffer, or no channels to share the text areas: nothing can be read.
    if (channelCount_ < 1 || channelCount_ > CI::MaxChannels)
        return stsUnrecognizedParameter;
    try {
        const int count = channelCount_;
        RegisterWords words(static_cast<std::size_t>(count) * CI::EntryWords, 0);
        StatusCode rc = Modbus::ReadRegisters(modbusAddress_, channelInfoAddr_, count * CI::EntryWords, words,
                                              Op(CI::OpRead));
        if (rc != stsOK)
            return rc;
        DecodeChannelInfo(words, 0);

        // The texts are cut from whatever was read: a failed read does not stop the operation.
        QByteArray bytes;
        for (int n = 0; n < count; ++n)
            channelDescription_[static_cast<std::size_t>(n)].clear();
        if (chDescSize_ > 0) {
            Modbus::ReadBytes(modbusAddress_, chDescAddr_, 2 * chDescSize_, bytes, Op(CI::OpDescriptions));
            SplitTextArea(bytes, share(chDescSize_, count, 2), channelDescription_);
        }

        if (Models::IsLogger(sensorCode_)) {
            for (int n = 0; n < count; ++n)
                channelUserUnits_[static_cast<std::size_t>(n)].clear();
            if (chUUnitsSize_ > 0) {
                bytes.clear();
                Modbus::ReadBytes(modbusAddress_, chUUnitsAddr_, 2 * chUUnitsSize_, bytes, Op(CI::OpUserUnits));
                SplitTextArea(bytes, share(chUUnitsSize_, count, 2), channelUserUnits_);
            }
            // A type shown in user units shows the channel's own unit text.
            for (int n = 0; n < count; ++n) {
                const qint32 code = channelCode_[static_cast<std::size_t>(n)];
                if (code >= 0 && code < gsUnitsName.size() &&
                    gsUnitsName.at(code).left(4).toUpper() == QLatin1String("USER"))
                    channelUnitsText_[static_cast<std::size_t>(n)] = channelUserUnits_[static_cast<std::size_t>(n)];
            }
            // Channels 2 to 4 take their range codes from the gain registers.
            for (int i = 0; i < RM::Gain::Words; ++i) {
                RegisterWords gain(1, 0);
                rc = Modbus::ReadRegisters(modbusAddress_, RM::Gain::Start + i, 1, gain, Op(RM::Gain::OpName));
                if (rc != stsOK)
                    return rc;
                channelRangeCode_[static_cast<std::size_t>(RM::Gain::FirstChannel + i)] = gain[0] & 0xFFFF;
            }
        }
        return stsOK;
    } catch (const std::exception&) {
        return stsException;
    }
}

StatusCode CSensor::QueryChannelInfoBlockOld()
{
    namespace L = RM::Legacy;
    RegisterWords words(L::ChannelTableWords, 0);
    StatusCode rc = Modbus::ReadRegisters(modbusAddress_, L::ChannelTable, L::ChannelTableWords, words, Op(CI::OpRead));
    if (rc != stsOK)
        return rc;
    DecodeChannelInfoOld(words, 0);
    if (channelCount_ == 0)
        return stsOK;
    RegisterWords ranges(static_cast<std::size_t>(channelCount_), 0);
    rc = Modbus::ReadRegisters(modbusAddress_, L::RangeCodes, channelCount_, ranges, Op(L::OpRangeCodes));
    if (rc != stsOK)
        return rc;
    for (int n = 0; n < channelCount_; ++n) {
        const std::size_t c = static_cast<std::size_t>(n);
        channelRangeCode_[c] = ranges[c] & 0xFFFF;
        channelRangeText_[c] = Range::RangeText(sensorCode_, channelCode_[c], channelRangeCode_[c]);
    }
    return stsOK;
}

StatusCode CSensor::QueryChannelComments()
{
    for (QString& comment : channelComment_)
        comment.clear();
    if (!HasChannelComments())
        return stsOK;
    QByteArray bytes;
    const StatusCode rc =
        Modbus::ReadBytes(modbusAddress_, chCommentAddr_, 2 * chCommentSize_, bytes, Op(CI::OpComments));
    if (rc == stsOK)
        SplitTextArea(bytes, share(chCommentSize_, channelCount_, 2), channelComment_);
    return rc;
}

bool CSensor::HasChannelComments() const
{
    return newInterface_ && channelCount_ > 0 && chCommentSize_ >= CI::MinCommentWords * channelCount_;
}

void CSensor::SplitTextArea(const QByteArray& Bytes, int ShareChars, std::array<QString, MaxChannels>& Texts) const
{
    const int count = std::min<int>(channelCount_, MaxChannels);
    if (ShareChars <= 0)
        return;
    const QString text = QString::fromLatin1(Bytes);
    for (int n = 0; n < count; ++n)
        Texts[static_cast<std::size_t>(n)] = SensorTexts::TrimBlanks(text.mid(qsizetype(n) * ShareChars, ShareChars));
}

// ---- Decoding -------------------------------------------------------------------------------------

void CSensor::DecodeChannelInfo(const RegisterWords& Words, int Start)
{
    const int count = std::clamp<int>(channelCount_, 0, MaxChannels);
    for (int n = 0; n < count; ++n) {
        const std::size_t c = static_cast<std::size_t>(n);
        const qint64 at = qint64(Start) + qint64(n) * CI::EntryWords;
        const qint32 codeWord = wordAt(Words, at + CI::CodeWord);
        channelCode_[c] = codeWord & 0xFF;
        channelElementCode_[c] = static_cast<qint16>(codeWord >> 8);
        channelRangeCode_[c] = wordAt(Words, at + CI::RangeWord);
        channelSlope_[c] = wordAt(Words, at + CI::SlopeWord);
        channelOffset_[c] = Utils::ToSigned16(wordAt(Words, at + CI::OffsetWord));
        channelRangeText_[c] = Range::RangeText(sensorCode_, channelCode_[c], channelRangeCode_[c]);
        SetChannelUnits(n);
        if (ChannelTypes::IsThermistor(channelCode_[c])) {
            // A user thermistor's range is its rating; a slope of 0 gives no rating and keeps the
            // table's text.
            if (channelRangeCode_[c] == CI::UserThermistorRange && channelSlope_[c] > 0)
                channelRangeText_[c] =
                    QString::number(static_cast<qint64>(CI::UserThermistorCounts) / channelSlope_[c]) +
                    QStringLiteral("K ohm");
            if (gbThermistorAsOhms && !Models::Is(sensorCode_, Model::KP44))
                channelUnitsText_[c] = QStringLiteral("Ohms");
        }
    }
    BuildChannelMap();
}

void CSensor::DecodeChannelInfoOld(const RegisterWords& Words, int Start)
{
    constexpr int entries = RM::Legacy::ChannelTableWords / RM::Legacy::ChannelEntryWords;
    int count = entries;
    for (int n = 0; n < entries; ++n) {
        const std::size_t c = static_cast<std::size_t>(n);
        const qint64 at = qint64(Start) + qint64(n) * RM::Legacy::ChannelEntryWords;
        const qint32 codeWord = wordAt(Words, at);
        channelCode_[c] = codeWord & 0xFF;
        channelElementCode_[c] = static_cast<qint16>(codeWord >> 8);
        if (ChannelTypes::Of(channelCode_[c]) == ChannelType::None) {
            count = n;
            break;
        }
        channelSlope_[c] = wordAt(Words, at + 1);
        channelOffset_[c] = Utils::ToSigned16(wordAt(Words, at + 2));
        SetChannelUnits(n);
    }
    channelCount_ = static_cast<qint16>(count);
    // The description is the type's name (after the codes, which the ISE kind does not need).
    for (int n = 0; n < count; ++n)
        channelDescription_[static_cast<std::size_t>(n)] = ChannelTypeName(n);
    // Every channel of the table is logged, whatever a mask would say.
    channelsUsedMask_ = static_cast<qint32>(RM::Legacy::Model1Mask);
    SetAllChannelsUsed(count);
}

void CSensor::SetChannelUnits(int Channel)
{
    const std::size_t c = static_cast<std::size_t>(Channel);
    const qint32 code = channelCode_[c];
    if (code >= 0 && code < gsUnitsName.size() && code < gsngUnitsSlope.size() && code < gsngUnitsOffset.size() &&
        code < giUnitsDecPlaces.size()) {
        channelUnitsText_[c] = gsUnitsName.at(code);
        channelUnitsSlope_[c] = gsngUnitsSlope.at(code);
        channelUnitsOffset_[c] = gsngUnitsOffset.at(code);
        channelUnitsDecPlaces_[c] = giUnitsDecPlaces.at(code);
    } else {
        channelUnitsText_[c].clear();
        channelUnitsSlope_[c] = kBaseSlope;
        channelUnitsOffset_[c] = kBaseOffset;
        channelUnitsDecPlaces_[c] = kBaseDecPlaces;
    }
}

void CSensor::BuildChannelMap()
{
    channelsUsedCount_ = 0;
    recordSize_ = 2;  // the two time words
    channelEnabled_.fill(false);
    const int count = std::min<int>(channelCount_, MaxChannels);
    const auto mask = static_cast<quint32>(channelsUsedMask_);
    for (int i = 0; i < count; ++i) {
        const bool enabled = i < 32 && ((mask >> i) & 1u);
        channelEnabled_[static_cast<std::size_t>(i)] = enabled;
        if (!enabled)
            continue;
        channelMap_[static_cast<std::size_t>(channelsUsedCount_)] = i;
        ++channelsUsedCount_;
        recordSize_ += static_cast<qint16>(ChannelTypes::RecordWords(channelCode_[static_cast<std::size_t>(i)]));
    }
}

void CSensor::SetAllChannelsUsed(int Count)
{
    Count = std::clamp(Count, 0, MaxChannels);
    channelEnabled_.fill(false);
    for (int i = 0; i < Count; ++i) {
        channelEnabled_[static_cast<std::size_t>(i)] = true;
        channelMap_[static_cast<std::size_t>(i)] = i;
    }
    channelsUsedCount_ = static_cast<qint16>(Count);
    recordSize_ = static_cast<qint16>(Count + 2);
}

// ---- Per-channel properties ---------------------------------------------------------------------

bool CSensor::ChannelEnabled(int Channel) const
{
    return ValidChannel(Channel) && channelEnabled_[static_cast<std::size_t>(Channel)];
}

qint32 CSensor::ChannelMap(int Position) const
{
    return ValidChannel(Position) ? channelMap_[static_cast<std::size_t>(Position)] : 0;
}

qint32 CSensor::ChannelCode(int Channel) const
{
    return ValidChannel(Channel) ? channelCode_[static_cast<std::size_t>(Channel)] : 0;
}

qint16 CSensor::ChannelElementCode(int Channel) const
{
    return ValidChannel(Channel) ? channelElementCode_[static_cast<std::size_t>(Channel)] : qint16(0);
}

qint32 CSensor::ChannelRangeCode(int Channel) const
{
    return ValidChannel(Channel) ? channelRangeCode_[static_cast<std::size_t>(Channel)] : 0;
}

qint32 CSensor::ChannelSlope(int Channel) const
{
    return ValidChannel(Channel) ? channelSlope_[static_cast<std::size_t>(Channel)] : 0;
}

qint32 CSensor::ChannelOffset(int Channel) const
{
    return ValidChannel(Channel) ? channelOffset_[static_cast<std::size_t>(Channel)] : 0;
}

QString CSensor::ChannelDescription(int Channel) const
{
    return ValidChannel(Channel) ? channelDescription_[static_cast<std::size_t>(Channel)] : QString();
}

QString CSensor::ChannelComment(int Channel) const
{
    return ValidChannel(Channel) ? channelComment_[static_cast<std::size_t>(Channel)] : QString();
}

QString CSensor::ChannelUserUnits(int Channel) const
{
    return ValidChannel(Channel) ? channelUserUnits_[static_cast<std::size_t>(Channel)] : QString();
}

QString CSensor::ChannelRangeText(int Channel) const
{
    return ValidChannel(Channel) ? channelRangeText_[static_cast<std::size_t>(Channel)] : QString();
}

QString CSensor::ChannelUnitsText(int Channel) const
{
    return ValidChannel(Channel) ? channelUnitsText_[static_cast<std::size_t>(Channel)] : QString();
}

void CSensor::SetChannelUnitsText(int Channel, const QString& Text)
{
    if (ValidChannel(Channel))
        channelUnitsText_[static_cast<std::size_t>(Channel)] = Text;
}

double CSensor::ChannelUnitsSlope(int Channel) const
{
    return ValidChannel(Channel) ? channelUnitsSlope_[static_cast<std::size_t>(Channel)] : 0.0;
}

double CSensor::ChannelUnitsOffset(int Channel) const
{
    return ValidChannel(Channel) ? channelUnitsOffset_[static_cast<std::size_t>(Channel)] : 0.0;
}

qint16 CSensor::ChannelUnitsDecPlaces(int Channel) const
{
    return ValidChannel(Channel) ? channelUnitsDecPlaces_[static_cast<std::size_t>(Channel)] : qint16(0);
}

QString CSensor::ChannelTypeName(int Channel) const
{
    if (!ValidChannel(Channel))
        return {};
    const qint32 code = channelCode_[static_cast<std::size_t>(Channel)];
    QString name = Utils::ParamName(code);
    constexpr int kIseKindItem = 6;
    if (ChannelTypes::Of(code) == ChannelType::ISE && advancedCal_.has(Channel, kIseKindItem)) {
        const double kind = Numeric::RoundEven(advancedCal_.at(Channel, kIseKindItem));
        name += QStringLiteral(" - ");
        if (std::isfinite(kind) && std::fabs(kind) < 1e9)
            name += iseKind(static_cast<qint64>(kind));
    }
    return name;
}

QString CSensor::ChannelElementText(int Channel) const
{
    // The thermistor's rating and temperature span are advanced items 7, 8 and 9.
    constexpr int kRatingItem = 7;
    constexpr int kMaxTempItem = 9;
    if (!ValidChannel(Channel) || !advancedCal_.has(Channel, kMaxTempItem))
        return {};
    const std::size_t c = static_cast<std::size_t>(Channel);
    return Elements::ElementText(channelCode_[c], channelElementCode_[c], channelRangeCode_[c],
                                 advancedCal_.at(Channel, kRatingItem), advancedCal_.at(Channel, kRatingItem + 1),
                                 advancedCal_.at(Channel, kMaxTempItem));
}

QString CSensor::ChannelHeader(int Channel) const
{
    return ChannelDescription(Channel) + QLatin1Char('(') + ChannelUnitsText(Channel) + QLatin1Char(')');
}

// ---- Writing --------------------------------------------------------------------------------------

StatusCode CSensor::QueryChannelRangeInfoWrite(int Channel, int RangeCode, qint32 ScaleVal, int Offset)
{
    if (Channel < 0 || Channel >= channelCount_)
        return stsUnrecognizedParameter;
    const QString description = Op(CI::OpRangeWrite);

    if (Models::Is(sensorCode_, Model::KP40)) {
        namespace L = RM::Legacy;
        StatusCode rc = Modbus::WriteRegisters(modbusAddress_, L::ChannelTable + L::ChannelEntryWords * Channel + 1,
                                               description, {double(ScaleVal), double(Offset)});
        if (rc == stsOK)
            rc = Modbus::WriteRegisters(modbusAddress_, L::RangeCodes + Channel, description, {double(RangeCode)});
        return rc;
    }

    // The channels that take the triple, by the model's rule.
    std::vector<int> channels;
    switch (Models::Of(sensorCode_).value_or(Model::None)) {
    case Model::Pelagix:
        if (Channel == 0)
            channels = {0, 5};
        else if (Channel == 1)
            channels = {1, 2, 3, 4};
        break;
    case Model::MVQ:
        if (Channel <= 1)
            for (int c = Channel; c <= Channel + 14; c += 2)
                channels.push_back(c);
        break;
    case Model::MVQE:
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
        if (c >= channelCount_)
            continue;
        rc = Modbus::WriteRegisters(modbusAddress_, channelInfoAddr_ + CI::EntryWords * c + CI::RangeWord, description,
                                    {double(RangeCode), double(ScaleVal), double(Offset)});
        if (rc != stsOK)
            return rc;
    }
    return rc;
}

StatusCode CSensor::QueryChannelCodeWrite(int Channel, qint32 ChannelCode, int ElementCode)
{
    if (!newInterface_ || Channel < 0 || Channel >= channelCount_ || ChannelCode < 0 || ChannelCode > 0xFF ||
        ElementCode < 0 || ElementCode > 0xFF)
        return stsUnrecognizedParameter;
    const std::size_t c = static_cast<std::size_t>(Channel);
    channelCode_[c] = ChannelCode;
    channelElementCode_[c] = static_cast<qint16>(ElementCode);
    return Modbus::WriteRegisters(modbusAddress_, channelInfoAddr_ + CI::EntryWords * Channel + CI::CodeWord,
                                  Op(CI::OpCodeWrite), {double(ChannelCode + 256 * ElementCode)});
}

StatusCode CSensor::WriteTextShare(qint32 Start, int ByteCount, const QString& Text, const QString& Description)
{
    QByteArray bytes = Text.toLatin1().left(ByteCount);
    return Modbus::WriteBlock(modbusAddress_, Start, bytes, ByteCount, Description, false);
}

StatusCode CSensor::QueryChannelDescriptionWrite(int Channel, const QString& NewDescription)
{
    if (!newInterface_ || Channel < 0 || Channel >= channelCount_ || chDescSize_ <= 0)
        return stsUnrecognizedParameter;
    const int words = share(chDescSize_, channelCount_, 1);
    if (words <= 0)
        return stsUnrecognizedParameter;
    channelDescription_[static_cast<std::size_t>(Channel)] = NewDescription;
    return WriteTextShare(chDescAddr_ + Channel * words, 2 * words, NewDescription,
                          Op(CI::OpDescriptionWrite) + QString::number(Channel + 1));
}

StatusCode CSensor::QueryChannelUserUnitsWrite(int Channel, const QString& NewUserUnits)
{
    if (!newInterface_ || Channel < 0 || Channel >= channelCount_ || chUUnitsSize_ <= 0)
        return stsUnrecognizedParameter;
    const int words = share(chUUnitsSize_, channelCount_, 1);
    if (words <= 0)
        return stsUnrecognizedParameter;
    channelUserUnits_[static_cast<std::size_t>(Channel)] = NewUserUnits;
    return WriteTextShare(chUUnitsAddr_ + Channel * words, 2 * words, NewUserUnits,
                          Op(CI::OpUserUnitsWrite) + QString::number(Channel + 1));
}

StatusCode CSensor::QueryChannelCommentWrite(int Channel, const QString& Comment)
{
    if (!HasChannelComments() || Channel < 0 || Channel >= channelCount_)
        return stsUnrecognizedParameter;
    // The share unrounded: the start and the length are rounded apart.
    const double words = double(chCommentSize_) / channelCount_;
    channelComment_[static_cast<std::size_t>(Channel)] = Comment;
    return WriteTextShare(chCommentAddr_ + static_cast<qint32>(Numeric::RoundEvenInt(Channel * words)),
                          static_cast<int>(Numeric::RoundEvenInt(2 * words)), Comment, Op(CI::OpCommentWrite));
}
