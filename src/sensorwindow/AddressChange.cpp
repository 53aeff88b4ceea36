#include "sensorwindow/AddressChange.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensor/InstrumentIdentity.h"
#include "sensor/WriteOutcome.h"
#include "sensorwindow/SensorTree.h"

#include <optional>

namespace AddressChange {

Result Write(CSensor& sensor, const Modbus::WritePermit& permit, int newAddress)
{
    Result result;
    const WriteOutcome::Watch watch;
    result.status = sensor.QueryAddressWrite(permit, static_cast<qint16>(newAddress));
    if (result.status == stsOK) {
        result.outcome = Outcome::Moved;
        return result;
    }
    if (!watch.mayHaveTaken(result.status)) {
        result.outcome = Outcome::Stayed;
        return result;
    }
    if (watch.outcome(result.status) == WriteOutcome::Outcome::Unmatched)
        result.unmatched = Modbus::LastQuery().unmatched;
    // The reply was lost, or answered another request: the instrument may have moved. One look at the new address (a port
    // that died has told the user so, with the address that may have been taken).
    result.outcome = Outcome::Unknown;
    if (!platform::serial().isOpen())
        return result;
    const std::optional<quint32> serial = InstrumentIdentity::SerialAt(newAddress, sensor.NewInterface());
    if (serial && *serial == static_cast<quint32>(sensor.SerialNo())) {
        sensor.SetModbusAddress(static_cast<qint16>(newAddress));
        result.outcome = Outcome::Moved;
        result.foundAfterLostReply = true;
    } else if (serial) {
        // Another instrument, not scanned, already answers there: the program does not follow
        // it, and the user learns that the address may now be shared.
        result.otherSerial = *serial;
    }
    return result;
}

QString UnknownText(int oldAddress, int newAddress, quint32 otherSerial, const QString& unmatched)
{
    const QString head =
        unmatched.isEmpty()
            ? QStringLiteral("No reply came to the change of address from %1 to %2").arg(oldAddress).arg(newAddress)
            : QStringLiteral("The reply to the change of address from %1 to %2 does not tell whether the sensor took it "
                             "(%3)")
                  .arg(oldAddress)
                  .arg(newAddress)
                  .arg(unmatched);
    if (otherSerial != 0)
        return head + QStringLiteral(", and another sensor (serial number %3) answers at address %2: this sensor may "
                                     "still be at address %1, or it may have taken address %2 as well, where two "
                                     "sensors answer together and cannot be told apart.\r\n\r\n"
                                     "Take one of them off the line, then Rescan Sensors (F5).")
                          .arg(oldAddress)
                          .arg(newAddress)
                          .arg(otherSerial);
    return head + QStringLiteral(", and this sensor does not answer at address %2 either: it may still be at address "
                                 "%1, or it may have taken address %2.\r\n\r\nRescan Sensors (F5) finds it.")
                      .arg(oldAddress)
                      .arg(newAddress);
}

QString NotFoundYetText(int newAddress) { return QStringLiteral(" (not found at address %1 yet)").arg(newAddress); }

QString KeepNodeNotFound(SensorTree& tree, const SensorTreeNode& before, int newAddress, qint32 model)
{
    const QString key = SensorTree::SensorKey(newAddress);
    SensorTreeNode node{key, before.text + NotFoundYetText(newAddress), before.image, QString::number(newAddress),
                        Colors::RGB(255, 0, 0), false, {}};
    // Before the first instrument at a higher address; its sessions are read with it again.
    int position = -1;
    for (std::size_t i = 0; i < tree.roots().size(); ++i) {
        if (SensorTree::KeyNumber(tree.roots()[i].key) > newAddress) {
            position = static_cast<int>(i);
            break;
        }
    }
    if (!tree.find(key))
        tree.insertRoot(position, std::move(node));
    if (newAddress >= 0 && newAddress <= 255)
        gAddress.glSensorCodes[static_cast<std::size_t>(newAddress)] = model;
    return key;
}

}  // namespace AddressChange
