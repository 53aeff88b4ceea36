#pragma once

// The shared frame of the settings dialogs that work on the instrument selected in the Sensor
// window: the title label, the body the dialog fills, and a bottom panel with the no-sessions
// banner, the commit button(s) and Cancel.
//
// What every such dialog does alike lives here:
// - the pre-check (Start): title, beep and refusal for an instrument that is not initialised,
//   the commit button hidden and the banner shown while the instrument holds sessions;
// - the banner's override: Ctrl+Alt and a click on the banner reveal the commit button, but only
//   once the advanced password has been given (it is asked for then) or in factory mode, and
//   every override is written to the error log;
// - text boxes that select their whole text when they get the focus;
// - checks of the boxes, run when the focus moves on to another input and all of them, in
//   order, before a commit (Cancel never checks);
// - the status error of a failed read or write (a dialog whose read fails does not open; one
//   whose write fails stays open with its values).
// The dialog holds the instrument's CSensor only while it is shown; it never owns it.

#include "link/STS.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class CSensor;
class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class frmSettingsDialog : public QDialog {
    Q_OBJECT
public:
    QLabel* lblSensor = nullptr;
    QLabel* lblNoSessions = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The instrument while the dialog is shown; nullptr before the pre-check and after closing.
    CSensor* Sensor() const { return sensor_; }

    // A click on the banner: with Ctrl and Alt held, and when the dialog allows it, the commit
    // button becomes visible and enabled.
    void lblNoSessions_Click();
    // Closes without writing and without checking any box.
    void cmdCancel_Click();

    // Esc and the close box are Cancel; closing releases the instrument.
    void reject() override;
    void done(int result) override;

    // The line the error log gets for an override of the sessions guard.
    static QString OverrideLogLine(const QString& caption, const CSensor& sensor);

protected:
    frmSettingsDialog(const QString& objectName, const QString& caption, QWidget* parent = nullptr);
    ~frmSettingsDialog() override;

    // Where the dialog puts its own controls, between the title and the bottom panel.
    QVBoxLayout* body() const { return body_; }
    // A button of the bottom panel, placed before Cancel.
    QPushButton* addButton(const QString& name, const QString& text);

    // How the dialog guards against sessions on the instrument.
    enum class Guard {
        TitleOnly,           // only the title: usable while the instrument holds sessions
        Banner,              // the commit button hidden and the banner shown while it holds sessions
        BannerWithOverride,  // the same, and Ctrl+Alt on the banner reveals the commit button
    };
    // The pre-check. False (after a beep) when the instrument is not initialised: the dialog
    // must then not be shown. Otherwise keeps the instrument.
    bool Start(CSensor& sensor, QAbstractButton* commit, Guard guard);
    // Keeps the instrument without the pre-check (dialogs that open on any instrument).
    void Keep(CSensor& sensor) { sensor_ = &sensor; }
    // Shows the dialog modally; returns when it has closed and the instrument has been released.
    void ShowModal();
    // Called after the override revealed the commit button.
    virtual void OverrideRevealed() {}

    // The box selects its whole text whenever it gets the focus.
    void SelectAllOnFocus(QLineEdit* box);
    // A check of one box: shows its own message and returns false to refuse the box's text.
    void AddCheck(QLineEdit* box, std::function<bool()> check);
    // Runs every check in the order added; the first refusal gives its box the focus (with its
    // text selected) and returns false.
    bool CheckAll();

    // Fills Box with Text, shown for Value, the word (or number) read from the instrument. Until
    // the user edits the box (or the dialog puts another text in it), KeptValue gives Value back,
    // so that a box nobody touched writes back exactly what it was filled from, whatever rounding
    // or locale its text went through.
    void SetBoxValue(QLineEdit* box, const QString& text, double value);
    std::optional<double> KeptValue(const QLineEdit* box) const;

    // Shows the status error of a failed exchange under Operation; true when Code is a failure.
    static bool Failed(const QString& operation, StatusCode code);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Check {
        QLineEdit* box;
        std::function<bool()> check;
    };
    bool runCheck(const Check& check);

    CSensor* sensor_ = nullptr;
    QAbstractButton* commit_ = nullptr;
    Guard guard_ = Guard::TitleOnly;
    QVBoxLayout* body_ = nullptr;
    QHBoxLayout* panel_ = nullptr;
    std::vector<Check> checks_;
    std::vector<QLineEdit*> selectAll_;
    struct Kept {
        const QLineEdit* box;
        QString text;
        double value;
    };
    std::vector<Kept> kept_;
    bool checking_ = false;
};
