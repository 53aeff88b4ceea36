#pragma once

#include "PtyPort.h"
#include "Simulator.h"

#include <QString>

#include <atomic>

namespace sim {

// Serves a bus on a pseudo-terminal: the program (or any Modbus master) opens path() as its
// serial port. Requests are cut by function code, or by 20 ms of silence for other functions;
// replies are written after their delays, in real time and in the order of the requests: a reply
// held back holds back the replies to later requests (they follow it), as on a wire.
class PtyServer {
public:
    explicit PtyServer(Bus& bus);
    ~PtyServer();

    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Opens the pseudo-terminal pair; false (with error set) when the system refuses.
    bool open(QString* error = nullptr) { return pty_.open(error); }
    QString path() const { return pty_.path(); }

    // Writes Bytes every EveryMs while no request is being received (0: never), as a chatty
    // device on the line would. Set before serving.
    void setIdleNoise(int everyMs, const QByteArray& bytes)
    {
        noiseEveryMs_ = everyMs;
        noise_ = bytes;
    }

    // Serves until stop becomes true.
    void serve(const std::atomic<bool>& stop);

    // Serves on a thread of its own until stopThread() or destruction.
    void startThread();
    void stopThread();

private:
    Bus& bus_;
    int noiseEveryMs_ = 0;
    QByteArray noise_;
    // The slave end stays open here too, so the master never reads EIO while no client has it.
    PtyPort pty_{PtyPort::SlaveEnd::Kept};
};

}  // namespace sim
