#include "platform/widgets/BoxChecks.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>

namespace widgets {

namespace {
// The control that holds the focus for Box: an editable combo box holds it for its own line
// edit, which never has the focus itself.
QWidget* focusHolder(QLineEdit* box)
{
    auto* combo = qobject_cast<QComboBox*>(box->parentWidget());
    return combo && combo->lineEdit() == box ? static_cast<QWidget*>(combo) : box;
}
}  // namespace

BoxChecks::BoxChecks(QWidget* dialog, QWidget* cancel) : QObject(dialog), dialog_(dialog)
{
    if (cancel)
        noChecks_.push_back(cancel);
}

void BoxChecks::Add(QLineEdit* box, std::function<bool()> check)
{
    checks_.push_back({box, std::move(check)});
    box->installEventFilter(this);
    // A box is touched once the user edits it, or once its text changes while the dialog is
    // shown (an up-down step, a value a button put there); what the dialog put there before it
    // was shown (the value the instrument holds) is not the user's.
    connect(box, &QLineEdit::textEdited, this, [this, box] { touch(box); });
    connect(box, &QLineEdit::textChanged, this, [this, box] {
        if (dialog_->isVisible())
            touch(box);
    });
    if (QWidget* holder = focusHolder(box); holder != box)
        holder->installEventFilter(this);
}

void BoxChecks::NoCheckOn(QWidget* control) { noChecks_.push_back(control); }

void BoxChecks::touch(QLineEdit* box)
{
    if (std::find(touched_.begin(), touched_.end(), box) == touched_.end())
        touched_.push_back(box);
}

bool BoxChecks::touched(QLineEdit* box) const
{
    return std::find(touched_.begin(), touched_.end(), box) != touched_.end();
}

bool BoxChecks::run(const Check& check)
{
    touch(check.box);
    // The focus going back to a refused box is no leaving of the box the user is in.
    checking_ = true;
    const bool ok = check.check();
    if (!ok) {
        check.box->setFocus(Qt::OtherFocusReason);
        check.box->selectAll();
    }
    checking_ = false;
    return ok;
}

bool BoxChecks::CheckAll()
{
    ++rounds_;
    for (const Check& check : checks_)
        if (!run(check))
            return false;
    return true;
}

void BoxChecks::boxLeft(QLineEdit* box, Qt::FocusReason reason)
{
    // Another window taking the focus (a message box included) or a pop-up opening is no move
    // within the dialog.
    if (checking_ || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    // A box the user has not touched still holds what the dialog showed on opening, which may be
    // out of the box's range (an instrument that stores 0 where the box takes 500 to 32750).
    // Leaving it is no entry to refuse: refusing it would keep the keyboard from ever reaching
    // Cancel past the controls between. Its check runs once the user edits it, and before a
    // commit (CheckAll) as for every box.
    if (!touched(box))
        return;
    QWidget* next = QApplication::focusWidget();
    if (!next || next == focusHolder(box) || next == dialog_ || !dialog_->isAncestorOf(next))
        return;
    if (std::find(noChecks_.begin(), noChecks_.end(), next) != noChecks_.end())
        return;
    const auto found = std::find_if(checks_.begin(), checks_.end(), [box](const Check& c) { return c.box == box; });
    if (found == checks_.end())
        return;
    // Checked once the focus has settled: a press on a button moves the focus before its click,
    // and a commit's click checks every box itself.
    const Check check = *found;
    const unsigned round = rounds_;
    QTimer::singleShot(0, this, [this, check, round] {
        if (checking_ || !dialog_->isVisible() || round != rounds_)
            return;
        // Back in the box, or the box switched off by the control the user went to: nothing
        // left to check.
        QLineEdit* box = check.box;
        if (QApplication::focusWidget() == focusHolder(box) || !box->isEnabled() || !box->isVisibleTo(dialog_))
            return;
        run(check);
    });
}

bool BoxChecks::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        auto* box = qobject_cast<QLineEdit*>(watched);
        if (auto* combo = qobject_cast<QComboBox*>(watched))
            box = combo->lineEdit();
        if (box)
            boxLeft(box, static_cast<QFocusEvent*>(event)->reason());
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace widgets
