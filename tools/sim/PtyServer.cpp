#include "PtyServer.h"
#include "SerialSpeed.h"

#include "RequestFramer.h"

#include <chrono>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace sim {

namespace {
qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

PtyServer::PtyServer(Bus& bus) : bus_(bus) {}

PtyServer::~PtyServer() { stopThread(); }

void PtyServer::serve(const std::atomic<bool>& stop)
{
    RequestFramer framer;
    qint64 lastByteMs = monotonicMs();
    qint64 lastNoiseMs = lastByteMs;
    char buffer[4096];
    while (!stop.load()) {
        pollfd fd{pty_.master(), POLLIN, 0};
        const int ready = ::poll(&fd, 1, 5);
        if (ready > 0 && (fd.revents & POLLIN)) {
            const ssize_t n = ::read(pty_.master(), buffer, sizeof buffer);
            if (n > 0) {
                const QByteArray bytes(buffer, static_cast<qsizetype>(n));
                const auto received = std::chrono::steady_clock::now();
                if (auto raw = bus_.handleRaw(bytes, monotonicMs())) {
                    for (const ReplyPart& part : *raw) {
                        std::this_thread::sleep_until(received + std::chrono::microseconds(part.delayUs));
                        pty_.writeAll(part.bytes);
                    }
                } else {
                    framer.feed(bytes);
                }
                lastByteMs = monotonicMs();
            }
        } else if (ready > 0 && (fd.revents & (POLLHUP | POLLERR))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::vector<QByteArray> frames = framer.take();
        if (framer.pending() && monotonicMs() - lastByteMs >= 20)
            frames.push_back(framer.flush());
        if (noiseEveryMs_ > 0 && !framer.pending() && frames.empty() && monotonicMs() - lastNoiseMs >= noiseEveryMs_) {
            pty_.writeAll(noise_);
            lastNoiseMs = monotonicMs();
        }
        for (const QByteArray& frame : frames) {
            const auto received = std::chrono::steady_clock::now();
            bus_.setLineBaud(LineBaud(pty_.slave()));
            for (const ReplyPart& part : bus_.handle(frame, monotonicMs())) {
                std::this_thread::sleep_until(received + std::chrono::microseconds(part.delayUs));
                pty_.writeAll(part.bytes);
            }
        }
    }
}

void PtyServer::startThread()
{
    pty_.startThread([this](const std::atomic<bool>& stop) { serve(stop); });
}

void PtyServer::stopThread() { pty_.stopThread(); }

}  // namespace sim
