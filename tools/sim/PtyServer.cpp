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
    std::deque<Pending> pending;  // by time
    Clock::time_point lastInOrder{};
    const auto insert = [&pending](Clock::time_point due, const QByteArray& bytes) {
        const auto at = std::upper_bound(pending.begin(), pending.end(), due,
                                         [](Clock::time_point t, const Pending& p) { return t < p.due; });
        pending.insert(at, Pending{due, bytes});
    };
    const auto queue = [&](Clock::time_point received, const std::vector<ReplyPart>& parts) {
        Clock::time_point last = received;
        for (const ReplyPart& part : parts) {
            // A repeater's copy keeps its own time after the reply before it, and holds nothing back.
            if (part.repeatGapUs >= 0) {
                insert(last + std::chrono::microseconds(part.repeatGapUs), part.bytes);
                continue;
            }
            if (part.inFront) {
                insert(received + std::chrono::microseconds(part.delayUs), part.bytes);
                continue;
            }
            auto due = received + std::chrono::microseconds(part.delayUs);
            if (!pending.empty())
                due = std::max(due, lastInOrder);
            lastInOrder = last = due;
            insert(due, part.bytes);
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
        // Replies go out at their time to the microsecond (a repeater's copy may follow its reply
        // by a fraction of a millisecond).
        qint64 waitUs = 5000;
        if (!pending.empty()) {
            const auto left = std::chrono::ceil<std::chrono::microseconds>(pending.front().due - Clock::now()).count();
            waitUs = std::clamp<qint64>(left, 0, waitUs);
        }
        pollfd fd{pty_.master(), POLLIN, 0};
        const timespec wait{0, static_cast<long>(waitUs * 1000)};
        const int ready = ::ppoll(&fd, 1, &wait, nullptr);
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
