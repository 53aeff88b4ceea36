#pragma once

#include "settings/ChannelRanges.h"
#include "shell/frmSettingsDialog.h"

#include <QVector>

class QComboBox;

// "Set Sensor Range": range code, scale and offset of each channel row, from the range table.
class frmRange : public frmSettingsDialog {
    Q_OBJECT
public:
    static void Display(CSensor& sensor);

    explicit frmRange(QWidget* parent = nullptr);
    bool Load(CSensor& sensor);

    // The user chose an entry of row Index.
    void cboParam_Click(int index);
    bool txtScale_Validate(int index);
    bool txtOffset_Validate(int index);
    void cmdOK_Click();

    QPushButton* cmdOK = nullptr;
    QVector<QLabel*> lblParam;
    QVector<QComboBox*> cboParam;
    QVector<QLineEdit*> txtScale;
    QVector<QLineEdit*> txtOffset;

private:
    void addRow(int index);
    // Puts the chosen record's scale and offset into the row's boxes and colours them.
    void applyChoice(int index);

    QVector<SensorRange> table_;
    QVector<ChannelRanges::Row> rows_;
    QWidget* grid_ = nullptr;
};
