#include "platform/widgets/ButtonKeys.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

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

// The push buttons of Dialog itself (not those of a dialog it holds).
QList<QPushButton*> buttonsOf(const QDialog* dialog)
{
    QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
    buttons.removeIf([dialog](const QPushButton* b) { return b->window() != dialog; });
    return buttons;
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
                // The key reaches the button first; one that did not take it (not auto-default)
                // passes it on towards its window, on whose way it is the button's press.
                QPushButton* focus = commandButton(QApplication::focusWidget());
                auto* receiver = qobject_cast<QWidget*>(watched);
                if (focus && receiver && receiver != focus && receiver->isAncestorOf(focus) && focus->isEnabled() &&
                    focus->isVisible()) {
                    event->accept();
                    focus->click();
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

void InstallButtonKeys()
{
    static QPointer<ButtonKeys> installed;
    if (installed || !qApp)
        return;
    installed = new ButtonKeys(qApp);
    qApp->installEventFilter(installed);
}

}  // namespace widgets
