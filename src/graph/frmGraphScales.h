#pragma once

// The Display Setup dialog: per axis plot, legend side, limits, grid lines and colours, applied
// to the graph window on Apply or OK. The cells and their rules are graph::DisplaySetup's.

#include "graph/DisplaySetup.h"

#include <QColor>
#include <QDialog>

#include <functional>
#include <optional>

class QKeyEvent;
class QLineEdit;
class QPushButton;
class QTableWidget;

class frmGraphScales : public QDialog {
    Q_OBJECT
public:
    frmGraphScales(graph::ScalesTarget& target, QWidget* parent = nullptr);

    // Fills the dialog and shows it modally; returns when it is closed.
    static void Display(const SensorData& Sensor, const std::array<int, graph::kMaxAxes>& ParamCodes,
                        const std::array<int, graph::kMaxAxes>& LimitSelections, const graph::LimitsTable& Limits,
                        const std::array<int, graph::kMaxAxes>& Digits, graph::ScalesTarget& target,
                        QWidget* parent = nullptr);
    void Load(const SensorData& Sensor, const std::array<int, graph::kMaxAxes>& ParamCodes,
              const std::array<int, graph::kMaxAxes>& LimitSelections, const graph::LimitsTable& Limits,
              const std::array<int, graph::kMaxAxes>& Digits);

    // The colour dialog: the colour chosen, or none when cancelled. Tests replace it.
    static std::function<std::optional<QColor>(const QColor& initial, QWidget* parent)> chooseColour;

    const graph::DisplaySetup& setup() const { return setup_; }
    // Grid row r of the model is table row r - 1 (the headings are the table's header).
    QTableWidget* grid() const { return grid_; }
    QLineEdit* editor() const { return txtEdit_; }

    // A click on a cell (grid row and column as the model counts them).
    void CellClicked(int row, int column);
    // Applies; false when refused (a Min not below its Max, with a message).
    bool Apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void refreshRow(int row);
    void BeginEdit(int row, int column);
    // Commits an open edit; false (with a message, the editor kept) when its text is refused.
    bool CommitEdit();
    // Tab in the grid: the next cell to the right, or OK after the last one.
    void tabRight();
    // A key in the grid that edits Min or Max (F2, Enter, a typed character); true when taken.
    bool gridKeyEdits(QKeyEvent* key);

    graph::ScalesTarget& target_;
    graph::DisplaySetup setup_;
    QTableWidget* grid_ = nullptr;
    QLineEdit* txtEdit_ = nullptr;
    QLineEdit* txtScale_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QPushButton* cmdApply_ = nullptr;
    int editRow_ = 0;
    int editCol_ = 0;
    bool committing_ = false;
};
