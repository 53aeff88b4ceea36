#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// The password lock on the advanced configuration. Verify mode asks for the password and sets
// gbAdvancedUnlocked when it is right; new-password mode stores a new password typed twice.
// Cancel (or Esc) clears gbAdvancedUnlocked in both modes.
class frmPassword : public QDialog {
    Q_OBJECT
public:
    // Test mode: unlocks at once without a dialog. Otherwise clears the lock and asks modally,
    // with Title as the prompt (the dialog's own prompt when empty). The caller then reads
    // gbAdvancedUnlocked.
    static void VerifyPassword(const QString& title);
    // Asks modally for a new password in both boxes and stores its hash.
    static void NewPassword();

    explicit frmPassword(QWidget* parent = nullptr);
    // Verify mode while the second box is hidden, new-password mode while it is shown.
    bool VerifyMode() const;

    void cmdOK_Click();
    void cmdCancel_Click();

    // Esc and closing the window are Cancel.
    void reject() override;

private:
    void setVerifyMode(const QString& title);
    void setNewPasswordMode();
    // A box shows the warning with the dialog's caption as its title; the dialog stays open.
    void warn(const QString& text);

    QLabel* lblPassword_ = nullptr;
    QLabel* lblVerify_ = nullptr;
    QLineEdit* txtPassword_ = nullptr;
    QLineEdit* txtPWAgain_ = nullptr;
};
