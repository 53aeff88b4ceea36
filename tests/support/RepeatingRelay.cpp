/*
 * Relays bytes between its own pseudo-terminal and the peer's port on one thread, and sends each
 * chunk from the peer again after the drawn gaps. Copies wait in a queue ordered by due time, and
 * the poll timeout is cut to the earliest of them, so live traffic and copies share the loop
 * without blocking each other. The destructor stops and joins the thread before the descriptors
 * go.
 */
#include "RepeatingRelay.h"

#include <QFile>

#include <chrono>
#include <map>
#include <random>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

namespace {
using Clock = std::chrono::steady_clock;

void writeAll(int fd, const char* bytes, ssize_t n)
{
    ssize_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, bytes + done, static_cast<size_t>(n - done));
        if (w <= 0)
            return;
        done += w;
    }
}
}  // namespace

const std::vector<RepeatingRelay::Kind>& RepeatingRelay::Kinds()
{
    static const std::vector<Kind> kinds = {
        {"0.2-1.5 ms", {{200, 1500}}, false},
        {"5-50 ms", {{5000, 50000}}, false},
        {"both", {{200, 1500}, {5000, 50000}}, false},
        {"mixed", {{200, 1500}, {5000, 50000}}, true},
    };
    return kinds;
}

RepeatingRelay::RepeatingRelay(const QString& peerPath, std::vector<Range> gaps, bool mixed, unsigned seed)
{
    if (!front_.open())
        return;
    // O_NOCTTY keeps the port from becoming the test process's controlling terminal.
    peer_ = ::open(QFile::encodeName(peerPath).constData(), O_RDWR | O_NOCTTY);
    if (peer_ < 0)
        return;
    termios tio{};
    if (::tcgetattr(peer_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(peer_, TCSANOW, &tio);
    }
    ok_ = true;
    thread_ = std::thread([this, gaps = std::move(gaps), mixed, seed] { run(gaps, mixed, seed); });
}

RepeatingRelay::~RepeatingRelay()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (peer_ >= 0)
        ::close(peer_);
}

void RepeatingRelay::run(std::vector<Range> gaps, bool mixed, unsigned seed)
{
    std::mt19937 random(seed);
    const auto draw = [&random](const Range& r) {
        // A range whose ends meet or are reversed gives its minimum, since the distribution
        // requires min <= max.
        return r.maxUs <= r.minUs ? r.minUs : std::uniform_int_distribution<qint64>(r.minUs, r.maxUs)(random);
    };
    // A multimap, because two copies may fall due at the same instant and both must be kept.
    std::multimap<Clock::time_point, QByteArray> due;  // the copies still to send
    // A chunk that follows the last one this closely is the rest of the same reply: its copies
    // keep the same gaps.
    constexpr auto kSameReply = std::chrono::microseconds(300);
    Clock::time_point lastChunk{};
    std::vector<qint64> lastGaps;
    char buffer[4096];
    while (!stop_) {
        auto wait = std::chrono::microseconds(5000);
        // Rounding up keeps the loop from spinning on a zero wait just before a copy is due: 1.2
        // us left becomes 2 us. An overdue copy gives 0, and 5 ms is the longest wait, so stop_ is
        // noticed in time.
        if (!due.empty())
            wait = std::clamp(std::chrono::ceil<std::chrono::microseconds>(due.begin()->first - Clock::now()),
                              std::chrono::microseconds(0), wait);
        pollfd fds[2] = {{front_.master, POLLIN, 0}, {peer_, POLLIN, 0}};
        const timespec t{0, static_cast<long>(wait.count() * 1000)};
        const int ready = ::ppoll(fds, 2, &t, nullptr);
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            const ssize_t n = ::read(front_.master, buffer, sizeof buffer);
            if (n > 0)
                writeAll(peer_, buffer, n);
        }
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            const ssize_t n = ::read(peer_, buffer, sizeof buffer);
            if (n > 0) {
                const auto now = Clock::now();
                writeAll(front_.master, buffer, n);
                // Time is measured from the previous chunk, not from the start of the reply, so a
                // long reply arriving in pieces 200 us apart stays one reply. A pause of 400 us
                // starts a new one with fresh gaps.
                if (now - lastChunk > kSameReply || lastGaps.empty()) {
                    ++replies_;
                    lastGaps.clear();
                    if (mixed)
                        lastGaps.push_back(draw(gaps[std::uniform_int_distribution<std::size_t>(0, gaps.size() - 1)(random)]));
                    else
                        for (const Range& r : gaps)
                            lastGaps.push_back(draw(r));
                }
                lastChunk = now;
                // Each gap counts from this chunk's own arrival, so the copied pieces of a reply
                // keep the order and spacing of the originals.
                for (const qint64 gap : lastGaps)
                    due.emplace(now + std::chrono::microseconds(gap), QByteArray(buffer, static_cast<qsizetype>(n)));
            }
        }
        // Sends every copy that has fallen due, earliest first. copies_ rises per chunk: a reply
        // read in two chunks with two gaps adds 4.
        while (!due.empty() && due.begin()->first <= Clock::now()) {
            writeAll(front_.master, due.begin()->second.constData(), due.begin()->second.size());
            due.erase(due.begin());
            ++copies_;
        }
    }
}

}  // namespace testsupport
