/*
 * Ties a settings dialog to one instrument for as long as it is shown. Start reads what the dialog
 * needs, applies the sessions guard and, only when both succeed, keeps the CSensor pointer and a
 * write gate; done and ShowModal drop the pointer again. The override reveals the commit button
 * only while guard, button and instrument are all set. LineForWriting dereferences the gate, so
 * Start or Keep has to come before it.
 */
#include "shell/frmSettingsDialog.h"

#include "link/Globals.h"
#include "link/UtilsLog.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensor/ui/StandardDialog.h"
#include "shell/DialogWrites.h"
#include "shell/frmPassword.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QLabel>

frmSettingsDialog::frmSettingsDialog(const QString& objectName, const QString& caption, QWidget* parent)
    : widgets::SettingsDialog(objectName, caption, CSensor::NoSessionsText(), parent)
{
    // Ctrl+Alt+Space: the banner's override from the keyboard, as Ctrl+Alt and a click on it.
    Utils::OnOverrideKey(this, [this] {
        if (lblNoSessions->isVisibleTo(this) && commit_ && !commit_->isVisibleTo(this))
            RevealCommit();
        else
            platform::desktop().beep();
    });
}

frmSettingsDialog::~frmSettingsDialog() = default;

bool frmSettingsDialog::Start(CSensor& sensor, QAbstractButton* commit, Guard guard, std::vector<SensorImage::Part> needs)
{
    // Both are set before the steps that can fail; sensor_ is not, so after a first Start that
    // returns false the override still refuses.
    guard_ = guard;
    commit_ = commit;
    const bool banner = guard != Guard::TitleOnly;
    if (banner)
        needs.push_back(SensorImage::Part::Sessions);
    if (!ReadForDialog(sensor, needs, windowTitle()))
        return false;
    if (!StandardDialogStart(sensor, lblSensor, banner ? commit : nullptr, banner ? lblNoSessions : nullptr))
        return false;
    Keep(sensor);
    return true;
}

void frmSettingsDialog::Keep(CSensor& sensor)
{
    sensor_ = &sensor;
    // The old gate is destroyed here, so references taken earlier from Gate() or Permit() end with
    // a second Keep.
    gate_ = DialogWrites::OpenedFor(sensor);
}

void frmSettingsDialog::ShowModal()
{
    widgets::SettingsDialog::ShowModal();
    sensor_ = nullptr;
}

void frmSettingsDialog::done(int result)
{
    // The instrument is released after the base call, so slots run directly by the dialog's
    // finished signal can still use Sensor().
    QDialog::done(result);
    sensor_ = nullptr;
}

QString frmSettingsDialog::OverrideLogLine(const QString& caption, const CSensor& sensor)
{
    return QStringLiteral("Sessions guard overridden in \"%1\" on %2: %3 at address %4")
        .arg(caption, sensor.SensorTypeText(), sensor.Description())
        .arg(sensor.ModbusAddress());
}

void frmSettingsDialog::lblNoSessions_Click()
{
    if (guard_ != Guard::BannerWithOverride || !commit_ || !sensor_)
        return;
    platform::Desktop& desktop = platform::desktop();
    if (!(desktop.ctrlDown() && desktop.altDown()))
        return;
    RevealCommit();
}

void frmSettingsDialog::RevealCommit()
{
    // Checked again because the keyboard shortcut arrives without the click's checks; here a
    // refusal beeps, while a click stays silent.
    if (guard_ != Guard::BannerWithOverride || !commit_ || !sensor_) {
        platform::desktop().beep();
        return;
    }
    // Writing to an instrument that logs a session can spoil the session: only a user who has
    // given the advanced password (or a factory set-up) may do it.
    if (!gAccess.gbAdvancedUnlocked && !gMode.gbFactoryMode) {
        // VerifyPassword returns nothing: the answer is read from the flag, which Cancel leaves
        // cleared.
        frmPassword::VerifyPassword(QString());
        if (!gAccess.gbAdvancedUnlocked)
            return;
    }
    commit_->setVisible(true);
    commit_->setEnabled(true);
    Utils::LogErrorLine(OverrideLogLine(windowTitle(), *sensor_));
    Utils::CloseErrorLog();
    OverrideRevealed();
}

bool frmSettingsDialog::Failed(const QString& operation, StatusCode code)
{
    if (code == stsOK)
        return false;
    STS::ShowStatusError(operation, code);
    return true;
}

bool frmSettingsDialog::LineForWriting(const QString& button)
{
    // The boxes name the button that closes the dialog as it reads ("Close" in some).
    QString cancel = cmdCancel ? cmdCancel->text() : QString();
    // "&Close" becomes "Close"; a missing button or an empty caption falls back to "Cancel".
    cancel.remove(QLatin1Char('&'));
    return DialogWrites::LineForWriting(*gate_, button, cancel.isEmpty() ? QStringLiteral("Cancel") : cancel);
}

frmSettingsDialog::Writing::Writing(const QString& change, const QString& button)
    : change_(change, DialogWrites::ChangeNote(change, button))
{
}

bool frmSettingsDialog::Written(const QString& operation, StatusCode rc, const WriteOutcome::Watch& watch,
                                const QString& mayBeHeld)
{
    if (rc == stsOK)
        return true;
    if (watch.noReply(rc))
        STS::ShowOutcomeUnknown(operation, mayBeHeld);
    else
        STS::ShowStatusError(operation, rc);
    return false;
}

void frmSettingsDialog::TellFailure(const QString& text, const QString& title, StatusCode rc)
{
    // A lost line that has already had its own box gets no second one.
    if (rc == stsException && Modbus::LineLossJustTold())
        return;
    const QString detail = Modbus::FailureDetail(rc);
    platform::prompts().message(detail.isEmpty() ? text : text + QStringLiteral("\r\n\r\n") + detail,
                                platform::Icon::Warning, platform::Buttons::OK, title, platform::Answer::OK);
}

bool frmSettingsDialog::WriteSteps(const std::vector<WriteStep>& steps)
{
    WriteOutcome::Steps done;
    done.notSentNamed = true;
    const WriteStep* failed = nullptr;
    bool lineLost = false;
    {
        // lost() has to be read before the block ends the hold, and Tell shows its box only after
        // that.
        const Modbus::LineLossHold hold;
        for (const WriteStep& step : steps) {
            // The loop goes on after a failure to collect names: with steps A, B and C and B
            // failing, C is listed as not sent and its write is never called.
            if (failed) {
                done.notSent << step.what;
                continue;
            }
            const WriteOutcome::Watch watch;
            if (WriteOutcome::NoteStep(done, step.what, step.write(), watch) != stsOK)
                failed = &step;
        }
        lineLost = hold.lost();
    }
    if (!failed)
        return true;
    // The headline is dropped only when the failed step may be held and nothing unmatched was
    // noted for it; a plain refusal keeps it.
    const bool noReply = done.failedMayBeHeld && done.failedUnmatched.isEmpty();
    DialogWrites::Tell(done, DialogWrites::PortAfter(lineLost), failed->title, noReply ? QString() : failed->headline);
    return false;
}
