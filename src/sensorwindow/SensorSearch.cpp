/*
 * Walks the Modbus addresses with one temporary CSensor, keeps a row for each address that
 * identifies itself, and can write a new address into a row's instrument. Search talks to its
 * SearchView before and after each probe and then lets pending events run, so a click can set
 * StopRequested while the walk is still on the stack. ResetAddress depends on the gathered Rows to
 * see which addresses are taken. It checks the text, the duplicates and the model before it puts
 * anything on the line, and the register write needs the permit of a confirmed InstrumentGate.
 */
#include "sensorwindow/SensorSearch.h"

#include "link/Globals.h"
#include "link/TypedNumber.h"
#include "link/Modbus.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensor/RegisterMap.h"
#include "sensor/SensorUtils.h"

bool SearchRow::known() const { return Utils::InterfaceClass(model) != 0; }

SearchRow SensorSearch::RowFor(CSensor& sensor, int address)
{
    SearchRow row;
    row.address = address;
    row.model = sensor.SensorCode();
    // An unknown model returns here before any further request goes out, so its type, serial
    // number and description stay empty.
    if (!row.known()) {
        row.first = QStringLiteral("unknown:") + QString::number(address);
        return row;
    }
    row.first = QString::number(address);
    row.type = sensor.SensorTypeText();
    const StatusCode header = sensor.QuerySensorMap();
    // The header (or the old layout's own read) brings the serial number along.
    if (header == stsOK && sensor.WasRead(CSensor::ReadPart::SerialNumber))
        row.serial = static_cast<quint32>(sensor.SerialNo());
    // The description is asked for only after a good header; a failed header skips that request
    // through the short circuit.
    if (header != stsOK || sensor.QueryDescription() != stsOK)
        row.description = QStringLiteral("???");
    else
        row.description = sensor.Description();
    return row;
}

SensorSearch::Outcome SensorSearch::Search(SearchView& view)
{
    // Search runs the event loop, so it can be called again from inside itself. The nested call
    // leaves here before it touches Rows or StoppedAt.
    if (Running)
        return Outcome::Busy;
    Running = true;
    StoppedAt = -1;
    {
        CSensor sensor;
        for (int address = FirstAddress; address <= LastAddress; ++address) {
            sensor.SetModbusAddress(static_cast<qint16>(address));
            if (!view.Visible()) {
                // This return bypasses the end of the function, so Running has to be cleared here
                // or every later search would be Busy. Rows found so far are kept.
                Running = false;
                return Outcome::Closed;
            }
            // Tested before the probe, so the address counts as not searched: a stop during the
            // events after address 16 gives StoppedAt 17. The flag is not cleared here; if it is
            // still set on entry, the walk ends at address 0.
            if (StopRequested) {
                StoppedAt = address;
                break;
            }
            view.Probing(address);
            const StatusCode rc = sensor.QuerySensorID(address);
            // A probe cut by Stop (or answered with Ctrl+Alt's abort) ends the walk there.
            if (rc == stsUserAbort) {
                StoppedAt = address;
                break;
            }
            // Any other failure just means no row for this address, and the walk goes on.
            if (rc == stsOK) {
                Rows.push_back(RowFor(sensor, address));
                view.RowAdded(Rows.back());
            }
            view.Probed(address);
            platform::clock().processEvents();
        }
    }
    StopRequested = true;
    Running = false;
    return Outcome::Finished;
}

QString SensorSearch::StoppedText(int stoppedAt)
{
    if (stoppedAt <= FirstAddress)
        return QStringLiteral("Cancelled: no address searched");
    // At 255 only one address is left over, so the text names it alone instead of writing "255 to
    // 255".
    if (stoppedAt >= LastAddress)
        return QStringLiteral("Cancelled: addresses %1 to %2 searched, %3 not").arg(FirstAddress).arg(LastAddress - 1).arg(LastAddress);
    return QStringLiteral("Cancelled: addresses %1 to %2 searched, %3 to %4 not")
        .arg(FirstAddress)
        .arg(stoppedAt - 1)
        .arg(stoppedAt)
        .arg(LastAddress);
}

QString SensorSearch::NewAddressRefusal(const QString& text)
{
    const QString range = QStringLiteral("Must be between 1 and 255.");
    return TypedNumber::WholeRefusalText(QLatin1String(NewAddressBox), text, 1, 255, range, range);
}

SensorSearch::Reset SensorSearch::ResetAddress(const SearchRow& row, const QString& newAddressText) const
{
    Reset result;
    result.message = NewAddressRefusal(newAddressText);
    if (!result.message.isEmpty())
        return result;
    // The dereference relies on NewAddressRefusal having accepted the same text with the same
    // limits, 1 to 255.
    const int next = static_cast<int>(*TypedNumber::Whole(newAddressText, 1, 255));
    bool taken = gAddress.glSensorCodes[static_cast<std::size_t>(next)] != 0;
    for (const SearchRow& r : Rows)
        taken = taken || r.address == next;
    if (taken) {
        result.message = QStringLiteral("Address ") + QString::number(next) + QStringLiteral(" is already in use");
        return result;
    }
    if (!row.known() || row.address < 1 || row.address > 255) {
        result.message = QStringLiteral("The device at address ") + QString::number(row.address) +
                         QStringLiteral(" is of no known model; its address cannot be changed here.");
        return result;
    }
    // Into the row's instrument only: what answers there is asked who it is first.
    InstrumentGate gate(InstrumentGate::Listed(row.address, row.model, row.serial), RowPurpose(QLatin1String(NewAddressBox)));
    if (!gate.ConfirmOrTell()) {
        result.kind = Reset::NotConfirmed;
        result.status = stsNotConfirmed;
        result.message.clear();
        return result;
    }
    namespace A = RegisterMap::Address;
    // Multiplying by 257 puts the address into both bytes: 5 gives 1285, which is 0x0505, and 255
    // gives 65535, which still fits a 16-bit register.
    result.status = Modbus::WriteRegistersOp(gate.Permit(), A::Register, QLatin1String(A::OpSearch), {double(next * 257)});
    result.kind = result.status == stsOK ? Reset::Written : Reset::Failed;
    return result;
}

InstrumentGate::Purpose SensorSearch::RowPurpose(const QString& button)
{
    return {QStringLiteral("This row lists"),
            QStringLiteral("Rescan lists the sensors on the line now; then choose the sensor's row and %1 again.").arg(button),
            QStringLiteral("%1 asks again; Rescan lists what is on the line now.").arg(button)};
}
