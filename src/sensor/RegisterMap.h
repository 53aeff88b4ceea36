#pragma once

// The instruments' register space, shared by the program and the instrument simulator.

#include <cstdint>

namespace RegisterMap {

// Function 17 (report slave ID) replies with a byte count of 6 and three words: two fixed
// identity words, the same for every instrument of the family, then the model code.
constexpr std::uint16_t IdentityWord0 = 0x5156;  // "QV"
constexpr std::uint16_t IdentityWord1 = 0x0A17;

}  // namespace RegisterMap
