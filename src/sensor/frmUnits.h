#pragma once

// "Select Display Units": one drop-down list of units per channel type, and whether thermistor
// channels show their resistance. The tables and the rules live in Units (core); this dialog
// builds the rows from them and hands the choice back.

#include <QDialog>
#include <QVector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class frmUnits : public QDialog {
    Q_OBJECT
public:
    explicit frmUnits(QWidget* parent = nullptr);

    // Reads "units.inf" and the settings into the tables (start-up); see Units::ReadUnits.
    static bool ReadUnits();
    // Builds the dialog and shows it modally; returns when it is closed. True when closed by OK.
    static bool Display(QWidget* parent = nullptr);

    void cmdOK_Click();
    void cmdCancel_Click();

    // Controls, by the names the rest of the program knows them by. Index 0 of each array is the
    // hidden template; index k is the row of ParamCode k.
    QVector<QLabel*> lblUnits;
    QVector<QComboBox*> cboUnits;
    QCheckBox* chkThermistor = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    // Creates the rows of the parameters, places them and fills them from the tables.
    void BuildRows();
};
