#pragma once

#include "shell/frmSettingsDialog.h"

class QComboBox;

// "Filtering Level": the instrument's filtering, 1 (none) to 8 (most). Usable while the
// instrument holds sessions.
class frmFilteringLevel : public frmSettingsDialog {
    Q_OBJECT
public:
    static void Display(CSensor& sensor);

    explicit frmFilteringLevel(QWidget* parent = nullptr);
    bool Load(CSensor& sensor);
    void cboLevel_Click();
    void cmdOK_Click();

    QComboBox* cboLevel = nullptr;
    QPushButton* cmdOK = nullptr;

private:
    int read_ = -1;  // the entry of the level read
};
