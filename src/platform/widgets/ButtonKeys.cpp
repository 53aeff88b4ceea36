#include "platform/widgets/ButtonKeys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

#include <algorithm>

namespace widgets {

namespace {

// A command button: a push button that is not a check or option box drawn as a button.
QPushButton* commandButton(QObject* object)
{
    auto* button = qobject_cast<QPushButton*>(object);
    return button && !button->isCheckable() ? button : nullptr;
}

bool isEnter(const QKeyEvent* key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The push buttons of Window itself (not those of a window it holds: a dialog, a child window).
QList<QPushButton*> buttonsOf(const QWidget* window)
{
    QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
    buttons.removeIf([window](QPushButton* b) { return OwnerWindow(b) != window; });
    return buttons;
}

// Whether Enter in Focus is its own (or that of the grid, list or multi-line box it is part of, an
// editor in a grid's cell say) up to its window Owner: such controls act on Enter themselves, or
// pass it on only after acting on it (a list opens the item chosen).
bool keepsEnter(const QWidget* focus, const QWidget* owner)
{
    for (const QWidget* w = focus; w && w != owner; w = w->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTextEdit*>(w) ||
            qobject_cast<const QPlainTextEdit*>(w))
            return true;
    return false;
}

// The default button of Window that Enter presses, as a dialog finds its own: the first shown;
// null when it has none shown, or that one is greyed.
QPushButton* pressableDefault(const QWidget* window)
{
    for (QPushButton* b : buttonsOf(window))
        if (b->isDefault() && b->isVisible())
            return b->isEnabled() ? b : nullptr;
    return nullptr;
}

// Whether Dialog has a default button of its own (set by the dialog, not taken with the focus).
// Asked as a button takes the focus: by then the button that had it has given the default back.
bool hasDefault(const QDialog* dialog)
{
    const QList<QPushButton*> buttons = buttonsOf(dialog);
    return std::any_of(buttons.begin(), buttons.end(), [](const QPushButton* b) { return b->isDefault(); });
}

class ButtonKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            // Before the dialog, shown without a default button, makes its first auto-default
            // button the default: it has none to make.
            if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow() && !hasDefault(dialog))
                for (QPushButton* b : buttonsOf(dialog))
                    b->setAutoDefault(false);
            break;
        case QEvent::FocusIn:
            // Before the button's own handling of the focus, in which an auto-default button
            // becomes the dialog's default while it has the focus (without a default of the
            // dialog's own, it would stay the default after).
            if (auto* button = qobject_cast<QPushButton*>(watched)) {
                auto* dialog = qobject_cast<QDialog*>(button->window());
                if (button->isCheckable())
                    button->setAutoDefault(false);
                else if (dialog && !button->autoDefault() && hasDefault(dialog))
                    button->setAutoDefault(true);
            }
            break;
        case QEvent::KeyPress:
            if (isEnter(static_cast<QKeyEvent*>(event))) {
                // Only the key that the control with the focus passed on, on its way up.
                QWidget* focus = QApplication::focusWidget();
                auto* receiver = qobject_cast<QWidget*>(watched);
                if (!focus || !receiver || receiver == focus || !receiver->isAncestorOf(focus))
                    break;
                // The key reaches the button first; one that did not take it (not auto-default)
                // passes it on towards its window, on whose way it is the button's press.
                if (QPushButton* button = commandButton(focus)) {
                    if (!button->isEnabled() || !button->isVisible())
                        break;
                    event->accept();
                    button->click();
                    return true;
                }
                // Reaching a window that is not a dialog (a dialog presses its default itself):
                // its default button, as in a dialog. The window sees the key after this, so a
                // window with a default button takes no Enter of its own.
                if (receiver != OwnerWindow(focus) || qobject_cast<QDialog*>(receiver) || keepsEnter(focus, receiver))
                    break;
                if (QPushButton* button = pressableDefault(receiver)) {
                    event->accept();
                    button->click();
                    return true;
                }
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

QWidget* OwnerWindow(QWidget* w)
{
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (p->isWindow())
            return p;
        if (const auto* frame = qobject_cast<QMdiSubWindow*>(p->parentWidget()); frame && frame->widget() == p)
            return p;
    }
    return nullptr;
}

void InstallButtonKeys()
{
    static QPointer<ButtonKeys> installed;
    if (installed || !qApp)
        return;
    installed = new ButtonKeys(qApp);
    qApp->installEventFilter(installed);
}

}  // namespace widgets
