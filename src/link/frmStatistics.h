#pragma once

// The Modbus statistics window: per address the link's counters (packets, errors, retries,
// timeouts, CRC errors), a throughput bar for the selected row, a refresh every 2 seconds and
// "Clear!". A modeless tool window; the link counts whether it is open or not.

#include <QMainWindow>

class QAction;
class QFrame;
class QLabel;
class QTableWidget;
class QTimer;

class frmStatistics : public QMainWindow {
    Q_OBJECT
public:
    // Loads the window if needed (restoring its position), rebuilds the rows, shows it modeless
    // and brings it to the front.
    static void Display();
    // Rebuilds the rows from glSensorCodes and refreshes the counters; nothing while the window is
    // not loaded.
    static void Scanned();
    // Refreshes the counters of every row and the throughput bar; nothing while not loaded.
    static void Update();
    static bool Loaded();
    // The loaded window, or nullptr.
    static frmStatistics* Instance();

    // "Clear!": every counter of every address to 0, then the rows rebuilt.
    void Clear();

    QAction* mnuClear = nullptr;
    QLabel* lblThroughput = nullptr;   // "Throughput:"
    QFrame* picThroughput = nullptr;   // the green box
    QFrame* shpErrors = nullptr;       // the red bar inside it
    QLabel* lblPercent = nullptr;      // the percentage over both
    QTableWidget* grid = nullptr;
    QTimer* tmrUpdate = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Esc closes the window, wherever the focus is in it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    frmStatistics();
    ~frmStatistics() override;
    void rebuildRows();
    void refreshCounters();
    void refreshBar();
    // The width (pixels) that shows every column of the grid and the whole top strip.
    int gridWidth() const;
    int twipsX(double twips) const;
    int twipsY(double twips) const;
};
