#pragma once

#include <QString>

#include <atomic>
#include <thread>

namespace testsupport {

// A pseudo-terminal pair with its slave end in raw mode: the program opens path as its serial
// port, the test reads and writes the master end itself. Both ends close with the object unless
// taken.
struct RawPty {
    int master = -1;
    int slave = -1;
    QString path;

    RawPty() = default;
    RawPty(const RawPty&) = delete;
    RawPty& operator=(const RawPty&) = delete;
    ~RawPty();
    // NonBlocking: the master end's reads and writes return at once.
    bool open(bool NonBlocking = false);
    void closeSlave();
    // The master end, for the caller to close.
    int takeMaster();
};

// Two pseudo-terminals joined back to back by a copying thread: whatever is written to one end's
// path comes out of the other's, like a null-modem cable between two serial ports.
class PtyCable {
public:
    PtyCable();
    ~PtyCable();
    bool ok() const { return ok_; }
    QString pathA() const { return a_.path; }
    QString pathB() const { return b_.path; }

private:
    RawPty a_, b_;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace testsupport
