#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

namespace sim {

// A pseudo-terminal pair in raw mode whose master end a simulated peer serves in real time, on
// the calling thread or on a thread of its own; the program opens path() as its serial port.
// What the peer does with the bytes is up to its serve loop.
class PtyPort {
public:
    // Kept: the slave end stays open here too, so the master never reads a hang-up while no
    // client has the port open. Released: it is closed once set up, so the master sees a hang-up
    // whenever the program has closed the port.
    enum class SlaveEnd { Kept, Released };

    explicit PtyPort(SlaveEnd slaveEnd);
    // Stops the serving thread, then closes the ends.
    ~PtyPort();

    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    // Opens the pair; false (with error set) when the system refuses.
    bool open(QString* error = nullptr);
    QString path() const { return path_; }
    int master() const { return master_; }
    // The slave end when it is kept, -1 otherwise.
    int slave() const { return slave_; }

    // Writes all of Bytes to the master end; gives up silently when the end fails.
    void writeAll(const QByteArray& bytes);

    // Runs serve(stop) on a thread of its own until stopThread() or destruction. The owner of
    // the serve loop stops the thread before anything the loop uses goes away.
    void startThread(std::function<void(const std::atomic<bool>&)> serve);
    void stopThread();

private:
    SlaveEnd slaveEnd_;
    int master_ = -1;
    int slave_ = -1;
    QString path_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace sim
