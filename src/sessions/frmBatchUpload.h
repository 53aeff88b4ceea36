#pragma once

// The batch upload of the Batch Operations window in mode "UPLOAD": asks for the folder
// (frmBatchUploadFolder) and copies the last session of every ticked instrument into one data
// file each, writing every row's outcome into its status.

#include "sessions/BatchRows.h"

#include <QDialog>

#include <functional>
#include <vector>

class QLineEdit;
class QWidget;

namespace sessions {

// Asks for the folder; a cancel changes nothing. Otherwise the batch upload (BatchUpload) runs.
void UploadSelectedSensors(QWidget* owner, std::vector<BatchRow>& rows, BatchView& view);

}  // namespace sessions

// "Select Batch Upload Folder": the folder the batch upload writes into.
class frmBatchUploadFolder : public QDialog {
public:
    // Why a folder cannot take what the job writes (empty when it can): OK refuses such a folder.
    using RoomCheck = std::function<QString(const QString& folder)>;
    // Shows the dialog modally: the chosen folder, or an empty text when cancelled.
    static QString Display(QWidget* owner = nullptr, RoomCheck roomCheck = {});
    // The dialog while it is shown (for the tests), else nullptr.
    static frmBatchUploadFolder* Instance();

    explicit frmBatchUploadFolder(QWidget* parent = nullptr);
    ~frmBatchUploadFolder() override;
    void cmdBrowse_Click();
    // OK: refused, with the dialog left open, for a folder that does not exist, takes no file, or
    // has not the room the rows' files take (the RoomCheck).
    void cmdOK_Click();
    QString result_;

private:
    QLineEdit* FolderName = nullptr;
    RoomCheck roomCheck_;
};
