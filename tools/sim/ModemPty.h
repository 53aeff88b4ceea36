#pragma once

#include "Modem.h"

#include <QString>

#include <atomic>
#include <thread>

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
    bool open(QString* error = nullptr);
    QString path() const { return path_; }

    // Serves until stop becomes true.
    void serve(const std::atomic<bool>& stop);
    // Serves on a thread of its own until stopThread() or destruction.
    void startThread();
    void stopThread();

private:
    void writeAll(const QByteArray& bytes);

    Modem& modem_;
    int master_ = -1;
    QString path_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace sim
