#pragma once

// The stage picker of the Debug Channel Math window (test mode): a captionless window that drops
// down under a channel's stage box and lists the six stages of the channel's math with their
// present values, units, formulas and reverse formulas. A click on a stage makes it the stage of
// that channel's forced value; any click or the loss of the focus closes it.

#include <QWidget>

class CSensor;
class QTableWidget;

class frmDebugMathPopup : public QWidget {
    Q_OBJECT

public:
    ~frmDebugMathPopup() override;

    static frmDebugMathPopup* Instance();
    static bool Loaded();
    // Fills the picker for Channel (a channel number) of Sensor with the stages' present values
    // Data (six texts, stage 0 first) and shows it at X, Y (screen pixels), kept on the screen's
    // right.
    static void Display(CSensor& Sensor, int Channel, const QStringList& Data, int X, int Y);
    // Closes an open picker.
    static void Close();
    // Moves an open picker to Where (screen pixels).
    static void MoveTo(const QPoint& where);

    // A click on row Row of the grid (0 is the heading: no choice).
    void gridFields_Click(int Row);

    QTableWidget* Grid() const { return gridFields_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    frmDebugMathPopup();
    void ResetColumns();

    QTableWidget* gridFields_ = nullptr;
};
