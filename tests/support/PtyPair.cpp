/*
 * Opens pseudo-terminal pairs and, for the cable, runs one thread that polls both master ends and
 * writes what it reads from one to the other. The object holds its slave descriptor open as well,
 * so the master does not report a hang-up while no program has the path open.
 */
#include "PtyPair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

bool RawPty::open(bool NonBlocking)
{
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return false;
    termios tio{};
    // Raw mode stops the terminal layer from echoing bytes, translating line ends or waiting for a
    // whole line.
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    if (NonBlocking)
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    path = QString::fromLocal8Bit(name);
    return true;
}

void RawPty::closeSlave()
{
    if (slave >= 0)
        ::close(slave);
    slave = -1;
}

int RawPty::takeMaster()
{
    const int fd = master;
    // With -1 here the destructor leaves the descriptor alone, and closing it is the caller's job.
    master = -1;
    return fd;
}

RawPty::~RawPty()
{
    if (master >= 0)
        ::close(master);
    closeSlave();
}

PtyCable::PtyCable()
{
    ok_ = a_.open() && b_.open();
    if (!ok_)
        return;
    thread_ = std::thread([this] {
        char buffer[4096];
        while (!stop_) {
            pollfd fds[2] = {{a_.master, POLLIN, 0}, {b_.master, POLLIN, 0}};
            // The 5 ms timeout bounds how long the destructor waits for the thread to see stop_.
            if (::poll(fds, 2, 5) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    const int to = i == 0 ? b_.master : a_.master;
                    ssize_t done = 0;
                    while (done < n) {
                        const ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
                        if (w <= 0)
                            break;
                        done += w;
                    }
                }
            }
        }
    });
}

PtyCable::~PtyCable()
{
    // The thread must end before a_ and b_ close their descriptors, which it still polls.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

}  // namespace testsupport
