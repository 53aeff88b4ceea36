#pragma once

#include <QDialog>

class QComboBox;

// "Scan Selected Address Range": a first and a last address, rescanned on OK.
class frmScanSelect : public QDialog {
    Q_OBJECT
public:
    // Both addresses start at SensorAddr (0 or less counts as 1); shown modally.
    static void Display(int SensorAddr);

    explicit frmScanSelect(int SensorAddr, QWidget* parent = nullptr);
    void cboMinSensor_Click();
    void cboMaxSensor_Click();
    // OK: the dialog hides, the Sensor window rescans the range, then the dialog closes.
    void cmdOK_Click();

private:
    void fill(QComboBox* list, int first, int last, const QString& select);

    bool refilling_ = false;
    QString minRemembered_, maxRemembered_;
    QComboBox* cboMinSensor = nullptr;
    QComboBox* cboMaxSensor = nullptr;
};
