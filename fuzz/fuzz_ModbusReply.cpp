// Arbitrary reply bytes through the transaction's checks, on the in-process line.
// Input: byte 0 the reply length expected, byte 1 where the reply is cut in two (0: whole),
// byte 2 how it is asked (even: one transaction; odd: a query with one retry, whose tries and
// line checks get the same bytes back), the rest the bytes that come back. The line's account
// of owed replies carries over from input to input, as it does from request to request.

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
    if (size < 3)
        return 0;
    sim::Fault fault;
    fault.kind = sim::Fault::Raw;
    fault.param = data[1];
    fault.raw = QByteArray(reinterpret_cast<const char*>(data + 3), static_cast<qsizetype>(size - 3));
    const bool query = (data[2] & 1) != 0;
    fault.times = query ? 4 : 1;
    world.bus.pushFault(5, fault);
    QByteArray reply;
    const int replyLength = data[0];
    const QByteArray request = QByteArray::fromHex("00000004");
    const StatusCode status =
        query ? Modbus::QueryR(5, 3, request, reply, replyLength, 100, 1, QStringLiteral("Fuzz"), false)
              : Modbus::ModbusTransaction(5, 3, request, reply, replyLength, 125);
    if (status == stsOK) {
        if (reply.size() != replyLength)
            __builtin_trap();  // a reply accepted with the wrong length
        // A reply accepted is a whole frame of its own that came back, never pieced together.
        const QByteArray frame = Modbus::AppendCRC(QByteArray::fromHex("0503") + reply);
        if (!fault.raw.contains(frame))
            __builtin_trap();
    }
    world.bus.clearFaults();
    world.bus.clearRequests();
    // Nothing still under way reaches the next input: the line starts empty again (the account
    // of owed replies stays).
    world.clock.advanceMs(1000);
    world.line.close();
    world.line.open(QStringLiteral("fuzz"), platform::SerialSettings{}, platform::Handshake::None);
    return 0;
}
