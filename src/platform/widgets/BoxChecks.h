#pragma once

// The checks of a dialog's text boxes, as every dialog of the program makes them: a box the user
// has touched (edited, or changed while the dialog is shown) is checked when the focus leaves it
// for any control of the dialog but Cancel (and the controls the dialog names as checking
// nothing), once the focus has settled; all of them, in order, before a commit. A box that still
// holds what the dialog showed on opening is not checked on leaving: a value out of the box's
// range that the instrument holds is refused at the commit, and never keeps the keyboard from
// Cancel. A refused box shows its own message and keeps the focus with its text
// selected. Closing the dialog (Cancel, Esc, the close box) checks nothing, nor does the focus
// leaving the dialog (another window, a message box, a pop-up).

#include <QObject>

#include <functional>
#include <vector>

class QLineEdit;
class QWidget;

namespace widgets {

class BoxChecks : public QObject {
public:
    // The checks of Dialog's boxes; a move to Cancel checks nothing.
    BoxChecks(QWidget* dialog, QWidget* cancel);

    // A check of one box: shows its own message and returns false to refuse the box's text.
    void Add(QLineEdit* box, std::function<bool()> check);
    // A control that, like Cancel, takes the focus from a box without checking it.
    void NoCheckOn(QWidget* control);
    // Runs every check in the order added; the first refusal gives its box the focus (with its
    // text selected) and returns false. A check still due for a box just left is dropped: a
    // click on a commit button that took the focus from a box shows its refusal once.
    bool CheckAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Check {
        QLineEdit* box;
        std::function<bool()> check;
    };
    bool run(const Check& check);
    // Box counts as the user's entry from now on (see above).
    void touch(QLineEdit* box);
    bool touched(QLineEdit* box) const;
    // The box has lost the focus for Reason: schedules its check when the focus went to a
    // control of the dialog that checks.
    void boxLeft(QLineEdit* box, Qt::FocusReason reason);

    QWidget* dialog_;
    std::vector<Check> checks_;
    std::vector<QWidget*> noChecks_;
    std::vector<QLineEdit*> touched_;
    bool checking_ = false;
    // Counts the runs of CheckAll: a check scheduled before a run is not repeated after it.
    unsigned rounds_ = 0;
};

}  // namespace widgets
