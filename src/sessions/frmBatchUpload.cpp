#include "sessions/frmBatchUpload.h"

namespace sessions {

// Stand-in until the batch upload is built: nothing is uploaded.
void UploadSelectedSensors(QWidget* owner, std::vector<BatchRow>& rows, BatchView& view)
{
    (void)owner, (void)rows, (void)view;
}

}  // namespace sessions
