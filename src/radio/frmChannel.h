#pragma once

// "Radio Channel": reads and sets the channel of the radio modems wired to the computer's own
// serial port, by their AT commands (no Modbus). The first reading runs from a timer once the
// dialog shows.

#include <QDialog>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class frmChannel : public QDialog {
    Q_OBJECT
public:
    // The warning first; the dialog only when the user answers OK.
    static void Display();

    explicit frmChannel(QWidget* parent = nullptr);
    ~frmChannel() override;

    void Timer1_Timer();
    void cboAddress_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

    QComboBox* cboAddress = nullptr;
    QPlainTextEdit* txtResponse = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QTimer* Timer1 = nullptr;

    // The first reading has run for this opening.
    bool FirstReadingDone() const { return firstReading_; }

protected:
    void reject() override;

private:
    void append(const QString& text);
    bool openPort();
    void closePortUnlessConnected();

    bool firstReading_ = false;
};
