#include "platform/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace platform {

namespace {
const QElapsedTimer& monotonicTimer()
{
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}
qint64 monotonicNow() { return monotonicTimer().elapsed(); }

int gLineWaits = 0;
WaitGate* gWaitGate = nullptr;
}  // namespace

SystemClock::SystemClock() : start_(monotonicNow()) {}

qint64 SystemClock::ms() { return monotonicNow() - start_; }

qint64 SystemClock::us() { return monotonicTimer().nsecsElapsed() / 1000 - start_ * 1000; }

QDateTime SystemClock::now() { return QDateTime::currentDateTime(); }

void SystemClock::sleep(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

void Clock::processEventsExceptInput()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
}

void setWaitGate(WaitGate* gate) { gWaitGate = gate; }

bool LineWaits() { return gLineWaits > 0; }

void Clock::processEventsWhileWaiting()
{
    struct Turn {
        WaitGate* gate = gWaitGate;
        Turn()
        {
            ++gLineWaits;
            if (gate)
                gate->begin();
        }
        ~Turn()
        {
            if (gate)
                gate->end();
            --gLineWaits;
        }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
    } turn;
    runEventsWhileWaiting(turn.gate != nullptr);
}

void Clock::runEventsWhileWaiting(bool input)
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(input ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents, 20);
}

void SystemClock::processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace platform
