#include "platform/widgets/WidgetSeams.h"

#include "platform/Platform.h"
#include "platform/widgets/WindowTitle.h"

#include <algorithm>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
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

// A save dialog that asks about an existing file through the program's own question box, where
// a name is shown as it stands (Qt's own box takes a name that looks like markup for rich text).
// No keeps the dialog open as the user left it. A desktop's own dialog asks in its own way.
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

    void accept() override
    {
        const auto* typed = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const bool ownWidgets = typed && typed->isVisible();
        // A proposed pattern ("*.map") is no name: the dialog stays open for one.
        const QString typedName = ownWidgets ? QFileInfo(typed->text()).fileName() : QString();
        if (typedName.contains(QLatin1Char('*')) || typedName.contains(QLatin1Char('?')))
            return;
        const QStringList files = ownWidgets && asks_ ? selectedFiles() : QStringList();
        const QFileInfo chosen(files.value(0));
        if (files.isEmpty() || !chosen.exists() || chosen.isDir()) {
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
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    QGuiApplication::restoreOverrideCursor();
    if (!accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString chosen = dialog.selectedFiles().constFirst();
    // The folder must exist: the dialog does not create one.
    if (!QFileInfo(chosen).absoluteDir().exists())
        return {};
    return chosen;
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
    if (!choice.files.isEmpty() && !QFileInfo(choice.files.constFirst()).absoluteDir().exists())
        choice.files.clear();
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
