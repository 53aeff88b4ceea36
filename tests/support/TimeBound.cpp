#include "TimeBound.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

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

bool LinkToDevZero(const QString& path) { return QFile::link(QStringLiteral("/dev/zero"), path); }

}  // namespace testsupport
