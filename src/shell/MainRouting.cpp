// The main window's child windows: adding one to the MDI area, the active child that the File,
// font-size, Dump and Debug Channel Math commands drive, the FontSize submenu, arranging the
// children and the Window menu's list of them, and dropping a data file on the main window.

#include "shell/Main.h"

#include "link/UtilsGuard.h"
#include "platform/widgets/LiteralText.h"
#include "shell/ChildWindow.h"
#include "shell/CommandTexts.h"
#include "shell/Services.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

QMdiSubWindow* Main::AddChild(QWidget* window, const QIcon& icon, std::function<void()> activated,
                              std::function<void()> deactivated, Qt::WindowFlags flags)
{
    QMdiSubWindow* frame = mdiArea_->addSubWindow(window, flags);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    if (!icon.isNull())
        frame->setWindowIcon(icon);
    frame->hide();
    // Ctrl+F4 and Ctrl+W close the active child window through File > Close, wherever the focus
    // is in the main window; the frame's own system-menu keys would only work while the focus is
    // inside it, and two actions on one key would leave the key doing nothing.
    for (QAction* action : frame->actions())
        if (action->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_F4)))
            action->setShortcuts({});
    children_.insert(frame, {window, std::move(activated), std::move(deactivated)});
    // A window going away is no longer told anything.
    connect(window, &QObject::destroyed, this, [this, frame] {
        children_.remove(frame);
        if (activeChild_ == frame)
            activeChild_ = nullptr;
    });
    if (!childSwitchConnected_) {
        childSwitchConnected_ = true;
        connect(mdiArea_, &QMdiArea::subWindowActivated, this, &Main::childActivated);
    }
    installChildMnemonics();
    installFocusKeeper();
    return frame;
}

void Main::forgetChildren()
{
    // The windows outlive this object's own parts while the frame is taken down.
    delete childMnemonics_;
    childMnemonics_ = nullptr;
    delete greyedFocus_;
    greyedFocus_ = nullptr;
    disconnect(mdiArea_, nullptr, this, nullptr);
    for (const ChildHooks& hooks : std::as_const(children_))
        if (hooks.window)
            disconnect(hooks.window, nullptr, this, nullptr);
    children_.clear();
    activeChild_ = nullptr;
}

void Main::childActivated(QMdiSubWindow* now)
{
    if (now == activeChild_)
        return;
    // The window left behind is told first, then the one in front: what the one in front sets up
    // (the FontSize submenu, the File menu) is what stays.
    // Copies: a handler lets events run, in which a window may go away.
    const ChildHooks left = children_.value(activeChild_);
    const ChildHooks front = children_.value(now);
    activeChild_ = now;
    if (left.deactivated)
        left.deactivated();
    if (front.activated)
        front.activated();
}

void Main::SetActiveChild(QMdiSubWindow* frame) { mdiArea_->setActiveSubWindow(frame); }

std::optional<QRect> Main::ChildArea() const
{
    if (!isVisible())
        return std::nullopt;
    return QRect(mdiArea_->mapToGlobal(QPoint(0, 0)), mdiArea_->size());
}

void Main::BringToFront()
{
    raise();
    activateWindow();
}

ChildWindow* Main::ActiveChild() const
{
    // The current child stays current while another program is in front.
    QMdiSubWindow* sub = mdiArea_->currentSubWindow();
    return sub ? dynamic_cast<ChildWindow*>(sub->widget()) : nullptr;
}

void Main::ShowFontSize(int points)
{
    for (int i = 0; i < 6; ++i) {
        QAction* size = item(QStringLiteral("mnuViewFontSize(%1)").arg(i));
        size->setChecked(size->text().remove(QLatin1Char('&')).toInt() == points);
    }
    item(QStringLiteral("mnuOptionFont"))->setVisible(true);
}

void Main::HideFontSize() { item(QStringLiteral("mnuOptionFont"))->setVisible(false); }

bool Main::ManualSwitching() const { return item(QStringLiteral("mnuManualSwitching"))->isChecked(); }

bool Main::OneWireQuery() const { return item(QStringLiteral("mnu1WireQuery"))->isChecked(); }

void Main::TileChildren(Qt::Orientation orientation)
{
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* sub : mdiArea_->subWindowList())
        if (sub->isVisible() && !sub->isMinimized())
            windows << sub;
    if (windows.isEmpty())
        return;
    const QRect area = mdiArea_->viewport()->rect();
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* sub = windows.at(i);
        if (sub->isMaximized())
            sub->showNormal();
        if (orientation == Qt::Horizontal) {
            const int top = area.top() + area.height() * i / n;
            const int bottom = area.top() + area.height() * (i + 1) / n;
            sub->setGeometry(area.left(), top, area.width(), bottom - top);
        } else {
            const int left = area.left() + area.width() * i / n;
            const int right = area.left() + area.width() * (i + 1) / n;
            sub->setGeometry(left, area.top(), right - left, area.height());
        }
    }
}

void Main::fillWindowList()
{
    QMenu* windowMenu = menu(QStringLiteral("mnuWindow"));
    for (QAction* old : std::as_const(windowList_)) {
        windowMenu->removeAction(old);
        old->deleteLater();
    }
    windowList_.clear();

    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* sub : mdiArea_->subWindowList())
        if (!sub->isHidden())
            windows << sub;
    if (windows.isEmpty())
        return;
    windowList_ << windowMenu->addSeparator();
    QMdiSubWindow* current = mdiArea_->currentSubWindow();
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* sub = windows.at(i);
        QString caption = widgets::ShownTitle(sub->windowTitle());
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* entry = windowMenu->addAction(i < 9 ? QStringLiteral("&%1 %2").arg(i + 1).arg(caption) : caption);
        entry->setCheckable(true);
        entry->setChecked(sub == current);
        connect(entry, &QAction::triggered, this, [this, sub = QPointer<QMdiSubWindow>(sub)] {
            if (sub)
                mdiArea_->setActiveSubWindow(sub);
        });
        windowList_ << entry;
    }
}

namespace {
// The names of the files in dragged data.
QStringList draggedFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        files << (url.isLocalFile() ? url.toLocalFile() : url.toString());
    return files;
}

// A drag is offered as a copy only for exactly one data or compensated file.
bool offersDrop(const QMimeData* data)
{
    const QStringList files = draggedFiles(data);
    return files.size() == 1 && CommandTexts::IsDroppableDataFile(files.first());
}

// Entering and moving answer alike: a copy for a droppable file, nothing otherwise.
void answerDrag(QDropEvent* event)
{
    if (offersDrop(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}
}  // namespace

void Main::dragEnterEvent(QDragEnterEvent* event) { answerDrag(event); }

void Main::dragMoveEvent(QDragMoveEvent* event) { answerDrag(event); }

void Main::dropEvent(QDropEvent* event)
{
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
    const QStringList files = draggedFiles(event->mimeData());
    if (files.size() != 1)
        return;
    if (Utils::BeginCommand(QStringLiteral("MDIForm_OLEDragDrop")))
        return;
    if (CommandTexts::IsDroppableDataFile(files.first())) {
        services::dataWindow().Display(files.first());
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    Utils::EndCommand();
}
