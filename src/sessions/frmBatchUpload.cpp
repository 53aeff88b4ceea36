/*
 * Asks for the upload folder in a modal dialog and, once one is accepted, passes it with the rows
 * to BatchUpload. All checks of the folder happen on OK, while the dialog is still open, so the
 * upload starts only with a folder that has passed them. The room check comes in from the caller
 * as a function, which keeps the dialog free of any knowledge of the rows. An empty text is the
 * single sign of a cancel, from the dialog's result_ through Display to the upload.
 */
#include "sessions/frmBatchUpload.h"

#include "sessions/BatchUpload.h"

#include "link/Globals.h"
#include "platform/FileWrite.h"
#include "platform/Platform.h"
#include "platform/widgets/DialogButtons.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"
#include "platform/widgets/WindowTitle.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Points at a dialog on Display's stack, so it must be cleared before that dialog is gone. It does
// not own it.
frmBatchUploadFolder* gShown = nullptr;
}  // namespace

namespace sessions {

// The room check holds rows by reference, which is sound because Display is modal and has
// returned, dialog and function included, before the upload changes them.
void UploadSelectedSensors(QWidget* owner, std::vector<BatchRow>& rows, BatchView& view)
{
    // The folder must have the room for the rows' files, as the Sensor window last read their
    // instruments, before any of them is read.
    QString folder = frmBatchUploadFolder::Display(
        owner, [&rows](const QString& chosen) { return BatchUpload::RoomRefusal(chosen, rows); });
    if (folder.isEmpty())
        return;
    BatchUpload::UploadSelectedSensors(folder, rows, view);
}

}  // namespace sessions

frmBatchUploadFolder* frmBatchUploadFolder::Instance() { return gShown; }

QString frmBatchUploadFolder::Display(QWidget* owner, RoomCheck roomCheck)
{
    frmBatchUploadFolder dialog(owner ? owner : services::mainWindow().Widget());
    dialog.roomCheck_ = std::move(roomCheck);
    gShown = &dialog;
    dialog.exec();
    gShown = nullptr;
    // Still empty unless OK accepted a folder, so the dialog's exit code need not be looked at.
    return dialog.result_;
}

frmBatchUploadFolder::frmBatchUploadFolder(QWidget* parent)
    : QDialog(parent, widgets::WithoutMinMaxButtons(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                  Qt::MSWindowsFixedSizeDialogHint))
{
    setObjectName(QStringLiteral("frmBatchUploadFolder"));
    setWindowTitle(QStringLiteral("Select Batch Upload Folder"));
    setFont(look::SansFont(8.25));
    // Starts with the default path from the preferences; it is checked on OK like a typed one.
    FolderName = new QLineEdit(gPrefs.gsDefaultPath, this);
    FolderName->setObjectName(QStringLiteral("FolderName"));
    FolderName->setMinimumWidth(look::Px(4800));
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), this);
    browse->setObjectName(QStringLiteral("cmdBrowse"));
    const widgets::OkCancel buttons = widgets::MakeOkCancel(this);
    connect(browse, &QPushButton::clicked, this, [this] { cmdBrowse_Click(); });
    connect(buttons.ok, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(FolderName, 0, 0, 1, 3);
    grid->addWidget(browse, 0, 3);
    grid->addWidget(buttons.ok, 1, 2);
    grid->addWidget(buttons.cancel, 1, 3);
    // The dialog keeps the size its layout asks for and cannot be resized by the user.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

frmBatchUploadFolder::~frmBatchUploadFolder()
{
    // A dialog built without Display is not the one registered, and its end must not clear the
    // pointer to another.
    if (gShown == this)
        gShown = nullptr;
}

void frmBatchUploadFolder::cmdBrowse_Click()
{
    // The folder in the box is where browsing begins. An empty answer means the choice was
    // cancelled and leaves the box as it is.
    const QString folder = platform::prompts().getExistingDirectory(
        QStringLiteral("Select a folder where you want to save your files."), FolderName->text());
    if (!folder.isEmpty())
        FolderName->setText(folder);
}

void frmBatchUploadFolder::cmdOK_Click()
{
    const QString folder = FolderName->text();
    // isDir is also false for the path of an existing file, so that is refused with the same
    // message.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        platform::prompts().message(QStringLiteral("Specified Path Does Not Exist"), platform::Icon::Warning,
                                    platform::Buttons::OK, QStringLiteral("Quorvex - Select batch upload folder"),
                                    platform::Answer::OK);
        FolderName->setFocus(Qt::OtherFocusReason);
        FolderName->selectAll();
        return;
    }
    // Every instrument's file is made in the folder: one that takes no file (the user may not
    // write it, or it is on a read-only disk) is refused now, before any instrument is asked for
    // its session, rather than told row by row once the whole batch has run.
    if (const int error = platform::FolderWriteError(folder)) {
        platform::prompts().message(QStringLiteral("Nothing can be saved in the folder \"%1\": %2.\r\nNothing was "
                                                   "uploaded. Choose another folder.")
                                        .arg(QDir::toNativeSeparators(folder), platform::SystemErrorText(error)),
                                    platform::Icon::Warning, platform::Buttons::OK,
                                    QStringLiteral("Quorvex - Select batch upload folder"), platform::Answer::OK);
        FolderName->setFocus(Qt::OtherFocusReason);
        FolderName->selectAll();
        return;
    }
    // The room check is optional: calling an empty std::function would throw, so without one the
    // refusal is simply empty. It comes last, when the folder is known to exist and to take files.
    if (const QString refusal = roomCheck_ ? roomCheck_(folder) : QString(); !refusal.isEmpty()) {
        platform::prompts().message(refusal, platform::Icon::Warning, platform::Buttons::OK,
                                    QStringLiteral("Quorvex - Select batch upload folder"), platform::Answer::OK);
        FolderName->setFocus(Qt::OtherFocusReason);
        FolderName->selectAll();
        return;
    }
    // Set just before accept and nowhere else, so a refused folder followed by Cancel still
    // returns an empty text.
    result_ = folder;
    accept();
}
