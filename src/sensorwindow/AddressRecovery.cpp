#include "sensorwindow/AddressRecovery.h"

#include "link/Colors.h"
#include "link/FunctionCodes.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/Modbus.h"
#include "link/UtilsLog.h"
#include "platform/Platform.h"
#include "sensor/RegisterMap.h"

namespace AddressRecovery {

namespace {
void appendWord(QByteArray& bytes, int word)
{
    bytes.append(static_cast<char>((word >> 8) & 0xFF));
    bytes.append(static_cast<char>(word & 0xFF));
}

// Until the wall clock's second changes, for at most a second. No window events run: a timer's
// request (a live reading, a tree update) would land between the frames.
void waitForNextSecond()
{
    platform::Clock& clock = platform::clock();
    const qint64 second = clock.now().toSecsSinceEpoch();
    const qint64 endMs = clock.ms() + 1000;
    while (clock.now().toSecsSinceEpoch() == second && clock.ms() < endMs)
        clock.sleep(10);
}
}  // namespace

QByteArray RequestData()
{
    namespace AR = RegisterMap::AddressRecovery;
    QByteArray data;
    appendWord(data, AR::Register);
    appendWord(data, 1);
    data.append(static_cast<char>(2));
    appendWord(data, AR::Word);
    return data;
}

QString ConfirmText(int address)
{
    if (address == 0)
        return QStringLiteral("This will change ALL connected sensors to their default addresses.\r\n"
                              "Do you want to continue?");
    return QStringLiteral("This will change all sensors on address ") + QString::number(address) +
           QStringLiteral(" to their default addresses.\r\nDo you want to continue?");
}

QString RunningText(int address, const QString& listText)
{
    if (address == 0)
        return QStringLiteral("Re-Addressing sensors on ALL Addresses");
    return QStringLiteral("Re-Addressing sensors on address ") + listText;
}

int Send(int address)
{
    hooks::MainWindow& main = hooks::mainWindow();
    const QByteArray data = RequestData();
    // The link is this command's from the first frame to the last: a live reading asked for
    // meanwhile waits for the end.
    Modbus::ModbusOp op{QLatin1String(OpName)};
    int sent = 0;
    for (int n = Sends; n >= 1; --n) {
        main.StatusBar(QStringLiteral("Re-addressing"), QString::number(n));
        waitForNextSecond();
        Utils::LogToWindow(Colors::LogBlue, QStringLiteral("[re-address]"));
        QByteArray reply;
        const StatusCode status =
            Modbus::ModbusTransaction(Modbus::WritePermit::AddressRecovery(address), Modbus::FC::WriteMultipleRegisters, data,
                                      reply, 0, gComm.giTimeout);
        // No reply is the rule (a broadcast has none); only a failure of the port means the frame
        // never reached the line.
        if (status != stsException && status != stsRequestTooLarge)
            ++sent;
        main.StatusBar(QStringLiteral("Re-addressing"), QStringLiteral("DONE"));
    }
    return sent;
}

QString OutcomeText(int framesSent)
{
    if (framesSent > 0)
        return QStringLiteral("Address change command issued.");
    return QStringLiteral("Address change command not sent: the serial port is not open.");
}

}  // namespace AddressRecovery
