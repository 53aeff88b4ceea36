#pragma once

// The Batch Operations window: the instruments of the Sensor window's tree with a tick each; OK
// runs one operation (erase all sessions, upload, or start the batch session) over the ticked
// ones and shows each instrument's progress and outcome in its Status column, red for a failure.
//
// The operations are core functions (BatchErase, BatchStart, the batch upload) over the rows this
// window keeps; they report through the BatchView side of the window.

#include "sessions/BatchRows.h"
#include "sessions/BatchStart.h"

#include <QDialog>

#include <array>
#include <vector>

class CSensor;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class SensorTree;

class frmBatchOperations : public QDialog, private sessions::BatchView {
public:
    // Shown modally over the main window with the Sensor window's current instrument; nothing is
    // shown when the pre-check refuses or the list is empty ("No sensors available.").
    static void DisplayErase(CSensor* sensor);
    static void DisplayUpload(CSensor* sensor);
    static void DisplayStart(CSensor* sensor, const sessions::BatchStartJob& job);

    explicit frmBatchOperations(QWidget* parent = nullptr);

    // Lists the tree's instruments. False when the window is to unload at once: no instrument,
    // or the instrument is not initialised (a beep).
    bool Form_Load(CSensor* sensor, SensorTree* tree);
    // "ERASE", "UPLOAD" or "START" with the window's caption.
    void SetMode(const QString& mode);
    void SetStartJob(const sessions::BatchStartJob& job) { job_ = job; }

    void cmdSelect_Click(int index);
    void cmdOK_Click();
    void cmdCancel_Click();

    // The progress label's words after Cancel: how many of the ticked sensors were done before it
    // (each row says what was done to its own, and what was not).
    static QString CancelledText(const std::vector<sessions::BatchRow>& rows);

    // State for the tests.
    const std::vector<sessions::BatchRow>& rows() const { return rows_; }
    QString mode() const { return mode_; }
    QTreeWidget* list() const { return lv; }
    // Ticks or clears row i as a click on its box would.
    void setTicked(int row, bool ticked);

private:
    // BatchView
    void RowChanged(int row) override;
    void Progress(const QString& text) override;
    bool Cancelled() override { return cancelled_; }

    void buildControls();
    void Form_Resize();
    void lv_ItemCheck(QTreeWidgetItem* item);
    void showRow(int row);
    // The progress label's text (in full as its tool tip), laid out with "Please wait." after it.
    void showProgress(const QString& text);
    void placeProgress();
    void showRunning();
    bool runOperation();
    // Cancel while the operation runs: the request under way ends, nothing more is sent.
    void cancelRun();
    // Row was left by Cancel before anything was sent to its instrument.
    static bool notSent(const sessions::BatchRow& row);

    void resizeEvent(QResizeEvent* event) override;
    void reject() override;

    CSensor* sensor_ = nullptr;
    SensorTree* tree_ = nullptr;
    QString mode_;
    sessions::BatchStartJob job_;
    std::vector<sessions::BatchRow> rows_;
    bool filling_ = false;
    bool running_ = false;
    bool cancelled_ = false;
    QString progress_;  // the progress label's whole text

    QLabel* Label1 = nullptr;
    std::array<QPushButton*, 2> cmdSelect{};
    QTreeWidget* lv = nullptr;
    QWidget* Picture1 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* lblPleaseWait = nullptr;
    QLabel* lblProgress = nullptr;
    QLabel* lblSensor = nullptr;
};
