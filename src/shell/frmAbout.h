#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The About box: the program's picture with its description, version and comments, the contact
// lines (the web address opens the web page) and the legal notices. A click on the picture moves
// the fonts of every control on by one step, a way to compare them.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    // Shows the box modally; returns when it is closed.
    static void Display();

    explicit frmAbout(QWidget* parent = nullptr);

    // One click on the picture.
    void Image1_Click();
    // A click on the web address.
    void lblLink_Click();

    // The family the fonts move to from the default one (the platform's sans-serif font).
    static QString AlternateFamily();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* image_ = nullptr;
    QLabel* link_ = nullptr;
};
