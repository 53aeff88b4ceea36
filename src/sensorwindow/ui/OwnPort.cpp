/*
 * Lends the main window's port to a utility and takes it back. OpenIfClosed tells a line that was
 * already open from one it opened itself, and the caller hands that answer to CloseIfOpenedHere,
 * so a line someone else opened stays open.
 */
#include "sensorwindow/ui/OwnPort.h"

#include "platform/AppSettings.h"
#include "platform/Platform.h"
#include "shell/CommPorts.h"
#include "shell/Services.h"

namespace OwnPort {

Result OpenIfClosed(QString& error)
{
    if (platform::serial().isOpen())
        return Result::AlreadyOpen;
    services::MainWindow& main = services::mainWindow();
    if (!main.Port()) {
        error = QStringLiteral("The program has no serial port.");
        return Result::Failed;
    }
    CommControl& port = *main.Port();
    // Zero or less means that no direct port is chosen; the port's settings are then left
    // untouched.
    const int number = main.ChosenPort();
    if (number <= 0) {
        error = QStringLiteral("No direct serial port is chosen.");
        return Result::Failed;
    }
    // Every setting of the instrument line, each time: a modem's RTS/CTS handshaking left on the
    // control would stall every request on an adapter whose CTS nobody drives.
    port.setCommPort(number);
    port.setSettings(AppSettings::GetText(QStringLiteral("COM"), QStringLiteral("PortSettings"),
                                          QStringLiteral("38400,n,8,1")));
    port.Handshaking = platform::Handshake::None;
    if (!port.Open()) {
        error = port.errorString();
        return Result::Failed;
    }
    return Result::OpenedHere;
}

void CloseIfOpenedHere(bool openedHere)
{
    // The line may have been closed in the meantime, so it is asked again before closing.
    if (openedHere && platform::serial().isOpen())
        platform::serial().close();
}

void ShowOpenError(const QString& error)
{
    platform::prompts().message(QStringLiteral("Error Opening Communications Port:\r\n") + error,
                                platform::Icon::Warning, platform::Buttons::OK, platform::appTitle(),
                                platform::Answer::OK);
}

}  // namespace OwnPort
