#include "ModemLine.h"

namespace sim {

ModemLine::ModemLine(Modem& modem, VirtualClock& clock) : VirtualLine(clock), modem_(modem) {}

void ModemLine::close()
{
    VirtualLine::close();
    modem_.reset();
}

void ModemLine::receive(const QByteArray& bytes)
{
    modem_.receive(bytes, clock_.us());
    // One write of the master is one whole request.
    modem_.flush(clock_.us());
}

QByteArray ModemLine::takeDue(qint64 nowUs) { return isOpen() ? modem_.take(nowUs) : QByteArray(); }

}  // namespace sim
