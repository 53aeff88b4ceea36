#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The serial ports of the computer: the devices the system lists, and whether a device can be
// opened right now. The port chooser probes through this seam, so tests can offer temporary
// pseudo-terminals (which the system's list never shows) and decide which ports are free.
class SerialPorts {
public:
    virtual ~SerialPorts() = default;
    // Device paths of the serial ports the system lists, in a stable order.
    virtual QStringList systemPorts() = 0;
    // Opens the device and closes it again; true when the open succeeded (the device exists and
    // no other program holds it).
    virtual bool canOpen(const QString& device) = 0;
};

// The system's own list (QSerialPortInfo), ordered by path with numbers compared by value
// (/dev/ttyS2 before /dev/ttyS10), and a real open through QSerialPort.
class SystemSerialPorts : public SerialPorts {
public:
    QStringList systemPorts() override;
    bool canOpen(const QString& device) override;
};

// Orders device paths as SystemSerialPorts lists them.
QStringList sortedPortPaths(QStringList paths);

}  // namespace platform
