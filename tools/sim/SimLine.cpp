#include "SimLine.h"

#include <algorithm>

namespace sim {

SimLine::SimLine(Bus& bus, VirtualClock& clock) : bus_(bus), clock_(clock) {}

bool SimLine::open(const QString& device, const platform::SerialSettings& settings, platform::Handshake)
{
    error_.clear();
    if (!openError_.isEmpty()) {
        error_ = openError_;
        openError_.clear();
        return false;
    }
    device_ = device;
    settings_ = settings;
    bus_.setLineBaud(settings.baud);
    open_ = true;
    rx_.clear();
    pending_.clear();
    return true;
}

void SimLine::close()
{
    open_ = false;
    error_.clear();
    rx_.clear();
    pending_.clear();
}

qint64 SimLine::wireUs(qsizetype bytes) const
{
    // Start bit, data bits, parity, stop bits per character.
    const int bits = 1 + settings_.dataBits + (settings_.parity == 'N' ? 0 : 1) + settings_.stopBits;
    return bytes * bits * 1000000LL / std::max(1, settings_.baud);
}

bool SimLine::write(const QByteArray& bytes)
{
    error_.clear();
    if (!open_) {
        error_ = QStringLiteral("The serial port is not open");
        return false;
    }
    if (!writeError_.isEmpty()) {
        error_ = writeError_;
        return false;
    }
    written_.append(bytes);
    clock_.advanceUs(wireUs(bytes.size()));
    if (auto raw = bus_.handleRaw(bytes, clock_.ms())) {
        schedule(*raw);
        return true;
    }
    // One write is one whole request from the master: what the framer cannot place is a
    // request of its own.
    framer_.feed(bytes);
    std::vector<QByteArray> frames = framer_.take();
    if (framer_.pending())
        frames.push_back(framer_.flush());
    for (const QByteArray& frame : frames)
        schedule(bus_.handle(frame, clock_.ms()));
    return true;
}

void SimLine::schedule(const std::vector<ReplyPart>& parts)
{
    for (const ReplyPart& part : parts) {
        const qint64 at = clock_.us() + part.delayUs + wireUs(part.bytes.size());
        const auto pos = std::upper_bound(pending_.begin(), pending_.end(), at,
                                          [](qint64 t, const Pending& p) { return t < p.atUs; });
        pending_.insert(pos, Pending{at, part.bytes});
    }
}

void SimLine::deliver()
{
    while (!pending_.empty() && pending_.front().atUs <= clock_.us()) {
        rx_.append(pending_.front().bytes);
        pending_.pop_front();
    }
}

qint64 SimLine::bytesAvailable()
{
    deliver();
    return rx_.size();
}

QByteArray SimLine::readAll()
{
    deliver();
    QByteArray out = rx_;
    rx_.clear();
    return out;
}

void SimLine::clearInput() { readAll(); }

bool SimLine::waitForReadyRead(int ms)
{
    if (!open_)
        return false;
    if (!readError_.isEmpty()) {
        error_ = readError_;
        clock_.advanceUs(1000);
        return false;
    }
    deliver();
    const qint64 limit = clock_.us() + qint64(std::max(ms, 0)) * 1000;
    if (!pending_.empty() && pending_.front().atUs <= limit) {
        clock_.advanceUs(pending_.front().atUs - clock_.us());
        deliver();
        return true;
    }
    clock_.advanceUs(limit - clock_.us());
    return false;
}

}  // namespace sim
