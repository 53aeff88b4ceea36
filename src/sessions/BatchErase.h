#pragma once

// Erasing every logging session of the ticked rows of the Batch Operations list: one erase
// command per instrument, inside the operation "Batch Erase", each only after the instrument at
// the row's address was asked who it is and is the one listed (its model and the serial number
// the Sensor window read). A failure marks only its row (red, the status code's text, or what
// answers instead); the others go on. An erased
// instrument's session nodes leave the Sensor window's tree and its Sessions column reads 0.
// Cancel (BatchView::Cancelled) sends nothing more: the row under way says whether its erase went
// out, the rows not reached that they were not erased.

#include "sessions/BatchRows.h"

#include <QString>

#include <vector>

class SensorTree;

namespace sessions {

namespace BatchEraseText {
inline const QString CancelledNotErased = QStringLiteral("Cancelled: not erased");
inline const QString CancelledMayBeErased = QStringLiteral("Cancelled: may be erased");
inline const QString CancelledMayBeErasedTip =
    QStringLiteral("The erase command went out before Cancel and its reply was not awaited: the sensor may have "
                   "erased its sessions. Refresh it in the Sensor window to see them.");
}  // namespace BatchEraseText

// True when the erase succeeded on every ticked row. Tree: the Sensor window's tree (nullptr:
// none).
bool BatchErase(std::vector<BatchRow>& rows, BatchView& view, SensorTree* tree);

}  // namespace sessions
