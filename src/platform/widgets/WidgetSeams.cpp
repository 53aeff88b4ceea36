#include "platform/widgets/WidgetSeams.h"

#include "platform/FileKind.h"
#include "platform/FileWrite.h"
#include "platform/Platform.h"
#include "platform/widgets/WindowTitle.h"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QTreeView>

namespace platform {

namespace {
QMessageBox::StandardButton toButton(Answer answer)
{
    switch (answer) {
    case Answer::OK: return QMessageBox::Ok;
    case Answer::Cancel: return QMessageBox::Cancel;
    case Answer::Yes: return QMessageBox::Yes;
    case Answer::No: return QMessageBox::No;
    case Answer::Retry: return QMessageBox::Retry;
    case Answer::Abort: return QMessageBox::Abort;
    case Answer::Ignore: return QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

Answer fromButton(int button)
{
    switch (button) {
    case QMessageBox::Cancel: return Answer::Cancel;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Abort: return Answer::Abort;
    case QMessageBox::Ignore: return Answer::Ignore;
    default: return Answer::OK;
    }
}
// The folder a file dialog opens in. A folder the program proposes that does not exist yet (the
// default data folder on a system where it was never made) is made now: a dialog given a missing
// folder opens elsewhere with the folder's name typed in as a file name. When it cannot be made
// the dialog opens in its nearest existing parent.
QString startFolder(const QString& directory)
{
    if (directory.isEmpty() || QFileInfo(directory).isDir())
        return directory;
    if (QDir().mkpath(directory))
        return directory;
    QString parent = QFileInfo(directory).absoluteFilePath();
    while (!QFileInfo(parent).isDir()) {
        const QString up = QFileInfo(parent).absolutePath();
        if (up == parent)
            return QString();
        parent = up;
    }
    return parent;
}

// Qt's own file dialog (used where the desktop offers none) gives the size, type and date
// columns the width of short sample texts and cuts what a folder really lists ("22....KiB",
// "pla...ent"): those columns take the width of what they show and the name the rest, in a
// dialog three quarters as wide as the screen. A desktop's dialog is left as it is.
void fitFileColumns(QFileDialog& dialog)
{
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    if (const QScreen* screen = dialog.screen()) {
        const QRect free = screen->availableGeometry();
        dialog.resize(std::max(dialog.width(), free.width() * 3 / 4), dialog.height());
    }
}

// A long name in a message: its start and its end, so the box stays on the screen.
QString shortened(const QString& text)
{
    constexpr qsizetype kShown = 80;
    if (text.size() <= 2 * kShown + 1)
        return text;
    return text.left(kShown) + QChar(0x2026) + text.right(kShown);
}

// Why a file cannot be saved under the name chosen in a save dialog, naming the folder and giving
// the system's reason; empty when it can be tried. What the dialog cannot tell by itself is
// checked here: a folder that does not exist (typed with a slip, or on a drive that went away),
// a file where a folder should be, a name or a whole path longer than the system takes, and a
// name ending in a blank ("day.sch "), which is refused rather than trimmed: its extension is no
// longer that of its kind, so no list of such files would show it, and a trimmed name could be
// that of a file the dialog did not ask about. The path is checked as the writer opens it, as the
// dialog gives it: "…/nosuch/../x.sch" is in the folder "…/nosuch/..", which the system cannot
// enter when "nosuch" does not exist (Qt's file information would look at the collapsed path
// "…/x.sch" instead). Every writer makes its file beside the one it replaces, so the folder must
// take a new file, also for the name of one that exists: a folder the user may not write, one on a
// read-only disk, one removed while the dialog stood open, and one on a disk too full for a
// writer's first write (or, where the command knows it, for the whole file: RoomNeeded, the box
// then names the room the file takes) are refused here, before anything is done (before an upload asks the
// instrument for a record), rather than by the writer once its work is done. A name that is taken
// by no regular file (a pipe, a device) is refused too, before any question about replacing it:
// no writer of the program writes over one. Whether a regular file that exists may be replaced
// is left to the writer, which tells it in its own words.
QString saveChoiceRefusal(const QString& chosen, int filterIndex)
{
    const qsizetype slash = chosen.lastIndexOf(QLatin1Char('/'));
    const QString name = chosen.mid(slash + 1);
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : chosen.left(slash);
    const auto refusal = [&](const QString& reason) {
        return QStringLiteral("\"%1\" cannot be saved in the folder \"%2\": %3.\r\nNothing was saved. Choose another "
                              "folder or name.")
            .arg(shortened(name), shortened(QDir::toNativeSeparators(folder)), reason);
    };
    if (!name.isEmpty() && name.back().isSpace())
        return refusal(QStringLiteral("the name ends in a blank"));
    struct stat st {};
    int error = 0;
    if (::stat(QFile::encodeName(chosen).constData(), &st) == 0) {
        // An existing name is a folder the dialog enters, or a file the command replaces.
        if (S_ISDIR(st.st_mode))
            return {};
        if (!S_ISREG(st.st_mode))
            return refusal(QStringLiteral("it is %1, not a regular file").arg(NotRegularKind(chosen)));
    } else if ((error = errno) == ENOENT) {
        // A new name: its folder must be there.
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
            error = errno;
        else if (!S_ISDIR(st.st_mode))
            error = ENOTDIR;
        else
            error = 0;
    }
    if (error != 0)
        return refusal(SystemErrorText(error));
    // Room for the file the command writes, where it knows its size.
    const qint64 room = RoomNeeded::For(chosen, filterIndex);
    error = FolderWriteError(folder, room);
    if (error == 0)
        return {};
    if (room > FolderProbeBytes && (error == ENOSPC || error == EDQUOT || error == EFBIG))
        return refusal(QStringLiteral("%1 for a file of %2").arg(SystemErrorText(error), RoomText(room)));
    return refusal(SystemErrorText(error));
}

// Tells why the choice cannot be saved, in a box titled as the dialog; false when it can be tried.
bool refused(const QString& chosen, const QString& title, int filterIndex)
{
    const QString refusal = saveChoiceRefusal(chosen, filterIndex);
    if (refusal.isEmpty())
        return false;
    platform::prompts().message(refusal, platform::Icon::Warning, platform::Buttons::OK, title, platform::Answer::OK);
    return true;
}

// A save dialog that asks about an existing file through the program's own question box, where
// a name is shown as it stands (Qt's own box takes a name that looks like markup for rich text).
// No keeps the dialog open as the user left it. A desktop's own dialog asks in its own way.
// A name that cannot be saved (saveChoiceRefusal) is told at once and the dialog stays open for
// another; a desktop's own dialog has closed by then and is opened again (reopened()).
class SaveDialog : public QFileDialog {
public:
    SaveDialog(const QString& title, const QString& directory, const QString& filter, platform::ExistingFile existing,
               const QString& defaultSuffix)
        : QFileDialog(QApplication::activeWindow(), title, startFolder(directory), filter),
          asks_(existing == platform::ExistingFile::DialogAsks)
    {
        fitFileColumns(*this);
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        setOption(QFileDialog::DontConfirmOverwrite, !asks_);
        // The name typed without an extension is given this one; the dialog returns, and asks
        // about, the name with it.
        setDefaultSuffix(defaultSuffix);
    }

    // After a run that ended with Files chosen: whether the first can be saved. When it cannot,
    // the user is told and the dialog runs again; false once the user has made a choice that can
    // be tried or cancelled.
    bool reopened(const QStringList& files)
    {
        return !files.isEmpty() && refused(files.constFirst(), windowTitle(), filterIndex());
    }

    // The filter chosen, 1 for the first.
    int filterIndex() const { return std::max<int>(1, int(nameFilters().indexOf(selectedNameFilter())) + 1); }

    void accept() override
    {
        const auto* typed = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const bool ownWidgets = typed && typed->isVisible();
        // A proposed pattern ("*.map") is no name: the dialog stays open for one.
        const QString typedName = ownWidgets ? QFileInfo(typed->text()).fileName() : QString();
        if (typedName.contains(QLatin1Char('*')) || typedName.contains(QLatin1Char('?')))
            return;
        const QStringList files = ownWidgets ? selectedFiles() : QStringList();
        // The dialog gives a typed name its kind's extension ("day " becomes "day .sch"): a name
        // typed with a blank at its end is refused as typed, as it is where no extension is added.
        if (!files.isEmpty() && !typedName.isEmpty() && typedName.back().isSpace()) {
            refused(QFileInfo(files.constFirst()).path() + QLatin1Char('/') + typedName, windowTitle(), filterIndex());
            return;
        }
        if (!files.isEmpty() && refused(files.constFirst(), windowTitle(), filterIndex()))
            return;
        const QFileInfo chosen(files.value(0));
        if (!asks_ || files.isEmpty() || !chosen.exists() || chosen.isDir()) {
            QFileDialog::accept();
            return;
        }
        if (platform::prompts().message(
                QStringLiteral("%1 already exists.\r\nDo you want to replace it?").arg(chosen.fileName()),
                platform::Icon::Warning, platform::Buttons::YesNo, windowTitle(), platform::Answer::No) != platform::Answer::Yes)
            return;
        // Asked: the dialog takes the name without its own question.
        setOption(QFileDialog::DontConfirmOverwrite, true);
        QFileDialog::accept();
        setOption(QFileDialog::DontConfirmOverwrite, false);
    }

private:
    bool asks_;
};

}  // namespace

Answer WidgetPrompts::message(const QString& text, Icon icon, Buttons buttons, const QString& title,
                              Answer defaultAnswer)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    // Messages name connections, instruments, sessions and files: shown as they stand, never
    // taken for markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (icon) {
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    }
    QMessageBox::StandardButtons set;
    switch (buttons) {
    case Buttons::OK: set = QMessageBox::Ok; break;
    case Buttons::OKCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
    case Buttons::YesNo: set = QMessageBox::Yes | QMessageBox::No; break;
    case Buttons::YesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case Buttons::RetryCancel: set = QMessageBox::Retry | QMessageBox::Cancel; break;
    case Buttons::AbortRetryIgnore: set = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
    }
    box.setStandardButtons(set);
    if (set.testFlag(toButton(defaultAnswer)))
        box.setDefaultButton(toButton(defaultAnswer));
    // A short text ("Complete") leaves the box narrower than its title: a row as wide as the
    // title needs keeps the frame from cutting it.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const QMargins m = grid->contentsMargins();
        grid->addItem(new QSpacerItem(std::max(0, widgets::TitleWidth(&box) - m.left() - m.right()), 0,
                                      QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
    }
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const int result = box.exec();
    QGuiApplication::restoreOverrideCursor();
    return fromButton(result);
}

QString WidgetPrompts::getSaveFileName(const QString& title, const QString& directory, const QString& proposedName,
                                       const QString& filter, ExistingFile existing, const QString& selectedFilter,
                                       const QString& defaultSuffix)
{
    SaveDialog dialog(title, directory, filter, existing, defaultSuffix);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (!selectedFilter.isEmpty())
        dialog.selectNameFilter(selectedFilter);
    if (!proposedName.isEmpty())
        dialog.selectFile(proposedName);
    bool accepted = false;
    do {
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
        accepted = dialog.exec() == QDialog::Accepted;
        QGuiApplication::restoreOverrideCursor();
    } while (accepted && dialog.reopened(dialog.selectedFiles()));
    if (!accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString WidgetPrompts::getOpenFileName(const QString& title, const QString& directory, const QString& proposedName,
                                       const QString& filter)
{
    QFileDialog dialog(QApplication::activeWindow(), title, startFolder(directory), filter);
    fitFileColumns(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!proposedName.isEmpty() && !proposedName.contains(QLatin1Char('*')))
        dialog.selectFile(proposedName);
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    QGuiApplication::restoreOverrideCursor();
    if (!accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

namespace {

Prompts::FileChoice runFileDialog(QFileDialog& dialog, const QString& filter, int filterIndex)
{
    const QStringList filters = filter.split(QStringLiteral(";;"));
    if (filterIndex >= 1 && filterIndex <= filters.size())
        dialog.selectNameFilter(filters.at(filterIndex - 1));
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    QGuiApplication::restoreOverrideCursor();
    Prompts::FileChoice choice;
    choice.filterIndex = std::max<int>(1, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1);
    if (accepted)
        choice.files = dialog.selectedFiles();
    return choice;
}

}  // namespace

Prompts::FileChoice WidgetPrompts::getOpenFileNames(const QString& title, const QString& directory,
                                                    const QString& proposedName, const QString& filter,
                                                    int filterIndex, bool multiple)
{
    QFileDialog dialog(QApplication::activeWindow(), title, startFolder(directory), filter);
    fitFileColumns(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!proposedName.isEmpty())
        dialog.selectFile(proposedName);
    return runFileDialog(dialog, filter, filterIndex);
}

Prompts::FileChoice WidgetPrompts::getSaveFileNameIndexed(const QString& title, const QString& directory,
                                                          const QString& proposedName, const QString& filter,
                                                          int filterIndex, ExistingFile existing)
{
    SaveDialog dialog(title, directory, filter, existing, QString());
    if (!proposedName.isEmpty())
        dialog.selectFile(proposedName);
    FileChoice choice = runFileDialog(dialog, filter, filterIndex);
    while (dialog.reopened(choice.files))
        choice = runFileDialog(dialog, filter, choice.filterIndex);
    return choice;
}

QString WidgetPrompts::getExistingDirectory(const QString& prompt, const QString& directory)
{
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const QString chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), prompt, startFolder(directory),
                                                             QFileDialog::ShowDirsOnly);
    QGuiApplication::restoreOverrideCursor();
    return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen);
}

bool WidgetDesktop::ctrlDown()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

bool WidgetDesktop::altDown()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

void WidgetDesktop::beep() { QApplication::beep(); }

Pointer WidgetDesktop::pointer()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor ? Pointer::Hourglass : Pointer::Default;
}

void WidgetDesktop::setPointer(Pointer pointer)
{
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    if (pointer == Pointer::Hourglass)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

bool WidgetDesktop::openDocument(const QString& target)
{
    const QUrl url = QFileInfo::exists(target) ? QUrl::fromLocalFile(target) : QUrl::fromUserInput(target);
    return QDesktopServices::openUrl(url);
}

}  // namespace platform
