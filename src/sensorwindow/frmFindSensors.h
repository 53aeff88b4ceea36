#pragma once

// The sensor search window ("Search for Sensors"): a modal tool window that runs SensorSearch
// when it is activated, lists what answered, and gives a listed instrument a new address or, in
// factory mode, opens the initialisation dialog for it.

#include "sensorwindow/SensorSearch.h"

#include <QDialog>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

class frmFindSensors : public QDialog, private SearchView {
    Q_OBJECT
public:
    // Shows the window modally; the search starts when it is activated. Returns when it has
    // closed.
    static void Display();
    // The window while Display shows it.
    static frmFindSensors* Instance();

    SensorSearch& search() { return search_; }

    // The search, on activation and on "Rescan".
    void StartSearch();
    void cmdStop_Click();
    void cmdSetAddress_Click();
    void cmdInitialize_Click();
    void grid_SelChange();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frmFindSensors();

    // SearchView
    bool Visible() override;
    void Probing(int address) override;
    void RowAdded(const SearchRow& row) override;
    void Probed(int address) override;

    // The address box lost the focus (FocusOut) to another control of this window.
    bool leftForThisWindow(QEvent* focusOut) const;
    void layoutControls();
    const SearchRow* currentRow() const;
    // Closes the window, then a rescan of the Sensor window when it is loaded.
    void unloadAndRescan();

    // Stop: the search ends at the probe under way.
    void stopSearch();

    SensorSearch search_;
    bool portOpenedHere_ = false;
    bool closed_ = false;
    // Closed while the search ran: it closes once the search has stopped.
    bool closeAsked_ = false;
    // A new address or an initialisation went out from this window: its closing reads the Sensor
    // window's instrument again.
    bool wrote_ = false;

    QTableWidget* grid = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* cmdStop = nullptr;
    QPushButton* cmdSetAddress = nullptr;
    QLineEdit* txtAddress = nullptr;
    QPushButton* cmdInitialize = nullptr;
    QWidget* buttons_ = nullptr;
};
