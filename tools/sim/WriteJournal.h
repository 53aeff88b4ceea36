#pragma once

// The register writes a bus has received, decoded from its request log: what a test compares
// with the writes it expects, in order, and the image an instrument is left with. Also the
// set-ups an initialisation test starts from: a wiped configuration area and a chosen write
// that fails.

#include "Simulator.h"

#include <cstdint>
#include <vector>

namespace sim {

struct JournalWrite {
    int address = 0;
    int start = 0;
    std::vector<std::uint16_t> words;
    int end() const { return start + static_cast<int>(words.size()); }  // one past the last
};

// Every function-16 request to Address (any address for -1), in the order received. Adjacent
// requests that continue one another are not merged: a block sent in several packets gives
// one entry a packet.
std::vector<JournalWrite> writeJournal(const Bus& bus, int address = -1);

// The words the last function-16 request to Address that reached Register gave it and the
// Count - 1 registers after it; empty when none did.
std::vector<int> wordsWrittenAt(const Bus& bus, int address, int reg, int count = 2);

// The register of item Item of channel Channel in the field or advanced calibration block of a
// new-layout instrument, as its header lays the block out: channel after channel, two words an
// item.
int fieldItemRegister(const Instrument& instrument, int channel, int item);
int advancedItemRegister(const Instrument& instrument, int channel, int item);

// The configuration area of a new or wiped instrument: 0xFFFF from 0x8000 over Words registers.
void wipeConfiguration(Instrument& instrument, int words = 0x1000);

// The next Times requests to Address that touch Register (every try of one write, with the
// link's retries) are answered with a device-failure exception; requests to other registers pass
// untouched. The instrument has taken the words all the same, as an instrument that fails after
// storing would; the program must not count on either.
void failWriteAt(Bus& bus, int address, int reg, int times = 4);

}  // namespace sim
