#include "PtyPair.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

namespace {
bool openRaw(int& master, int& slave, QString& path)
{
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return false;
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    path = QString::fromLocal8Bit(name);
    return true;
}
}  // namespace

PtyCable::PtyCable()
{
    ok_ = openRaw(masterA_, slaveA_, pathA_) && openRaw(masterB_, slaveB_, pathB_);
    if (!ok_)
        return;
    thread_ = std::thread([this] {
        char buffer[4096];
        while (!stop_) {
            pollfd fds[2] = {{masterA_, POLLIN, 0}, {masterB_, POLLIN, 0}};
            if (::poll(fds, 2, 5) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    const int to = i == 0 ? masterB_ : masterA_;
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
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    for (int fd : {masterA_, slaveA_, masterB_, slaveB_})
        if (fd >= 0)
            ::close(fd);
}

}  // namespace testsupport
