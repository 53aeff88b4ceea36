#pragma once

// Serial ports by number. The chooser and the windows that open the line name a port "COM n";
// on this system port n is the device named by the setting COM/Device<n> (for example
// Device3=/dev/ttyUSB0), or else the n-th serial device the system lists.

#include "platform/SerialLine.h"

#include <QString>

namespace CommPorts {

// The chooser entry of port n, "COM n".
QString EntryText(int n);

// The device path of port n; empty when nothing maps to it.
QString DeviceForPort(int n);

// The numeric value of the text's last two characters, read as a leading number (blanks
// skipped): "COM 7" gives 7, "COM 12" gives 12, "-None-" and "<more ports>" give 0.
int NumberOfEntry(const QString& text);

// The highest port number to probe: Modbus/MaxCOM (default 8); a stored value above 15, or one
// that is not a number, is replaced by "15" in the store first.
int ProbeLimit();

}  // namespace CommPorts

// The program's one serial-port control: a port number and the line settings, over the serial
// line installed in platform::serial(). The port and connection chooser sets the number; the
// windows that talk on the line open and close it.
class CommControl {
public:
    int CommPort() const { return commPort_; }
    void setCommPort(int n) { commPort_ = n; }
    // "38400,n,8,1"; the stored port settings when empty.
    QString Settings() const { return settings_; }
    void setSettings(const QString& settings) { settings_ = settings; }
    // The receive-event threshold (the link polls the input, so it stays 0).
    int RThreshold = 0;
    // Flow control of the next Open: none for the instruments, RTS/CTS for a modem.
    platform::Handshake Handshaking = platform::Handshake::None;

    // The device the port number maps to.
    QString device() const { return CommPorts::DeviceForPort(commPort_); }
    bool PortOpen() const;
    // Opens the line on the port's device with the settings; false when there is no such device,
    // the settings cannot be read or the system refuses (errorString() says why). Each opening
    // counts as a new line (platform::NextLineGeneration).
    bool Open();
    void Close();
    QString errorString() const { return error_; }
    // The device of the chosen port is not there (its adapter out): the system said so when the
    // last Open asked for it, in whatever words its language has.
    bool DeviceNotThere() const { return notThere_; }

private:
    int commPort_ = 0;
    QString settings_;
    QString error_;
    bool notThere_ = false;
};
