#pragma once

#include "Modem.h"
#include "PtyPort.h"

#include <QString>

#include <atomic>

namespace sim {

// Serves a modem on a pseudo-terminal of its own, in real time: the program opens path() as the
// modem's serial port. When the program closes the port the modem hangs up.
class ModemPty {
public:
    explicit ModemPty(Modem& modem);
    ~ModemPty();

    ModemPty(const ModemPty&) = delete;
    ModemPty& operator=(const ModemPty&) = delete;

    // Opens the pseudo-terminal pair; false (with error set) when the system refuses.
    bool open(QString* error = nullptr) { return pty_.open(error); }
    QString path() const { return pty_.path(); }

    // Serves until stop becomes true.
    void serve(const std::atomic<bool>& stop);
    // Serves on a thread of its own until stopThread() or destruction.
    void startThread();
    void stopThread();

private:
    Modem& modem_;
    // No end of the slave is kept here: while the program has not opened the port the master
    // sees a hang-up, which is how the modem learns that the port was closed.
    PtyPort pty_{PtyPort::SlaveEnd::Released};
};

}  // namespace sim
