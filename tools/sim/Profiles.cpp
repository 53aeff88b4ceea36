/*
 * Builds the register image of a simulated instrument from a model code and a few options.
 * applyProfile() settles the firmware first, because the channel list depends on it, then lets the
 * layout function for the model write the fixed registers and passes the same channel list to
 * layoutChannels() for the contents of each channel. The layout functions share no state but the
 * instrument they write to. A model that fits neither layout gets no configuration block here.
 */
#include "Profiles.h"

#include "ChannelProfiles.h"
#include "Flash.h"
#include "SwitchController.h"

#include "sensor/DomainCodes.h"
#include "sensor/RegisterMap.h"

namespace RM = RegisterMap;
using CT = ChannelType;

namespace sim {

namespace {
// Flash word address where logged data begins (behind the firmware image area).
constexpr std::uint32_t kStartOfData = 0x10000;
// 512 * 1024 gives 524288 words of flash; logged data starts at word 65536, which leaves 458752
// words for it.
constexpr int kFlashsize = 512;  // units of 1024 words
constexpr int kNameWords = 16;
constexpr int kChannelDescWords = 10;
constexpr int kChannelCommentWords = 16;
constexpr int kChannelUnitsWords = 4;
constexpr int kInterfaceVersion = 104;  // at or above every model's minimum

// The interval of continuous sampling in milliseconds, as an instrument leaves the factory: the
// Pelagix and the data loggers sample twice a second in continuous mode (the only rate they
// offer), the others once a second.
std::uint16_t continuousInterval(int model)
{
    return Models::Is(model, Model::Pelagix) || Models::IsLogger(model) ? 500 : 1000;
}

// The tests run from top to bottom and the first match wins. The channel set matters only for the
// KC40.
int defaultFirmware(int model, ChannelSet set)
{
    if (Models::Is(model, Model::KP40))
        return 20;
    // The KC40 in service runs a revision below 1.0, the only one the program lets a user load
    // into it.
    if (Models::Is(model, Model::KC40) && set == ChannelSet::Field)
        return 0x0009;
    if (Models::IsRadio(model))
        return 18;
    if (Models::IsLogger(model))
        return 0x0206;
    return 0x0105;
}

// Fills consecutive registers from start on. Each value is cut to its low 16 bits, so a longer one
// has to be split by the caller, as putLong() does.
void putWords(Instrument& instrument, int start, std::initializer_list<std::uint32_t> words)
{
    int r = start;
    for (const std::uint32_t w : words)
        instrument.setReg(r++, static_cast<std::uint16_t>(w & 0xFFFF));
}

// Two registers, low word first.
void putLong(Instrument& instrument, int start, std::uint32_t value)
{
    // For example 0x10000 is stored as 0 followed by 1.
    putWords(instrument, start, {value & 0xFFFF, value >> 16});
}

// PackedDateTime: seconds, minutes, hour bits 0-3; hour bit 4, day, month, year - 2000.
void putPackedDate(Instrument& instrument, int start, int year, int month, int day, int hour, int minute, int second)
{
    // 2025-06-02 14:30:00 gives 64 * 30 + 4096 * 14 = 59264 and 2 * 2 + 64 * 6 + 1024 * 25 =
    // 25988. An hour of 16 or more sets bit 0 of the second word, since only four bits are left
    // for it in the first. The six bits of the year reach from 2000 to 2063.
    putWords(instrument, start,
             {static_cast<std::uint32_t>(second + 64 * minute + 4096 * (hour % 16)),
              static_cast<std::uint32_t>(hour / 16 + 2 * day + 64 * month + 1024 * (year - 2000))});
}

// Works in two passes: first every area gets its address, then the header is written with those
// addresses and sizes. Only the name area is filled here.
void layoutNew(ModelInstrument& inst, int firmware, const QString& description, std::uint32_t serial,
               const std::vector<SimChannel>& channels, ChannelSet set)
{
    namespace M = RM::MemoryMap;
    const int model = inst.model();
    const int count = static_cast<int>(channels.size());
    const bool logger = Models::IsLogger(model);
    const int advancedItems = logger ? 16 : 10;
    const int fieldItems = logger ? 16 : (Models::IsMulti(model) ? 4 : 8);

    // Areas behind the header, in order; addresses relative to 0x8000.
    int next = M::HeaderWords;
    // Hands out areas back to back and returns the start of each, so the order of the calls is the
    // order in memory. With two channels on a model that is neither a logger nor multi, and the
    // name at N, the channel table lands at N+16, the advanced block at N+24, the field block at
    // N+64, the descriptions at N+96 and the comments at N+116.
    const auto area = [&next](int words) {
        const int at = next;
        next += words;
        return at;
    };
    const int nameAddr = area(kNameWords);
    const int infoAddr = area(4 * count);
    // Each calibration item takes two registers, hence the factor 2: two channels of ten items
    // need 40 words.
    const int advancedSize = count * advancedItems * 2;
    const int advancedAddr = area(advancedSize);
    const int fieldSize = count * fieldItems * 2;
    const int fieldAddr = area(fieldSize);
    const int descSize = count * kChannelDescWords;
    const int descAddr = area(descSize);
    const int commentSize = count * kChannelCommentWords;
    const int commentAddr = area(commentSize);
    // Without user units the size is 0 and the area takes no room, so unitsAddr equals
    // sessionMapAddr. Only the size in the header tells that there are no units.
    const int unitsSize = logger ? count * kChannelUnitsWords : 0;
    const int unitsAddr = area(unitsSize);
    const int sessionMapAddr = area(RM::SessionMap::Words);
    // Taken after the last area, so the size covers the header and everything behind it. A new
    // area has to be added above this line.
    const int total = next;

    // The field channels are all logged; of the generic ones the first two (three on a data
    // logger). The KC40 keeps every bit set, which the program takes as 3.
    std::uint32_t mask = logger ? 0x7u : 0x3u;
    // The channel set alone does not decide, because profileChannels() falls back to the generic
    // channels when a model has no field channels; the same test is made here so that mask and
    // list agree. Four channels give 0xF. Shifting a 32-bit one by 32 is undefined, so 32 channels
    // take the full mask directly.
    if (set == ChannelSet::Field && !fieldChannels(model, firmware).empty())
        mask = count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
    // Comes last because it overrides both choices above, whatever the channel count.
    if (Models::FixedChannelMask(model))
        mask = 0xFFFFu;

    const int b = M::Base;
    inst.setReg(b + M::TotalConfigSize, static_cast<std::uint16_t>(total));
    inst.setReg(b + M::FWData_Size, 0x4000);
    putWords(inst, b + M::Magic, {M::MagicLow, M::MagicHigh});
    putLong(inst, b + M::SerialNumber, serial);
    inst.setReg(b + M::SensorCode, static_cast<std::uint16_t>(model));
    inst.setReg(b + M::Flashsize, kFlashsize);
    inst.setReg(b + M::FirmwareRev, static_cast<std::uint16_t>(firmware));
    inst.setReg(b + M::ChannelCount, static_cast<std::uint16_t>(count));
    putLong(inst, b + M::ChannelsUsedMask, mask);
    putLong(inst, b + M::SessionMapAddr, static_cast<std::uint32_t>(sessionMapAddr));
    putLong(inst, b + M::StartOfData, kStartOfData);
    putLong(inst, b + M::ChannelInfoAddr, static_cast<std::uint32_t>(infoAddr));
    inst.setReg(b + M::ContinuousInterval, continuousInterval(model));
    inst.setReg(b + M::InterfaceVersion, kInterfaceVersion);
    putWords(inst, b + M::DescriptionSize, {kNameWords, static_cast<std::uint32_t>(nameAddr)});
    putWords(inst, b + M::AdvancedCalSize,
             {static_cast<std::uint32_t>(advancedSize), static_cast<std::uint32_t>(advancedAddr)});
    putPackedDate(inst, b + M::AdvancedCalDate, 2025, 6, 2, 14, 30, 0);
    putWords(inst, b + M::FieldCalSize, {static_cast<std::uint32_t>(fieldSize), static_cast<std::uint32_t>(fieldAddr)});
    putPackedDate(inst, b + M::FieldCalDate, 2025, 7, 15, 9, 5, 30);
    putWords(inst, b + M::ChDescSize, {static_cast<std::uint32_t>(descSize), static_cast<std::uint32_t>(descAddr),
                                       static_cast<std::uint32_t>(commentSize), static_cast<std::uint32_t>(commentAddr),
                                       static_cast<std::uint32_t>(unitsSize), static_cast<std::uint32_t>(unitsAddr)});
    putWords(inst, b + M::InitVersion, {0x0100, 0});
    putPackedDate(inst, b + M::InitDate, 2025, 1, 10, 8, 0, 0);

    // The areas of the channels are filled by layoutChannels.
    putText(inst, b + nameAddr, kNameWords, description);
    // Equal to StartOfData in the header, so the instrument starts with no logged data between the
    // two. Inside the if below, logger is the instrument with its flash and hides the bool of the
    // same name; an instrument of another class simply gets no flash size.
    inst.state.freePointer = kStartOfData;
    if (auto* logger = dynamic_cast<LoggingInstrument*>(&inst))
        logger->setFlashWords(std::int64_t(kFlashsize) * 1024);
}

// These addresses are absolute, unlike those of the new layout, which count from a base. The radio
// models come through here too, but get no channel table.
void layoutOld(ModelInstrument& inst, const QString& description, std::uint32_t serial,
               const std::vector<SimChannel>& channels)
{
    namespace L = RM::Legacy;
    if (Models::Is(inst.model(), Model::KP40)) {
        // The channel types, then a code of 0 ends the table (layoutChannels fills the entries).
        for (std::size_t c = 0; c <= channels.size(); ++c)
            inst.setReg(L::ChannelTable + L::ChannelEntryWords * static_cast<int>(c),
                        static_cast<std::uint16_t>(c < channels.size() ? channels[c].code : 0));
        inst.state.freeWords = 500000;
    }
    putText(inst, L::Name, L::NameWords, description);
    // The opposite of putLong(): 0x12345 is stored as 1, then 0x2345.
    putWords(inst, L::SerialNumber, {serial >> 16, serial & 0xFFFF});  // high word first
    putWords(inst, L::Magic, {RM::MemoryMap::MagicLow, RM::MemoryMap::MagicHigh});
}

void layoutRadio(ModelInstrument& inst)
{
    inst.setReg(RM::AuxVolts::Register, 410);  // 12.03 V
    inst.setReg(RM::Switch::RadioTimeout, 60);
    inst.setReg(RM::Switch::Timeout1, 0);
    inst.setReg(RM::Switch::Timeout2, 0);
    inst.setReg(RM::Switch::RadioWakeInterval, 8);
    if (Models::IsRadioUnit(inst.model()))
        SwitchController::layout(inst);
}

// The channel types of the generic profiles.
std::vector<ChannelType> genericChannels(int model, int firmware)
{
    // A code that is no known model becomes Model::None and ends with an empty list, so such an
    // instrument has no generic channels.
    switch (Models::Of(model).value_or(Model::None)) {
    case Model::KP40:
        return {CT::Pressure, CT::Thermistor};
    case Model::Pelagix:
        // From 1.1 the four parameters of the short layout; before, six.
        if (!Firmware::PelagixShortLayout(firmware))
            return {CT::Thermistor2, CT::Pressure, CT::Pressure, CT::Pressure};
        return {CT::Thermistor2, CT::Pressure, CT::Pressure, CT::Pressure, CT::Pressure, CT::Thermistor2};
    case Model::MVQ: {
        std::vector<ChannelType> codes;
        // Even channels are thermistors and odd ones pressure, counted from 0.
        for (int c = 0; c < 16; ++c)
            codes.push_back(c % 2 ? CT::Pressure : CT::Thermistor2);
        return codes;
    }
    case Model::KXR:
    case Model::ZKXR:
        return {CT::Thermistor2, CT::Pressure,    CT::MilliVolt, CT::MilliVolt, CT::MicroVolt, CT::CurrentLoop,
                CT::CurrentLoop, CT::Digital,     CT::Digital,   CT::Digital,   CT::Digital,   CT::Digital};
    case Model::KC40:
    case Model::KC44:
        return {CT::Thermistor2, CT::Conductivity};
    case Model::MVQE: {
        std::vector<ChannelType> codes;
        for (int c = 0; c < 32; ++c)
            codes.push_back(c % 2 ? CT::Pressure : CT::Thermistor2);
        return codes;
    }
    case Model::KP44:
        return {CT::Thermistor2, CT::Pressure2};
    case Model::None:
    case Model::KORO:
    case Model::Halcyne:
    case Model::Orvalle:
        break;
    }
    return {};
}
}  // namespace

std::vector<SimChannel> profileChannels(int model, int firmware, ChannelSet set)
{
    if (set == ChannelSet::Field) {
        // An empty list means the model has no field channels, and the generic ones below take
        // their place.
        std::vector<SimChannel> field = fieldChannels(model, firmware);
        if (!field.empty())
            return field;
    }
    std::vector<SimChannel> out;
    const std::vector<ChannelType> types = genericChannels(model, firmware);
    for (std::size_t c = 0; c < types.size(); ++c)
        out.push_back(typicalChannel(model, ChannelTypes::Code(types[c]), static_cast<int>(c)));
    return out;
}

void putText(Instrument& instrument, int start, int words, const QString& text)
{
    // Cutting comes before padding, so the count of blanks is never negative and bytes ends up
    // exactly 2 * words long.
    QByteArray bytes = text.toLatin1().left(2 * words);
    bytes.append(QByteArray(2 * words - bytes.size(), ' '));
    // "Se" becomes 0x5365. The casts to uint8_t matter for characters above 0x7F: where char is
    // signed, a low byte of 0xE9 would be widened to a negative number and overwrite the high byte
    // with ones.
    for (int i = 0; i < words; ++i)
        instrument.setReg(start + i, static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes.at(2 * i)) << 8 |
                                                                 static_cast<std::uint8_t>(bytes.at(2 * i + 1))));
}

// The class has to be chosen before the profile is applied, because layoutNew() sets the flash
// size only on a LoggingInstrument.
std::unique_ptr<ModelInstrument> makeInstrument(int address, int model, const ProfileOptions& options)
{
    // The models that log sessions keep them in flash (Flash.h).
    std::unique_ptr<ModelInstrument> inst = Models::LogsSessions(model)
                                                ? std::make_unique<LoggingInstrument>(address, model)
                                                : std::make_unique<ModelInstrument>(address, model);
    applyProfile(*inst, options);
    return inst;
}

void applyProfile(ModelInstrument& inst, const ProfileOptions& options)
{
    const int model = inst.model();
    // Any negative value asks for the default, while 0 is taken as a firmware word.
    const int firmware = options.firmware >= 0 ? options.firmware : defaultFirmware(model, options.channels);
    const QString description =
        options.description.isEmpty() ? QStringLiteral("Sensor %1").arg(inst.address()) : options.description;
    // Address 5 gets 10005 by default; a serial number of 0 cannot be asked for, as it stands for
    // the default.
    const std::uint32_t serial = options.serial ? options.serial : 10000u + static_cast<std::uint32_t>(inst.address());
    inst.state.firmware = static_cast<std::uint16_t>(firmware);

    const std::vector<SimChannel> channels = profileChannels(model, firmware, options.channels);
    if (Models::IsNewLayout(model)) {
        layoutNew(inst, firmware, description, serial, channels, options.channels);
    } else if (Models::Is(model, Model::KP40) || Models::IsRadio(model)) {
        layoutOld(inst, description, serial, channels);
        if (Models::IsRadio(model))
            layoutRadio(inst);
    }
    // Channel tables, texts, gains and calibration blocks of the channels laid out above.
    layoutChannels(inst, channels);
    // On the new layout this is a second copy of the interval in the header; both come from
    // continuousInterval(), so they agree.
    if (Models::Is(model, Model::KP40) || Models::IsNewLayout(model)) {
        inst.setReg(RM::ContinuousInterval::Register, continuousInterval(model));
        inst.setReg(RM::MeasurementDelay::Register, 0);
    }
}

}  // namespace sim
