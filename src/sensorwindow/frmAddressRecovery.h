#pragma once

// The address recovery window ("Address Recovery Utility"): a modeless window with a help text
// that sends the address recovery command to one address or to all.

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QTextBrowser;

class frmAddressRecovery : public QWidget {
    Q_OBJECT
public:
    // Fills the list ("ALL", 1 to 255) with "ALL" chosen, loads the help text from the program's
    // folder, shows the window and brings it to the front; returns at once.
    static void Display();
    static frmAddressRecovery* Instance();

    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    frmAddressRecovery();
    ~frmAddressRecovery() override;
    void loadHelp();

    QTextBrowser* rtfHelp = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cboAddress = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* lblRunning = nullptr;
    bool sending_ = false;
};
