// Where the keyboard focus goes while work greys the main window, or a control of a child window,
// and where it comes back when they are usable again.
//
// Qt moves the focus away from a control the moment it is greyed: to the next control of the
// window (Single greyed while it reads hands the keys to Clear, so a second Space clears the
// readings), or to none when the whole window is greyed (and the next activation then gives it to
// the window's first control, the toolbar's port chooser, where an arrow key meant for the tree
// changes the port). A desktop keeps the focus on the greyed control instead: keys do nothing
// until it is usable again. Here the focus waits on the control's child window itself, which
// takes no keys but Tab, and goes back to the control once it is usable, unless the user (or the
// program) has put it elsewhere meanwhile.

#include "shell/Main.h"

#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace {

// Whether W can hold the keyboard focus as the user left it.
bool takesFocus(const QWidget* w) { return w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus; }

// The control of Window the keyboard goes to: the one it had last, else the first in its Tab order.
QWidget* controlOf(QWidget* window)
{
    if (!window)
        return nullptr;
    if (QWidget* last = window->focusWidget(); takesFocus(last) && window->isAncestorOf(last))
        return last;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (window->isAncestorOf(w) && takesFocus(w) && (w->focusPolicy() & Qt::TabFocus))
            return w;
    return nullptr;
}

// The child window (the widget an MDI frame holds) that W is a control of; nullptr for the main
// window's own controls.
QWidget* childWindowOf(QWidget* w)
{
    for (QWidget* p = w; p; p = p->parentWidget())
        if (qobject_cast<QMdiSubWindow*>(p->parentWidget()))
            return p;
    return nullptr;
}

}  // namespace

class GreyedFocus : public QObject {
public:
    explicit GreyedFocus(Main* main) : QObject(main), main_(main)
    {
        setObjectName(QStringLiteral("greyedFocus"));
        connect(qApp, &QApplication::focusChanged, this, &GreyedFocus::focusChanged);
        // A control greyed while its window is not the active one (a dialog is open over it) hands
        // its place on without any focus change the application sees.
        qApp->installEventFilter(this);
        holder_ = main->focusWidget();
    }

    // The window that waits for Greyed: the control to give the focus back to (Greyed once it is
    // usable again, else the waiting window itself); nullptr when Waiting is not that window.
    QWidget* resumeFrom(const QWidget* waiting) const
    {
        if (!waiting || waiting != park_ || !park_->isVisible() || !park_->isEnabled())
            return nullptr;
        return takesFocus(greyed_) ? greyed_.data() : park_.data();
    }

    void give(QWidget* target)
    {
        moving_ = true;
        target->setFocus(Qt::OtherFocusReason);
        moving_ = false;
        holder_ = target;
        if (target == greyed_)
            drop();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::EnabledChange || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!w->isEnabled()) {
            if (w == holder_ && main_->focusWidget() != w && greyedInMain(w))
                wait(w);
        } else if (w == greyed_ && park_ && takesFocus(w) && main_->focusWidget() == park_) {
            give(w);
        }
        return false;
    }

private:
    void focusChanged(QWidget* old, QWidget* now)
    {
        if (moving_)
            return;
        if (old && greyedInMain(old)) {
            wait(old);
            return;
        }
        if (!now || !main_->isAncestorOf(now))
            return;  // another window (a box) has the keys for now
        holder_ = now;
        if (greyed_ && now != park_)
            drop();  // put elsewhere: the greyed control gets nothing back
    }

    // A control of the usable main window that is greyed (by itself or by a part of its window).
    bool greyedInMain(const QWidget* w) const { return main_->isEnabled() && main_->isAncestorOf(w) && !w->isEnabled(); }

    void wait(QWidget* greyed)
    {
        QWidget* park = childWindowOf(greyed);
        if (!park || park == greyed || !park->isEnabled() || !park->isVisible()) {
            drop();
            return;
        }
        greyed_ = greyed;
        park_ = park;
        moving_ = true;
        park->setFocus(Qt::OtherFocusReason);
        moving_ = false;
        holder_ = park;
    }

    void drop()
    {
        greyed_ = nullptr;
        park_ = nullptr;
    }

    Main* main_;
    // The control of the main window that had the focus last (the one it gives back on
    // activation).
    QPointer<QWidget> holder_;
    // The control greyed with the focus, and the child window where the focus waits for it.
    QPointer<QWidget> greyed_;
    QPointer<QWidget> park_;
    bool moving_ = false;
};

void Main::installFocusKeeper()
{
    if (!greyedFocus_)
        greyedFocus_ = new GreyedFocus(this);
}

void Main::SetEnabled(bool enabled)
{
    // Greying the window takes the keyboard focus from the control that had it, and Qt gives it
    // to none when the window is usable again. The control that had the focus when the window
    // was greyed gets it back. A box that has just closed (the question that started the job)
    // leaves no control of the window with the focus yet: the window's own last one, which its
    // activation would give back, is taken then. A greying inside a greying (a refresh within a
    // scan) keeps the first one's control.
    if (!enabled && isEnabled()) {
        QWidget* focus = QApplication::focusWidget();
        focusBeforeGreying_ = focus && isAncestorOf(focus) ? focus : focusWidget();
    }
    setEnabled(enabled);
    if (!enabled)
        return;
    QWidget* back = focusBeforeGreying_;
    focusBeforeGreying_ = nullptr;
    // A control of the window that took the focus meanwhile keeps it.
    if (QWidget* now = QApplication::focusWidget(); now && isAncestorOf(now) && now != back)
        return;
    if (QWidget* last = focusWidget(); takesFocus(last) && last != back)
        return;
    if (auto* keeper = static_cast<GreyedFocus*>(greyedFocus_)) {
        if (QWidget* resumed = keeper->resumeFrom(back)) {
            keeper->give(resumed);
            return;
        }
    }
    // The control the job left gone, hidden or greyed (or the job took the focus away on
    // purpose): the window the job came from, the active child window, takes it.
    if (!takesFocus(back)) {
        QMdiSubWindow* child = mdiArea_->activeSubWindow();
        back = controlOf(child ? child->widget() : nullptr);
    }
    if (back)
        back->setFocus(Qt::OtherFocusReason);
}
