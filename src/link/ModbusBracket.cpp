// The operation bracket: a named multi-step instrument operation, the wait for the link to be
// idle, the live reading deferred to the operation's end, and the coarse Modbus tick.

#include "link/Modbus.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/Numeric.h"
#include "link/UtilsLog.h"
#include "platform/Platform.h"

namespace Modbus {

namespace {
constexpr qint64 kIdleWaitSeconds = 6;
}  // namespace

namespace {
// Operations begun while a request waits for its reply (by events that run meanwhile): they
// neither wait for the operation under way nor end it.
int gOpsInWait = 0;
}  // namespace

void WaitModbusIdle()
{
    // The operation under way is waiting under this very call: it cannot end before it returns.
    if (!gBusy.gbModbusOpActive || platform::LineWaits())
        return;
    platform::Clock& clock = platform::clock();
    // Six seconds later on the wall clock read in whole seconds, so between 5 and 6 seconds.
    // The monotonic bound keeps a wall clock set back meanwhile from stretching the wait.
    const qint64 endSecond = clock.now().toSecsSinceEpoch() + kIdleWaitSeconds;
    const qint64 endMs = clock.ms() + kIdleWaitSeconds * 1000;
    while (gBusy.gbModbusOpActive) {
        clock.processEvents();
        if (clock.now().toSecsSinceEpoch() >= endSecond || clock.ms() >= endMs)
            break;
    }
}

void BeginModbusOp(const QString& name)
{
    if (platform::LineWaits()) {
        ++gOpsInWait;
        return;
    }
    WaitModbusIdle();
    OperationBegins();
    gBusy.gbModbusOpActive = true;
    gBusy.gsModbusOpName = name;
    Utils::LogToWindow(Colors::LogMagenta, QStringLiteral("<<<<< ") + name + QStringLiteral(" <<<<<"));
}

void EndModbusOp()
{
    if (gOpsInWait > 0 && platform::LineWaits()) {
        --gOpsInWait;
        return;
    }
    // The operation ends when its tries have ended: a late reply is read when it comes.
    OperationEnded();
    gBusy.gbModbusOpActive = false;
    Utils::LogToWindow(Colors::LogMagenta, QStringLiteral(">>>>> ") + gBusy.gsModbusOpName + QStringLiteral(" >>>>>"));
    gBusy.gsModbusOpName = QStringLiteral("??? ") + gBusy.gsModbusOpName + QStringLiteral(" ???");
    if (gBusy.gbReadingsDeferred) {
        // Cleared first: the reading runs an operation of its own, whose end must not take it
        // again.
        gBusy.gbReadingsDeferred = false;
        hooks::sensorWindow().TakeReadings();
    }
}

void RequestReadings()
{
    // Asked for by a timer that ran while a request waits for its reply (a reading's own, as
    // likely as not): the next tick asks again; taken at the end of the operation under way, it
    // would ask for the next one the same way, without end.
    if (platform::LineWaits())
        return;
    if (gBusy.gbModbusOpActive) {
        gBusy.gbReadingsDeferred = true;
        return;
    }
    gBusy.gbReadingsDeferred = false;
    hooks::sensorWindow().TakeReadings();
}

qint32 ModbusTick()
{
    const double unitMs = gComm.giTimeout > 0 ? gComm.giTimeout / 4.0 : 1.0;
    const qint64 ticks = Numeric::RoundEvenInt(static_cast<double>(platform::clock().ms()) / unitMs);
    return static_cast<qint32>(ticks & 0x7FFFFFFF);
}

namespace {
int gRuns = 0;
bool gRunCancelled = false;
}  // namespace

CancellableRun::CancellableRun() { ++gRuns; }

CancellableRun::~CancellableRun()
{
    if (--gRuns == 0)
        gRunCancelled = false;
}

bool CancelRun()
{
    if (gRuns == 0)
        return false;
    gRunCancelled = true;
    return true;
}

bool RunCancelled() { return gRunCancelled; }

ModbusOp::ModbusOp(const QString& name) { BeginModbusOp(name); }

ModbusOp::~ModbusOp() { end(); }

void ModbusOp::end()
{
    if (!open_)
        return;
    open_ = false;
    EndModbusOp();
}

}  // namespace Modbus
