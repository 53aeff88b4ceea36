#include "platform/Clock.h"

#include "platform/SerialLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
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
int gCodeRunsEvents = 0;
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

Clock::CodeRunsEvents::CodeRunsEvents() { ++gCodeRunsEvents; }
Clock::CodeRunsEvents::~CodeRunsEvents() { --gCodeRunsEvents; }

bool EventsRunFromCode() { return gCodeRunsEvents > 0; }

void Clock::processEventsExceptInput()
{
    const CodeRunsEvents code;
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
}

void setWaitGate(WaitGate* gate) { gWaitGate = gate; }

bool LineWaits() { return gLineWaits > 0; }

namespace {
// A stretch of a wait on the line in which events run: LineWaits() holds, and the installed gate
// judges the user's input.
struct WaitTurn {
    WaitGate* gate = gWaitGate;
    WaitTurn()
    {
        ++gLineWaits;
        if (gate)
            gate->begin();
    }
    ~WaitTurn()
    {
        if (gate)
            gate->end();
        --gLineWaits;
    }
    WaitTurn(const WaitTurn&) = delete;
    WaitTurn& operator=(const WaitTurn&) = delete;
};
}  // namespace

void Clock::processEventsWhileWaiting()
{
    const WaitTurn turn;
    const CodeRunsEvents code;
    runEventsWhileWaiting(turn.gate != nullptr);
}

bool Clock::waitForLineWhileEventsRun(SerialLine& line, int ms, const std::function<bool()>&)
{
    return line.waitForReadyRead(ms);
}

bool SystemClock::waitForLineWhileEventsRun(SerialLine& line, int ms, const std::function<bool()>& stop)
{
    if (!QCoreApplication::instance() || ms <= 0)
        return line.waitForReadyRead(ms);
    const WaitTurn turn;
    const CodeRunsEvents code;
    const QEventLoop::ProcessEventsFlags flags =
        (turn.gate ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents) | QEventLoop::WaitForMoreEvents;
    const qint64 before = line.bytesAvailable();
    // The port's input wakes the event loop (Qt reads it as it comes), and so does what else comes
    // (the program's own timers, a question on the accessibility bus, the user's input); this
    // timer wakes it at the end of the time, to the millisecond (a coarse one may be 5 % late).
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(ms);
    QElapsedTimer waited;
    waited.start();
    while (!(stop && stop())) {
        QCoreApplication::processEvents(flags);
        if (!line.isOpen())
            return false;
        if (line.bytesAvailable() != before)
            return true;
        if (!wake.isActive() || waited.elapsed() >= ms)
            break;
    }
    // The time ran out (bytes the system had for the port would have woken the loop, and Qt read
    // them then), or the wait was stopped.
    return false;
}

void Clock::runEventsWhileWaiting(bool input)
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(input ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents, 20);
}

void SystemClock::processEvents()
{
    const CodeRunsEvents code;
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace platform
