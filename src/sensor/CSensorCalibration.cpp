// CSensor: the advanced and field calibration blocks: reading and decoding them (with model 1's
// own arrangement and the copies some models keep in step), writing whole blocks and single
// items, the items' formatted forms and the display-unit offset of a calibration line.

#include "sensor/CSensor.h"

#include "link/DateTime.h"
#include "link/Numeric.h"
#include "link/UtilsFormats.h"
#include "sensor/RegisterMap.h"
#include "sensor/SensorUtils.h"
#include "sensor/UnitsTables.h"
#include "link/Modbus.h"
#include "sensor/WriteOutcome.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace RM = RegisterMap;
namespace Cal = RegisterMap::Calibration;
namespace LC = RegisterMap::LegacyCal;

namespace {

double sensorFloat(const RegisterWords& words, qint64 index)
{
    if (index < 0 || index > std::numeric_limits<qint32>::max())
        return 0;
    return Utils::DecodeSensorFloat(words, static_cast<qint32>(index));
}

double packedDate(const RegisterWords& words, qint64 index)
{
    if (index < 0 || index > std::numeric_limits<int>::max())
        return 0;
    return Modbus::RegistersToDate(words, static_cast<int>(index));
}

// A whole number of a double, halves to even; nothing for one that is not a finite 32-bit value.
bool roundedInt(double value, qint64& out)
{
    if (!std::isfinite(value))
        return false;
    const double r = Numeric::RoundEven(value);
    if (r < std::numeric_limits<qint32>::min() || r > std::numeric_limits<qint32>::max())
        return false;
    out = static_cast<qint64>(r);
    return true;
}

// Items per channel of a block: size / channels / 2, halves to even.
int itemsPerChannel(int size, int channels)
{
    return channels > 0 ? static_cast<int>(Numeric::RoundEvenInt(double(size) / channels / 2.0)) : 0;
}

// The data loggers' user units: when the unit chosen for the type begins with "USER", the
// listed channels take their display factor, offset and decimals from field items 5, 6 and 7.
struct UserUnitRule {
    int code;
    int first, last;
    int onlyWithChannels;  // 0: any channel count
};
constexpr UserUnitRule kUserUnitRules[] = {
    {16, 2, 4, 0}, {17, 2, 4, 0}, {7, 2, 4, 0}, {8, 5, 6, 0}, {14, 7, 11, 12},
};

bool showsUserUnits(int code)
{
    return code >= 0 && code < gsUnitsName.size() && gsUnitsName.at(code).left(4).toUpper() == QLatin1String("USER");
}

}  // namespace

// ---- Reading --------------------------------------------------------------------------------------

void CSensor::SizeAdvancedCal()
{
    image_.advancedCal.resize(std::min<int>(image_.channelCount, MaxChannels), image_.advancedCalItemCount);
}

void CSensor::SizeFieldCal()
{
    image_.fieldCal.resize(std::min<int>(image_.channelCount, MaxChannels), image_.fieldCalItemCount);
}

StatusCode CSensor::QueryAdvancedCal()
{
    try {
        const StatusCode rc = ReadAdvancedCalBlock();
        if (rc != stsOK && !WritesSilent())
            STS::ShowStatusError(QStringLiteral("Reading Advanced Calibration & Settings Data from Sensor"), rc);
        return rc;
    } catch (const std::exception&) {
        return stsException;
    }
}

StatusCode CSensor::QueryFieldCal()
{
    try {
        const StatusCode rc = ReadFieldCalBlock();
        if (rc != stsOK && !WritesSilent())
            STS::ShowStatusError(QStringLiteral("Reading Calibration Data from Sensor"), rc);
        return rc;
    } catch (const std::exception&) {
        return stsException;
    }
}

StatusCode CSensor::ReadAdvancedCalBlock()
{
    // Until read whole, the items are no values of the instrument's.
    image_.markRead(SensorImage::Part::AdvancedCal, false);
    if (image_.channelCount <= 0) {
        image_.markRead(SensorImage::Part::AdvancedCal);
        return stsOK;
    }
    advancedCalHeld_.clear();
    cellItem1Held_.clear();
    SizeAdvancedCal();
    const int size = std::max<int>(image_.advancedCalSize, 0);
    RegisterWords words(static_cast<std::size_t>(size), 0);
    const StatusCode rc =
        Modbus::ReadRegisters(image_.modbusAddress, image_.advancedCalAddr, size, words, Op(Cal::OpAdvancedRead));
    if (rc != stsOK)
        return rc;
    // The conductivity models' item 1 of channel 1 as stored, before the decoding makes it
    // follow item 2.
    const qint64 item1 = (qint64(Cal::CellChannel) * image_.advancedCalItemCount + 1) * Cal::ItemWords;
    if (Models::IsConductivity(image_.sensorCode) && image_.advancedCalItemCount > 1 &&
        image_.channelCount > Cal::CellChannel && item1 + Cal::ItemWords <= qint64(words.size()))
        cellItem1Held_.assign(words.begin() + item1, words.begin() + item1 + Cal::ItemWords);
    DecodeAdvancedCal(words, 0);
    advancedCalHeld_ = EncodeAdvancedBlock(image_.advancedCal);
    image_.markRead(SensorImage::Part::AdvancedCal);
    return stsOK;
}

StatusCode CSensor::ReadFieldCalBlock()
{
    image_.markRead(SensorImage::Part::FieldCal, false);
    if (image_.channelCount <= 0) {
        image_.markRead(SensorImage::Part::FieldCal);
        return stsOK;
    }
    fieldCalHeld_.clear();
    SizeFieldCal();
    const int size = std::max<int>(image_.fieldCalSize, 0);
    RegisterWords words(static_cast<std::size_t>(size), 0);
    const StatusCode rc = Modbus::ReadRegisters(image_.modbusAddress, image_.fieldCalAddr, size, words, Op(Cal::OpFieldRead));
    if (rc != stsOK)
        return rc;
    int start = 0;
    DecodeFieldCal(words, start);
    fieldCalHeld_ = EncodeFieldBlock(image_.fieldCal);
    image_.markRead(SensorImage::Part::FieldCal);
    return stsOK;
}

int CSensor::DecodeCalBlock(CalArray& Array, const RegisterWords& Words, int Start)
{
    qint64 at = Start;
    for (int c = 0; c < Array.channels; ++c) {
        for (int k = 0; k < Array.items; ++k) {
            Array.at(c, k) = k == 0 ? packedDate(Words, at) : sensorFloat(Words, at);
            at += Cal::ItemWords;
        }
    }
    return static_cast<int>(std::min<qint64>(at, std::numeric_limits<int>::max()));
}

void CSensor::DecodeAdvancedCal(const RegisterWords& Words, int Start)
{
    if (image_.channelCount == 0)
        return;
    DecodeCalBlock(image_.advancedCal, Words, Start);
    CalArray& a = image_.advancedCal;
    const qint64 s = Start;
    switch (Models::Of(image_.sensorCode).value_or(Model::None)) {
    case Model::KP40:
        // The channel dates count days from 1 January 2005; channel 1's first items lie before
        // its date; the block's own date sits where channel 0's item 4 would be.
        if (a.has(0, 0))
            a.at(0, 0) = sensorFloat(Words, s + LC::Channel0Date) + LC::DayZero;
        if (a.has(1, 0))
            a.at(1, 0) = sensorFloat(Words, s + LC::Channel1Date) + LC::DayZero;
        for (int k = 1; k <= 3; ++k)
            if (a.has(1, k))
                a.at(1, k) = sensorFloat(Words, s + LC::Channel1Items + Cal::ItemWords * (k - 1));
        image_.advancedCalDate = packedDate(Words, s + LC::BlockDate);
        if (a.has(LC::IntervalChannel, LC::IntervalItem)) {
            double& interval = a.at(LC::IntervalChannel, LC::IntervalItem);
            if (interval == 0)
                interval = RM::ContinuousInterval::Model1Default;
            image_.continuousInterval = interval;
        }
        break;
    case Model::KC40:
    case Model::KC44:
        if (a.has(Cal::CellChannel, Cal::CellAdvancedItem))
            a.at(Cal::CellChannel, 1) = a.at(Cal::CellChannel, Cal::CellAdvancedItem);
        break;
    case Model::None:
    case Model::KORO:
    case Model::Pelagix:
    case Model::MVQ:
    case Model::KXR:
    case Model::ZKXR:
    case Model::Halcyne:
    case Model::Orvalle:
    case Model::MVQE:
    case Model::KP44:
        break;
    }
}

void CSensor::DecodeFieldCal(const RegisterWords& Words, int& Start)
{
    CalArray& f = image_.fieldCal;
    if (image_.channelCount != 0) {
        if (Models::Is(image_.sensorCode, Model::KP40)) {
            const qint64 s = Start;
            for (int c = 0; c < 2; ++c) {
                for (int k = 1; k <= LC::FieldItemsPerChannel; ++k)
                    if (f.has(c, k))
                        f.at(c, k) = sensorFloat(Words, s + Cal::ItemWords * (LC::FieldItemsPerChannel * c + k - 1));
                if (f.has(c, 0))
                    f.at(c, 0) = packedDate(Words, s + LC::FieldDates + Cal::ItemWords * c);
            }
            image_.fieldCalDate = std::max(f.value(0, 0), f.value(1, 0));
            Start += LC::FieldWords;
        } else {
            Start = DecodeCalBlock(f, Words, Start);
        }
    }

    if (Models::IsLogger(image_.sensorCode))
        SetUserUnitFactors();
}

void CSensor::SetUserUnitFactors()
{
    const CalArray& f = image_.fieldCal;
    for (const UserUnitRule& rule : kUserUnitRules) {
        if (!showsUserUnits(rule.code) || (rule.onlyWithChannels && image_.channelCount != rule.onlyWithChannels))
            continue;
        for (int c = rule.first; c <= rule.last; ++c) {
            // A logger with fewer channels or items than the rule names keeps its units.
            if (!f.has(c, Cal::UserDecimalsItem))
                continue;
            qint64 decimals = 0;
            const bool decimalsFit = roundedInt(f.at(c, Cal::UserDecimalsItem), decimals) &&
                                     decimals >= std::numeric_limits<qint16>::min() &&
                                     decimals <= std::numeric_limits<qint16>::max();
            if (!decimalsFit)
                continue;
            const std::size_t n = static_cast<std::size_t>(c);
            image_.channelUnitsSlope[n] = f.at(c, Cal::UserSlopeItem);
            image_.channelUnitsOffset[n] = f.at(c, Cal::UserOffsetItem);
            image_.channelUnitsDecPlaces[n] = static_cast<qint16>(decimals);
        }
    }
}

// ---- Writing whole blocks ---------------------------------------------------------------------------

RegisterWords CSensor::EncodeCalBlock(const CalArray& CalData, int ItemsPerChannel, int Items) const
{
    const int channels = std::min<int>(image_.channelCount, MaxChannels);
    RegisterWords words(static_cast<std::size_t>(std::max(ItemsPerChannel, 0)) * channels * Cal::ItemWords, 0);
    for (int c = 0; c < channels; ++c) {
        for (int k = 0; k < Items && k < ItemsPerChannel; ++k) {
            const int at = (c * ItemsPerChannel + k) * Cal::ItemWords;
            if (k == 0)
                Modbus::DateToRegisters(words, at, CalData.value(c, 0));
            else
                Utils::EncodeSensorFloat(words, at, CalData.value(c, k));
        }
    }
    return words;
}

RegisterWords CSensor::EncodeAdvancedBlock(const CalArray& CalData) const
{
    const int items = itemsPerChannel(image_.advancedCalSize, image_.channelCount);
    RegisterWords words = EncodeCalBlock(CalData, items, image_.advancedCalItemCount);
    // Models 6 and 10: the object shows item 1 of channel 1 following item 2 (the cell constant),
    // but the instrument keeps its own item 1, which no page shows: that goes back as it is held,
    // unless CalData holds another item 1 than the object (someone changed it).
    const qint64 item1 = (qint64(Cal::CellChannel) * items + 1) * Cal::ItemWords;
    if (Models::IsConductivity(image_.sensorCode) && cellItem1Held_.size() == Cal::ItemWords &&
        CalData.has(Cal::CellChannel, 1) && image_.advancedCal.has(Cal::CellChannel, 1) &&
        item1 + Cal::ItemWords <= qint64(words.size())) {
        RegisterWords given, shown;
        Utils::EncodeSensorFloat(given, 0, CalData.at(Cal::CellChannel, 1));
        Utils::EncodeSensorFloat(shown, 0, image_.advancedCal.at(Cal::CellChannel, 1));
        if (given == shown)
            std::copy(cellItem1Held_.begin(), cellItem1Held_.end(), words.begin() + item1);
    }
    if (Models::Is(image_.sensorCode, Model::KP40) && words.size() >= static_cast<std::size_t>(LC::AdvancedWords)) {
        for (int k = 1; k <= 3; ++k)
            Utils::EncodeSensorFloat(words, LC::Channel1Items + Cal::ItemWords * (k - 1), CalData.value(1, k));
        Utils::EncodeSensorFloat(words, LC::Channel1Date, CalData.value(1, 0) - LC::DayZero);
        Utils::EncodeSensorFloat(words, LC::Channel0Date, CalData.value(0, 0) - LC::DayZero);
        // The block's own date: the write puts the time of writing here.
        words[LC::BlockDate] = 0;
        words[LC::BlockDate + 1] = 0;
        Utils::EncodeSensorFloat(words, LC::Interval, image_.continuousInterval);
    }
    return words;
}

RegisterWords CSensor::EncodeFieldBlock(const CalArray& CalData) const
{
    RegisterWords words;
    if (image_.newInterface) {
        words = EncodeCalBlock(CalData, itemsPerChannel(image_.fieldCalSize, image_.channelCount), image_.fieldCalItemCount);
    } else {
        // Model 1: items 1 and 2 of both channels, then both dates.
        words.assign(LC::FieldWords, 0);
        for (int c = 0; c < 2; ++c) {
            for (int k = 1; k <= LC::FieldItemsPerChannel; ++k)
                Utils::EncodeSensorFloat(words, Cal::ItemWords * (LC::FieldItemsPerChannel * c + k - 1), CalData.value(c, k));
            Modbus::DateToRegisters(words, LC::FieldDates + Cal::ItemWords * c, CalData.value(c, 0));
        }
    }
    // The block is written whole; a size that the items do not fill is padded with zeros.
    const int size = std::max<int>(image_.fieldCalSize, 0);
    if (words.size() < static_cast<std::size_t>(size))
        words.resize(static_cast<std::size_t>(size), 0);
    return words;
}

RegisterWords CSensor::HeldCellConstant() const
{
    const qint64 at =
        (qint64(Cal::CellChannel) * itemsPerChannel(image_.advancedCalSize, image_.channelCount) + Cal::CellAdvancedItem) *
        Cal::ItemWords;
    if (at < 0 || at + Cal::ItemWords > qint64(advancedCalHeld_.size()))
        return {};
    return RegisterWords(advancedCalHeld_.begin() + at, advancedCalHeld_.begin() + at + Cal::ItemWords);
}

void CSensor::NoteItemWritten(qint32 At, const RegisterWords& Value)
{
    const std::pair<RegisterWords*, qint32> blocks[] = {{&advancedCalHeld_, image_.advancedCalAddr},
                                                         {&fieldCalHeld_, image_.fieldCalAddr}};
    for (const auto& [held, start] : blocks) {
        const qint64 offset = qint64(At) - start;
        if (held->empty() || offset < 0 || offset + qint64(Value.size()) > qint64(held->size()))
            continue;
        std::copy(Value.begin(), Value.end(), held->begin() + offset);
    }
}

void CSensor::NoteItemUnknown(qint32 At, qint32 Count)
{
    const std::pair<RegisterWords*, qint32> blocks[] = {{&advancedCalHeld_, image_.advancedCalAddr},
                                                         {&fieldCalHeld_, image_.fieldCalAddr}};
    for (const auto& [held, start] : blocks)
        if (qint64(At) < qint64(start) + qint64(held->size()) && qint64(At) + Count > start)
            held->clear();
}

namespace {

// The names the steps of a calibration write go by in what the user is told.
QString blockStep() { return QStringLiteral("the calibration block"); }
QString dateStep() { return QStringLiteral("the calibration date"); }
QString cellStep() { return QStringLiteral("the cell constant"); }
QString gainStep(int channel) { return QStringLiteral("the gain of channel %1").arg(channel + 1); }
QString rangeStep(int channel) { return QStringLiteral("the input range of channel %1").arg(channel + 1); }

// Notes a step in Steps (when given): done, or the one that failed and how; Last: no step of
// this write was to come after it.
void noteStep(CSensor::CalWriteSteps* steps, const QString& step, StatusCode rc, const WriteOutcome::Watch& watch,
              bool last)
{
    if (steps)
        WriteOutcome::NoteStep(*steps, step, rc, watch, last);
}

}  // namespace

void CSensor::FollowLinkedItems(CalArray& CalData) const
{
    const auto follow = [&CalData](int to, int from) {
        for (int k = 1; k <= 2; ++k)
            if (CalData.has(to, k) && CalData.has(from, k))
                CalData.at(to, k) = CalData.at(from, k);
    };
    if (Models::Is(image_.sensorCode, Model::Pelagix) && Firmware::PelagixShortLayout(image_.firmwareVersion))
        follow(5, 0);
    if (Models::Is(image_.sensorCode, Model::MVQ))
        for (int c = 2; c < image_.channelCount; ++c)
            follow(c, c & 1);
}

bool CSensor::AdvancedCalHeld(const CalArray& CalData) const
{
    if (advancedCalHeld_.empty() || cellCopyOwed_)
        return false;
    CalArray followed = CalData;
    FollowLinkedItems(followed);
    return EncodeAdvancedBlock(followed) == advancedCalHeld_;
}

bool CSensor::FieldCalHeld(const CalArray& CalData) const
{
    return !fieldCalHeld_.empty() && EncodeFieldBlock(CalData) == fieldCalHeld_;
}

StatusCode CSensor::QueryAdvancedCalWrite(const Modbus::WritePermit& Permit, CalArray& CalData, CalWriteSteps* Steps, std::optional<double> Now)
{
    if (image_.channelCount <= 0 || Models::IsRadio(image_.sensorCode))
        return stsOK;
    // One time for every date this write stamps.
    const double now = Now ? *Now : DateTime::Now();
    // After a step that failed, what the instrument holds is not known until it is read: the
    // next write sends the block (and its date) again.
    const auto failed = [this](StatusCode rc) {
        advancedCalHeld_.clear();
        return rc;
    };
    try {
        // The copies the model keeps in step.
        FollowLinkedItems(CalData);
        // Conductivity: the cell constant goes to field item 5 of channel 1 as well when it
        // changed on the instrument: when it differs from the one the instrument's block held
        // before (as its SensorFloat words: two numbers with the same words are the same value),
        // when that is not known (never read, or a step of an earlier write failed: an earlier
        // try may have put another constant into the block), and when an earlier copy did not go
        // through. The instrument's block keeps its own item 1 (EncodeAdvancedBlock).
        const bool cellKept = Models::IsConductivity(image_.sensorCode) && CalData.has(Cal::CellChannel, Cal::CellAdvancedItem);
        RegisterWords cellWords;
        if (cellKept)
            Utils::EncodeSensorFloat(cellWords, 0, CalData.at(Cal::CellChannel, Cal::CellAdvancedItem));
        const bool cellChanged = cellKept && cellWords != HeldCellConstant();
        // The cell constant's copy goes out after the block, where the field block has its item.
        const bool cellCopy = (cellChanged || (cellKept && cellCopyOwed_)) &&
                              image_.fieldCalItemCount > Cal::CellFieldItem && image_.channelCount > Cal::CellChannel;

        // A block the instrument already holds is not sent again.
        bool wrote = false;
        StatusCode rc = stsOK;
        const RegisterWords block = EncodeAdvancedBlock(CalData);
        if (block != advancedCalHeld_) {
            RegisterWords words = block;
            if (Models::Is(image_.sensorCode, Model::KP40) && words.size() >= static_cast<std::size_t>(LC::AdvancedWords))
                Modbus::DateToRegisters(words, LC::BlockDate, now);
            const WriteOutcome::Watch watch;
            rc = Modbus::WriteWords(Permit, image_.advancedCalAddr, static_cast<qint32>(words.size()), words,
                                    Op(Cal::OpAdvancedWrite), WritesSilent());
            // A block written is followed by its date in the new layout.
            noteStep(Steps, blockStep(), rc, watch, !cellCopy && !image_.newInterface);
            if (rc != stsOK) {
                // The block may hold the new constant without its copy.
                cellCopyOwed_ = cellCopyOwed_ || cellChanged;
                return failed(rc);
            }
            // Held as the comparison sees it (model 1's date words left out).
            advancedCalHeld_ = block;
            wrote = true;
        }

        if (cellChanged || (cellKept && cellCopyOwed_)) {
            const double cell = CalData.at(Cal::CellChannel, Cal::CellAdvancedItem);
            CalData.at(Cal::CellChannel, 1) = cell;
            SetFieldCal(Cal::CellChannel, Cal::CellFieldItem, cell);
            // Only where the field block has that item.
            if (cellCopy) {
                const qint32 at =
                    image_.fieldCalAddr + (image_.fieldCalItemCount * Cal::CellChannel + Cal::CellFieldItem) * Cal::ItemWords;
                const WriteOutcome::Watch watch;
                rc = Modbus::WriteWords(Permit, at, Cal::ItemWords, cellWords, Op(Cal::OpAdjustCell),
                                        WritesSilent());
                noteStep(Steps, cellStep(), rc, watch, !image_.newInterface);
                if (rc != stsOK) {
                    cellCopyOwed_ = true;
                    NoteItemUnknown(at, Cal::ItemWords);
                    return failed(rc);
                }
                NoteItemWritten(at, cellWords);
                wrote = true;
            }
            cellCopyOwed_ = false;
        }

        if (wrote && image_.newInterface) {
            RegisterWords date;
            Modbus::DateToRegisters(date, 0, now);
            const WriteOutcome::Watch watch;
            rc = Modbus::WriteWords(Permit, RM::MemoryMap::AdvancedCalDateRegister, 2, date,
                                    Op(Cal::OpAdvancedDate), WritesSilent());
            noteStep(Steps, dateStep(), rc, watch, true);
            if (rc != stsOK)
                return failed(rc);
        }
        return stsOK;
    } catch (const std::exception&) {
        return failed(stsException);
    }
}

StatusCode CSensor::QueryFieldCalWrite(const Modbus::WritePermit& Permit, CalArray& CalData, CalWriteSteps* Steps, std::optional<double> Now)
{
    if (image_.channelCount <= 0)
        return stsOK;
    // One time for every date this write stamps.
    const double now = Now ? *Now : DateTime::Now();
    // After a step that failed, what the instrument holds is not known until it is read: the
    // next write sends the block (and its date) again.
    const auto failed = [this](StatusCode rc) {
        fieldCalHeld_.clear();
        return rc;
    };
    try {
        // A block the instrument already holds is not sent again.
        bool wrote = false;
        StatusCode rc = stsOK;
        const RegisterWords words = EncodeFieldBlock(CalData);
        if (words != fieldCalHeld_) {
            const WriteOutcome::Watch watch;
            rc = Modbus::WriteWords(Permit, image_.fieldCalAddr, std::max<int>(image_.fieldCalSize, 0), words,
                                    Op(Cal::OpFieldWrite), WritesSilent());
            // A block written is followed by its date in the new layout (as are a logger's gains).
            noteStep(Steps, blockStep(), rc, watch, !image_.newInterface);
            if (rc != stsOK)
                return failed(rc);
            fieldCalHeld_ = words;
            wrote = true;
        }

        if (Models::IsLogger(image_.sensorCode)) {
            // A changed gain of channels 2 to 4: the gain register, then the channel's range word.
            // Item 3 is compared with the gain the instrument holds: the range code as read, or
            // the gain these writes last put in (gainWritten_); after a failed write of either
            // word it is unknown (gainUnknown_), and the gain goes out again whatever item 3
            // holds, also when it is back to the code read.
            static_assert(std::tuple_size_v<decltype(gainUnknown_)> == RM::Gain::Words);
            static_assert(std::tuple_size_v<decltype(gainWritten_)> == RM::Gain::Words);
            for (int i = 0; i < RM::Gain::Words; ++i) {
                const int channel = RM::Gain::FirstChannel + i;
                const std::size_t g = static_cast<std::size_t>(i);
                bool& unknown = gainUnknown_[g];
                qint64 r = 0;
                if (channel >= image_.channelCount || !CalData.has(channel, Cal::GainFieldItem) ||
                    !roundedInt(CalData.at(channel, Cal::GainFieldItem), r))
                    continue;
                const qint32 held = gainWritten_[g].value_or(image_.channelRangeCode[static_cast<std::size_t>(channel)]);
                if (r == held && !unknown)
                    continue;
                const qint32 code = static_cast<qint32>(r % Cal::GainModulus);
                const double gain = double(code);
                const WriteOutcome::Watch gainWatch;
                rc = Modbus::WriteRegisters(Permit, RM::Gain::Start + i, Op(RM::Gain::OpName), {gain});
                noteStep(Steps, gainStep(channel), rc, gainWatch, false);
                if (rc != stsOK) {
                    unknown = true;
                    return failed(rc);
                }
                const WriteOutcome::Watch rangeWatch;
                rc = Modbus::WriteRegisters(Permit,
                                            image_.channelInfoAddr + RM::ChannelInfo::EntryWords * channel +
                                                RM::ChannelInfo::RangeWord,
                                            Op(RM::ChannelInfo::OpGainRangeWrite), {gain});
                noteStep(Steps, rangeStep(channel), rc, rangeWatch, !image_.newInterface);
                if (rc != stsOK) {
                    unknown = true;
                    return failed(rc);
                }
                unknown = false;
                gainWritten_[g] = code;
                wrote = true;
            }
        }

        if (wrote && image_.newInterface) {
            RegisterWords date;
            Modbus::DateToRegisters(date, 0, now);
            const WriteOutcome::Watch watch;
            rc = Modbus::WriteWords(Permit, RM::MemoryMap::FieldCalDateRegister, 2, date, Op(Cal::OpFieldDate),
                                    WritesSilent());
            noteStep(Steps, dateStep(), rc, watch, true);
            if (rc != stsOK)
                return failed(rc);
        }
        fieldCalHeld_ = words;
        return rc;
    } catch (const std::exception&) {
        return failed(stsException);
    }
}

// ---- Writing single items ---------------------------------------------------------------------------

StatusCode CSensor::QueryFieldCalWriteItem(const Modbus::WritePermit& Permit, double CalValue, int Channel, int Index)
{
    if (Channel < 0 || Channel >= image_.channelCount || Index < 1)
        return stsUnrecognizedParameter;
    qint32 at = 0;
    if (image_.newInterface) {
        if (Index >= image_.fieldCalItemCount)
            return stsUnrecognizedParameter;
        at = image_.fieldCalAddr + (Channel * image_.fieldCalItemCount + Index) * Cal::ItemWords;
    } else {
        // Model 1 keeps items 1 and 2 of each channel.
        if (Index > LC::FieldItemsPerChannel)
            return stsUnrecognizedParameter;
        at = image_.fieldCalAddr + (LC::FieldItemsPerChannel * Channel + Index - 1) * Cal::ItemWords;
    }
    RegisterWords value;
    Utils::EncodeSensorFloat(value, 0, CalValue);
    const StatusCode rc =
        Modbus::WriteWords(Permit, at, Cal::ItemWords, value, Op(Cal::OpFieldWrite), WritesSilent());
    if (rc == stsOK)
        NoteItemWritten(at, value);
    else
        NoteItemUnknown(at, Cal::ItemWords);
    return rc;
}

StatusCode CSensor::QueryAdvancedCalWriteItem(const Modbus::WritePermit& Permit, double CalValue, int Channel, int Index)
{
    // Model 1's advanced items have no plain positions (and its channel 0 has no item 4).
    if (!image_.newInterface || Channel < 0 || Channel >= image_.channelCount || Index < 1 || Index >= image_.advancedCalItemCount)
        return stsUnrecognizedParameter;
    RegisterWords value;
    Utils::EncodeSensorFloat(value, 0, CalValue);
    const qint32 at = image_.advancedCalAddr + (Channel * image_.advancedCalItemCount + Index) * Cal::ItemWords;
    const StatusCode rc = Modbus::WriteWords(Permit, at, Cal::ItemWords, value, Op(Cal::OpAdvancedItem),
                                             WritesSilent());
    if (rc == stsOK)
        NoteItemWritten(at, value);
    else
        NoteItemUnknown(at, Cal::ItemWords);
    // The conductivity models' own item 1 of channel 1 follows the write too.
    if (Models::IsConductivity(image_.sensorCode) && Channel == Cal::CellChannel && Index == 1) {
        if (rc == stsOK)
            cellItem1Held_ = value;
        else
            cellItem1Held_.clear();
    }
    return rc;
}

// ---- Items, their texts and the offset in display units ----------------------------------------------

void SensorData::SetAdvancedCal(int Channel, int Index, double Value)
{
    if (image_.advancedCal.has(Channel, Index))
        image_.advancedCal.at(Channel, Index) = Value;
}

void SensorData::SetFieldCal(int Channel, int Index, double Value)
{
    if (image_.fieldCal.has(Channel, Index))
        image_.fieldCal.at(Channel, Index) = Value;
}

QString SensorData::FormatFixed(double Value, int Decimals)
{
    // The regional settings' usual number of decimals, where none is asked for.
    constexpr int kDefaultDecimals = 2;
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(Value, 'f', Decimals < 0 ? kDefaultDecimals : std::min(Decimals, 99));
}

QString SensorData::AdvancedCalFormatted(int Channel, int Index) const
{
    return FormatFixed(AdvancedCal(Channel, Index), AdvancedCalDecPlaces(Channel, Index));
}

QString SensorData::FieldCalFormatted(int Channel, int Index) const
{
    return FormatFixed(FieldCal(Channel, Index), FieldCalDecPlaces(Channel, Index));
}

QString SensorData::ConvertOffsetToUnits(double m, double b, double Channel) const
{
    qint64 c = 0;
    if (!roundedInt(Channel, c) || !ValidChannel(static_cast<int>(c)))
        return {};
    const int channel = static_cast<int>(c);
    return FormatFixed((1 - m) * ChannelUnitsOffset(channel) + b * ChannelUnitsSlope(channel),
                       ChannelUnitsDecPlaces(channel) + 1);
}
