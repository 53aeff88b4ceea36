// The radio wake-up through the radio host.

#include "link/SensorComm.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/Modbus.h"
#include "link/RadioHost.h"
#include "link/UtilsLog.h"
#include "platform/Platform.h"


namespace SensorComm {

namespace {
constexpr qint32 kWakeWriteTimeoutMs = 200;
constexpr qint32 kPollTimeoutMs = 100;
constexpr qint32 kCellNetPollTimeoutMs = 500;
constexpr qint64 kWakeupSpanMs = 60000;
}  // namespace

bool RadioWakeup(int address)
{
    const int target = address & 0xFF;
    platform::Clock& clock = platform::clock();
    platform::Desktop& desktop = platform::desktop();
    platform::SerialLine& line = platform::serial();
    hooks::MainWindow& main = hooks::mainWindow();

    Utils::LogToWindow(Colors::LogMagenta, QStringLiteral("[Radio Wakup]"));
    main.ShowRadioWake(true, QStringLiteral("RF Wakeup "));
    main.StatusBar(target == 0 ? QStringLiteral("RF Network Wakeup") : QStringLiteral("RF Sensor Wakeup"), QString());

    // Tell the host whom to wake: the target's address in its wake-up register (0: everybody).
    QByteArray write;
    write.append(static_cast<char>(Radio::WakeTargetRegister >> 8));
    write.append(static_cast<char>(Radio::WakeTargetRegister & 0xFF));
    write.append('\0').append('\1');  // one register
    write.append('\2');               // two bytes
    write.append('\0').append(static_cast<char>(target));
    QByteArray reply;
    Modbus::ModbusTransaction(Modbus::WritePermit::RadioWakeup(Radio::HostAddress), Modbus::FC::WriteMultipleRegisters, write,
                              reply, 4, kWakeWriteTimeoutMs);

    // Poll the host until it answers again, for at most a minute; Ctrl+Alt ends the wait early,
    // and so does a port that failed or was closed meanwhile: nothing can answer on it. The
    // windows repaint between polls, but take no clicks or keys: the caller (a dialog's OK, a
    // scan) must still be there when the wait ends.
    const qint64 deadline = clock.ms() + kWakeupSpanMs;
    while (line.isOpen()) {
        const StatusCode status =
            Modbus::PollSlaveId(Radio::HostAddress, gComm.gbCellNet ? kCellNetPollTimeoutMs : kPollTimeoutMs);
        if (status == stsOK || !line.isOpen() || Modbus::OperationCancelled())
            break;
        clock.processEventsExceptInput();
        if (desktop.ctrlDown() && desktop.altDown())
            break;
        if (clock.ms() >= deadline)
            break;
    }

    main.ShowRadioWake(false, QStringLiteral("RF Wakeup "));
    main.StatusBar(QString(), QString());
    return line.isOpen();
}

}  // namespace SensorComm

namespace Connections {

void IdleHook() {}

}  // namespace Connections
