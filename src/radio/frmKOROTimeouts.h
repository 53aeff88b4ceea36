#pragma once

#include "shell/frmSettingsDialog.h"

#include <array>

class QCheckBox;

// "KoroData® Timeouts": the time-outs after which a radio unit turns its radio and its two
// switches off (seconds, 0 = never). The radio's row is never shown: its value goes back as read.
class frmKOROTimeouts : public frmSettingsDialog {
    Q_OBJECT
public:
    static void Display(CSensor& sensor);

    explicit frmKOROTimeouts(QWidget* parent = nullptr);
    // The pre-check and the three reads; false (after its message) when the dialog must not open.
    bool Load(CSensor& sensor);
    void chkRelay_Click(int index);
    void chkRadio_Click();
    bool ValidateSeconds(QLineEdit* box);
    void cmdOK_Click();

    QCheckBox* chkRadio = nullptr;
    QLineEdit* txtRadio = nullptr;
    std::array<QLabel*, 2> lblRadio{};
    // Index 1 and 2: switch 1 and 2 (element 0 unused).
    std::array<QCheckBox*, 3> chkRelay{};
    std::array<QLineEdit*, 3> txtRelay{};
    std::array<QLabel*, 3> lblRelay{};
    std::array<QLabel*, 3> lblRelaySecs{};
    QPushButton* cmdOK = nullptr;
};
