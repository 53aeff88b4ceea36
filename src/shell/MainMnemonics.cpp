// The access keys of the child windows against those of the main window's menu bar. Both are
// Alt+letter keys of the one main window, and Qt gives a key that two of them claim to the menu bar
// first. While the focus is in the active child window, a letter that one of that window's shown
// and enabled controls marks (a button's "&S", a label's "&I" for its buddy) is the window's: it
// presses the button, or moves the focus to the label's buddy. Letters the window does not mark
// still open the main window's menus.

#include "shell/Main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

class ChildMnemonics : public QObject {
public:
    explicit ChildMnemonics(Main* main) : QObject(main), main_(main)
    {
        setObjectName(QStringLiteral("childMnemonics"));
        // The key reaches the control with the focus, which may be any control of any child
        // window: the application sees it before the control does.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
            return false;
        // Once, as the key reaches the control with the focus (Qt then hands it on to its parents).
        QWidget* focus = QApplication::focusWidget();
        if (!focus || watched != focus)
            return false;
        const QList<QWidget*> targets = targetsOf(*static_cast<QKeyEvent*>(event), focus);
        if (targets.isEmpty())
            return false;
        if (type == QEvent::ShortcutOverride) {
            // Taken here, the key is no shortcut: it comes back as a key press.
            event->accept();
            return true;
        }
        activate(targets, focus);
        return true;
    }

private:
    // The shown and enabled controls of the active child window, which holds Focus, that Key
    // marks as theirs; none for a key that is no Alt+letter or Alt+digit.
    QList<QWidget*> targetsOf(const QKeyEvent& key, QWidget* focus) const
    {
        if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier)
            return {};
        const int code = key.key();
        if (!((code >= Qt::Key_A && code <= Qt::Key_Z) || (code >= Qt::Key_0 && code <= Qt::Key_9)))
            return {};
        QMdiArea* area = main_->mdiArea();
        QMdiSubWindow* frame = area ? area->currentSubWindow() : nullptr;
        QWidget* window = frame ? frame->widget() : nullptr;
        if (!window || !window->isAncestorOf(focus))
            return {};
        const QKeySequence wanted(QKeyCombination(Qt::AltModifier, Qt::Key(code)));
        QList<QWidget*> targets;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // Controls of a dialog or tool window the child owns are not in the child window.
            if (w->window() != frame->window() || !w->isVisible() || !w->isEnabled())
                continue;
            QString text;
            if (const auto* button = qobject_cast<const QAbstractButton*>(w))
                text = button->text();
            else if (const auto* label = qobject_cast<const QLabel*>(w); label && label->buddy())
                text = label->text();
            if (!text.isEmpty() && QKeySequence::mnemonic(text) == wanted)
                targets << w;
        }
        return targets;
    }

    // The control a target hands the key to: a label's buddy, or the target itself.
    static QWidget* receiver(QWidget* target)
    {
        if (const auto* label = qobject_cast<const QLabel*>(target))
            return label->buddy();
        return target;
    }

    // One control marks the letter: a button is pressed (a check box or option button also takes
    // the focus), a label gives the focus to its buddy (and presses a button buddy). Several mark
    // it: each press moves the focus on to the next of them, pressing none.
    static void activate(const QList<QWidget*>& targets, QWidget* focus)
    {
        if (targets.size() > 1) {
            qsizetype at = -1;
            for (qsizetype i = 0; i < targets.size(); ++i)
                if (receiver(targets.at(i)) == focus)
                    at = i;
            QWidget* next = receiver(targets.at((at + 1) % targets.size()));
            if (next && next->focusPolicy() != Qt::NoFocus)
                next->setFocus(Qt::ShortcutFocusReason);
            return;
        }
        QWidget* target = targets.first();
        QWidget* control = receiver(target);
        if (!control || !control->isEnabled())
            return;
        auto* button = qobject_cast<QAbstractButton*>(control);
        const bool takesFocus = control != target ? control->focusPolicy() != Qt::NoFocus
                                                  : button->isCheckable() && (button->focusPolicy() & Qt::ClickFocus);
        if (takesFocus)
            control->setFocus(Qt::ShortcutFocusReason);
        if (button)
            button->click();
    }

    Main* main_;
};

}  // namespace

void Main::installChildMnemonics()
{
    if (!childMnemonics_)
        childMnemonics_ = new ChildMnemonics(this);
}
