#include "ModemLine.h"

#include <algorithm>

namespace sim {

ModemLine::ModemLine(Modem& modem, VirtualClock& clock) : modem_(modem), clock_(clock) {}

bool ModemLine::open(const QString& device, const platform::SerialSettings& settings,
                     platform::Handshake handshake)
{
    error_.clear();
    if (!openError_.isEmpty()) {
        error_ = openError_;
        openError_.clear();
        return false;
    }
    device_ = device;
    settings_ = settings;
    handshake_ = handshake;
    open_ = true;
    rx_.clear();
    return true;
}

void ModemLine::close()
{
    open_ = false;
    error_.clear();
    rx_.clear();
    modem_.reset();  // the port's lines drop: the modem hangs up
}

bool ModemLine::write(const QByteArray& bytes)
{
    error_.clear();
    if (!open_) {
        error_ = QStringLiteral("The serial port is not open");
        return false;
    }
    written_.append(bytes);
    const int bits = 1 + settings_.dataBits + (settings_.parity == 'N' ? 0 : 1) + settings_.stopBits;
    clock_.advanceUs(bytes.size() * bits * 1000000LL / std::max(1, settings_.baud));
    modem_.receive(bytes, clock_.us());
    // One write of the master is one whole request.
    modem_.flush(clock_.us());
    return true;
}

void ModemLine::deliver()
{
    if (open_)
        rx_.append(modem_.take(clock_.us()));
}

qint64 ModemLine::bytesAvailable()
{
    deliver();
    return rx_.size();
}

QByteArray ModemLine::readAll()
{
    deliver();
    QByteArray out = rx_;
    rx_.clear();
    return out;
}

bool ModemLine::waitForReadyRead(int ms)
{
    if (!open_)
        return false;
    deliver();
    const qint64 limit = clock_.us() + qint64(std::max(ms, 0)) * 1000;
    const qint64 next = modem_.nextDueUs();
    if (next >= 0 && next <= limit) {
        clock_.advanceUs(next - clock_.us());
        deliver();
        return true;
    }
    clock_.advanceUs(limit - clock_.us());
    return false;
}

}  // namespace sim
