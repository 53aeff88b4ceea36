// Arbitrary reply bytes through the transaction's checks, on the in-process line.
// Input: byte 0 the reply length expected, byte 1 where the reply is cut in two (0: whole),
// the rest the bytes that come back.

#include "link/Globals.h"
#include "link/Modbus.h"
#include "platform/Platform.h"

#include "SimLine.h"
#include "Simulator.h"
#include "VirtualClock.h"

#include <cstddef>
#include <cstdint>

namespace {
struct World {
    sim::VirtualClock clock;
    sim::Bus bus;
    sim::SimLine line{bus, clock};
    World()
    {
        Modbus::BuildCRCTables();
        line.open(QStringLiteral("fuzz"), platform::SerialSettings{}, platform::Handshake::None);
        platform::setClock(&clock);
        platform::setSerial(&line);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static World world;
    if (size < 2)
        return 0;
    sim::Fault fault;
    fault.kind = sim::Fault::Raw;
    fault.param = data[1];
    fault.raw = QByteArray(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));
    world.bus.pushFault(5, fault);
    QByteArray reply;
    const int replyLength = data[0];
    const StatusCode status =
        Modbus::ModbusTransaction(5, 3, QByteArray::fromHex("00000004"), reply, replyLength, 125);
    if (status == stsOK && reply.size() != replyLength)
        __builtin_trap();  // a reply accepted with the wrong length
    world.bus.clearFaults();
    world.bus.clearRequests();
    return 0;
}
