#pragma once

// The radio host: the one instrument at a fixed address through which the radio instruments are
// reached. The link's radio wake-up writes to it and polls it, the route table lives on it, a
// bus scan and the initialisation treat its address apart. Kept free of Qt so the register map
// and the instrument simulator share it.

#include <cstdint>

namespace Radio {

constexpr int HostAddress = 1;
// Writing an instrument's address here (0: the whole network) makes the host wake that radio
// instrument.
constexpr std::uint16_t WakeTargetRegister = 0xF510;

}  // namespace Radio
