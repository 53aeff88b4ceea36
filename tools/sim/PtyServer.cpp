#include "PtyServer.h"
#include "SerialSpeed.h"

#include "RequestFramer.h"

#include <chrono>
#include <thread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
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

PtyServer::~PtyServer()
{
    stopThread();
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
}

bool PtyServer::open(QString* error)
{
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    termios tio{};
    if (::tcgetattr(slave_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave_, TCSANOW, &tio);
    }
    // The slave end stays open here too, so the master never reads EIO while no client has it.
    path_ = QString::fromLocal8Bit(name);
    return true;
}

void PtyServer::writeAll(const QByteArray& bytes)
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

void PtyServer::serve(const std::atomic<bool>& stop)
{
    RequestFramer framer;
    qint64 lastByteMs = monotonicMs();
    qint64 lastNoiseMs = lastByteMs;
    char buffer[4096];
    while (!stop.load()) {
        pollfd fd{master_, POLLIN, 0};
        const int ready = ::poll(&fd, 1, 5);
        if (ready > 0 && (fd.revents & POLLIN)) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                const QByteArray bytes(buffer, static_cast<qsizetype>(n));
                const auto received = std::chrono::steady_clock::now();
                if (auto raw = bus_.handleRaw(bytes, monotonicMs())) {
                    for (const ReplyPart& part : *raw) {
                        std::this_thread::sleep_until(received + std::chrono::microseconds(part.delayUs));
                        writeAll(part.bytes);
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
            writeAll(noise_);
            lastNoiseMs = monotonicMs();
        }
        for (const QByteArray& frame : frames) {
            const auto received = std::chrono::steady_clock::now();
            bus_.setLineBaud(LineBaud(slave_));
            for (const ReplyPart& part : bus_.handle(frame, monotonicMs())) {
                std::this_thread::sleep_until(received + std::chrono::microseconds(part.delayUs));
                writeAll(part.bytes);
            }
        }
    }
}

void PtyServer::startThread()
{
    stop_ = false;
    thread_ = std::thread([this] { serve(stop_); });
}

void PtyServer::stopThread()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

}  // namespace sim
