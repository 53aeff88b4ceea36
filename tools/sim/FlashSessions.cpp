// Sizing and faults of a logging instrument's flash for large sessions and failed uploads.

#include "Flash.h"

#include "sensor/DomainCodes.h"
#include "sensor/RegisterMap.h"

#include <algorithm>

namespace sim {

void LoggingInstrument::failPageRead(std::int64_t page, std::int64_t offset)
{
    const std::int64_t first = page * pageWords() + offset;
    // With 128-word pages, offset 96 marks the page's last 32 words.
    makeUnreadable(first, std::max<std::int64_t>(pageWords() - offset, 1));
}

void LoggingInstrument::setFlashWords(std::int64_t words)
{
    namespace M = RegisterMap::MemoryMap;
    if (!newLayout())
        return;
    // Rounds up to whole units: 5000 words give 5 units, so 5120 words.
    const std::int64_t units = std::clamp<std::int64_t>((words + 1023) / 1024, 0, 32767);
    flashWords_ = units * 1024;
    setReg(M::Base + M::Flashsize, static_cast<std::uint16_t>(units));
}

int LoggingInstrument::fillLastSession(std::int64_t spareWords)
{
    const int size = recordWords();
    // A closing end record needs two words of its own, so they are held back before whole records
    // are counted.
    const std::int64_t room = flashWords() - spareWords - (writeEndRecords ? 2 : 0) - freePointer();
    if (size <= 0 || room < size || sessionAddresses().empty())
        return 0;
    // A paused or ended session would log nothing, so it is made active for the call and its state
    // put back afterwards.
    const int kept = state.session;
    state.session = SessionState::Active;
    const int logged = logRun(static_cast<int>(room / size), true);
    state.session = kept;
    return logged;
}

}  // namespace sim
