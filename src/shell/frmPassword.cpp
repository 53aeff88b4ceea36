#include "shell/frmPassword.h"

#include "link/Globals.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/widgets/DialogButtons.h"
#include "platform/Platform.h"
#include "shell/Main.h"
#include "shell/PasswordLock.h"
#include "shell/ui/Look.h"
#include "platform/widgets/WindowTitle.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// A password box: masked, at most 20 characters; it selects its whole text when it gets the
// focus and keeps it selected when it loses it.
class PasswordBox : public QLineEdit {
public:
    explicit PasswordBox(QWidget* parent) : QLineEdit(parent)
    {
        setEchoMode(QLineEdit::Password);
        setMaxLength(PasswordLock::MaxLength);
    }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QLineEdit::focusInEvent(event);
        Utils::SelectAllText(this);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QLineEdit::focusOutEvent(event);
        selectAll();
        // The focus change may still clear the selection once this returns; select again after it.
        QTimer::singleShot(0, this, [this] {
            if (!hasFocus())
                selectAll();
        });
    }
};

}  // namespace

frmPassword::frmPassword(QWidget* parent)
    : QDialog(parent, widgets::WithoutMinMaxButtons(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                  Qt::MSWindowsFixedSizeDialogHint))
{
    setObjectName(QStringLiteral("frmPassword"));
    setFont(look::SansFont(9.75));

    lblPassword_ = new QLabel(this);
    lblPassword_->setObjectName(QStringLiteral("lblPassword"));
    lblPassword_->setAlignment(Qt::AlignCenter);
    lblPassword_->setWordWrap(true);
    auto* lblEnter = new QLabel(QStringLiteral("&Password:"), this);
    lblEnter->setObjectName(QStringLiteral("lblEnter"));
    lblEnter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtPassword_ = new PasswordBox(this);
    txtPassword_->setObjectName(QStringLiteral("txtPassword"));
    lblEnter->setBuddy(txtPassword_);
    lblVerify_ = new QLabel(QStringLiteral("&Verify:"), this);
    lblVerify_->setObjectName(QStringLiteral("lblVerify"));
    lblVerify_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtPWAgain_ = new PasswordBox(this);
    txtPWAgain_->setObjectName(QStringLiteral("txtPWAgain"));
    lblVerify_->setBuddy(txtPWAgain_);
    txtPassword_->setMinimumWidth(look::Px(2400));

    const auto [ok, cancel] = widgets::MakeOkCancel(this);
    connect(ok, &QPushButton::clicked, this, &frmPassword::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &frmPassword::cmdCancel_Click);

    auto* grid = new QGridLayout(this);
    grid->addWidget(lblPassword_, 0, 0, 1, 4);
    grid->addWidget(lblEnter, 1, 0);
    grid->addWidget(txtPassword_, 1, 1, 1, 3);
    grid->addWidget(lblVerify_, 2, 0);
    grid->addWidget(txtPWAgain_, 2, 1, 1, 3);
    grid->addWidget(ok, 3, 2);
    grid->addWidget(cancel, 3, 3);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // Both boxes start empty with their whole text selected.
    txtPassword_->clear();
    txtPWAgain_->clear();
    txtPassword_->selectAll();
    txtPWAgain_->selectAll();
}

bool frmPassword::VerifyMode() const { return txtPWAgain_->isHidden(); }

void frmPassword::setVerifyMode(const QString& title)
{
    setWindowTitle(QStringLiteral("Enter Password"));
    txtPWAgain_->hide();
    lblVerify_->hide();
    lblPassword_->setText(title.isEmpty() ? QStringLiteral("Enter Password to Access Advanced Configuration Features")
                                          : title);
}

void frmPassword::setNewPasswordMode()
{
    setWindowTitle(QStringLiteral("Change Password"));
    txtPassword_->clear();
    txtPWAgain_->clear();
    lblPassword_->setText(QStringLiteral("Enter New Password in Both Boxes, then Click OK"));
    txtPWAgain_->show();
    lblVerify_->show();
}

namespace {
// The window the password box belongs to: the dialog that asked for it (a service override in a
// calibration dialog), so that the window system keeps that dialog above the main window while
// the box is shown; otherwise the main window.
QWidget* owner()
{
    if (QWidget* active = QApplication::activeModalWidget())
        return active;
    return Main::instance();
}

// Shows the dialog modally, centred on the screen, with the focus in the first box.
void showCentred(frmPassword& dialog)
{
    dialog.adjustSize();
    Utils::CentreOnScreen(&dialog);
    dialog.findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setFocus(Qt::OtherFocusReason);
    dialog.exec();
}
}  // namespace

void frmPassword::VerifyPassword(const QString& title)
{
    if (gMode.gbTestMode) {
        gAccess.gbAdvancedUnlocked = true;
        return;
    }
    gAccess.gbAdvancedUnlocked = false;
    frmPassword dialog(owner());
    dialog.setVerifyMode(title);
    showCentred(dialog);
}

void frmPassword::NewPassword()
{
    frmPassword dialog(owner());
    dialog.setNewPasswordMode();
    showCentred(dialog);
}

void frmPassword::warn(const QString& text)
{
    platform::prompts().message(text, platform::Icon::Warning, platform::Buttons::OK, windowTitle(),
                                platform::Answer::OK);
}

void frmPassword::cmdOK_Click()
{
    if (VerifyMode()) {
        if (PasswordLock::Accepts(txtPassword_->text())) {
            gAccess.gbAdvancedUnlocked = true;
            accept();
        } else {
            warn(QStringLiteral("*** Password is Incorrect"));
            txtPassword_->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    const QString problem = PasswordLock::NewPasswordProblem(txtPassword_->text(), txtPWAgain_->text());
    if (!problem.isEmpty()) {
        warn(problem);
        // Back to the box refused: a password too short is typed again in Password, one that
        // the two boxes do not agree on in Verify.
        (txtPassword_->text().size() < PasswordLock::MinLength ? txtPassword_ : txtPWAgain_)->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A password the settings file did not take is not the password: the dialog stays open.
    if (const QString failure = PasswordLock::StoreNewPassword(txtPWAgain_->text()); !failure.isEmpty()) {
        warn(failure);
        return;
    }
    accept();
}

void frmPassword::cmdCancel_Click() { reject(); }

void frmPassword::reject()
{
    gAccess.gbAdvancedUnlocked = false;
    QDialog::reject();
}
