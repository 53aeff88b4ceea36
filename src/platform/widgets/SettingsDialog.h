#pragma once

// The frame every settings dialog shares: the title label, the body the dialog fills, and a
// bottom panel with a banner, the commit button(s) and Cancel. It knows no instrument; the
// settings dialogs' own base (shell/frmSettingsDialog) adds the instrument, the sessions guard and
// the banner's override.
//
// What the frame does alike for every dialog:
// - the focus, when it opens, on the control the dialog gave it, else on its first input (never
//   on the frame's buttons, although they come first in the tab order);
// - text boxes that select their whole text when they get the focus;
// - checks of the boxes (BoxChecks): a box is checked when the focus leaves it for any control
//   of the dialog but Cancel (and the controls a dialog names as checking nothing), and all of
//   them, in order, before a commit; a refused box keeps the focus with its text selected.
//   Closing the dialog (Cancel, Esc, the close box) checks nothing, nor does the focus leaving
//   the dialog;
// - boxes that give back the value they were filled from until the user edits them;
// - a left click on the banner calls lblNoSessions_Click.

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace widgets {

class BoxChecks;

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    QLabel* lblSensor = nullptr;
    QLabel* lblNoSessions = nullptr;
    QPushButton* cmdCancel = nullptr;

    // A left click on the banner; the frame itself does nothing with it.
    virtual void lblNoSessions_Click() {}
    // Closes without writing and without checking any box.
    void cmdCancel_Click();

    // Esc and the close box are Cancel.
    void reject() override;

protected:
    // A modal dialog with a title bar and a close box, named ObjectName, captioned Caption; the
    // banner (hidden, white on red, word-wrapped) holds BannerText.
    SettingsDialog(const QString& objectName, const QString& caption, const QString& bannerText, QWidget* parent);
    ~SettingsDialog() override;

    // Where the dialog puts its own controls, between the title and the bottom panel.
    QVBoxLayout* body() const { return body_; }
    // A button of the bottom panel, placed before Cancel.
    QPushButton* addButton(const QString& name, const QString& text);

    // Selects the text of the select-all boxes, puts the focus where the user starts and shows
    // the dialog modally; returns when it has closed.
    void ShowModal();

    // The box selects its whole text whenever it gets the focus.
    void SelectAllOnFocus(QLineEdit* box);
    // A check of one box: shows its own message and returns false to refuse the box's text.
    void AddCheck(QLineEdit* box, std::function<bool()> check);
    // A control that, like Cancel, takes the focus from a box without checking it.
    void NoCheckOn(QWidget* control);
    // Runs every check in the order added; the first refusal gives its box the focus (with its
    // text selected) and returns false. A check still due for a box just left is dropped: a
    // click on a commit button that took the focus from a box shows its refusal once.
    bool CheckAll();

    // Fills Box with Text, shown for Value, the word (or number) read from the instrument. Until
    // the user edits the box (or the dialog puts another text in it), KeptValue gives Value back,
    // so that a box nobody touched writes back exactly what it was filled from, whatever rounding
    // or locale its text went through.
    void SetBoxValue(QLineEdit* box, const QString& text, double value);
    std::optional<double> KeptValue(const QLineEdit* box) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVBoxLayout* body_ = nullptr;
    QHBoxLayout* panel_ = nullptr;
    BoxChecks* checks_ = nullptr;
    std::vector<QLineEdit*> selectAll_;
    struct Kept {
        const QLineEdit* box;
        QString text;
        double value;
    };
    std::vector<Kept> kept_;
};

}  // namespace widgets
