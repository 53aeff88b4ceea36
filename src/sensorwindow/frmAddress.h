#pragma once

#include <QDialog>

#include <memory>

class CSensor;
class InstrumentGate;
class QComboBox;
class QLabel;
class QPushButton;

// "Sensor Address": gives the selected instrument a new Modbus address, then moves its node in
// the Sensor window's tree and its entry in the table of found instruments.
class frmAddress : public QDialog {
    Q_OBJECT
public:
    // Shows the dialog modally for the instrument (closes at once when it is not initialised).
    static void Display(CSensor& Sensor);

    frmAddress(CSensor& Sensor, QWidget* parent = nullptr);
    ~frmAddress() override;
    // False when the instrument is not initialised: the dialog is not shown.
    bool Ready() const { return ready_; }

    void cboAddress_Click();
    // OK: true when the instrument took the new address (its reply, or its answer at the new
    // address after a lost reply), and the tree, the table of found instruments and its CSensor
    // follow it. False when the write failed: the dialog stays open when the instrument kept its
    // address, and closes after saying where it may be when that is not known.
    bool cmdOK_Click();
    // A click on the banner (with Ctrl and Alt held it reveals OK).
    void lblNoSessions_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Enter presses no button; Esc is Cancel.
    void keyPressEvent(QKeyEvent* event) override;

private:
    int selectedAddress() const;

    CSensor* sensor_ = nullptr;
    // The instrument the dialog was opened for: OK writes into no other.
    std::unique_ptr<InstrumentGate> gate_;
    bool ready_ = false;
    QLabel* lblSensor = nullptr;
    QComboBox* cboAddress = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* lblNoSessions = nullptr;
};
