// Sizing and faults of a logging instrument's flash for large sessions and failed uploads.

#include "Flash.h"

#include "sensor/RegisterMap.h"

#include <algorithm>

namespace sim {

void LoggingInstrument::failPageRead(std::int64_t page, std::int64_t offset)
{
    const std::int64_t first = page * pageWords() + offset;
    makeUnreadable(first, std::max<std::int64_t>(pageWords() - offset, 1));
}

void LoggingInstrument::setFlashWords(std::int64_t words)
{
    namespace M = RegisterMap::MemoryMap;
    if (newLayout())
        setReg(M::Base + M::Flashsize, static_cast<std::uint16_t>(std::min<std::int64_t>((words + 1023) / 1024, 32767)));
}

}  // namespace sim
