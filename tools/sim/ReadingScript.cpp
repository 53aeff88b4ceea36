#include "ReadingScript.h"

#include "ChannelProfiles.h"

#include "sensor/DomainCodes.h"
#include "sensor/RegisterMap.h"

namespace sim {

namespace RM = RegisterMap;

std::vector<std::uint16_t> readingWithChannel(const ModelInstrument& instrument, int channel,
                                              const std::vector<std::uint16_t>& words)
{
    std::vector<std::uint16_t> out;
    if (!instrument.newLayout())
        return typicalReading(instrument);
    namespace M = RM::MemoryMap;
    const int count = instrument.reg(M::Base + M::ChannelCount);
    const int info = M::Base + (instrument.reg(M::Base + M::ChannelInfoAddr)
                                | instrument.reg(M::Base + M::ChannelInfoAddr + 1) << 16);
    const std::uint32_t mask = Models::FixedChannelMask(instrument.model())
                                   ? Models::FixedChannelMask(instrument.model())
                                   : static_cast<std::uint32_t>(instrument.reg(M::Base + M::ChannelsUsedMask))
                                         | static_cast<std::uint32_t>(instrument.reg(M::Base + M::ChannelsUsedMask + 1)) << 16;
    for (int c = 0; c < count && c < 32; ++c) {
        if (!(mask >> c & 1u))
            continue;
        if (c == channel) {
            out.insert(out.end(), words.begin(), words.end());
            continue;
        }
        const int code = instrument.reg(info + RM::ChannelInfo::EntryWords * c) & 0xFF;
        for (const std::uint16_t w : typicalReadingWords(instrument.model(), code))
            out.push_back(w);
    }
    return out;
}

std::vector<RegisterWrite> registerWrites(const Bus& bus, int address)
{
    std::vector<RegisterWrite> out;
    for (const LoggedRequest& r : bus.requests()) {
        if (r.address() != address || r.function() != 16 || r.frame.size() < 9)
            continue;
        const auto byte = [&r](int i) { return static_cast<std::uint8_t>(r.frame.at(i)); };
        RegisterWrite w;
        w.start = byte(2) << 8 | byte(3);
        const int count = byte(4) << 8 | byte(5);
        for (int i = 0; i < count && 7 + 2 * i + 1 < r.frame.size(); ++i)
            w.words.push_back(static_cast<std::uint16_t>(byte(7 + 2 * i) << 8 | byte(8 + 2 * i)));
        out.push_back(w);
    }
    return out;
}

}  // namespace sim
