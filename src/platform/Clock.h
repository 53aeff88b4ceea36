#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <functional>

namespace platform {

class SerialLine;

// Time as the program sees it. The monotonic millisecond clock is 64-bit and never wraps.
// Tests install a virtual clock that the simulated line advances, so waits cost no real time.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start, monotonic.
    virtual qint64 ms() = 0;
    // The same clock in microseconds (by default the milliseconds, counted in microseconds).
    virtual qint64 us() { return ms() * 1000; }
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
    // Lets events run once while a request on the line waits for its reply: windows repaint,
    // timers run, and the input the installed WaitGate lets through is taken (without a gate, no
    // input at all). LineWaits() holds meanwhile.
    void processEventsWhileWaiting();
    // Whether this clock's waits for the line run the events all along (waitForLineWhileEventsRun):
    // then a wait that has begun to let events run needs no turns of its own any more. A clock
    // that does not (a virtual one) lets them run in the turns of processEventsWhileWaiting.
    virtual bool waitsInEventLoop() const { return false; }
    // Waits at most Ms for more bytes on Line while the events run all along, as in
    // processEventsWhileWaiting: what comes meanwhile (a screen reader's questions on the
    // accessibility bus, a click on Cancel) is taken as it comes. True when bytes came; false
    // when the time ran out, the port failed (its errorString() says why) or Stop, asked after
    // each event, held. Nothing wakes the program for the wait but the port's input, the end
    // of the time and the events that come: a silent line costs no more than an idle program.
    // By default (a clock that does not wait in the event loop) the line is waited for without
    // events.
    virtual bool waitForLineWhileEventsRun(SerialLine& line, int ms, const std::function<bool()>& stop);

protected:
    // One turn of events for processEventsWhileWaiting; Input: the user's input is taken too.
    virtual void runEventsWhileWaiting(bool input);

    // Held by every turn of events that the program's own code runs (processEvents and its kin):
    // EventsRunFromCode() holds meanwhile.
    struct CodeRunsEvents {
        CodeRunsEvents();
        ~CodeRunsEvents();
        CodeRunsEvents(const CodeRunsEvents&) = delete;
        CodeRunsEvents& operator=(const CodeRunsEvents&) = delete;
    };
};

// What a wait on the line lets through of the user's input while it lets events run (the ui
// installs one): Begin and End bracket each turn of events.
class WaitGate {
public:
    virtual ~WaitGate() = default;
    virtual void begin() = 0;
    virtual void end() = 0;
};
void setWaitGate(WaitGate* gate);

// Whether a request on the line is waiting for its reply and lets events run now
// (Clock::processEventsWhileWaiting): whatever would talk on the line then is refused, as while
// busy, and nothing that waits for the line to be idle may wait (the wait is under it).
bool LineWaits();

// Whether the events that run now were let run by the program's own code (between the steps of an
// operation, in a wait on the line: Clock::processEvents and its kin), rather than by an event loop
// that waits for the user (the main window's, a box's): what the code under it does is not over.
bool EventsRunFromCode();

// The real clock: QElapsedTimer, the system time, QThread sleep and the Qt event loop.
class SystemClock : public Clock {
public:
    SystemClock();
    qint64 ms() override;
    qint64 us() override;
    QDateTime now() override;
    void sleep(int ms) override;
    void processEvents() override;
    bool waitsInEventLoop() const override { return true; }
    bool waitForLineWhileEventsRun(SerialLine& line, int ms, const std::function<bool()>& stop) override;

private:
    qint64 start_;
};

}  // namespace platform
