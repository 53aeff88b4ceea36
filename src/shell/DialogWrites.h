#pragma once

// The line under a dialog that writes to the instrument selected in the Sensor window (the
// calibration and settings dialogs), and the one box that tells how its writes ended.
//
// A dialog stays open over a lost port with its values: its OK opens the port again once it is
// back (on a direct port; a dial-out needs Rescan Sensors, which needs the dialog closed), so the
// boxes name OK as the next step, and F5 only where OK cannot do it. The adapter may meanwhile
// have been plugged into another instrument at the same address, or the lead moved to another
// instrument while the port stayed open: OK then writes nothing into it (InstrumentGate).

#include "sensor/InstrumentGate.h"
#include "sensor/WriteOutcome.h"

#include <QString>

#include <memory>

class CSensor;

namespace DialogWrites {

// The gate of a dialog opened for the instrument Sensor holds, as the Sensor window had
// identified it: taken when the dialog opens, so that a later read of the CSensor (which may meet
// another instrument) does not change what the dialog expects to write into.
std::unique_ptr<InstrumentGate> OpenedFor(CSensor& sensor);

// The button that writes is named in the boxes as the next step: "OK" unless the dialog's is
// another ("Save", "Accept", "Set Clock"); the one that closes it without writing is "Cancel"
// unless Port (PortAfterWrites::cancel) names another.

// Before a dialog's writes into the instrument of Gate: true when the line is open, or the Sensor
// window opened it again, and the instrument that answers at its address is the one the dialog
// was opened for (asked now: its model, then its serial number; InstrumentGate::Confirm). A port
// that failed while nothing was sent (it closed itself, and the Sensor window does not know yet)
// is noted as lost then. Otherwise false, after one box: nothing was written, why (the port, or
// what answers there now) and what to do (close the dialog, Rescan Sensors, open it again); the
// Sensor window then no longer shows the instrument read as the one at that address.
bool LineForWriting(InstrumentGate& gate, const QString& button = QStringLiteral("OK"),
                    const QString& cancel = QStringLiteral("Cancel"));

// The port as writes left it: closed or open, whether Button can open it again, and, when the line
// was lost under them (LineLost), the sentence that tells the loss.
WriteOutcome::PortAfterWrites PortAfter(bool lineLost, const QString& openError = {},
                                        const QString& button = QStringLiteral("OK"),
                                        const QString& cancel = QStringLiteral("Cancel"));

// One warning box: Headline (a dialog's own words for its failure, when it has them) above what
// the steps did and what can be done now, titled Title (the application's title when empty). A
// loss it tells is noted as told (Modbus::LineLossTold).
void Tell(const WriteOutcome::Steps& steps, const WriteOutcome::PortAfterWrites& port, const QString& title = {},
          const QString& headline = {});

// The note a lost line tells of a change that a dialog's write may have left (the text of a
// Modbus::ChangeUnderWay): that the instrument may or may not hold Change, and what to do next:
// Button once the port is back (it opens the port again), else Cancel and Rescan Sensors (F5).
QString ChangeNote(const QString& change, const QString& button = QStringLiteral("OK"));

}  // namespace DialogWrites
