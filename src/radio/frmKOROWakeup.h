#pragma once

#include "shell/frmSettingsDialog.h"

#include <array>

class QRadioButton;

// "KoroData® Power Saver Mode": how often a radio box wakes up while it saves power (the wake
// interval register, quarter seconds), as one of four modes or a custom interval.
class frmKOROWakeup : public frmSettingsDialog {
    Q_OBJECT
public:
    static void Display(CSensor& sensor);

    explicit frmKOROWakeup(QWidget* parent = nullptr);
    // Firmware check, pre-check and the read; false (after its message) when the dialog must not
    // open.
    bool Load(CSensor& sensor);
    void optMode_Click(int index);
    bool txtRadio_Validate();
    void cmdOK_Click();

    std::array<QRadioButton*, 5> optMode{};
    QLineEdit* txtRadio = nullptr;
    QPushButton* cmdOK = nullptr;

private:
    // The labels shown and hidden with the Off and Custom modes.
    std::vector<QWidget*> offLabels_, customLabels_;
};
