/*
 * Lets the user edit the default company name. The constructor fills the box from
 * gPrefs.gsCompanyName, and OK hands the text to FolderOptions::SaveCompanyName before closing;
 * Cancel closes without saving.
 */
#include "shell/frmCompanyName.h"

#include "link/Globals.h"
#include "shell/FolderOptions.h"
#include "shell/ui/Look.h"
#include "platform/widgets/WindowTitle.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

frmCompanyName::frmCompanyName(QWidget* parent)
    : QDialog(parent, widgets::WithoutMinMaxButtons(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                  Qt::MSWindowsFixedSizeDialogHint))
{
    setObjectName(QStringLiteral("frmCompanyName"));
    setWindowTitle(QStringLiteral("Set Default Company Name"));
    setFont(look::SansFont(9.75));

    auto* label = new QLabel(QStringLiteral("&Company Name:"), this);
    txtCompanyName_ = new QLineEdit(this);
    txtCompanyName_->setObjectName(QStringLiteral("txtCompanyName"));
    // The limit also applies to text set by code: a stored name of 50 characters appears as its
    // first 40, and OK then saves the shortened name.
    txtCompanyName_->setMaxLength(40);
    txtCompanyName_->setText(gPrefs.gsCompanyName);
    txtCompanyName_->setMinimumWidth(look::Px(4200));
    // The buddy makes the label's mnemonic, Alt+C, move the focus to the text box.
    label->setBuddy(txtCompanyName_);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(ok, &QPushButton::clicked, this, &frmCompanyName::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(txtCompanyName_, 0, 1, 1, 3);
    grid->addWidget(ok, 1, 2);
    grid->addWidget(cancel, 1, 3);
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

void frmCompanyName::cmdOK_Click()
{
    // The text is passed on as typed, with surrounding blanks kept.
    FolderOptions::SaveCompanyName(txtCompanyName_->text());
    accept();
}
