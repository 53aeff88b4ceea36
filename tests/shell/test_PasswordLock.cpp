// The password lock: verify and new-password modes with their prompts and messages, the master
// password from the settings, Cancel locking again, test mode, the locked commands of the main
// window, and the firmware download's warnings around the lock.

#include "TestPaths.h"
#include "ShellServices.h"

#include "FileSizeLimit.h"
#include "HexFiles.h"
#include "ModelCodes.h"

#include "Firmware.h"
#include "Profiles.h"
#include "link/Globals.h"
#include "link/PasswordHash.h"
#include "settings/FirmwareDownload.h"
#include "settings/FirmwareImage.h"
#include "settings/ui/SettingsService.h"
#include "shell/CommandTexts.h"
#include "shell/PasswordLock.h"
#include "shell/Startup.h"
#include "shell/frmPassword.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using shelltest::CommandEnv;
using shelltest::ShellEnv;

namespace {

// Looks the box up by its object name in the whole widget tree below the dialog. findChild gives
// null when the name does not match, and the callers use the result directly, so a renamed box in
// the dialog has to be renamed here too.
QLineEdit* box(QWidget* dialog, const char* name) { return dialog->findChild<QLineEdit*>(QLatin1String(name)); }

// An unreadable file and an empty one both give an empty array. A caller that compares contents
// has to check first that it got something, as the full-disk test does.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the password dialogs showed.
struct Seen {
    // One entry is recorded for each answered step, not for each dialog: a dialog that refuses an
    // entry and stays open appears again for the next step.
    QString caption, prompt;
    bool verifyShown = false;
};

// Answers the next password dialogs in turn: each step types First (and Second in the
// new-password box) and presses OK, or presses Cancel when First is null.
struct Step {
    // These are plain pointers, so the text has to stay alive until the timer has typed it. String
    // literals do; a converted QString needs a named QByteArray that outlives the dialog.
    const char* first;
    // Steps for the verify dialog leave this out, and the empty text then goes into the hidden
    // second box without effect on the check.
    const char* second = "";
};

// Has to be called before the command that opens the dialog, because that command blocks in the
// dialog's own event loop. It needs at least one step: the first one is read without a check and
// the rest is copied from the position after it.
void answerDialogs(std::vector<Step> steps, std::vector<Seen>* seen)
{
    // The zero timer cannot fire until an event loop runs, and the next loop is that of the modal
    // dialog, so the lambda finds the dialog already open. The steps are captured by value because
    // the caller's list is gone by then; seen is only a pointer and has to outlive the timer.
    QTimer::singleShot(0, [steps, seen] {
        // The cast gives null for any other modal window as well as for none. The assertion then
        // leaves only this lambda, and the remaining steps are never armed.
        auto* dialog = qobject_cast<frmPassword*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr) << "no password dialog";
        // Taken before the click, so the next round gets the list without the step being played
        // now.
        std::vector<Step> rest(steps.begin() + 1, steps.end());
        // Recorded before anything is typed or clicked, so the entry shows the dialog as the step
        // found it, even when the click closes it. isHidden reports whether the box itself was
        // hidden, whatever the state of its parents.
        seen->push_back({dialog->windowTitle(), dialog->findChild<QLabel*>(QStringLiteral("lblPassword"))->text(),
                         !box(dialog, "txtPWAgain")->isHidden()});
        const Step& step = steps.front();
        if (!step.first) {
            dialog->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
        } else {
            box(dialog, "txtPassword")->setText(QString::fromUtf8(step.first));
            box(dialog, "txtPWAgain")->setText(QString::fromUtf8(step.second));
            dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        }
        // A refused entry leaves the dialog open for the next step; an accepted one lets the
        // next step wait for the next dialog.
        if (!rest.empty())
            answerDialogs(rest, seen);
    });
}

// Fails the test when any modal window shows up.
void forbidDialogs(int* shown)
{
    // Only counts and closes; the caller has to compare the counter with zero. Rejecting the
    // window ends its event loop, so an unexpected dialog makes the test fail instead of hanging
    // it.
    QTimer::singleShot(0, [shown] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            ++*shown;
            // The cast is unchecked and relies on the modal window being a QDialog, as the
            // password dialog is.
            static_cast<QDialog*>(w)->reject();
        }
    });
}

// The lock's world outside test mode, with a cheap master-password hash.
class LockEnv : public CommandEnv {
public:
    LockEnv()
    {
        // The second argument keeps the hash cheap, since these tests check the master password
        // many times. The setting is written first, so that ReadDefaults starts from a settings
        // file that already has it.
        setSetting(QStringLiteral("Defaults"), QStringLiteral("MasterPassword"), Utils::PasswordHash(QStringLiteral("qatmoj"), 1));
        Startup::ReadDefaults();
    }
};

}  // namespace

TEST(PasswordLock, VerifyModeWithTheDefaultPassword)
{
    LockEnv env;
    ASSERT_FALSE(gMode.gbTestMode);
    std::vector<Seen> seen;
    // Both steps act on the same dialog: the first entry is refused and leaves it open, the second
    // closes it. That gives two records but one message.
    answerDialogs({{"wrong"}, {"vrisk"}}, &seen);
    // An empty prompt argument makes the dialog show its standard text, which is checked below; a
    // given text is shown as it stands.
    frmPassword::VerifyPassword(QString());
    EXPECT_TRUE(gAccess.gbAdvancedUnlocked);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].caption, QStringLiteral("Enter Password"));
    EXPECT_EQ(seen[0].prompt, QStringLiteral("Enter Password to Access Advanced Configuration Features"));
    EXPECT_FALSE(seen[0].verifyShown);
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].text, QStringLiteral("*** Password is Incorrect"));
    EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Enter Password"));
    EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Warning);
    EXPECT_EQ(env.prompts.shown[0].buttons, platform::Buttons::OK);

    // A new verification clears the lock first; Cancel leaves it closed.
    answerDialogs({{nullptr}}, &seen);
    frmPassword::VerifyPassword(QStringLiteral("Enter current Password."));
    EXPECT_FALSE(gAccess.gbAdvancedUnlocked);
    EXPECT_EQ(seen.back().prompt, QStringLiteral("Enter current Password."));
}

TEST(PasswordLock, ThePasswordTheReadmeGivesForTheDemoOpensTheLock)
{
    // The tour names the password of a demo without a stored one: "... the program's default, "x"".
    QFile readme(testpaths::SourceDir() + QStringLiteral("/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    // simplified() turns line breaks and runs of spaces into single spaces, so the sentence is
    // found however the README wraps its lines.
    const QString text = QString::fromUtf8(readme.readAll()).simplified();
    const QRegularExpression named(QStringLiteral("password first\\. Until it is changed it is the program's default, \"([^\"]+)\""));
    const QRegularExpressionMatch match = named.match(text);
    // Without a match there would be no password to type, so rewording the sentence in the README
    // stops the test here.
    ASSERT_TRUE(match.hasMatch());
    LockEnv env;
    ASSERT_FALSE(gMode.gbTestMode);
    // Kept in a named variable because the step holds only a pointer into it, and that pointer is
    // read later, inside the dialog.
    const QByteArray password = match.captured(1).toUtf8();
    std::vector<Seen> seen;
    answerDialogs({{password.constData()}}, &seen);
    frmPassword::VerifyPassword(QString());
    EXPECT_TRUE(gAccess.gbAdvancedUnlocked);
    // No message at all means that the first entry was accepted.
    EXPECT_TRUE(env.prompts.shown.empty());
}

TEST(PasswordLock, MasterPasswordFromTheSettingsAndCaseMatters)
{
    LockEnv env;
    // Set in memory only, which is enough for the check. With a password of its own in place the
    // default one no longer counts, so the first step below is refused.
    gPrefs.gsPasswordHash = Utils::PasswordHash(QStringLiteral("site-7"), 1);
    std::vector<Seen> seen;
    // Three entries for one dialog: the default password, the master password in capitals and the
    // master password as stored. The first two are refused, which gives the two messages below,
    // and the third closes the dialog.
    answerDialogs({{"vrisk"}, {"QATMOJ"}, {"qatmoj"}}, &seen);
    frmPassword::VerifyPassword(QString());
    EXPECT_TRUE(gAccess.gbAdvancedUnlocked);
    EXPECT_EQ(env.prompts.texts(), (QStringList{"*** Password is Incorrect", "*** Password is Incorrect"}));

    // The stored master hash replaces the shipped one.
    env.setSetting(QStringLiteral("Defaults"), QStringLiteral("MasterPassword"), Utils::PasswordHash(QStringLiteral("other-master"), 1));
    // ReadDefaults is not called after the setting changed, so the check has to follow the
    // settings as they are now and not a copy from the start. The site's own password goes on
    // working beside either master password.
    EXPECT_FALSE(PasswordLock::Accepts(QStringLiteral("qatmoj")));
    EXPECT_TRUE(PasswordLock::Accepts(QStringLiteral("other-master")));
    EXPECT_TRUE(PasswordLock::Accepts(QStringLiteral("site-7")));
}

TEST(PasswordLock, TheShippedMasterHashOpensTheLock)
{
    // The plain environment is used because LockEnv writes a master hash of its own, which would
    // hide the shipped one.
    ShellEnv env;
    Startup::ReadDefaults();
    EXPECT_TRUE(PasswordLock::MasterPasswordHash().startsWith(QLatin1String("pbkdf2-sha256$")));
    EXPECT_TRUE(PasswordLock::Accepts(QStringLiteral("qatmoj")));
    // Nothing was stored as the user's password, so the default one is accepted beside the master
    // password.
    EXPECT_TRUE(PasswordLock::Accepts(QStringLiteral("vrisk")));
    EXPECT_FALSE(PasswordLock::Accepts(QStringLiteral("Qatmoj")));
    // The settings file must not hold the master password in readable form, even after it has been
    // used.
    EXPECT_FALSE(env.iniText().contains(QLatin1String("qatmoj")));
}

TEST(PasswordLock, NewPasswordRulesAndStorage)
{
    LockEnv env;
    // Opened by hand, so that the checks below can tell an accepted change, which leaves the lock
    // open, from a cancelled one, which closes it.
    gAccess.gbAdvancedUnlocked = true;
    std::vector<Seen> seen;
    // Each refused step breaks exactly one rule: the first has equal entries of four characters,
    // the second has two entries of five characters that differ in the last. The third, five equal
    // characters, shows that five is already long enough.
    answerDialogs({{"abcd", "abcd"}, {"abcde", "abcdf"}, {"abcde", "abcde"}}, &seen);
    frmPassword::NewPassword();
    // All three records come from one dialog, which stayed open through both refusals.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].caption, QStringLiteral("Change Password"));
    EXPECT_EQ(seen[0].prompt, QStringLiteral("Enter New Password in Both Boxes, then Click OK"));
    EXPECT_TRUE(seen[0].verifyShown);
    EXPECT_EQ(env.prompts.texts(), (QStringList{"*** Password must be at least 5 characters in length",
                                                "*** Please Verify that the Password is the same in both boxes"}));
    EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Change Password"));
    // Accepting a new password leaves the lock as it was.
    EXPECT_TRUE(gAccess.gbAdvancedUnlocked);

    // Stored as a salted hash only; holds from the next verification, also after a restart.
    const QString stored = env.setting(QStringLiteral("Defaults"), QStringLiteral("Password"));
    EXPECT_TRUE(stored.startsWith(QLatin1String("pbkdf2-sha256$")));
    EXPECT_FALSE(env.iniText().contains(QLatin1String("abcde")));
    // Emptying the copy in memory before reading the defaults stands in for a restart: the hash
    // accepted below can then come only from the settings file.
    gPrefs.gsPasswordHash.clear();
    Startup::ReadDefaults();
    EXPECT_TRUE(PasswordLock::Accepts(QStringLiteral("abcde")));
    // Once a password is stored, the default one stops working.
    EXPECT_FALSE(PasswordLock::Accepts(QStringLiteral("vrisk")));

    // Cancelling a change locks again and stores nothing.
    answerDialogs({{nullptr}}, &seen);
    frmPassword::NewPassword();
    EXPECT_FALSE(gAccess.gbAdvancedUnlocked);
    // The salt makes a new hash differ even for the same password, so an equal text shows that the
    // setting was not written again.
    EXPECT_EQ(env.setting(QStringLiteral("Defaults"), QStringLiteral("Password")), stored);
}

// Change Password onto a full disk: the settings file keeps the old password, the user is told
// why, and the dialog stays open; with room again, OK stores the new one.
TEST(PasswordLock, ANewPasswordTheSettingsFileDidNotTakeIsNotTheNewPassword)
{
    LockEnv env;
    // Started without a file, the main window is in test mode, so Change Password opens its dialog
    // without asking for the current password first.
    auto main = env.startMain();
    const QString file = env.places->settingsFile();
    // The contents serve twice: their size sets the limit, and the bytes are compared after the
    // failed save.
    const QByteArray before = readAll(file);
    ASSERT_FALSE(before.isEmpty());
    std::optional<testsupport::FileSizeLimit> full;
    // The limit equals the present size, so the file can be rewritten but not grow, and adding the
    // password entry needs more room. The optional allows the limit to be lifted in the middle of
    // the test, while the dialog is open.
    full.emplace(before.size());
    // Where the limit cannot be set, the save would succeed and the checks below would mean
    // nothing.
    ASSERT_TRUE(full->active());
    // Each flag starts as false, so the test fails if the timer never gets as far as setting it.
    struct {
        bool openAfterFailure = false;
        bool fileKept = false;
        bool oldPasswordHolds = false;
        bool closedAfterRetry = false;
    } seen;
    // The whole exchange runs inside the dialog's event loop, because RunCommand below does not
    // return until the dialog closes. Capturing by reference works for the same reason: the locals
    // are still alive.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<frmPassword*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(box(dialog, "txtPassword"), QStringLiteral("newpass1"));
        QTest::keyClicks(box(dialog, "txtPWAgain"), QStringLiteral("newpass1"));
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"));
        QTest::mouseClick(ok, Qt::LeftButton);
        // The entries have to survive the failure, so that a second OK can succeed without typing
        // again.
        seen.openAfterFailure = dialog->isVisible() && box(dialog, "txtPWAgain")->text() == QLatin1String("newpass1");
        seen.fileKept = readAll(file) == before;
        // Looks at the password in use, not only at the file: a failed save must not leave the new
        // password valid in memory until the next start.
        seen.oldPasswordHolds = PasswordLock::Accepts(QStringLiteral("vrisk")) && !PasswordLock::Accepts(QStringLiteral("newpass1"));
        // Gives the room back before the second click, which repeats the save with the same
        // entries.
        full.reset();
        QTest::mouseClick(ok, Qt::LeftButton);
        seen.closedAfterRetry = !dialog->isVisible();
    });
    main->RunCommand(QStringLiteral("mnuConfigAdvPassword"));
    // Lifts the limit also when the lambda stopped early; after a normal run the optional is
    // already empty and this does nothing.
    full.reset();
    EXPECT_TRUE(seen.openAfterFailure);
    EXPECT_TRUE(seen.fileKept);
    EXPECT_TRUE(seen.oldPasswordHolds);
    EXPECT_TRUE(seen.closedAfterRetry);
    // One message for two clicks: only the failed save reports anything.
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].text,
              QStringLiteral("The new password could not be saved to the settings file\r\n%1:\r\n%2\r\n\r\n"
                             "The password is unchanged.")
                  .arg(file, testsupport::FileSizeLimit::reason()));
    EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Change Password"));
    EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Warning);

    // After a restart the password saved on the second OK opens the lock.
    gPrefs.gsPasswordHash.clear();
    Startup::ReadDefaults();
    EXPECT_TRUE(PasswordLock::Accepts(QStringLiteral("newpass1")));
    EXPECT_FALSE(PasswordLock::Accepts(QStringLiteral("vrisk")));
}

TEST(PasswordLock, BoxesAreMaskedLimitedAndSelectTheirText)
{
    LockEnv env;
    frmPassword dialog;
    QLineEdit* first = box(&dialog, "txtPassword");
    QLineEdit* second = box(&dialog, "txtPWAgain");
    for (QLineEdit* b : {first, second}) {
        EXPECT_EQ(b->echoMode(), QLineEdit::Password);
        EXPECT_EQ(b->maxLength(), 20);
        // A new dialog starts with empty boxes; text entered in an earlier one must not come back.
        EXPECT_TRUE(b->text().isEmpty());
    }
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("cmdOK"))->isDefault());
    dialog.show();
    // Focus events reach the boxes only in an active window, and the selection checked below
    // depends on them.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    first->setFocus();
    // Typed key by key, 25 characters against a limit of 20: the last five are dropped.
    QTest::keyClicks(first, QString(25, QLatin1Char('k')));
    EXPECT_EQ(first->text(), QString(20, QLatin1Char('k')));
    // The text is set before the box gets the focus, so the selection seen below comes from the
    // focus change. QLineEdit does not select its text by itself when the focus is set from code.
    second->setText(QStringLiteral("second"));
    second->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(second->selectedText(), QStringLiteral("second"));
    // The box that lost the focus keeps its whole text selected.
    EXPECT_EQ(first->selectedText(), QString(20, QLatin1Char('k')));
    dialog.reject();
}

TEST(PasswordLock, TestModeOpensAtOnce)
{
    ShellEnv env;
    gMode.gbTestMode = true;
    int shown = 0;
    forbidDialogs(&shown);
    frmPassword::VerifyPassword(QString());
    EXPECT_TRUE(gAccess.gbAdvancedUnlocked);
    // Nothing opened, so perhaps no event loop has run yet and the timer may still be waiting.
    // Running it here lets it count a dialog, and does so while the counter it points to still
    // exists.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, 0);
}

TEST(PasswordLock, LockedCommandsAskOnceAndCancelLocksAgain)
{
    LockEnv env;
    auto main = env.startMain(QStringLiteral("/data/notes.txt"));  // outside test mode
    auto sensorOwner = std::make_unique<CSensor>();
    // Address 7, model 6. The address comes back as the "@7" in the recorded calls.
    env.bus.add(sim::makeInstrument(7, 6));
    ASSERT_EQ(sensorOwner->QueryInitialize(7), stsOK);
    env.sensorWin.loaded = true;
    env.sensorWin.sensor = sensorOwner.get();
    std::vector<Seen> seen;

    // Cancelled: nothing opens.
    answerDialogs({{nullptr}}, &seen);
    main->RunCommand(QStringLiteral("mnuConfigAdvCal"));
    EXPECT_TRUE(env.calls.names().isEmpty());
    // A command that ends at the lock must release the guard too, or the next command would be
    // refused as busy.
    EXPECT_FALSE(gBusy.gbCommandBusy);

    // Passed: the dialog opens, and later locked commands do not ask again.
    answerDialogs({{"vrisk"}}, &seen);
    main->RunCommand(QStringLiteral("mnuConfigAdvCal"));
    EXPECT_EQ(env.calls.names(), QStringList{QStringLiteral("Calibration::FactoryCal @7")});
    // Remembered because the list goes on growing through the whole test. No answers are armed for
    // the next two commands, so neither may open a password dialog.
    const size_t asked = seen.size();
    main->RunCommand(QStringLiteral("mnuConfigAdvCal"));
    main->RunCommand(QStringLiteral("mnuUtilitiesInitialize"));
    EXPECT_EQ(seen.size(), asked);
    // One call from the command that asked, plus the two that did not.
    EXPECT_EQ(env.calls.names().size(), 3);

    // Change Password goes straight to the new password; cancelling it locks again, so the next
    // Advanced Calibration asks.
    answerDialogs({{nullptr}}, &seen);
    main->RunCommand(QStringLiteral("mnuConfigAdvPassword"));
    EXPECT_EQ(seen.back().caption, QStringLiteral("Change Password"));
    // The lock was open before this command, so it was the Cancel that closed it.
    EXPECT_FALSE(gAccess.gbAdvancedUnlocked);
    answerDialogs({{nullptr}}, &seen);
    main->RunCommand(QStringLiteral("mnuConfigMonitorSettings"));
    EXPECT_EQ(seen.back().caption, QStringLiteral("Enter Password"));
    EXPECT_EQ(seen.back().prompt, QStringLiteral("Enter current Password."));
    // Still three: the cancelled password kept the command from opening its dialog.
    EXPECT_EQ(env.calls.names().size(), 3);

    // Change Password with the lock closed asks for the current password first.
    answerDialogs({{"vrisk"}, {"fresh1", "fresh1"}}, &seen);
    main->RunCommand(QStringLiteral("mnuConfigAdvPassword"));
    // The one list of answers served two dialogs. The last but one record is the request for the
    // current password, the last is the new-password dialog.
    EXPECT_EQ(seen[seen.size() - 2].prompt, QStringLiteral("Enter current Password."));
    EXPECT_EQ(seen.back().caption, QStringLiteral("Change Password"));
    EXPECT_TRUE(PasswordLock::Accepts(QStringLiteral("fresh1")));
}

TEST(PasswordLock, TestModeChangePasswordGoesStraightToTheNewPassword)
{
    // The environment is used without LockEnv, since the lock passes in test mode and no master
    // password is typed.
    CommandEnv env;
    auto main = env.startMain();
    std::vector<Seen> seen;
    answerDialogs({{nullptr}}, &seen);
    main->RunCommand(QStringLiteral("mnuConfigAdvPassword"));
    // Exactly one dialog: a request for the current password would have taken the single Cancel
    // and would show here as the wrong caption.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, QStringLiteral("Change Password"));
}

TEST(PasswordLock, FirmwareWarningsByModelAndVersion)
{
    // The high byte of the version is the major revision and the low byte the minor one, so 0x01FF
    // is the last 1.x and 0x0200 the first 2.0. The rows for model 1 sit on both sides of these
    // borders. Model 6 gets one text at 0x0000 and at 0x0300, and the models with an empty text
    // get no box.
    const struct {
        int model;
        int firmware;
        const char* warning;  // "" for none
    } cases[] = {
        {6, 0x0000, "Be sure to download only firmware < 1.0."},
        {6, 0x0300, "Be sure to download only firmware < 1.0."},
        {1, 0x01FF, "Be sure to download only firmware revision 1.0 to 1.x."},
        {1, 0x0200, "Be sure to download only firmware revision 2.0 or higher."},
        {1, 0x00FF, "Be sure to download only firmware revision 0.x."},
        {12, 0x0100, "Be sure to download only firmware revision 1.0 to 1.x."},
        {2, 0x0300, ""},
        {4, 0x0300, ""},
        {8, 0x0300, ""},
        {9, 0x0300, ""},
        {11, 0x0300, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << " " << c.firmware);
        // A new environment for each row, so that prompts, calls and the clock start fresh.
        CommandEnv env;
        auto main = env.startMain();  // test mode: the lock passes at once
        sim::ProfileOptions options;
        options.firmware = c.firmware;
        env.bus.add(sim::makeInstrument(7, c.model, options));
        CSensor sensor;
        ASSERT_EQ(sensor.QueryInitialize(7), stsOK);
        // Makes sure the version has come through the simulated link, so a wrong warning below
        // points to the choice of text and not to the reading.
        ASSERT_EQ(sensor.FirmwareVersion(), c.firmware);
        env.sensorWin.loaded = true;
        env.sensorWin.sensor = &sensor;
        const qint64 before = env.clock.ms();
        main->RunCommand(QStringLiteral("mnuConfigAdvFirmware"));
        if (*c.warning) {
            // No answer is scripted, so the box takes its default button, and the download that
            // follows shows that this is OK.
            ASSERT_EQ(env.prompts.shown.size(), 1u);
            EXPECT_EQ(env.prompts.shown[0].text, QString::fromUtf8(c.warning) + QStringLiteral("\n\nContact VQK if you have questions."));
            EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Firmware download"));
            EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Warning);
            EXPECT_EQ(env.prompts.shown[0].buttons, platform::Buttons::OKCancel);
        } else {
            EXPECT_TRUE(env.prompts.shown.empty());
        }
        ASSERT_EQ(env.calls.names(), QStringList{QStringLiteral("Settings::DownloadFirmware @7")});
        // The download is called while the guard is held under the menu item's name; the last
        // check of the loop shows that it is released afterwards.
        EXPECT_EQ(env.calls.calls[0].guard, QStringLiteral("mnuConfigAdvFirmware_Click"));
        // The pause of at least 1000 ms belongs to the command and not to the warning: it is
        // expected for models without a box as well. It is measured on the environment's clock.
        EXPECT_GE(env.clock.ms() - before, 1000);
        EXPECT_FALSE(gBusy.gbCommandBusy);
    }
}

TEST(PasswordLock, FirmwareCancelEndsAtOnceAndARefusedLockStillWarns)
{
    LockEnv env;
    auto main = env.startMain(QStringLiteral("/data/notes.txt"));
    env.bus.add(sim::makeInstrument(7, 6));
    CSensor sensor;
    ASSERT_EQ(sensor.QueryInitialize(7), stsOK);
    env.sensorWin.loaded = true;
    env.sensorWin.sensor = &sensor;
    std::vector<Seen> seen;

    // Lock refused: the warning is still shown; its OK only costs the pause.
    answerDialogs({{nullptr}}, &seen);
    // The time is taken just before each command, because the pause is what tells the outcomes
    // apart: confirming the warning costs at least 1000 ms even with the lock refused, cancelling
    // it does not.
    qint64 before = env.clock.ms();
    main->RunCommand(QStringLiteral("mnuConfigAdvFirmware"));
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_TRUE(env.calls.names().isEmpty());
    EXPECT_GE(env.clock.ms() - before, 1000);

    // Lock passed, warning cancelled: no download and no pause.
    answerDialogs({{"vrisk"}}, &seen);
    env.prompts.answer(platform::Answer::Cancel);
    before = env.clock.ms();
    main->RunCommand(QStringLiteral("mnuConfigAdvFirmware"));
    // Cancelling the warning does not close the lock again, unlike cancelling a password dialog;
    // the last command of this test depends on that.
    EXPECT_TRUE(gAccess.gbAdvancedUnlocked);
    EXPECT_TRUE(env.calls.names().isEmpty());
    EXPECT_LT(env.clock.ms() - before, 1000);
    EXPECT_FALSE(gBusy.gbCommandBusy);

    // Passed and confirmed: the download runs without asking again.
    main->RunCommand(QStringLiteral("mnuConfigAdvFirmware"));
    // One record for each of the two armed dialogs above; the third command added none.
    EXPECT_EQ(seen.size(), 2u);
    // The list holds the calls of the whole test, so a single entry also shows that neither of the
    // earlier commands started a download.
    EXPECT_EQ(env.calls.names(), QStringList{QStringLiteral("Settings::DownloadFirmware @7")});
}

TEST(PasswordLock, EveryWayOutOfTheFirmwareDownloadLeavesAWord)
{
    LockEnv env;
    auto main = env.startMain(QStringLiteral("/data/notes.txt"));
    // With the service installed the command carries the download out, so the test can check its
    // boxes and the images that arrive at the instrument. It is removed again at the end of the
    // test.
    SettingsService::Install();
    // A model-5 instrument at revision 1.5 takes an 8 KB image over Modbus, after the revision warning.
    sim::ProfileOptions options;
    options.firmware = 0x0105;
    sim::FirmwareInstrument& inst = sim::addFirmwareInstrument(env.bus, 7, ModelCode::KXR, options);
    inst.state.firmware = 0x0105;
    // The size matches the image written below, 8192 bytes. The reference stays usable because the
    // instrument belongs to the bus of the environment.
    inst.imageBytes = 8192;
    CSensor sensor;
    ASSERT_EQ(sensor.QueryInitialize(7), stsOK);
    env.sensorWin.loaded = true;
    env.sensorWin.sensor = &sensor;
    // Returns the full path for use as the file dialog's answer. The file object is destroyed on
    // return, which flushes and closes the file before the command reads it.
    const auto place = [&](const char* name, const QByteArray& text) {
        const QString path = QDir(env.dir.path()).filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    };
    const QString image = place("new.hex", firmwaretest::hexFile(QByteArray(8192, '\x5A')));
    const QString bad = place("bad.hex", "not a HEX file\r\n");
    QLabel* status = main->statusBar()->findChild<QLabel*>(QStringLiteral("STATUS"));
    QLabel* ext = main->statusBar()->findChild<QLabel*>(QStringLiteral("ExtStatus"));
    const QString cancelled = QLatin1String(CommandTexts::FirmwareCancelled);
    // Built by the same functions the command uses, for the model and version set above, so the
    // table does not repeat the text.
    const QString warning = CommandTexts::FirmwareWarningBox(CommandTexts::FirmwareWarning(ModelCode::KXR, 0x0105));

    struct Case {
        const char* what;
        std::vector<Step> password;  // none: the lock is open
        std::vector<platform::Answer> answers;  // the boxes in turn; then each box's default
        const char* file;  // the file dialog's answer, null: not shown, "": cancelled
        bool writeFails;
        QString lastBox;  // the start of the last box's text
        QString word;     // the status bar at the end
        std::size_t images;  // images loaded by the instrument so far
    };
    // The order of the rows matters. The first two cancel the password and leave the lock closed,
    // the third opens it and cancels the warning, and the later rows have no password step because
    // they rely on the lock still being open. The image count is a running total, so the one
    // complete download comes last.
    const std::vector<Case> cases = {
        {"password cancelled, warning OK", {{nullptr}}, {platform::Answer::OK}, nullptr, false, warning, cancelled, 0},
        {"password cancelled, warning cancelled", {{nullptr}}, {platform::Answer::Cancel}, nullptr, false, warning, cancelled, 0},
        {"warning cancelled", {{"vrisk"}}, {platform::Answer::Cancel}, nullptr, false, warning, cancelled, 0},
        {"file dialog cancelled", {}, {platform::Answer::OK}, "", false, QLatin1String(Special::kCancelled), cancelled, 0},
        // Enter in the confirmation: its default button is Cancel.
        {"confirmation left at its default", {}, {platform::Answer::OK}, "new", false,
         QStringLiteral("Download the firmware file"), cancelled, 0},
        {"a bad file", {}, {platform::Answer::OK}, "bad", false, QLatin1String(FirmwareImage::kBadData), QString(), 0},
        {"the image write fails", {}, {platform::Answer::OK, platform::Answer::OK}, "new", true,
         QStringLiteral("Writing the new firmware into the sensor stopped after "), QString(), 0},
        {"complete", {}, {platform::Answer::OK, platform::Answer::OK}, "new", false,
         QLatin1String(Special::kComplete), QString(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What an earlier command left in the status bar.
        main->StatusBar(QStringLiteral("Data File Read"), QStringLiteral("took 12 ms."));
        // One environment serves all rows, so messages, scripted answers and file dialog records
        // left from the row before have to go.
        env.prompts.shown.clear();
        env.prompts.script.assign(c.answers.begin(), c.answers.end());
        env.prompts.openAnswers.clear();
        env.prompts.openDialogs.clear();
        if (c.file)
            env.prompts.answerOpen(QString::fromLatin1(c.file) == QLatin1String("new")   ? image
                                   : QString::fromLatin1(c.file) == QLatin1String("bad") ? bad
                                                                                         : QString());
        if (c.writeFails) {
            sim::Fault fault;
            fault.kind = sim::Fault::Exception;
            // Covers the first try and each retry: with two retries, for example, three failures
            // are needed. One fewer would let the last try succeed and the write would not stop.
            fault.times = gComm.giRetries + 1;
            env.bus.pushFault(7, fault.onRegisters(0x0100, 0x0100));
        }
        std::vector<Seen> seen;
        // answerDialogs must not be called with an empty list, and with the lock open there is no
        // dialog for it to find.
        if (!c.password.empty())
            answerDialogs(c.password, &seen);
        // The traffic from setting up the sensor and from earlier rows is dropped, so the check on
        // requests below sees this command only.
        env.bus.clearRequests();
        main->RunCommand(QStringLiteral("mnuConfigAdvFirmware"));
        // A fault that was not used up must not reach the next row, which expects a complete
        // download.
        env.bus.clearFaults();
        EXPECT_EQ(seen.size(), c.password.size());
        EXPECT_EQ(env.prompts.openDialogs.size(), c.file ? 1u : 0u);
        ASSERT_FALSE(env.prompts.shown.empty());
        // Only the beginning is compared, because some boxes go on with details such as a file
        // name or how far the writing came.
        EXPECT_TRUE(env.prompts.shown.back().text.startsWith(c.lastBox)) << env.prompts.shown.back().text.toStdString();
        EXPECT_EQ(status->text(), c.word);
        // The second status field was filled before the command, so finding it empty shows that
        // each way out clears it.
        EXPECT_EQ(ext->text(), QString());
        EXPECT_EQ(inst.loadedImages.size(), c.images);
        // The rows with a word are the cancelled ones. Modbus function 16 writes multiple
        // registers, so its absence means that nothing was written to the instrument.
        if (!c.word.isEmpty()) {
            // Nothing went to the instrument but the refresh of its identity.
            for (const auto& r : env.bus.requests())
                EXPECT_NE(r.function(), 16) << testsupport::hex(r.frame).toStdString();
        }
        EXPECT_FALSE(gBusy.gbCommandBusy);
    }

    // Without a selected instrument the command says so too.
    env.sensorWin.loaded = false;
    main->StatusBar(QStringLiteral("Data File Read"), QString());
    main->RunCommand(QStringLiteral("mnuConfigAdvFirmware"));
    EXPECT_EQ(status->text(), QLatin1String(CommandTexts::FirmwareNoSensor));
    SettingsService::Remove();
}
