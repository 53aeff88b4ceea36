#pragma once

// A time bound for code that might never return (a reader blocked on a pipe nobody writes to, or
// reading a device without end): while a TimeBound lives, a watchdog thread waits for it; when the
// bound passes first, the test fails with What and the test program ends at once, so a hang shows
// as a failure instead of a run that never ends.

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class TimeBound {
public:
    TimeBound(std::chrono::seconds limit, std::string what);
    ~TimeBound();
    TimeBound(const TimeBound&) = delete;
    TimeBound& operator=(const TimeBound&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread watchdog_;
};

// Files that make a careless reader wait or read for ever, at Path (its folder must exist): a
// pipe with no writer, and a symbolic link to a zero device (whose size reads 0; one made beside
// the link, "<Path>.zero-device", when the test runs as the superuser, else /dev/zero). False when
// the system does not let the test make it.
bool MakeFifo(const QString& path);
bool LinkToDevZero(const QString& path);
// A character device of the test's own at Path that reads zeros and takes every write (as
// /dev/zero does). Only the superuser may make one: false otherwise.
bool MakeZeroDevice(const QString& path);
// A character device of the test's own at Path on which every write fails for want of room (as
// /dev/full). Only the superuser may make one: false otherwise.
bool MakeFullDevice(const QString& path);
// Path is still a character device.
bool IsCharacterDevice(const QString& path);

}  // namespace testsupport
