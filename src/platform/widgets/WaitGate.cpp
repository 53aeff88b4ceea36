#include "platform/widgets/WaitGate.h"

#include "platform/Platform.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace widgets {

namespace {

const char kTakesInput[] = "takesInputWhileLineWaits";

// The menu (a popup, or the bar) Widget is part of, else null.
template <class Menu>
Menu* partOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* menu = qobject_cast<Menu*>(w))
            return menu;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

// Whether Action, chosen, would run a command (rather than open a menu of its own).
bool runsCommand(const QAction* action)
{
    return action && action->isEnabled() && !action->isSeparator() && !action->menu();
}

class Gate : public QObject, public platform::WaitGate {
public:
    explicit Gate(QObject* parent) : QObject(parent) {}
    ~Gate() override { platform::setWaitGate(nullptr); }

    void begin() override
    {
        if (depth_++ > 0)
            return;
        shown_.clear();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                shown_.insert(w);
        // Installed anew each time: the filter installed last sees the events first.
        qApp->installEventFilter(this);
    }

    void end() override
    {
        if (--depth_ > 0)
            return;
        qApp->removeEventFilter(this);
        // What was put off comes at the next turn of events, in its order: a turn a wait lets run
        // puts it off again, so that it comes once the wait is over, as the user's input came
        // before waits let events run.
        for (PutOff& p : putOff_)
            if (p.receiver)
                QCoreApplication::postEvent(p.receiver, p.event.release());
        putOff_.clear();
        for (const QPointer<QWidget>& window : closesPutOff_)
            if (window)
                QTimer::singleShot(0, window, [window] {
                    if (window)
                        window->close();
                });
        closesPutOff_.clear();
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (depth_ == 0)
            return false;
        switch (event->type()) {
        case QEvent::Close:
            return putOffClose(object, event);
        case QEvent::Shortcut:
            // A menu's own access keys open it; any other shortcut runs a command, later.
            if (qobject_cast<QMenuBar*>(object) || qobject_cast<QMenu*>(object))
                return false;
            return putOff(object, event);
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return input(object, event);
        case QEvent::Drop:
            return refuse(event, true);
        default:
            return false;
        }
    }

private:
    struct PutOff {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };

    // A window that came up during the wait (a box, a menu's pop-up, a tip).
    bool cameUp(QWidget* window) const
    {
        return !shown_.contains(window) || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip;
    }
    bool takesInput(QWidget* window) const { return window->property(kTakesInput).toBool() || cameUp(window); }

    bool refuse(QEvent* event, bool beep)
    {
        if (beep)
            platform::desktop().beep();
        event->ignore();
        return true;
    }

    bool putOff(QObject* receiver, QEvent* event)
    {
        putOff_.push_back(PutOff{receiver, std::unique_ptr<QEvent>(event->clone())});
        return true;
    }

    bool input(QObject* object, QEvent* event)
    {
        // A window of the system passes the input on to its widgets, where it is judged.
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget)
            return false;
        // A menu is walked now; choosing an item in it is refused (the menu cannot wait).
        if (QMenu* menu = partOf<QMenu>(widget))
            return menuChoice(event, menu->activeAction(), [menu](const QPoint& at) { return menu->actionAt(at); }) &&
                   refuse(event, true);
        if (QMenuBar* bar = partOf<QMenuBar>(widget))
            return menuChoice(event, bar->activeAction(), [bar](const QPoint& at) { return bar->actionAt(at); }) &&
                   refuse(event, true);
        if (takesInput(widget->window()))
            return false;
        return putOff(object, event);
    }

    // Whether Event in a menu chooses an item that runs a command: the release of the mouse on
    // it, or a key that chooses (Enter, Space, an access key); the keys that walk the menus do not.
    template <class ActionAt>
    static bool menuChoice(QEvent* event, QAction* active, ActionAt actionAt)
    {
        if (event->type() == QEvent::MouseButtonRelease)
            return runsCommand(actionAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
        if (event->type() != QEvent::KeyPress)
            return false;
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Escape:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Alt:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_F10:
            return false;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            return !active || runsCommand(active);
        default:
            return true;  // an access key may choose an item
        }
    }

    bool putOffClose(QObject* object, QEvent* event)
    {
        // A window of its own, or a child window of the main window (or the widget it holds).
        auto* window = qobject_cast<QWidget*>(object);
        const bool child = window && (qobject_cast<QMdiSubWindow*>(window) ||
                                      qobject_cast<QMdiSubWindow*>(window->parentWidget()));
        if (!window || !(window->isWindow() || child) || cameUp(window->window()))
            return false;
        event->ignore();
        for (const QPointer<QWidget>& w : closesPutOff_)
            if (w == window)
                return true;
        closesPutOff_.emplace_back(window);
        return true;
    }

    int depth_ = 0;
    QSet<QWidget*> shown_;
    std::vector<PutOff> putOff_;
    std::vector<QPointer<QWidget>> closesPutOff_;
};

}  // namespace

void InstallWaitGate()
{
    static QPointer<Gate> installed;
    if (installed || !qApp)
        return;
    installed = new Gate(qApp);
    platform::setWaitGate(installed.data());
}

void TakeInputWhileLineWaits(QWidget* window) { window->setProperty(kTakesInput, true); }

}  // namespace widgets
