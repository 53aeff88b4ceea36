#pragma once

#include <QString>

#include <atomic>
#include <thread>

namespace testsupport {

// Two pseudo-terminals joined back to back by a copying thread: whatever is written to one end's
// path comes out of the other's, like a null-modem cable between two serial ports.
class PtyCable {
public:
    PtyCable();
    ~PtyCable();
    bool ok() const { return ok_; }
    QString pathA() const { return pathA_; }
    QString pathB() const { return pathB_; }

private:
    int masterA_ = -1, slaveA_ = -1, masterB_ = -1, slaveB_ = -1;
    QString pathA_, pathB_;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace testsupport
