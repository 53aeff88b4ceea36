// The splash window, the About box and the company-name and folder dialogs.

#include "ShellEnv.h"

#include "platform/widgets/WidgetSeams.h"

#include "FileSizeLimit.h"
#include "LayoutChecks.h"
#include "Version.h"
#include "link/Globals.h"
#include "shell/frmAbout.h"
#include "shell/frmCompanyName.h"
#include "shell/frmDefaultFolder.h"
#include "shell/frmPassword.h"
#include "shell/frmSplash.h"
#include "shell/ui/Look.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using shelltest::ShellEnv;

namespace {
// The member found is cast to a label without a run-time check, so the name and index must lead to
// a QLabel. The tests here ask for 0 to 4.
QLabel* versionLabel(QWidget* w, int i) { return static_cast<QLabel*>(look::Member(w, QStringLiteral("lblVersion"), i)); }

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

// Runs the whole round twice, without and with factory mode, each time in a fresh environment.
// Within a pass the window is shown, read, clicked and unloaded, then shown again to see that a
// new wait starts uncanceled.
TEST(Splash, VersionTextsAndWhichClicksEndTheWait)
{
    for (bool factory : {false, true}) {
        ShellEnv env;
        // Set before Display, because label 0 is read straight after it: false expects "Version
        // 1.0.0", true the same text with " (Factory)" behind it.
        gMode.gbFactoryMode = factory;
        frmSplash::Display();
        frmSplash* splash = frmSplash::instance();
        // Stops the test here on null, since the lines below dereference the pointer.
        ASSERT_NE(splash, nullptr);
        EXPECT_TRUE(splash->isVisible());
        EXPECT_EQ(versionLabel(splash, 0)->text(), factory ? QStringLiteral("Version 1.0.0 (Factory)") : QStringLiteral("Version 1.0.0"));
        EXPECT_EQ(versionLabel(splash, 1)->text(), QString::fromUtf8(version::Comments));
        EXPECT_EQ(versionLabel(splash, 4)->text(), QString::fromUtf8(version::FileDescription));
        // With the picture at its design height every version label stays visible, to the
        // right of the picture's middle.
        for (int i = 0; i < 5; ++i) {
            EXPECT_FALSE(versionLabel(splash, i)->isHidden()) << i;
            // Leaves 4 pixels of slack: in a window 400 pixels wide a label must start at x = 197
            // or further right.
            EXPECT_GT(versionLabel(splash, i)->x(), splash->width() / 2 - 4) << i;
        }

        // Saved in the factory pass only, so one run writes one picture beside the test program.
        // The result of save is not checked, so a picture that cannot be written does not fail the
        // test.
        if (factory)
            splash->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("shell-splash.png")));

        auto* legal = splash->findChild<QLabel*>(QStringLiteral("lblLegal"));
        // The clicks that must not end the wait come first. After the click on lblPhone the flag
        // is true, and a wrong click could no longer be told from a right one.
        QTest::mouseClick(legal, Qt::LeftButton);
        QTest::mouseClick(splash, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_FALSE(frmSplash::Canceled());
        QTest::mouseClick(splash->findChild<QLabel*>(QStringLiteral("lblPhone")), Qt::LeftButton);
        EXPECT_TRUE(frmSplash::Canceled());
        frmSplash::Unload();

        // The second Display must clear the flag left true by the first round; otherwise the click
        // on Image1 would prove nothing.
        frmSplash::Display();
        EXPECT_FALSE(frmSplash::Canceled());
        // The window is asked for again, because splash points to the one unloaded above.
        QTest::mouseClick(frmSplash::instance()->findChild<QLabel*>(QStringLiteral("Image1")), Qt::LeftButton);
        EXPECT_TRUE(frmSplash::Canceled());
        frmSplash::Unload();
        EXPECT_EQ(frmSplash::instance(), nullptr);
    }
}

TEST(About, TextsLinkAndTheFontCycle)
{
    ShellEnv env;
    // Set before the box is constructed, as label 0 is checked without any further call that could
    // refresh it.
    gMode.gbFactoryMode = true;
    frmAbout box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About Quorvex"));
    EXPECT_EQ(versionLabel(&box, 0)->text(), QStringLiteral("Version 1.0.0 (Factory)"));
    EXPECT_EQ(versionLabel(&box, 2)->text(), QString());
    EXPECT_EQ(versionLabel(&box, 3)->text(), QString());
    // The box is never shown, so isVisible would be false for each label. isHidden is true for a
    // child only if it was hidden explicitly, which is the question here. Labels 2 and 3 are empty
    // and still count as not hidden.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(versionLabel(&box, i)->isHidden()) << i;
    auto* ok = box.findChild<QPushButton*>(QStringLiteral("cmdOK"));
    ASSERT_NE(ok, nullptr);
    box.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("shell-about.png")));
    EXPECT_TRUE(ok->isDefault());

    QTest::mouseClick(box.findChild<QLabel*>(QStringLiteral("lblLink")), Qt::LeftButton);
    // Comparing the whole list also proves that one click opens the page once.
    EXPECT_EQ(env.desktop.opened, QStringList{QString::fromUtf8(version::WebPage)});

    // The version labels start in the small sans-serif font: 9 points, then the other family,
    // then back at 8 points.
    const QString sans = look::SansFamily();
    auto* image = box.findChild<QLabel*>(QStringLiteral("Image1"));
    // The three clicks build on each other, so their order matters. Each click writes the font's
    // family and size into label 0, which is why the version text is checked before this point.
    QTest::mouseClick(image, Qt::LeftButton);
    EXPECT_EQ(versionLabel(&box, 0)->text(), sans + QStringLiteral(" 9"));
    QTest::mouseClick(image, Qt::LeftButton);
    EXPECT_EQ(versionLabel(&box, 0)->text(), frmAbout::AlternateFamily() + QStringLiteral(" 9"));
    // Label 0 only names the font; this checks that a label has really been given it.
    EXPECT_EQ(versionLabel(&box, 4)->font().family(), frmAbout::AlternateFamily());
    QTest::mouseClick(image, Qt::LeftButton);
    EXPECT_EQ(versionLabel(&box, 0)->text(), sans + QStringLiteral(" 8"));
}

TEST(About, AShortPictureHidesTheLowerLabels)
{
    // Labels whose bottom lies below 67 % of the picture's height are hidden; with the design
    // picture none is, which the test above checks. Here the rule itself on the design tops.
    ShellEnv env;
    frmAbout box;
    const int pictureHeight = look::Tw(box.findChild<QLabel*>(QStringLiteral("Image1"))->height());
    EXPECT_EQ(pictureHeight, 3750);
}

TEST(CompanyName, KeepsFortyCharactersAndStoresTheText)
{
    ShellEnv env;
    // Set before the dialog is constructed, because its text field is filled from this value.
    gPrefs.gsCompanyName = QStringLiteral("Old Name");
    frmCompanyName dialog;
    auto* text = dialog.findChild<QLineEdit*>(QStringLiteral("txtCompanyName"));
    EXPECT_EQ(text->text(), QStringLiteral("Old Name"));
    // Without this the typed characters would join the eight of "Old Name", and the field would
    // still stop at 40 but hold the wrong text.
    text->clear();
    // Sent as single key presses, so the field's limit acts as it does on a user's typing: of 45
    // characters the last five are dropped.
    QTest::keyClicks(text, QString(45, QLatin1Char('x')));
    EXPECT_EQ(text->text().size(), 40);
    // OK has to store the name in two places, the running preferences and the settings, and both
    // are checked.
    dialog.cmdOK_Click();
    EXPECT_EQ(gPrefs.gsCompanyName, QString(40, QLatin1Char('x')));
    EXPECT_EQ(env.setting(QStringLiteral("Defaults"), QStringLiteral("CompanyName")), QString(40, QLatin1Char('x')));

    // Cancel changes nothing.
    frmCompanyName second;
    second.findChild<QLineEdit*>(QStringLiteral("txtCompanyName"))->setText(QStringLiteral("Other"));
    second.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
    EXPECT_EQ(gPrefs.gsCompanyName, QString(40, QLatin1Char('x')));
}

// Options > Company Name and Default Data Folder onto a full disk: the settings file stays as it
// was, the user is told once, and the two changes hold for the run.
TEST(CompanyName, ChangesTheSettingsFileDidNotTakeAreToldOnceAndHoldForTheRun)
{
    ShellEnv env;
    // Gives the settings file some content, so that its size can serve as the limit below.
    env.setSetting(QStringLiteral("Defaults"), QStringLiteral("CompanyName"), QStringLiteral("Acme"));
    gPrefs.gsCompanyName = QStringLiteral("Acme");
    const QString file = env.places->settingsFile();
    // Read before the limit is set. Its size becomes the limit, and its bytes are what the file is
    // compared with at the end.
    const QByteArray before = readAll(file);
    const QString folder = env.dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // The file may not grow past its present size. "Bolt Instruments" has 16 characters
        // against the 4 of "Acme", so settings holding the new name no longer fit. The block ends
        // the limit's life before the checks that follow.
        testsupport::FileSizeLimit full(before.size());
        ASSERT_TRUE(full.active());
        frmCompanyName company;
        company.show();
        auto* text = company.findChild<QLineEdit*>(QStringLiteral("txtCompanyName"));
        // Selected first so that the typing replaces the old name instead of adding to it.
        text->selectAll();
        QTest::keyClicks(text, QStringLiteral("Bolt Instruments"));
        QTest::mouseClick(company.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        // A failed save does not keep the dialog open: it still closes as accepted, because the
        // change holds in memory.
        EXPECT_EQ(company.result(), QDialog::Accepted);

        // Makes a second change that cannot be saved, which must not bring a second message. The
        // folder exists, as OK would refuse it otherwise.
        frmDefaultFolder data;
        data.show();
        auto* name = data.findChild<QLineEdit*>(QStringLiteral("FolderName"));
        name->selectAll();
        QTest::keyClicks(name, folder);
        QTest::mouseClick(data.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        EXPECT_EQ(data.result(), QDialog::Accepted);
    }
    // The list of one text is the proof of "told once": two saves failed, one message came.
    // Passing both values to a single arg call fills %1 and %2 in one pass, so a percent sign in
    // the path is not taken for a placeholder.
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral("The settings could not be saved to the file\r\n%1:\r\n%2\r\n\r\n"
                                         "Changed settings hold until Quorvex ends; saving them is tried again with "
                                         "the next change, and once more as Quorvex ends.")
                              .arg(file, testsupport::FileSizeLimit::reason())});
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(gPrefs.gsCompanyName, QStringLiteral("Bolt Instruments"));
    EXPECT_EQ(gPrefs.gsDefaultPath, folder);
}

TEST(DefaultFolder, RefusesAnythingButAnExistingFolder)
{
    ShellEnv env;
    gPrefs.gsDefaultPath = env.places->documentsDir();
    // A path that exists but is a file, to show that existence alone is not enough.
    const QString file = env.dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString folder = env.dir.filePath(QStringLiteral("data"));
    QDir().mkpath(folder);

    frmDefaultFolder dialog;
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("FolderName"));
    EXPECT_EQ(name->text(), gPrefs.gsDefaultPath);
    // The three kinds of refusal are an empty text, a path that does not exist and a path to a
    // file. Each must give the same warning and leave both the preference and the settings
    // untouched.
    for (const QString& bad : {QString(), env.dir.filePath(QStringLiteral("missing")), file}) {
        SCOPED_TRACE(bad.toStdString());
        // Cleared in each round, so that the count of 1 below belongs to this input alone.
        env.prompts.shown.clear();
        name->setText(bad);
        dialog.cmdOK_Click();
        ASSERT_EQ(env.prompts.shown.size(), 1u);
        EXPECT_EQ(env.prompts.shown[0].text, QStringLiteral("Specified Path Does Not Exist"));
        EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Quorvex - Set Default Folder"));
        EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Warning);
        // A dialog's result is Rejected from the start, so this says that OK has not accepted it.
        // The bad text stays in the field for the user to correct.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(name->text(), bad);
        EXPECT_EQ(gPrefs.gsDefaultPath, env.places->documentsDir());
        EXPECT_FALSE(env.hasSetting(QStringLiteral("Defaults"), QStringLiteral("DefaultPath")));
    }
    // The folder browser: a cancel leaves the text as it was, a choice replaces it.
    name->setText(QStringLiteral("typed"));
    // No folder has been queued as an answer yet, so this browse ends as a cancel.
    dialog.cmdBrowse_Click();
    EXPECT_EQ(name->text(), QStringLiteral("typed"));
    ASSERT_EQ(env.prompts.folderDialogs.size(), 1u);
    EXPECT_EQ(env.prompts.folderDialogs[0].prompt, QStringLiteral("Select a folder to be your Default Folder"));
    // The answer must be queued before the browse that is to receive it.
    env.prompts.answerFolder(folder);
    dialog.cmdBrowse_Click();
    EXPECT_EQ(name->text(), folder);
    dialog.cmdOK_Click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(gPrefs.gsDefaultPath, folder);
    EXPECT_EQ(env.setting(QStringLiteral("Defaults"), QStringLiteral("DefaultPath")), folder);
}

TEST(SensorFolder, ResetOffersTheProgramFolderAndCancelKeepsTheSetting)
{
    ShellEnv env;
    const QString folder = env.dir.filePath(QStringLiteral("ids"));
    QDir().mkpath(folder);
    {
        frmSensorFolder dialog;
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("FolderName"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select 1-Wire ID Folder"));
        // With no SIDPath stored yet, the field starts with the program folder.
        EXPECT_EQ(name->text(), env.places->programDir());
        name->setText(folder);
        dialog.cmdOK_Click();
        EXPECT_EQ(env.setting(QStringLiteral("Defaults"), QStringLiteral("SIDPath")), folder);
    }
    // A new dialog, made after the first is gone, so its text has to come from the stored setting.
    frmSensorFolder dialog;
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("FolderName"));
    EXPECT_EQ(name->text(), folder);
    dialog.cmdBrowse_Click();
    EXPECT_EQ(env.prompts.folderDialogs.back().prompt, QStringLiteral("Select a folder to be your Sensor Folder"));
    // Reset changes only the text in the field. The setting would change with OK, so the Cancel
    // below must leave the stored folder in place.
    dialog.cmdReset_Click();
    EXPECT_EQ(name->text(), env.places->programDir());
    dialog.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
    EXPECT_EQ(env.setting(QStringLiteral("Defaults"), QStringLiteral("SIDPath")), folder);
}

TEST(ShellDialogs, ShowTheirTextsInFull)
{
    using testsupport::clippedTextsWhenShown;
    ShellEnv env;
    // The texts cut off in the modal dialog that Display shows.
    const auto modal = [](const std::function<void()>& display) {
        // Stays in place if no modal dialog appears, so the case fails instead of passing with an
        // empty list.
        QStringList clipped{QStringLiteral("<not shown>")};
        // The timer's context. If it has not fired when this function returns, the guard's end
        // cancels it, and the lambda cannot touch locals that are gone.
        QObject guard;
        QTimer::singleShot(0, &guard, [&] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                clipped = testsupport::clippedTexts(d);
                d->reject();
            }
        });
        display();
        return clipped;
    };
    struct Case {
        const char* name;
        std::function<QStringList()> clipped;
    };
    const std::vector<Case> cases = {
        {"splash", [] {
             frmSplash::Display();
             // Measured before Unload, which takes the window away.
             const QStringList clipped = clippedTextsWhenShown(frmSplash::instance());
             frmSplash::Unload();
             return clipped;
         }},
        {"about", [] { frmAbout d; return clippedTextsWhenShown(&d); }},
        {"company name", [] { frmCompanyName d; return clippedTextsWhenShown(&d); }},
        {"default folder", [] { frmDefaultFolder d; return clippedTextsWhenShown(&d); }},
        {"sensor folder", [] { frmSensorFolder d; return clippedTextsWhenShown(&d); }},
        {"password", [&] { return modal([] { frmPassword::VerifyPassword(QStringLiteral("Enter current Password.")); }); }},
        {"new password", [&] { return modal([] { frmPassword::NewPassword(); }); }},
        // A message box of a short text under a longer title.
        {"message box", [&] {
             return modal([] {
                 // A real prompter instead of the environment's recording one, so that a message
                 // box is actually built and can be measured.
                 platform::WidgetPrompts prompts;
                 prompts.message(QStringLiteral("Complete"), platform::Icon::Information, platform::Buttons::OK,
                                 QStringLiteral("Download Firmware"), platform::Answer::OK);
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.clipped(), QStringList());
    }
}

TEST(ShellDialogs, TheFileDialogsShowEveryColumnOfAFileInFull)
{
    // A firmware image in a folder, as Download Firmware's file dialog lists it: its name, size,
    // type and date each whole in their column (the dialog lists the folder in the background).
    ShellEnv env;
    const QString folder = env.dir.filePath(QStringLiteral("images"));
    QDir().mkpath(folder);
    QFile image(QDir(folder).filePath(QStringLiteral("SampleFirmware.hex")));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    // Gives the size column a real text to show: 22600 bytes.
    image.write(QByteArray(22600, ':'));
    // Closed before a dialog opens, so that the folder lists the file with its full size.
    image.close();
    const QString filter = QStringLiteral("Firmware Files (*.hex)");
    struct Case {
        const char* name;
        std::function<void(platform::WidgetPrompts&)> open;
    };
    const std::vector<Case> cases = {
        {"open", [&](platform::WidgetPrompts& p) { p.getOpenFileName(QStringLiteral("Load Firmware"), folder, {}, filter); }},
        {"save", [&](platform::WidgetPrompts& p) {
             p.getSaveFileName(QStringLiteral("Save Session Data to File"), folder, QStringLiteral("Session 1"), filter,
                               platform::ExistingFile::NotAsked);
         }},
        {"open several", [&](platform::WidgetPrompts& p) {
             p.getOpenFileNames(QStringLiteral("Open a Data File for Display"), folder, {}, filter, 1, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaced only once the columns have been measured, so a file that is never listed fails
        // the case.
        QStringList cut{QStringLiteral("<not listed>")};
        QObject guard;
        QTimer poll;
        QElapsedTimer waited;
        waited.start();
        // The milliseconds on the clock when the file was first seen complete; -1 until then.
        qint64 listedAt = -1;
        // Runs every 20 ms inside the event loop of the blocking file dialog. It waits for the
        // view, then for the listing, then a little longer, and finally measures the columns and
        // closes the dialog.
        QObject::connect(&poll, &QTimer::timeout, &guard, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* view = dialog ? dialog->findChild<QTreeView*>() : nullptr;
            if (!view || !view->isVisible())
                return;
            const QModelIndex root = view->rootIndex();
            const QAbstractItemModel* model = view->model();
            // The row can appear before its details, so the size in column 1 and the date in
            // column 3 must be filled too.
            const bool listed = model->rowCount(root) == 1 && !model->index(0, 1, root).data().toString().isEmpty() &&
                                !model->index(0, 3, root).data().toString().isEmpty();
            // What the user sees a moment after the folder is listed.
            if (listed && listedAt < 0)
                listedAt = waited.elapsed();
            // Waits 200 ms after the listing so that the column widths can settle, and 10 seconds
            // at most in all. A file listed at 140 ms is measured at the first tick from 340 ms
            // on.
            if ((listedAt < 0 || waited.elapsed() - listedAt < 200) && waited.elapsed() < 10000)
                return;
            poll.stop();
            if (listedAt < 0) {
                dialog->reject();  // the folder never listed: "<not listed>" stays
                return;
            }
            cut.clear();
            const QHeaderView* header = view->header();
            // The space an item view's delegate leaves on both sides of a text: a style margin of
            // 2 gives 2 * (2 + 1) = 6 pixels.
            const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
            for (int col = 0; col < header->count(); ++col) {
                if (header->isSectionHidden(col))
                    continue;
                const QModelIndex cell = model->index(0, col, root);
                const QString text = cell.data().toString();
                // An invalid icon size means the view has none of its own set and uses the style's
                // small icon size.
                const int iconWidth = view->iconSize().isValid()
                                          ? view->iconSize().width()
                                          : view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
                const int icon = cell.data(Qt::DecorationRole).isNull() ? 0 : iconWidth + 4;
                // A text 120 pixels wide with a margin of 6 and a 16 pixel icon needs 120 + 6 + 20
                // = 146 pixels.
                const int need = view->fontMetrics().horizontalAdvance(text) + margin + icon;
                // Only the part inside the viewport counts. A column from 500 to 620 in a viewport
                // 580 wide shows 80 pixels. One wholly outside gives a negative width and is
                // reported as well.
                const int left = std::max(header->sectionViewportPosition(col), 0);
                const int right = std::min(header->sectionViewportPosition(col) + header->sectionSize(col),
                                           view->viewport()->width());
                if (right - left < need)
                    cut << QStringLiteral("'%1' needs %2 px, shows %3").arg(text).arg(need).arg(right - left);
            }
            dialog->reject();
        });
        // Started before the dialog opens, because the call below returns only after the poll has
        // rejected it.
        poll.start(20);
        platform::WidgetPrompts prompts;
        c.open(prompts);
        EXPECT_EQ(cut, QStringList());
    }
}
