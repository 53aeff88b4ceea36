/*
 * Implements two folder dialogs with one class, where sensorFolder_ selects the texts, the folder
 * shown first and the FolderOptions function that saves. Browsing and resetting only change the
 * text box; nothing is stored until cmdOK_Click finds that the folder exists. frmSensorFolder adds
 * its reset button to the grid that the base constructor has already built.
 */
#include "shell/frmDefaultFolder.h"

#include "link/Globals.h"
#include "platform/widgets/DialogButtons.h"
#include "platform/Platform.h"
#include "shell/FolderOptions.h"
#include "shell/ui/Look.h"
#include "platform/widgets/WindowTitle.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The public constructor gives the data-folder form; the sensor form is reached through the
// protected one.
frmDefaultFolder::frmDefaultFolder(QWidget* parent) : frmDefaultFolder(parent, false) {}

frmDefaultFolder::frmDefaultFolder(QWidget* parent, bool sensorFolder)
    : QDialog(parent, widgets::WithoutMinMaxButtons(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                  Qt::MSWindowsFixedSizeDialogHint)),
      sensorFolder_(sensorFolder)
{
    setObjectName(sensorFolder ? QStringLiteral("frmSensorFolder") : QStringLiteral("frmDefaultFolder"));
    setWindowTitle(sensorFolder ? QStringLiteral("Select 1-Wire ID Folder") : QStringLiteral("Select Default Data Folder"));
    setFont(look::SansFont(9.75));

    auto* grid = new QGridLayout(this);
    // Counts the grid rows in use, so the explanation of the sensor form pushes the later rows
    // down by one.
    int row = 0;
    if (sensorFolder) {
        auto* text = new QLabel(
            QStringLiteral("If using 1-Wire devices, select folder for 1-Wire ID table. Default is installation folder."), this);
        text->setWordWrap(true);
        grid->addWidget(text, row++, 0, 1, 4);
    }
    FolderName = new QLineEdit(this);
    FolderName->setObjectName(QStringLiteral("FolderName"));
    FolderName->setMinimumWidth(look::Px(5400));
    FolderName->setText(sensorFolder ? FolderOptions::SensorFolder() : gPrefs.gsDefaultPath);
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), this);
    browse->setObjectName(QStringLiteral("cmdBrowse"));
    connect(browse, &QPushButton::clicked, this, &frmDefaultFolder::cmdBrowse_Click);
    grid->addWidget(FolderName, row, 0, 1, 3);
    // The row advances only after the second widget, which keeps the box and its button side by
    // side and puts OK and Cancel below them.
    grid->addWidget(browse, row++, 3);

    const auto [ok, cancel] = widgets::MakeOkCancel(this);
    connect(ok, &QPushButton::clicked, this, &frmDefaultFolder::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    grid->addWidget(ok, row, 2);
    grid->addWidget(cancel, row, 3);
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

void frmDefaultFolder::cmdBrowse_Click()
{
    const QString prompt = sensorFolder_ ? QStringLiteral("Select a folder to be your Sensor Folder")
                                         : QStringLiteral("Select a folder to be your Default Folder");
    const QString chosen = platform::prompts().getExistingDirectory(prompt, FolderName->text());
    // An empty result means that no folder was chosen, so the text already in the box is kept.
    if (!chosen.isEmpty())
        FolderName->setText(chosen);
}

void frmDefaultFolder::cmdOK_Click()
{
    const QString path = FolderName->text();
    // The check is made here because the box accepts any typed text, and a folder picked earlier
    // may have gone since.
    if (!FolderOptions::IsExistingFolder(path)) {
        platform::prompts().warning(QStringLiteral("Specified Path Does Not Exist"),
                                    QStringLiteral("Quorvex - Set Default Folder"));
        return;
    }
    if (sensorFolder_)
        FolderOptions::SaveSensorFolder(path);
    else
        FolderOptions::SaveDefaultPath(path);
    accept();
}

frmSensorFolder::frmSensorFolder(QWidget* parent) : frmDefaultFolder(parent, true)
{
    auto* reset = new QPushButton(QStringLiteral("Reset to Factory Default"), this);
    reset->setObjectName(QStringLiteral("cmdReset"));
    connect(reset, &QPushButton::clicked, this, &frmSensorFolder::cmdReset_Click);
    // The last row is the one with OK and Cancel. Here the explanation is row 0, the folder row 1
    // and the buttons row 2, so rowCount() - 1 is 2 and the reset button takes columns 0 and 1,
    // left of OK in column 2.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(reset, grid->rowCount() - 1, 0, 1, 2, Qt::AlignLeft);
}

// Only fills in the box; the program's folder then passes through the same check and save as any
// other path when OK is clicked.
void frmSensorFolder::cmdReset_Click() { FolderName->setText(platform::places().programDir()); }
