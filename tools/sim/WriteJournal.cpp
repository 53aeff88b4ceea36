/*
 * Decodes the bus's request log into register writes, and works out where configuration items lie
 * in an instrument's registers. The journal rests on request frames alone, so an entry shows what
 * the master sent, not whether the instrument accepted it.
 */
#include "WriteJournal.h"

#include "link/FunctionCodes.h"

namespace sim {

namespace {

int wordAt(const QByteArray& frame, int at)
{
    return (static_cast<std::uint8_t>(frame.at(at)) << 8) | static_cast<std::uint8_t>(frame.at(at + 1));
}

}  // namespace

std::vector<JournalWrite> writeJournal(const Bus& bus, int address)
{
    std::vector<JournalWrite> out;
    for (const LoggedRequest& r : bus.requests()) {
        if (r.function() != Modbus::FC::WriteMultipleRegisters || (address >= 0 && r.address() != address))
            continue;
        const QByteArray& f = r.frame;
        if (f.size() < 9)
            continue;
        JournalWrite w;
        w.address = r.address();
        w.start = wordAt(f, 2);
        const int count = wordAt(f, 4);
        // Stops at the CRC even if the count promises more: a 13-byte frame claiming 3 words
        // yields 2.
        for (int k = 0; k < count && 7 + 2 * k + 1 < f.size() - 2; ++k)
            w.words.push_back(static_cast<std::uint16_t>(wordAt(f, 7 + 2 * k)));
        out.push_back(std::move(w));
    }
    return out;
}

std::vector<int> wordsWrittenAt(const Bus& bus, int address, int reg, int count)
{
    std::vector<int> out;
    // Each write covering the whole range replaces the result, so the latest one wins; partial
    // overlaps are ignored.
    for (const JournalWrite& w : writeJournal(bus, address))
        if (w.start <= reg && reg + count <= w.end())
            out.assign(w.words.begin() + (reg - w.start), w.words.begin() + (reg - w.start + count));
    return out;
}

namespace {

// With size 64 and 2 channels, each channel has 16 items, so channel 1, item 3 lies 38 registers
// past 0x8000 + address. Zero channels avoids the division.
int itemRegister(int address, int size, int channels, int channel, int item)
{
    const int items = channels > 0 ? size / channels / 2 : 0;
    return 0x8000 + address + (channel * items + item) * 2;
}

}  // namespace

int fieldItemRegister(const Instrument& inst, int channel, int item)
{
    return itemRegister(inst.reg(0x8000 + 27), inst.reg(0x8000 + 26), inst.reg(0x8000 + 9), channel, item);
}

int advancedItemRegister(const Instrument& inst, int channel, int item)
{
    return itemRegister(inst.reg(0x8000 + 23), inst.reg(0x8000 + 22), inst.reg(0x8000 + 9), channel, item);
}

// Sets the registers directly, without a bus request, so the wipe leaves no entry in
// writeJournal().
void wipeConfiguration(Instrument& instrument, int words)
{
    for (int r = 0; r < words; ++r)
        instrument.setReg(0x8000 + r, 0xFFFF);
}

void failWriteAt(Bus& bus, int address, int reg, int times)
{
    Fault f;
    f.kind = Fault::Exception;
    f.times = times;
    bus.pushFault(address, f.onRegisters(reg, reg));
}

}  // namespace sim
