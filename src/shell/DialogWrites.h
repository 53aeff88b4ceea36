#pragma once

// The line under a dialog that writes to the instrument selected in the Sensor window (the
// calibration and settings dialogs), and the one box that tells how its writes ended.
//
// A dialog stays open over a lost port with its values: its OK opens the port again once it is
// back (on a direct port; a dial-out needs Rescan Sensors, which needs the dialog closed), so the
// boxes name OK as the next step, and F5 only where OK cannot do it. The adapter may meanwhile
// have been plugged into another instrument at the same address: OK then writes nothing into it.

#include "sensor/WriteOutcome.h"

#include <QPointer>
#include <QString>

#include <optional>

class CSensor;

namespace DialogWrites {

// The instrument a dialog was opened for, as the Sensor window had identified it: its address,
// model code and serial number, and the opening of the port it was identified on
// (platform::LineGeneration). Taken when the dialog opens, so that a later read of the CSensor
// (which may meet another instrument) does not change what the dialog expects to write into.
struct Instrument {
    QPointer<CSensor> sensor;
    int address = -1;
    qint32 model = 0;
    quint32 serial = 0;
    quint64 line = 0;
};
Instrument OpenedFor(CSensor& sensor);

// The button that writes is named in the boxes as the next step: "OK" unless the dialog's is
// another ("Save", "Accept", "Set Clock"); the one that closes it without writing is "Cancel"
// unless Port (PortAfterWrites::cancel) names another.

// Before a dialog's writes into Instrument: true when the line is open, or the Sensor window
// opened it again, and the instrument that answers at its address is the one the dialog was
// opened for. A port that failed while nothing was sent (it closed itself, and the Sensor window
// does not know yet) is noted as lost then. False when it stays closed, after one box (Tell) has
// said that nothing was written, why, and what to do.
//
// When the port has been opened since the instrument was identified (lost and opened again,
// another port, another call), what answers at the address is asked first who it is (its model,
// then its serial number); the common case, a line never opened again, sends nothing more. Only
// the same instrument is written (SerialWritten: the serial number the dialog itself writes,
// which an instrument that took an earlier try may hold already); it is then known on this
// opening of the port. Otherwise nothing is written: one box says what answers there now and
// what to do (close the dialog, Rescan Sensors, open it again), and the Sensor window no longer
// shows the instrument read as the one at that address.
bool LineForWriting(Instrument& instrument, const QString& button = QStringLiteral("OK"),
                    const QString& cancel = QStringLiteral("Cancel"),
                    std::optional<quint32> serialWritten = std::nullopt);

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
