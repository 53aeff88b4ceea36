// An instrument's way back to its default address: the recovery word in the recovery register,
// whether addressed to it or broadcast to everybody.

#include "ModelInstrument.h"

#include "sensor/RegisterMap.h"

namespace sim {

void ModelInstrument::recoverAddress(int start, const std::vector<std::uint16_t>& values)
{
    namespace AR = RegisterMap::AddressRecovery;
    const int offset = AR::Register - start;
    if (offset < 0 || offset >= static_cast<int>(values.size()))
        return;
    if (values[static_cast<std::size_t>(offset)] != AR::Word)
        return;
    addressChanges.push_back(defaultAddress);
    setAddress(defaultAddress);
}

}  // namespace sim
