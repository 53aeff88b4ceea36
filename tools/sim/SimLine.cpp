/*
 * Connects the master's serial line to the simulated bus. Bytes written go to a raw device if the
 * bus has one; otherwise they are cut into frames, each is handled by the bus, and the reply parts
 * are scheduled as arrivals on the virtual clock.
 */
#include "SimLine.h"

namespace sim {

SimLine::SimLine(Bus& bus, VirtualClock& clock) : VirtualLine(clock), bus_(bus) {}

bool SimLine::open(const QString& device, const platform::SerialSettings& settings,
                   platform::Handshake handshake)
{
    if (!VirtualLine::open(device, settings, handshake))
        return false;
    // The bus learns the speed only after the line has really opened.
    bus_.setLineBaud(settings.baud);
    return true;
}

void SimLine::receive(const QByteArray& bytes)
{
    // A raw device takes the bytes unframed, and the framer never sees them.
    if (auto raw = bus_.handleRaw(bytes, clock_.ms())) {
        schedule(*raw);
        return;
    }
    // One write is one whole request from the master: what the framer cannot place is a
    // request of its own.
    framer_.feed(bytes);
    std::vector<QByteArray> frames = framer_.take();
    // Emptying the framer keeps a broken request from running into the next write.
    if (framer_.pending())
        frames.push_back(framer_.flush());
    for (const QByteArray& frame : frames)
        schedule(bus_.handle(frame, clock_.ms()));
}

void SimLine::schedule(const std::vector<ReplyPart>& parts)
{
    // Delays count from now, not from the previous part; only a repeat counts from lastUs, which
    // ordinary parts alone move on.
    qint64 lastUs = clock_.us();
    for (const ReplyPart& part : parts) {
        if (part.repeatGapUs >= 0)
            arriveApart(lastUs + part.repeatGapUs + wireUs(part.bytes.size()), part.bytes);
        else if (part.inFront)
            arriveApart(clock_.us() + part.delayUs + wireUs(part.bytes.size()), part.bytes);
        else
            lastUs = arrive(clock_.us() + part.delayUs + wireUs(part.bytes.size()), part.bytes);
    }
}

}  // namespace sim
