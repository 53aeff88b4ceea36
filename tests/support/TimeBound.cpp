#include "TimeBound.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace testsupport {

TimeBound::TimeBound(std::chrono::seconds limit, std::string what)
{
    watchdog_ = std::thread([this, limit, what = std::move(what)] {
        std::unique_lock lock(mutex_);
        if (done_.wait_for(lock, limit, [this] { return finished_; }))
            return;
        ADD_FAILURE() << what << " did not finish within " << limit.count() << " s";
        std::fprintf(stderr, "%s did not finish within %lld s: the test program ends here.\n", what.c_str(),
                     static_cast<long long>(limit.count()));
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(1);
    });
}

TimeBound::~TimeBound()
{
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    done_.notify_all();
    watchdog_.join();
}

bool MakeFifo(const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }

bool MakeZeroDevice(const QString& path)
{
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 5)) == 0;
}

bool MakeFullDevice(const QString& path)
{
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 7)) == 0;
}

bool IsCharacterDevice(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool LinkToDevZero(const QString& path)
{
    // A zero device of the test's own beside the link: a write that went through the link by
    // mistake would replace that one, never the system's.
    const QString device = path + QStringLiteral(".zero-device");
    QFile::remove(device);
    if (MakeZeroDevice(device))
        return QFile::link(device, path);
    // Only the superuser makes devices; anyone else cannot replace the system's either.
    return errno == EPERM && QFile::link(QStringLiteral("/dev/zero"), path);
}

}  // namespace testsupport
