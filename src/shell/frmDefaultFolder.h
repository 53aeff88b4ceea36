#pragma once

#include <QDialog>

class QLineEdit;

// "Select Default Data Folder" and, with the 1-Wire kind, "Select 1-Wire ID Folder": a folder
// typed or chosen through the folder browser, accepted only when it exists.
class frmDefaultFolder : public QDialog {
    Q_OBJECT
public:
    explicit frmDefaultFolder(QWidget* parent = nullptr);

    void cmdBrowse_Click();
    // OK: refuses a text that names no existing folder with a warning and stays open;
    // otherwise stores the folder and closes.
    void cmdOK_Click();

protected:
    frmDefaultFolder(QWidget* parent, bool sensorFolder);
    QLineEdit* FolderName = nullptr;

private:
    bool sensorFolder_ = false;
};

// "Select 1-Wire ID Folder": the folder of the 1-Wire ID table, with "Reset to Factory Default"
// (the program's own folder).
class frmSensorFolder : public frmDefaultFolder {
    Q_OBJECT
public:
    explicit frmSensorFolder(QWidget* parent = nullptr);
    void cmdReset_Click();
};
