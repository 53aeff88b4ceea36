#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;

// "Set Baud Rate": the speed of the computer's serial port for direct connections (the setting
// COM/PortSettings, taken the next time the Sensor window opens the port).
class frmBaudRate : public QDialog {
    Q_OBJECT
public:
    // Shows the stored settings in the status bar's "BAUD" panel and the dialog modally.
    static void Display();

    explicit frmBaudRate(QWidget* parent = nullptr);
    // OK: false when the user declined a question and the dialog stays open.
    bool cmdOK_Click();

private:
    int openedWith_ = 0;
    QComboBox* cboBaud = nullptr;
};
