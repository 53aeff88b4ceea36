#include "link/LineContinuity.h"

#include "link/Modbus.h"
#include "platform/Platform.h"
#include "platform/SerialLine.h"

#include <array>

namespace Modbus {

namespace {

struct AddressLine {
    quint64 stretch = 0;     // 0: none goes on
    qint64 lastReplyMs = 0;  // the end of its last whole reply
    quint64 opening = 0;     // the port's opening (platform::LineGeneration) it was answered on
    int losses = 0;          // and the lines lost by then (LineLosses)
    QByteArray identity;     // its last answer to function 17 ("!" a refusal) in that stretch
};

std::array<AddressLine, 256> gAddresses{};
quint64 gLastStretch = 0;

bool valid(int address) { return address > 0 && address <= 255; }

// The stretch of A still goes on at NowMs, on the port as it is open now.
bool goesOn(const AddressLine& a, qint64 nowMs)
{
    return nowMs >= a.lastReplyMs && nowMs - a.lastReplyMs <= LeadMoveMs && a.opening == platform::LineGeneration() &&
           a.losses == LineLosses() && platform::serial().isOpen();
}

}  // namespace

quint64 Stretch(int address)
{
    if (!valid(address))
        return 0;
    const AddressLine& a = gAddresses[static_cast<std::size_t>(address)];
    return a.stretch != 0 && goesOn(a, platform::clock().ms()) ? a.stretch : 0;
}

quint64 StretchOfLastReply(int address)
{
    if (!valid(address))
        return 0;
    const AddressLine& a = gAddresses[static_cast<std::size_t>(address)];
    return a.stretch != 0 && a.opening == platform::LineGeneration() && a.losses == LineLosses() ? a.stretch : 0;
}

void NoteExchange(int address, qint64 sentMs, bool answered)
{
    if (!valid(address))
        return;
    AddressLine& a = gAddresses[static_cast<std::size_t>(address)];
    if (!answered) {
        a.stretch = 0;
        return;
    }
    // Sent after a quiet too long (or after a silence): what answers begins a stretch of its own.
    if (a.stretch == 0 || !goesOn(a, sentMs)) {
        a.stretch = ++gLastStretch;
        a.identity.clear();
    }
    a.lastReplyMs = platform::clock().ms();
    a.opening = platform::LineGeneration();
    a.losses = LineLosses();
}

void NoteIdentity(int address, const QByteArray& answer, bool refused)
{
    if (Stretch(address) == 0)
        return;
    AddressLine& a = gAddresses[static_cast<std::size_t>(address)];
    const QByteArray identity = refused ? QByteArray("!") : answer;
    if (!a.identity.isEmpty() && a.identity != identity)
        a.stretch = ++gLastStretch;
    a.identity = identity;
}

quint64 RenewStretch(int address)
{
    if (Stretch(address) == 0)
        return 0;
    AddressLine& a = gAddresses[static_cast<std::size_t>(address)];
    a.stretch = ++gLastStretch;
    return a.stretch;
}

void ForgetStretches() { gAddresses.fill(AddressLine{}); }

}  // namespace Modbus
