#pragma once

// The base of the settings dialogs that work on the instrument selected in the Sensor window
// (the settings and the radio dialogs). The frame, the checks of the boxes and the kept values
// are widgets::SettingsDialog's; this adds what concerns the instrument:
// - the pre-check (Start): title, beep and refusal for an instrument that is not initialised,
//   the commit button hidden and the banner shown while the instrument holds sessions;
// - the banner's override: Ctrl+Alt and a click on the banner (or Ctrl+Alt+Space) reveal the
//   commit button, but only once the advanced password has been given (it is asked for then) or
//   in factory mode, and every override is written to the error log;
// - the status error of a failed read or write (a dialog whose read fails does not open; one
//   whose write fails stays open with its values);
// - the line for OK's writes: a port lost while the dialog is open is opened again by OK once it
//   is back, and every box of a failed write says what the instrument may hold and what to do.
// The dialog holds the instrument's CSensor only while it is shown; it never owns it.

#include "link/Modbus.h"
#include "link/STS.h"
#include "platform/widgets/SettingsDialog.h"
#include "sensor/SensorImage.h"
#include "sensor/WriteOutcome.h"
#include "shell/DialogWrites.h"

#include <functional>
#include <memory>
#include <vector>

class CSensor;
class QAbstractButton;

class frmSettingsDialog : public widgets::SettingsDialog {
    Q_OBJECT
public:
    // The instrument while the dialog is shown; nullptr before the pre-check and after closing.
    CSensor* Sensor() const { return sensor_; }

    // A click on the banner: with Ctrl and Alt held, and when the dialog allows it, the commit
    // button becomes visible and enabled.
    void lblNoSessions_Click() override;

    // Closing releases the instrument.
    void done(int result) override;

    // The line the error log gets for an override of the sessions guard.
    static QString OverrideLogLine(const QString& caption, const CSensor& sensor);

protected:
    frmSettingsDialog(const QString& objectName, const QString& caption, QWidget* parent = nullptr);
    ~frmSettingsDialog() override;

    // How the dialog guards against sessions on the instrument.
    enum class Guard {
        TitleOnly,           // only the title: usable while the instrument holds sessions
        Banner,              // the commit button hidden and the banner shown while it holds sessions
        BannerWithOverride,  // the same, and Ctrl+Alt on the banner reveals the commit button
    };
    // The pre-check. Reads first what the dialog shows or writes back of the instrument and was
    // not read whole (Needs; the sessions as well behind a banner, which OK's place depends on:
    // ReadForDialog), and stops after its box when that cannot be read. False (after a beep) when
    // the instrument is not initialised: the dialog must then not be shown. Otherwise keeps the
    // instrument.
    bool Start(CSensor& sensor, QAbstractButton* commit, Guard guard, std::vector<SensorImage::Part> needs = {});
    // Keeps the instrument without the pre-check (dialogs that open on any instrument).
    void Keep(CSensor& sensor);
    // Shows the dialog modally; returns when it has closed and the instrument has been released.
    void ShowModal();
    // Called after the override revealed the commit button.
    virtual void OverrideRevealed() {}

    // Shows the status error of a failed exchange under Operation; true when Code is a failure.
    static bool Failed(const QString& operation, StatusCode code);

    // OK's first step: a line to write on, to the instrument the dialog was opened for. F5 cannot
    // be reached while the dialog is shown, so OK opens a port that was lost again once it is
    // back, and then writes only when that instrument still answers at its address
    // (DialogWrites::LineForWriting). False, after saying in one box that nothing was written,
    // why, and what to do, when there is none.
    bool LineForWriting(const QString& button = QStringLiteral("OK"));
    // The gate of the instrument the dialog was opened for, and its leave to write (valid while
    // the dialog keeps its instrument).
    InstrumentGate& Gate() const { return *gate_; }
    const Modbus::WritePermit& Permit() const { return gate_->Permit(); }
    // While one lives, a line lost under OK's writes says in its one box that the instrument may
    // or may not hold Change ("the new serial number") and that OK opens the port again once it
    // is back (DialogWrites::ChangeNote; Button names the dialog's button that writes).
    class Writing {
    public:
        explicit Writing(const QString& change, const QString& button = QStringLiteral("OK"));

    private:
        Modbus::ChangeUnderWay change_;
    };
    // A write of OK that ended with Rc (Watch looked on from before it was sent): true when it
    // went through. Otherwise its failure is told: one whose reply was lost after it went out
    // ("may or may not") in MayBeHeld, titled with Operation, unless the port died under it,
    // which the loss's box told; anything else (a refusal, a reply that does not match, nothing
    // sent) in the status box under Operation.
    static bool Written(const QString& operation, StatusCode rc, const WriteOutcome::Watch& watch,
                        const QString& mayBeHeld);
    // A failed write told in the dialog's own words (Text, a warning box titled Title), with what
    // the reply showed of the failure below them: who refused it, what the reply named.
    static void TellFailure(const QString& text, const QString& title, StatusCode rc);

    // One of several writes of OK.
    struct WriteStep {
        QString what;  // what it writes: "the flow configuration"
        std::function<StatusCode()> write;
        QString title{};     // its failure box's title; the application's when empty
        QString headline{};  // the dialog's own words for its failure, when it has them
    };
    // Writes Steps in order and stops at the first that fails: true when all went through.
    // Otherwise one box (DialogWrites::Tell) says what went through, whether the failed step may
    // be held all the same, what was not sent (the steps after it, by name) and what to do, a line
    // lost under them included; the failed step's headline stands above it unless its reply was
    // lost after it went out (then it may well have gone through).
    static bool WriteSteps(const std::vector<WriteStep>& steps);

private:
    // The banner's override, Ctrl and Alt held (by the click's check or by the keys): the password
    // when it has not been given, then the commit button revealed and the override logged.
    void RevealCommit();

    CSensor* sensor_ = nullptr;
    std::unique_ptr<InstrumentGate> gate_;
    QAbstractButton* commit_ = nullptr;
    Guard guard_ = Guard::TitleOnly;
};
