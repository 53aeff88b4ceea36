/*
 * Turns a port number into a device path and opens or closes the shared serial line on it.
 * CommControl::Open gets the path through DeviceForPort, parses the settings text and hands both
 * to platform::serial() with the handshake; the first step that fails leaves its reason in error_
 * and ends the attempt. The open state is asked of the shared line, not kept here.
 */
#include "shell/CommPorts.h"

#include "link/UtilsHelpers.h"
#include "platform/AppSettings.h"
#include "platform/Platform.h"

namespace CommPorts {

QString EntryText(int n) { return QStringLiteral("COM ") + QString::number(n); }

QString DeviceForPort(int n)
{
    // Entries without a number give 0, and n - 1 below must not go negative.
    if (n < 1)
        return {};
    // The setting wins over the system's list: with Device3 stored, port 3 is that path even when
    // the system lists one port.
    const QString named = AppSettings::GetText(QStringLiteral("COM"), QStringLiteral("Device") + QString::number(n)).trimmed();
    if (!named.isEmpty())
        return named;
    const QStringList system = platform::serialPorts().systemPorts();
    return n <= system.size() ? system.at(n - 1) : QString();
}

int NumberOfEntry(const QString& text) { return Utils::LeadingNumber(text.right(2)); }

int ProbeLimit()
{
    const QString m = QStringLiteral("Modbus");
    const QString key = QStringLiteral("MaxCOM");
    bool ok = false;
    // A stored "20" or "abc" is replaced by "15" and read back as such; a missing value reads as
    // "8", so nothing is written.
    const int stored = AppSettings::GetText(m, key, QStringLiteral("8")).trimmed().toInt(&ok);
    if (!ok || stored > 15)
        AppSettings::SaveText(m, key, QStringLiteral("15"));
    return AppSettings::GetInt16(m, key, 8);
}

}  // namespace CommPorts

bool CommControl::PortOpen() const { return platform::serial().isOpen(); }

bool CommControl::Open()
{
    error_.clear();
    notThere_ = false;
    const QString path = device();
    if (path.isEmpty()) {
        // The user knows ports by their chooser entries, not by the number behind them. The
        // chooser lists the ports found when it was last filled: an adapter plugged in since is
        // found by filling it again, which the communication options' OK does.
        error_ = commPort_ < 1 ? QStringLiteral("No serial port is chosen. Choose a port (COM) in the port chooser.\r\n\r\n"
                                                "A port plugged in after the program started is listed once you "
                                                "choose \"<more ports>\" in the chooser and OK in the options that "
                                                "open.")
                               : QStringLiteral("No serial device is known as %1.").arg(CommPorts::EntryText(commPort_));
        return false;
    }
    const QString text = settings_.isEmpty()
        ? AppSettings::GetText(QStringLiteral("COM"), QStringLiteral("PortSettings"), QStringLiteral("38400,n,8,1"))
        : settings_;
    const auto parsed = platform::SerialSettings::parse(text);
    if (!parsed) {
        error_ = QStringLiteral("Invalid port settings \"%1\"").arg(AppSettings::Excerpt(text));
        return false;
    }
    if (!platform::serial().open(path, *parsed, Handshaking)) {
        error_ = platform::serial().errorString();
        notThere_ = platform::serial().openFailure() == platform::SerialLine::OpenFailure::NotThere;
        return false;
    }
    // Counted only once the line is open, so a failed attempt starts no new generation.
    platform::NextLineGeneration();
    return true;
}

void CommControl::Close()
{
    // Reset even when the line is already closed: a caller that wants RTS/CTS sets it after Close
    // and before Open.
    Handshaking = platform::Handshake::None;
    if (platform::serial().isOpen())
        platform::serial().close();
}
