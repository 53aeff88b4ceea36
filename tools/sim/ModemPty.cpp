#include "ModemPty.h"

#include <chrono>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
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

ModemPty::~ModemPty()
{
    stopThread();
    if (master_ >= 0)
        ::close(master_);
}

bool ModemPty::open(QString* error)
{
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    // No end of the slave is kept here: while the program has not opened the port the master
    // sees a hang-up, which is how the modem learns that the port was closed.
    ::close(slave);
    path_ = QString::fromLocal8Bit(name);
    return true;
}

void ModemPty::writeAll(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return;
        }
        done += n;
    }
}

void ModemPty::serve(const std::atomic<bool>& stop)
{
    qint64 lastByteUs = monotonicUs();
    bool hungUp = true;
    char buffer[4096];
    while (!stop.load()) {
        pollfd fd{master_, POLLIN, 0};
        const int ready = ::poll(&fd, 1, 2);
        const qint64 now = monotonicUs();
        if (ready > 0 && (fd.revents & POLLIN)) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                hungUp = false;
                modem_.receive(QByteArray(buffer, static_cast<qsizetype>(n)), now);
                lastByteUs = now;
            }
        } else if (ready > 0 && (fd.revents & (POLLHUP | POLLERR))) {
            if (!hungUp)
                modem_.reset();
            hungUp = true;
            ::usleep(5000);
            continue;
        }
        if (now - lastByteUs >= 20000)
            modem_.flush(now);
        const QByteArray out = modem_.take(monotonicUs());
        if (!out.isEmpty())
            writeAll(out);
    }
}

void ModemPty::startThread()
{
    stop_ = false;
    thread_ = std::thread([this] { serve(stop_); });
}

void ModemPty::stopThread()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

}  // namespace sim
