#pragma once

// Erasing every logging session of the ticked rows of the Batch Operations list: one erase
// command per instrument, inside the operation "Batch Erase", each only after the instrument at
// the row's address was asked who it is and is the one listed (its model and the serial number
// the Sensor window read). A failure marks only its row (red, the status code's text, or what
// answers instead); the others go on. An erased
// instrument's session nodes leave the Sensor window's tree and its Sessions column reads 0.

#include "sessions/BatchRows.h"

#include <vector>

class SensorTree;

namespace sessions {

// True when the erase succeeded on every ticked row. Tree: the Sensor window's tree (nullptr:
// none).
bool BatchErase(std::vector<BatchRow>& rows, BatchView& view, SensorTree* tree);

}  // namespace sessions
