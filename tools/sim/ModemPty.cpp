/*
 * Runs the modem in real time: each pass polls the pseudo-terminal, hands what it read to
 * receive(), and writes whatever take() finds due, with a 2 ms poll timeout so that due bytes and
 * a stop request are noticed on a quiet line too.
 */
#include "ModemPty.h"

#include <chrono>

#include <poll.h>
#include <unistd.h>

namespace sim {

namespace {
qint64 monotonicUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

ModemPty::ModemPty(Modem& modem) : modem_(modem) {}

ModemPty::~ModemPty() { stopThread(); }

void ModemPty::serve(const std::atomic<bool>& stop)
{
    qint64 lastByteUs = monotonicUs();
    bool hungUp = true;
    char buffer[4096];
    while (!stop.load()) {
        pollfd fd{pty_.master(), POLLIN, 0};
        const int ready = ::poll(&fd, 1, 2);
        const qint64 now = monotonicUs();
        if (ready > 0 && (fd.revents & POLLIN)) {
            const ssize_t n = ::read(pty_.master(), buffer, sizeof buffer);
            if (n > 0) {
                hungUp = false;
                modem_.receive(QByteArray(buffer, static_cast<qsizetype>(n)), now);
                lastByteUs = now;
            }
        } else if (ready > 0 && (fd.revents & (POLLHUP | POLLERR))) {
            // While the port is closed poll() reports the hang-up at once on each pass, so hungUp
            // limits the reset to one per closing and the sleep keeps the loop from spinning.
            if (!hungUp)
                modem_.reset();
            hungUp = true;
            ::usleep(5000);
            continue;
        }
        // A read in this pass has just set lastByteUs to now, so flushing waits for 20 ms without
        // a byte.
        if (now - lastByteUs >= 20000)
            modem_.flush(now);
        const QByteArray out = modem_.take(monotonicUs());
        if (!out.isEmpty())
            pty_.writeAll(out);
    }
}

void ModemPty::startThread()
{
    pty_.startThread([this](const std::atomic<bool>& stop) { serve(stop); });
}

void ModemPty::stopThread() { pty_.stopThread(); }

}  // namespace sim
