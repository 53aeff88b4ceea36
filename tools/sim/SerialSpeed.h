#pragma once

// The instruments' serial speed: the register that switches it, and the speed a pseudo-terminal
// is set to by the program on its other end.

#include <cstdint>
#include <vector>

namespace sim {

class ModelInstrument;

// The speed of a baud-rate index (0: 38400, 1: 19200, 2: 9600); 0 for any other index.
int BaudOfIndex(int index);
// A write that reaches the baud-rate register switches the instrument to that speed once the
// write is answered (the reply still goes at the old speed). Instruments whose register at that
// address is the digital output (model 3, firmware 14 to 256) are left alone.
void FollowSpeedRegister(ModelInstrument& instrument, int start, const std::vector<std::uint16_t>& values);
// The speed the terminal behind Fd is set to; 0 when it cannot be told.
int LineBaud(int fd);

}  // namespace sim
