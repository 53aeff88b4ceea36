/*
 * Helps tests in two directions: it composes a reading in which one channel has chosen words, and
 * it decodes the write requests found in the bus log. Neither changes the instrument or the bus.
 */
#include "ReadingScript.h"

#include "ChannelProfiles.h"

#include "sensor/RegisterMap.h"

namespace sim {

namespace RM = RegisterMap;

std::vector<std::uint16_t> readingWithChannel(const ModelInstrument& instrument, int channel,
                                              const std::vector<std::uint16_t>& words)
{
    std::vector<std::uint16_t> out;
    for (const int c : loggedChannels(instrument)) {
        // The given words go in as they are, so a list of another length shifts the channels after
        // it.
        const std::vector<std::uint16_t> own = c == channel ? words : channelReading(instrument, c);
        out.insert(out.end(), own.begin(), own.end());
    }
    return out;
}

std::vector<RegisterWrite> registerWrites(const Bus& bus, int address)
{
    std::vector<RegisterWrite> out;
    for (const LoggedRequest& r : bus.requests()) {
        // The bus logs a frame before it checks or serves it, so writes that were refused or never
        // answered are listed too.
        if (r.address() != address || r.function() != 16 || r.frame.size() < 9)
            continue;
        const auto byte = [&r](int i) { return static_cast<std::uint8_t>(r.frame.at(i)); };
        RegisterWrite w;
        w.start = byte(2) << 8 | byte(3);
        const int count = byte(4) << 8 | byte(5);
        // The second condition stops at the frame's end when the count promises more words than
        // arrived.
        for (int i = 0; i < count && 7 + 2 * i + 1 < r.frame.size(); ++i)
            w.words.push_back(static_cast<std::uint16_t>(byte(7 + 2 * i) << 8 | byte(8 + 2 * i)));
        out.push_back(w);
    }
    return out;
}

}  // namespace sim
