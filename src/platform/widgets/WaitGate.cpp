#include "platform/widgets/WaitGate.h"

#include "platform/Platform.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDropEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScopedValueRollback>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace widgets {

namespace {

const char kTakesInput[] = "takesInputWhileLineWaits";
const char kTakesStop[] = "takesStopWhileLineWaits";
const char kStops[] = "stopsWhileLineWaits";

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

// A click let go of without a click: its release is taken far away from every widget.
const QPointF kNowhere(-1.0e6, -1.0e6);

class Gate : public QObject, public platform::WaitGate {
public:
    explicit Gate(QObject* parent) : QObject(parent)
    {
        closeTimer_.setInterval(kCloseLookMs);
        QObject::connect(&closeTimer_, &QTimer::timeout, this, [this] { closeWhenBack(); });
    }
    ~Gate() override { platform::setWaitGate(nullptr); }

    std::function<void(QWidget*, bool)> tell;
    std::function<bool()> busy;

    void begin() override
    {
        if (depth_++ > 0)
            return;
        // A refused press whose button was let go of between the turns has nothing left to let go.
        refusedButtons_ &= QGuiApplication::mouseButtons();
        // The windows that come up from now on (seen as they are shown: no walk over every window
        // at each turn of a wait).
        cameUp_.clear();
        // Installed anew each time: the filter installed last sees the events first.
        qApp->installEventFilter(this);
    }

    void end() override
    {
        if (--depth_ > 0)
            return;
        qApp->removeEventFilter(this);
        if (!closes_.empty() && !closeTimer_.isActive())
            closeTimer_.start();
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (depth_ == 0 || lettingGo_)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            if (auto* widget = qobject_cast<QWidget*>(object); widget && widget->isWindow())
                cameUp_.insert(widget);
            return false;
        case QEvent::Close:
            return putOffClose(object, event);
        case QEvent::Shortcut:
            return shortcut(object, event);
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            return input(object, event, Refusal::Beep);
        case QEvent::MouseButtonRelease:
            return input(object, event, Refusal::LetGo);
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletRelease:
            return input(object, event, Refusal::Quiet);
        case QEvent::Drop:
            return refuse(event, true);
        default:
            return false;
        }
    }

private:
    static constexpr int kCloseLookMs = 50;

    // How input a window cannot take now is refused: with the busy beep (a press, a key), without
    // a sound (what follows a press: a release, a wheel's turn), or, for a mouse button let go of,
    // let go of where it clicks nothing (its press may have come before the wait).
    enum class Refusal { Beep, Quiet, LetGo };

    // A window that came up during the wait (a box, a menu's pop-up, a tip).
    bool cameUp(QWidget* window) const
    {
        return cameUp_.contains(window) || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip;
    }
    bool takesInput(QWidget* window) const { return window->property(kTakesInput).toBool() || cameUp(window); }
    // A window that takes its Stop (or Cancel): its closing too, and Esc.
    bool takesStop(QWidget* window) const { return takesInput(window) || window->property(kTakesStop).toBool(); }
    // Whether Widget takes Event now: its window takes all its input, or Widget is (part of) the
    // Stop of a window that takes it, or the event is Esc, Tab or Shift+Tab on such a window.
    bool takes(QWidget* widget, const QEvent* event) const
    {
        QWidget* window = widget->window();
        if (takesInput(window))
            return true;
        if (!window->property(kTakesStop).toBool())
            return false;
        // A key is the focused control's, also on its way up to the control's parents (Enter on the
        // Stop button reaches the window that presses it).
        const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
        if (QWidget* focus = QApplication::focusWidget(); key && focus && focus->window() == window)
            widget = focus;
        for (QWidget* w = widget; w; w = w->parentWidget()) {
            if (w->property(kStops).toBool())
                return true;
            if (w == window)
                break;
        }
        // Esc, and Tab and Shift+Tab, which only move the focus (the way to the Stop by keys).
        if (!key)
            return false;
        const auto* pressed = static_cast<const QKeyEvent*>(event);
        return (pressed->key() == Qt::Key_Escape && pressed->modifiers() == Qt::NoModifier) ||
               pressed->key() == Qt::Key_Tab || pressed->key() == Qt::Key_Backtab;
    }

    // Taken here and answered with nothing (or the beep): accepted, so that Qt does not hand it on
    // to the widget's parents, each refusing it again.
    bool refuse(QEvent* event, bool beep)
    {
        if (beep)
            platform::desktop().beep();
        if (event->type() == QEvent::Drop)
            static_cast<QDropEvent*>(event)->setDropAction(Qt::IgnoreAction);
        event->accept();
        return true;
    }

    bool input(QObject* object, QEvent* event, Refusal refusal)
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
        if (takes(widget, event))
            return false;
        if (refusal == Refusal::LetGo)
            letGo(widget, static_cast<QMouseEvent*>(event));
        else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            refusedButtons_ |= static_cast<QMouseEvent*>(event)->button();
        return refuse(event, refusal == Refusal::Beep);
    }

    // The release of a mouse button on a widget that cannot take it now: a press refused during
    // the wait has nothing to let go of; one that came before the wait (a click on the tree that
    // started the read under way) is let go of far away, so that the widget ends its press
    // without a click.
    void letGo(QWidget* widget, const QMouseEvent* release)
    {
        if (refusedButtons_ & release->button()) {
            refusedButtons_.setFlag(release->button(), false);
            return;
        }
        QMouseEvent away(QEvent::MouseButtonRelease, kNowhere, widget->mapToGlobal(kNowhere), release->button(),
                         release->buttons(), release->modifiers());
        const QScopedValueRollback<bool> letting(lettingGo_, true);
        QCoreApplication::sendEvent(widget, &away);
    }

    // A shortcut: a menu's own access keys open it; any other runs a command, and is refused
    // unless its window takes input now.
    bool shortcut(QObject* object, QEvent* event)
    {
        if (qobject_cast<QMenuBar*>(object) || qobject_cast<QMenu*>(object))
            return false;
        if (QWidget* widget = ownerOf(object); widget && takes(widget, event))
            return false;
        return refuse(event, true);
    }
    // The widget a shortcut's receiver (a widget, an action, a QShortcut) belongs to.
    static QWidget* ownerOf(QObject* object)
    {
        for (QObject* o = object; o; o = o->parent())
            if (auto* widget = qobject_cast<QWidget*>(o))
                return widget;
        return nullptr;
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

    // The close of a window that neither came up during the wait nor takes input now: told at
    // once, done once the program is back from the request under way (closeWhenBack).
    bool putOffClose(QObject* object, QEvent* event)
    {
        // A window of its own, or a child window of the main window (or the widget it holds).
        auto* window = qobject_cast<QWidget*>(object);
        const bool child = window && (qobject_cast<QMdiSubWindow*>(window) ||
                                      qobject_cast<QMdiSubWindow*>(window->parentWidget()));
        if (!window || !(window->isWindow() || child) || takesStop(window->window()))
            return false;
        event->ignore();
        for (const PutOffClose& c : closes_)
            if (c.window == window)
                return true;
        PutOffClose close{window, {}};
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isModal())
                close.modals.insert(w);
        closes_.push_back(std::move(close));
        if (tell)
            tell(window, false);
        return true;
    }

    // The closes put off, once the program is back from the request under way: no wait, no
    // operation, no code of it letting events run, and no box open that came up since the close
    // was asked (the failure box of the request is answered first). The main window closes last.
    void closeWhenBack()
    {
        if (depth_ > 0 || platform::LineWaits() || platform::EventsRunFromCode() || (busy && busy()))
            return;
        if (QWidget* modal = QApplication::activeModalWidget())
            for (const PutOffClose& c : closes_)
                if (!c.modals.contains(modal))
                    return;
        closeTimer_.stop();
        std::vector<PutOffClose> closes = std::move(closes_);
        closes_.clear();
        std::stable_partition(closes.begin(), closes.end(),
                              [](const PutOffClose& c) { return c.window && c.window->parentWidget(); });
        for (const PutOffClose& c : closes) {
            const QPointer<QWidget> window = c.window;
            if (window && window->isVisible())
                window->close();
            if (tell && window)
                tell(window, true);
        }
    }

    struct PutOffClose {
        QPointer<QWidget> window;
        QSet<QWidget*> modals;  // the modal windows open when it was asked
    };

    int depth_ = 0;
    bool lettingGo_ = false;
    Qt::MouseButtons refusedButtons_;
    QSet<QWidget*> cameUp_;  // the windows shown during this turn of the wait
    std::vector<PutOffClose> closes_;
    QTimer closeTimer_;
};

QPointer<Gate> installed;

}  // namespace

void InstallWaitGate()
{
    if (installed || !qApp)
        return;
    installed = new Gate(qApp);
    platform::setWaitGate(installed.data());
}

void TakeInputWhileLineWaits(QWidget* window) { window->setProperty(kTakesInput, true); }

void TakeStopWhileLineWaits(QWidget* window, std::initializer_list<QWidget*> stops)
{
    window->setProperty(kTakesStop, true);
    for (QWidget* stop : stops)
        stop->setProperty(kStops, true);
}

void OnPutOffCloses(std::function<void(QWidget*, bool)> tell, std::function<bool()> busy)
{
    InstallWaitGate();
    if (!installed)
        return;
    installed->tell = std::move(tell);
    installed->busy = std::move(busy);
}

QString PutOffCloseText(const QString& name) { return QStringLiteral("%1 closes when the request under way ends.").arg(name); }

}  // namespace widgets
