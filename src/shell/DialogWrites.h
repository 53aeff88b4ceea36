#pragma once

// The line under a dialog that writes to the instrument selected in the Sensor window (the
// calibration and settings dialogs), and the one box that tells how its writes ended.
//
// A dialog stays open over a lost port with its values: its OK opens the port again once it is
// back (on a direct port; a dial-out needs Rescan Sensors, which needs the dialog closed), so the
// boxes name OK as the next step, and F5 only where OK cannot do it.

#include "sensor/WriteOutcome.h"

#include <QString>

namespace DialogWrites {

// The button that writes is named in the boxes as the next step: "OK" unless the dialog's is
// another ("Save", "Accept", "Set Clock"); the one that closes it without writing is "Cancel"
// unless Port (PortAfterWrites::cancel) names another.

// Before a dialog's writes: true when the line is open, or the Sensor window opened it again. A
// port that failed while nothing was sent (it closed itself, and the Sensor window does not know
// yet) is noted as lost then. False when it stays closed, after one box (Tell) has said that
// nothing was written, why, and what to do.
bool LineForWriting(const QString& button = QStringLiteral("OK"), const QString& cancel = QStringLiteral("Cancel"));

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
