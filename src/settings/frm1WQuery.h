#pragma once

// "Configure 1-Wire Sensors": the probe IDs of the 32 1-Wire channels of the selected instrument
// beside the list of known IDs kept on the PC. An ID from the list can be assigned to a channel,
// a channel's ID saved to the list, and, in query mode, the one probe attached to the instrument
// read into a channel. The table and list logic lives in OneWireTable.h.

#include "settings/OneWireTable.h"
#include "shell/DialogWrites.h"

#include <QDialog>

#include <array>
#include <memory>

class CSensor;
class QLabel;
class QPushButton;
class QTableWidget;

class frm1WQuery : public QDialog {
    Q_OBJECT
public:
    explicit frm1WQuery(QWidget* parent = nullptr);
    ~frm1WQuery() override;

    // Opens modally on the instrument (nothing without one); QueryMode is the check state of the
    // main window's "Enable 1-Wire Query".
    static void Display(CSensor* sensor, bool queryMode);
    // The opening steps; false without an instrument.
    bool Form_Load(CSensor* sensor, bool queryMode);

    QTableWidget* fgSensorID = nullptr;
    QTableWidget* fgSelect = nullptr;
    QPushButton* btAdd = nullptr;
    QPushButton* btSave = nullptr;
    QPushButton* btSaveAll = nullptr;
    QPushButton* btQuery = nullptr;
    QPushButton* btExit = nullptr;
    std::array<QLabel*, 6> lblQueryHelp{};

    void fgSensorID_EnterCell();
    void fgSelect_EnterCell();
    void btAdd_Click();
    void btSave_Click();
    void btSaveAll_Click();
    void btQuery_Click();
    void btExit_Click();

    // The selected channel (1 to 32, 0 before the first selection) and list row (1 = the first).
    int SelectedChannel() const { return channel_; }
    int SelectedListRow() const { return listRow_; }

private:
    void EnsureIdList();
    void LoadIdList();
    void LoadSensorTable();
    void ShowTable();
    void SaveIds(const QStringList& ids);
    void DisableButtons();
    void EnableButtons();
    void showError(const QString& text);
    // A line for Button's writes: a port lost while the window was open is opened again once it
    // is back, and Button writes only into the instrument the window was opened for
    // (DialogWrites::LineForWriting); false, after one box that says why and names Button and
    // Close, when there is none.
    bool LineForWriting(const QPushButton* button);

    std::unique_ptr<OneWire::SensorTable> table_;
    std::unique_ptr<InstrumentGate> gate_;
    std::unique_ptr<OneWire::IdList> list_;
    bool queryMode_ = false;
    int channel_ = 0;
    int listRow_ = 1;
};
