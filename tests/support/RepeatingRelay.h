#pragma once

#include "PtyPair.h"

#include <QString>

#include <atomic>
#include <thread>
#include <vector>

namespace testsupport {

// A repeater of the tests' own between the program and a peer on a pseudo-terminal (the
// simulator's): the program opens path() as its port; what it writes goes on to the peer at
// once, and what the peer answers comes back at once and then again, byte for byte, after a gap
// drawn for each copy from its range (one copy per range, or with Mixed one copy from a range
// drawn for each reply), as a radio repeater that passes every frame on twice does. The copies
// keep their own time: they hold back nothing that comes after them.
class RepeatingRelay {
public:
    struct Range {
        qint64 minUs = 0;
        qint64 maxUs = 0;
    };

    RepeatingRelay(const QString& peerPath, std::vector<Range> gaps, bool mixed = false, unsigned seed = 7);
    ~RepeatingRelay();
    RepeatingRelay(const RepeatingRelay&) = delete;
    RepeatingRelay& operator=(const RepeatingRelay&) = delete;

    // The repeaters the tests run through: copies 0.2-1.5 ms after each reply, 5-50 ms after it,
    // both, and one of the two for each reply (Mixed).
    struct Kind {
        const char* name;
        std::vector<Range> gaps;
        bool mixed;
    };
    static const std::vector<Kind>& Kinds();

    bool ok() const { return ok_; }
    QString path() const { return front_.path; }
    // The replies passed on, and the copies of them sent.
    int replies() const { return replies_; }
    int copies() const { return copies_; }

private:
    void run(std::vector<Range> gaps, bool mixed, unsigned seed);

    RawPty front_;
    int peer_ = -1;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> replies_{0};
    std::atomic<int> copies_{0};
    std::thread thread_;
};

}  // namespace testsupport
