#include "sessions/BatchErase.h"

#include "link/Hooks.h"
#include "link/Modbus.h"
#include "link/STS.h"
#include "sensor/CSensor.h"
#include "sensor/InstrumentGate.h"
#include "sensor/RegisterMap.h"
#include "sensor/WriteOutcome.h"
#include "sensorwindow/SensorTree.h"

namespace RM = RegisterMap;

namespace sessions {

namespace {
// After an erase whose echo did not come: the instrument's session list read again (as a batch
// upload reads it), none left showing the erase taken.
Modbus::CommandState erasedShown(const BatchRow& row)
{
    CSensor sensor;
    if (sensor.QueryBatchSessionUploadInfo(row.address, row.model, QString()) != stsOK)
        return Modbus::CommandState::Unknown;
    return sensor.SessionCount() == 0 ? Modbus::CommandState::Taken : Modbus::CommandState::NotTaken;
}
}  // namespace

bool BatchErase(std::vector<BatchRow>& rows, BatchView& view, SensorTree* tree)
{
    // The status bar tells this operation, not what ran before it, and is emptied at its end.
    hooks::MainWindow& main = hooks::mainWindow();
    main.StatusBar(QStringLiteral("Erasing Sessions"), QString());
    Modbus::ModbusOp op(QStringLiteral("Batch Erase"));
    bool allOK = true;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        BatchRow& row = rows[r];
        if (!row.checked)
            continue;
        // After Cancel nothing more is sent: the rows not reached say so.
        if (view.Cancelled()) {
            row.red = true;
            row.status = BatchEraseText::CancelledNotErased;
            allOK = false;
            view.RowChanged(static_cast<int>(r));
            continue;
        }
        // The instrument listed, and no other that answers at its address now.
        InstrumentGate gate(InstrumentGate::Listed(row.address, row.model, row.serial));
        const bool same = gate.Confirm() == InstrumentIdentity::Verdict::Same;
        const WriteOutcome::Watch watch;
        const StatusCode rc =
            !same ? stsNotConfirmed
                  : Modbus::WriteCommand(gate.Permit(), RM::Command::Register, QString::fromLatin1(RM::Command::OpErase),
                                         {double(RM::Command::EraseAll), double(RM::Command::EraseGuard)},
                                         [&row] { return erasedShown(row); });
        if (rc != stsOK && view.Cancelled()) {
            // Cut by Cancel: the erase went out (its reply not awaited), or nothing did.
            const bool mayBe = same && watch.mayHaveTaken(rc);
            row.red = true;
            row.status = mayBe ? BatchEraseText::CancelledMayBeErased : BatchEraseText::CancelledNotErased;
            row.statusTip = mayBe ? BatchEraseText::CancelledMayBeErasedTip : QString();
            allOK = false;
        } else if (rc != stsOK) {
            row.red = true;
            row.status = rc == stsNotConfirmed ? gate.RowText() : STS::StatusText(rc);
            // Sent, no echo, and the session list could not be read back: it was not sent again.
            if (rc != stsNotConfirmed && Modbus::LastQuery().commandMayBeTaken) {
                row.status = QStringLiteral("May be erased: no reply");
                row.statusTip = Modbus::FailureText(rc);
            }
            allOK = false;
        } else {
            row.status = QStringLiteral("Erased");
            row.sessions = 0;
            row.sessionsRead = true;
            if (tree)
                tree->removeChildren(SensorTree::SensorKey(row.address));
        }
        view.RowChanged(static_cast<int>(r));
    }
    op.end();
    main.StatusBar(QString(), QString());
    return allOK;
}

}  // namespace sessions
