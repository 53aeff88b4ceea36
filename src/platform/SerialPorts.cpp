/*
 * Lists the system's serial ports in a natural order and probes whether one can be opened. The
 * paths pass through sortedPortPaths(), which drops duplicates and sorts with naturalLess(). The
 * probe is a real open for reading and writing, closed again at once.
 */
#include "platform/SerialPorts.h"

#include <QSerialPort>
#include <QSerialPortInfo>

#include <algorithm>

namespace platform {

namespace {
// Compares two paths piece by piece, runs of digits by their value.
bool naturalLess(const QString& a, const QString& b)
{
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            int ei = i;
            int ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Leading zeros do not count; a longer run is the larger number.
            QStringView da = QStringView(a).mid(i, ei - i);
            QStringView db = QStringView(b).mid(j, ej - j);
            // One digit always stays, so "00" and "0" both compare as "0".
            while (da.size() > 1 && da.front() == QLatin1Char('0'))
                da = da.mid(1);
            while (db.size() > 1 && db.front() == QLatin1Char('0'))
                db = db.mid(1);
            // For ttyS2 and ttyS10 the runs "2" and "10" differ in length, so ttyS2 comes first.
            if (da.size() != db.size())
                return da.size() < db.size();
            const int c = da.compare(db);
            if (c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    // What is left is compared, not the whole lengths, since skipped zeros can make i and j
    // differ.
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    // Paths equal by value, such as ttyS01 and ttyS1, still get a fixed order from the plain
    // comparison.
    return a < b;
}
}  // namespace

QStringList sortedPortPaths(QStringList paths)
{
    paths.removeDuplicates();
    std::sort(paths.begin(), paths.end(), naturalLess);
    return paths;
}

QStringList SystemSerialPorts::systemPorts()
{
    QStringList paths;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        paths << info.systemLocation();
    return sortedPortPaths(paths);
}

bool SystemSerialPorts::canOpen(const QString& device)
{
    if (device.isEmpty())
        return false;
    QSerialPort port;
    port.setPortName(device);
    if (!port.open(QIODevice::ReadWrite))
        return false;
    port.close();
    return true;
}

}  // namespace platform
