/*
 * Builds simulated loggers on a bus and sets their clocks a known distance from the caller's time.
 * The clock offsets come from batchLineClockOffset, so a caller can ask the same function what
 * difference to expect. Instruments are handed over to the bus, and the references and pointers
 * returned here only borrow them.
 */
#include "BatchLine.h"

#include "sensor/DomainCodes.h"
#include "sensor/RegisterMap.h"

namespace RM = RegisterMap;

namespace sim {

namespace {
// The data area of the batch line's full logger.
constexpr std::int64_t kSmallDataWords = 2048;
}  // namespace

LoggingInstrument& addUnreachableLogger(Bus& bus, int address, int model, int sessions, int records)
{
    // Built by hand because the object must be an UnreachableLogger; the downcast below holds
    // since that type derives from LoggingInstrument.
    auto made = std::make_unique<UnreachableLogger>(address, model);
    applyProfile(*made);
    auto& inst = static_cast<LoggingInstrument&>(bus.add(std::move(made)));
    inst.addSessions(sessions, records);
    return inst;
}

void fillFlash(LoggingInstrument& instrument, std::uint32_t spareWords)
{
    instrument.fillLastSession(spareWords);
}

void setClockOffset(ModelInstrument& instrument, const QDateTime& pcNow, qint64 offsetSeconds)
{
    instrument.setClock(pcNow.addSecs(offsetSeconds));
}

qint64 batchLineClockOffset(int address)
{
    // Positive means ahead of the PC: address 5 gives 10817 s, so at 12:00:00 its clock reads
    // 15:00:17, while address 7 gives -86442 s, a day and 42 s behind. An unlisted address gives
    // 0.
    switch (address) {
    case 3: return -7 * 60;
    case 5: return 3 * 3600 + 17;
    case 7: return -86400 - 42;
    case 9: return 600;
    default: return 0;
    }
}

std::vector<LoggingInstrument*> addBatchLine(Bus& bus, const QDateTime& pcNow)
{
    std::vector<LoggingInstrument*> line;

    LoggingInstrument& a = addLogger(bus, 3, Models::Code(Model::KP40), 1, 20, {.firmware = 20, .description = QStringLiteral("Well 3"), .serial = 0});
    a.setReg(RM::ContinuousInterval::Register, 500);
    setClockOffset(a, pcNow, batchLineClockOffset(a.address()));
    line.push_back(&a);

    LoggingInstrument& b = addLogger(bus, 5, Models::Code(Model::Pelagix), 2, 30, {.firmware = -1, .description = QStringLiteral("Lake Pier"), .serial = 0});
    b.setReg(RM::MemoryMap::ContinuousIntervalRegister, 1000);
    setClockOffset(b, pcNow, batchLineClockOffset(b.address()));
    line.push_back(&b);

    LoggingInstrument& c = addLogger(bus, 7, Models::Code(Model::KC40), 1, 10, {.firmware = -1, .description = QStringLiteral("Outfall"), .serial = 0});
    // A small flash, which its one session has filled.
    c.setFlashWords(c.dataStart() + kSmallDataWords);
    // Comes after the flash size is set, so that the session fills the small flash and not the
    // profile's.
    fillFlash(c);
    setClockOffset(c, pcNow, batchLineClockOffset(c.address()));
    line.push_back(&c);

    LoggingInstrument& d = addUnreachableLogger(bus, 9, Models::Code(Model::KP44), 1, 10);
    setClockOffset(d, pcNow, batchLineClockOffset(d.address()));
    line.push_back(&d);
    return line;
}

}  // namespace sim
