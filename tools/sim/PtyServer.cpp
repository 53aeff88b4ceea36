#include "PtyServer.h"
#include "SerialSpeed.h"

#include "RequestFramer.h"

#include <algorithm>
#include <chrono>
#include <deque>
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
    using Clock = std::chrono::steady_clock;
    RequestFramer framer;
    qint64 lastByteMs = monotonicMs();
    qint64 lastNoiseMs = lastByteMs;
    char buffer[4096];
    // Replies waiting for their time, in the order they go out. A reply held back holds the ones
    // behind it, as on a wire: requests that come meanwhile are served, and their replies follow
    // it (unless a fault drops them).
    struct Pending {
        Clock::time_point due;
        QByteArray bytes;
    };
    std::deque<Pending> pending;
    const auto queue = [&pending](Clock::time_point received, const std::vector<ReplyPart>& parts) {
        for (const ReplyPart& part : parts) {
            auto due = received + std::chrono::microseconds(part.delayUs);
            if (!pending.empty())
                due = std::max(due, pending.back().due);
            pending.push_back(Pending{due, part.bytes});
        }
    };
    const auto writeDue = [&] {
        const auto now = Clock::now();
        while (!pending.empty() && pending.front().due <= now) {
            pty_.writeAll(pending.front().bytes);
            pending.pop_front();
        }
    };
    while (!stop.load()) {
        int waitMs = 5;
        if (!pending.empty()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(pending.front().due - Clock::now()).count();
            waitMs = static_cast<int>(std::clamp<qint64>(left, 0, waitMs));
        }
        pollfd fd{pty_.master(), POLLIN, 0};
        const int ready = ::poll(&fd, 1, waitMs);
        if (ready > 0 && (fd.revents & POLLIN)) {
            const ssize_t n = ::read(pty_.master(), buffer, sizeof buffer);
            if (n > 0) {
                const QByteArray bytes(buffer, static_cast<qsizetype>(n));
                const auto received = Clock::now();
                if (auto raw = bus_.handleRaw(bytes, monotonicMs()))
                    queue(received, *raw);
                else
                    framer.feed(bytes);
                lastByteMs = monotonicMs();
            }
        } else if (ready > 0 && (fd.revents & (POLLHUP | POLLERR))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        writeDue();
        std::vector<QByteArray> frames = framer.take();
        if (framer.pending() && monotonicMs() - lastByteMs >= 20)
            frames.push_back(framer.flush());
        if (noiseEveryMs_ > 0 && !framer.pending() && frames.empty() && monotonicMs() - lastNoiseMs >= noiseEveryMs_) {
            pty_.writeAll(noise_);
            lastNoiseMs = monotonicMs();
        }
        for (const QByteArray& frame : frames) {
            const auto received = Clock::now();
            bus_.setLineBaud(LineBaud(pty_.slave()));
            queue(received, bus_.handle(frame, monotonicMs()));
        }
        writeDue();
    }
}

void PtyServer::startThread()
{
    pty_.startThread([this](const std::atomic<bool>& stop) { serve(stop); });
}

void PtyServer::stopThread() { pty_.stopThread(); }

}  // namespace sim
