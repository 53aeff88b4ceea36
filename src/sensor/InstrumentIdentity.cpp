#include "sensor/InstrumentIdentity.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "sensor/Models.h"
#include "sensor/RegisterMap.h"

#include <optional>

namespace RM = RegisterMap;

namespace InstrumentIdentity {

std::optional<quint32> SerialAt(int address, bool newLayout)
{
    RegisterWords words(2, 0);
    const StatusCode rc = Modbus::ReadRegisters(
        address, newLayout ? RM::MemoryMap::SerialNumberRegister : RM::Legacy::SerialNumber, 2, words,
        QLatin1String(RM::Legacy::OpSerialNumber));
    if (rc != stsOK)
        return std::nullopt;
    const auto low = static_cast<quint32>(words[newLayout ? 0 : 1]) & 0xFFFF;
    const auto high = static_cast<quint32>(words[newLayout ? 1 : 0]) & 0xFFFF;
    return high << 16 | low;
}

Found At(int address)
{
    Found found;
    const int losses = Modbus::LineLosses();
    // Its own operation, unless it is a step of one.
    std::optional<Modbus::ModbusOp> op;
    if (!gBusy.gbModbusOpActive)
        op.emplace(QStringLiteral("Identifying Sensor"));
    Modbus::SlaveId id;
    const StatusCode rc =
        Modbus::ReportSlaveId(address, id, gComm.giRetries, QLatin1String(RM::OpQuerySensorID), false);
    // An exception reply is a device that does not take the request: not an instrument of the
    // family, which answers it.
    found.answered = (rc == stsOK && id.complete) || rc == stsErrorResponse;
    found.family = rc == stsOK && id.complete && RM::IsFamilyIdentity(id.word0, id.word1);
    if (found.family) {
        // The layout as CSensor takes it from the same code (an unknown code: the old one).
        found.model = id.model;
        if (Modbus::LineLosses() == losses)
            found.serial = SerialAt(address, Models::IsNewLayout(found.model));
    }
    return found;
}

bool Identifies(quint32 serial) { return serial != 0 && serial != 0xFFFFFFFFu; }

QString ModelText(qint32 model) { return QString::fromLatin1(Models::ShownName(model)); }

QString SerialText(quint32 serial) { return QStringLiteral("%1").arg(serial, 10, 10, QLatin1Char('0')); }

}  // namespace InstrumentIdentity
