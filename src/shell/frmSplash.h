#pragma once

#include <QFrame>

class QLabel;

// The window shown while the program starts: the program's picture, its version, description
// and comments, the contact lines and the legal notices. A click on the picture or on any text
// but the legal one sets Canceled, which ends the start-up's wait.
class frmSplash : public QFrame {
    Q_OBJECT
public:
    // Loads the window (its load step), sets the version text, shows it without blocking and
    // repaints it at once.
    static void Display();
    // True after a click on the picture or a text label (but the legal text).
    static bool Canceled();
    // Closes and deletes the window.
    static void Unload();
    // The loaded window, nullptr when none.
    static frmSplash* instance();

    explicit frmSplash(QWidget* parent = nullptr);
    ~frmSplash() override;

    bool canceled = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* image_ = nullptr;
};
