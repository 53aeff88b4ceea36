#pragma once

// "RF Module Configuration": a radio module's role (host or remote radio) and its hop time, read
// from and written to its two configuration registers at the module's Modbus address.

#include "shell/DialogWrites.h"

#include <QDialog>

class CSensor;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;

class frmRFConfig : public QDialog {
    Q_OBJECT
public:
    static void Display(CSensor& sensor);

    explicit frmRFConfig(QWidget* parent = nullptr);
    // Reads the registers and fills the dialog; false (after the status message) when they
    // cannot be read.
    bool Load(CSensor& sensor);
    bool CheckRole();
    void UDHopTime_DownClick();
    void UDHopTime_UpClick();
    void btAccept_Click();

    double HopTime = 0;

    QGroupBox* frRadioData = nullptr;
    QGroupBox* frFunc = nullptr;
    QRadioButton* optHost = nullptr;
    QRadioButton* optRemote = nullptr;
    QGroupBox* frHopTime = nullptr;
    QLabel* lblHopTime = nullptr;
    QWidget* UDHopTime = nullptr;
    QToolButton* UDHopTimeUp = nullptr;
    QToolButton* UDHopTimeDown = nullptr;
    QPushButton* btAccept = nullptr;
    QPushButton* btCancel = nullptr;

private:
    void showHopTime();

    int address_ = 0;
    std::unique_ptr<InstrumentGate> gate_;
};
