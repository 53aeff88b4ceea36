#pragma once

// The batch upload of the Batch Operations window in mode "UPLOAD": asks for the folder
// (frmBatchUploadFolder) and copies the last session of every ticked instrument into one data
// file each, writing every row's outcome into its status.

#include "sessions/BatchRows.h"

#include <vector>

class QWidget;

namespace sessions {

void UploadSelectedSensors(QWidget* owner, std::vector<BatchRow>& rows, BatchView& view);

}  // namespace sessions
