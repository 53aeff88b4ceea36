/*
 * Owns the ends of a pseudo-terminal and the thread serving its master, where open() has to
 * succeed before a serve loop can use master(), and the destructor joins the thread before closing
 * the descriptors.
 */
#include "PtyPort.h"

#include <cerrno>
#include <cstring>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

PtyPort::PtyPort(SlaveEnd slaveEnd) : slaveEnd_(slaveEnd) {}

PtyPort::~PtyPort()
{
    stopThread();
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
}

bool PtyPort::open(QString* error)
{
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // The raw settings belong to the terminal and not to this descriptor, so they outlast closing
    // the slave end while the master stays open.
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    if (slaveEnd_ == SlaveEnd::Kept)
        slave_ = slave;
    else
        ::close(slave);
    path_ = QString::fromLocal8Bit(name);
    return true;
}

void PtyPort::writeAll(const QByteArray& bytes)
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

void PtyPort::startThread(std::function<void(const std::atomic<bool>&)> serve)
{
    // Cleared before the thread starts, or a second run would find the true left by stopThread()
    // and end at once. The previous thread must have been joined, since assigning over a running
    // one terminates the program.
    stop_ = false;
    thread_ = std::thread([this, serve = std::move(serve)] { serve(stop_); });
}

void PtyPort::stopThread()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

}  // namespace sim
