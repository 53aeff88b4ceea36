#pragma once

#include <QDateTime>
#include <QtGlobal>

namespace platform {

// Time as the program sees it. The monotonic millisecond clock is 64-bit and never wraps.
// Tests install a virtual clock that the simulated line advances, so waits cost no real time.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start, monotonic.
    virtual qint64 ms() = 0;
    // The local wall clock.
    virtual QDateTime now() = 0;
    // Sleeps without letting window events run.
    virtual void sleep(int ms) = 0;
    // Lets pending window events run once (the long operations' way of keeping windows alive).
    virtual void processEvents() = 0;
    // The same without the user's input (clicks, keys): windows repaint and timers run, while
    // nothing the user does can close or destroy a window under a caller that waits for a
    // device on the line.
    virtual void processEventsExceptInput();
};

// The real clock: QElapsedTimer, the system time, QThread sleep and the Qt event loop.
class SystemClock : public Clock {
public:
    SystemClock();
    qint64 ms() override;
    QDateTime now() override;
    void sleep(int ms) override;
    void processEvents() override;

private:
    qint64 start_;
};

}  // namespace platform
