#pragma once

// A full disk for the test's own process: while a FileSizeLimit lives, no file of the process may
// grow beyond the given size, so a write past it fails as it would on a full disk. The limit is
// the process's file-size limit, which binds the superuser too (a read-only folder does not).

#include <QString>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

namespace testsupport {

class FileSizeLimit {
public:
    explicit FileSizeLimit(std::int64_t bytes)
    {
        active_ = ::getrlimit(RLIMIT_FSIZE, &saved_) == 0;
        if (!active_)
            return;
        // A write beyond the limit then fails with EFBIG instead of ending the process.
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit tight = saved_;
        tight.rlim_cur = static_cast<rlim_t>(bytes);
        active_ = ::setrlimit(RLIMIT_FSIZE, &tight) == 0;
    }
    ~FileSizeLimit()
    {
        if (active_)
            ::setrlimit(RLIMIT_FSIZE, &saved_);
        if (previous_ != SIG_ERR)
            ::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return active_; }

    // What the system says when a write goes beyond the limit.
    static QString reason() { return QString::fromLocal8Bit(std::strerror(EFBIG)); }

private:
    struct rlimit saved_ {};
    void (*previous_)(int) = SIG_ERR;
    bool active_ = false;
};

}  // namespace testsupport
