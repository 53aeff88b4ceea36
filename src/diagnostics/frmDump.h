#pragma once

// The configuration dump window: one instrument's configuration block (or the block a data file
// keeps) as raw words in hexadecimal or decimal with their characters, or decoded field by
// field. One modeless window for the program; a second Display re-targets it. The tables come
// from diagnostics/DumpViews.

#include "diagnostics/DumpViews.h"
#include "link/Modbus.h"

#include <QPointer>
#include <QWidget>

#include <array>

class CSensor;
class QAction;
class QMenuBar;
class QTableView;
class DumpModel;

class frmDump : public QWidget {
    Q_OBJECT

public:
    ~frmDump() override;

    // The window, or nullptr while it is not loaded.
    static frmDump* Instance();
    // Opens or re-targets the window on Sensor and shows its Function view; View is accepted and
    // not used.
    static void Display(CSensor& Sensor, const QString& View);
    // Installs the Dump and Debug Channel Math windows as the program's diagnostics service.
    static void Install();
    // The window, created (hidden, without an instrument) when it is not loaded.
    static frmDump* Ensure();

    // The View menu: 0 Hex, 1 Decimal, 2 Function.
    void mnuViewMode_Click(int Index);
    // The whole grid to the clipboard.
    void mnuEditCopy_Click();

    // The table shown (for the tests).
    const diagnostics::DumpTable& Table() const { return table_; }
    QTableView* Grid() const { return grid_; }
    // The text of a cell as the grid shows it.
    QString CellText(int row, int column) const;
    int ViewMode() const { return view_; }
    // Puts a table into the grid.
    void Show(const diagnostics::DumpTable& table);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    frmDump();
    void SizeToContent();

    QPointer<CSensor> sensor_;
    QByteArray text_;
    RegisterWords words_;
    diagnostics::DumpTable table_;
    int view_ = 2;

    QMenuBar* menuBar_ = nullptr;
    QTableView* grid_ = nullptr;
    DumpModel* model_ = nullptr;
    QAction* mnuEditCopy_ = nullptr;
    std::array<QAction*, 3> mnuViewMode_{};
};
