#pragma once

#include <QDialog>

class QLineEdit;

// "Set Default Company Name": the company name printed as the title of data pages.
class frmCompanyName : public QDialog {
    Q_OBJECT
public:
    explicit frmCompanyName(QWidget* parent = nullptr);
    // OK: takes the text (an empty one included), stores it and closes.
    void cmdOK_Click();

private:
    QLineEdit* txtCompanyName_ = nullptr;
};
