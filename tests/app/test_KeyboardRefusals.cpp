// After a refusal the keys go back to the box refused, by keys alone (KeyboardUser): the Session
// window's delayed start a year ahead or less than a minute ahead and a session of more records
// than the instrument holds, the batch window started with no instrument ticked, a batch upload
// into a folder that does not exist or takes no file, and a new password too short or typed
// differently twice.
// Never to the toolbar's port chooser, where the next arrow key would ask to close the Sensor
// window. And a command greyed for a reason tells the keyboard why: the keys reach the greyed
// item, the status bar shows the reason while it is highlighted, and choosing it shows the reason.

#include "KeyboardUser.h"

#include "UnwritableFile.h"

#include "sessions/frmSession.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTreeWidget>

#include <gtest/gtest.h>


using namespace apptest;

TEST(KeyboardRefusals, TheSessionWindowsStartRefusedPutsTheFocusInTheBoxRefused)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    auto& prompts = p.program.env.prompts;
    keys.press({Qt::ALT | Qt::Key_S, Qt::Key_N});  // Session > New
    ASSERT_TRUE(frmSession::Loaded());
    ASSERT_EQ(keys.focusName(), QStringLiteral("txtSessionID"));
    keys.type(QStringLiteral("Pump 7"));

    // De&layed Start, then its picker a year ahead: Tab to it, Ctrl+Right twice to its year, Up.
    keys.press(Qt::ALT | Qt::Key_L);
    ASSERT_EQ(keys.focusName(), QStringLiteral("chkDelayed"));
    keys.press(Qt::Key_Tab);
    ASSERT_EQ(keys.focusName(), QStringLiteral("DTPicker1"));
    auto* picker = p.control<QDateTimeEdit>(frmSession::Instance(), QStringLiteral("DTPicker1"));
    ASSERT_NE(picker, nullptr);
    const int year = picker->date().year();
    keys.press({Qt::CTRL | Qt::Key_Right, Qt::CTRL | Qt::Key_Right, Qt::Key_Up});
    ASSERT_EQ(picker->date().year(), year + 1);

    const auto start = [&] {
        prompts.shown.clear();
        p.program.writes();
        keys.press(Qt::ALT | Qt::Key_S);
        return prompts.texts().join(QLatin1Char('\n'));
    };
    EXPECT_TRUE(start().contains(QStringLiteral("more than a month ahead")));
    EXPECT_EQ(keys.focusName(), QStringLiteral("DTPicker1"));
    EXPECT_TRUE(frmSession::Loaded());
    EXPECT_EQ(p.program.writes(), QStringList{});

    // Now a year behind, so not a minute ahead of the instrument's clock (whichever way that is
    // set): the picker, back in its first field, Ctrl+Right twice to its year, Down twice.
    keys.press({Qt::CTRL | Qt::Key_Right, Qt::CTRL | Qt::Key_Right, Qt::Key_Down, Qt::Key_Down});
    ASSERT_EQ(picker->date().year(), year - 1);
    EXPECT_TRUE(start().contains(QStringLiteral("Delayed Start must be at least 1 minute later")));
    EXPECT_EQ(keys.focusName(), QStringLiteral("DTPicker1"));

    // Without the delayed start, a second phase of more records than the instrument holds: the
    // focus goes to that phase's records box, its text selected for typing over.
    keys.press({Qt::ALT | Qt::Key_L, Qt::Key_Tab});
    ASSERT_EQ(keys.focusName(), QStringLiteral("txtPeriod(0)"));
    keys.press({Qt::Key_Tab, Qt::Key_Tab});  // past the records box: a second phase
    ASSERT_EQ(keys.focusName(), QStringLiteral("txtPeriod(1)"));
    keys.press(Qt::Key_Tab);
    ASSERT_EQ(keys.focusName(), QStringLiteral("txtSamples(1)"));
    keys.type(QStringLiteral("999999"));
    keys.press(Qt::SHIFT | Qt::Key_Backtab);
    ASSERT_EQ(keys.focusName(), QStringLiteral("txtPeriod(1)"));
    EXPECT_TRUE(start().contains(QStringLiteral("This session asks for")));
    EXPECT_EQ(keys.focusName(), QStringLiteral("txtSamples(1)"));
    auto* records = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(records->selectedText(), QStringLiteral("999999"));
}

TEST(KeyboardRefusals, TheBatchWindowsRefusalsPutTheFocusInTheBoxRefused)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    auto& prompts = p.program.env.prompts;
    bool folderSeen = false;
    keys.whenOpen(QStringLiteral("frmBatchOperations"), [&](QWidget*) {
        EXPECT_EQ(keys.focusName(), QStringLiteral("lv"));
        prompts.shown.clear();  // the notice that some instruments take no batch operations
        // Nothing ticked, then OK by Tab and Space: refused, the list takes the focus.
        keys.press(Qt::ALT | Qt::Key_D);
        while (keys.focusName() != QStringLiteral("cmdOK") && keys.focusName() != QStringLiteral("lv"))
            keys.press(Qt::Key_Tab);
        keys.press(Qt::Key_Tab);
        ASSERT_EQ(keys.focusName(), QStringLiteral("cmdOK"));
        keys.press(Qt::Key_Space);
        EXPECT_EQ(prompts.texts().value(0), QStringLiteral("No sensors are selected. Nothing to upload."));
        EXPECT_EQ(keys.focusName(), QStringLiteral("lv"));

        // All ticked, OK, the question answered Yes: the folder is asked for.
        keys.whenOpen(QStringLiteral("frmBatchUploadFolder"), [&](QWidget*) {
            folderSeen = true;
            ASSERT_EQ(keys.focusName(), QStringLiteral("FolderName"));
            keys.press(Qt::CTRL | Qt::Key_A);
            keys.type(QStringLiteral("/no/such/folder"));
            keys.press(Qt::Key_Tab);
            keys.press(Qt::Key_Tab);
            ASSERT_EQ(keys.focusName(), QStringLiteral("cmdOK"));
            prompts.shown.clear();
            keys.press(Qt::Key_Return);
            EXPECT_EQ(prompts.texts().value(0), QStringLiteral("Specified Path Does Not Exist"));
            EXPECT_EQ(keys.focusName(), QStringLiteral("FolderName"));
            keys.press(Qt::Key_Escape);
        });
        prompts.answer(platform::Answer::Yes);
        keys.press(Qt::ALT | Qt::Key_S);
        keys.press(Qt::ALT | Qt::Key_O);
        keys.press(Qt::Key_Escape);
    });
    // Session > Batch Operations > Batch Session Upload...
    keys.press({Qt::ALT | Qt::Key_S, Qt::Key_B, Qt::Key_U});
    EXPECT_TRUE(folderSeen);
    EXPECT_EQ(keys.unopened(), QStringList{});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A folder that takes no file is refused by the batch upload's folder dialog before any instrument
// is asked for its session (before, every row failed in turn once the whole batch had run), and
// the folder typed next takes the files.
TEST(KeyboardRefusals, ABatchUploadIntoAFolderThatTakesNoFileIsRefusedBeforeTheBatchRuns)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    auto& prompts = p.program.env.prompts;
    const QDir dir(p.program.env.dir.path());
    const QString locked = dir.filePath(QStringLiteral("locked"));
    const QString open = dir.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkpath(locked) && QDir().mkpath(open));
    testsupport::UnwritableFile unwritable(locked);
    ASSERT_TRUE(unwritable.active());
    bool folderSeen = false;
    QStringList rows;
    keys.whenOpen(QStringLiteral("frmBatchOperations"), [&](QWidget* batch) {
        keys.whenOpen(QStringLiteral("frmBatchUploadFolder"), [&](QWidget*) {
            folderSeen = true;
            p.asked();
            const auto typeFolder = [&](const QString& folder) {
                keys.press(Qt::CTRL | Qt::Key_A);
                keys.type(folder);
                keys.press({Qt::Key_Tab, Qt::Key_Tab});
                ASSERT_EQ(keys.focusName(), QStringLiteral("cmdOK"));
                prompts.shown.clear();
                keys.press(Qt::Key_Return);
            };
            typeFolder(locked);
            EXPECT_EQ(prompts.texts(),
                      QStringList{QStringLiteral("Nothing can be saved in the folder \"%1\": %2.\r\nNothing was uploaded. "
                                                 "Choose another folder.")
                                      .arg(locked, testsupport::UnwritableFile::refusal())});
            ASSERT_FALSE(prompts.shown.empty());
            EXPECT_EQ(prompts.shown.front().title, QStringLiteral("Quorvex - Select batch upload folder"));
            EXPECT_EQ(keys.focusName(), QStringLiteral("FolderName"));
            EXPECT_EQ(p.asked(), QList<int>{});
            typeFolder(open);
        });
        prompts.answer(platform::Answer::Yes);
        keys.press(Qt::ALT | Qt::Key_S);  // Select All
        keys.press(Qt::ALT | Qt::Key_O);
        for (QTreeWidget* list : batch->findChildren<QTreeWidget*>())
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                rows << list->topLevelItem(i)->text(list->columnCount() - 1);
        keys.press(Qt::Key_Escape);
    });
    // Session > Batch Operations > Batch Session Upload...
    keys.press({Qt::ALT | Qt::Key_S, Qt::Key_B, Qt::Key_U});
    EXPECT_TRUE(folderSeen);
    EXPECT_EQ(keys.unopened(), QStringList{});
    EXPECT_EQ(QDir(locked).entryList(QDir::Files | QDir::Hidden), QStringList{});
    EXPECT_FALSE(QDir(open).entryList({QStringLiteral("*.tvd")}, QDir::Files).isEmpty());
    EXPECT_TRUE(rows.contains(QStringLiteral("Session Uploaded"))) << rows.join(QLatin1Char('|')).toStdString();
}

TEST(KeyboardRefusals, ANewPasswordRefusedPutsTheFocusInTheBoxToTypeAgain)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    auto& prompts = p.program.env.prompts;
    keys.whenOpen(QStringLiteral("frmPassword"), [&](QWidget*) {
        ASSERT_EQ(keys.focusName(), QStringLiteral("txtPassword"));
        keys.type(QStringLiteral("abc"));
        keys.press(Qt::Key_Tab);
        keys.type(QStringLiteral("abc"));
        keys.press(Qt::Key_Return);
        EXPECT_EQ(prompts.texts().value(0), QStringLiteral("*** Password must be at least 5 characters in length"));
        EXPECT_EQ(keys.focusName(), QStringLiteral("txtPassword"));
        // Typed over (the box holds its text selected), then the second box typed differently.
        keys.type(QStringLiteral("pumps"));
        keys.press(Qt::Key_Tab);
        keys.type(QStringLiteral("pumpz"));
        keys.press(Qt::Key_Return);
        EXPECT_EQ(prompts.texts().value(1), QStringLiteral("*** Please Verify that the Password is the same in both boxes"));
        EXPECT_EQ(keys.focusName(), QStringLiteral("txtPWAgain"));
        keys.press(Qt::Key_Escape);
    });
    // Options > Change Password... (test mode: straight to the new password's two boxes)
    keys.press({Qt::ALT | Qt::Key_O, Qt::Key_P});
    EXPECT_EQ(keys.unopened(), QStringList{});
}

TEST(KeyboardRefusals, AGreyedCommandChosenByTheKeysSaysWhyItIsGreyed)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    Main& main = p.main();
    auto& prompts = p.program.env.prompts;
    const auto highlighted = [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->activeAction() ? menu->activeAction()->objectName() : QString();
    };
    const struct {
        const char* why;
        const char* item;
        std::vector<QKeyCombination> open;  // the keys that open the item's menu
        Qt::Key arrowsTo;                   // Down until highlighted (Key_unknown: opens on it)
        Qt::Key letter;
    } cases[] = {
        {"the instrument at 1 holds sessions", "mnuConfigAdvFirmware", {Qt::ALT | Qt::Key_C, Qt::Key_V},
         Qt::Key_unknown, Qt::Key_D},
        {"the Sensor window is open", "mnuConnections", {Qt::ALT | Qt::Key_O}, Qt::Key_Down, Qt::Key_N},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QAction* item = main.item(QLatin1String(c.item));
        ASSERT_NE(item, nullptr);
        ASSERT_FALSE(item->isEnabled());
        const QString reason = item->toolTip();
        ASSERT_FALSE(reason.isEmpty());

        // Highlighted by the arrows: the status bar says why.
        for (const QKeyCombination k : c.open)
            keys.press(k);
        for (int i = 0; c.arrowsTo != Qt::Key_unknown && highlighted() != QLatin1String(c.item) && i < 12; ++i)
            keys.press(c.arrowsTo);
        ASSERT_EQ(highlighted(), QLatin1String(c.item));
        EXPECT_EQ(main.statusBar()->currentMessage(), reason);
        // Enter on it: the menus close and a box says the same; nothing else runs.
        prompts.shown.clear();
        keys.press(Qt::Key_Return);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(prompts.texts(), QStringList{reason});
        // Its access key does the same.
        for (const QKeyCombination k : c.open)
            keys.press(k);
        keys.press(c.letter);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(prompts.texts(), (QStringList{reason, reason}));
        EXPECT_TRUE(prompts.openDialogs.empty());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // The keys are back in the tree, where they were: Down walks it and Tab goes on to Refresh,
        // not to the toolbar's port chooser.
        EXPECT_EQ(keys.focusName(), QStringLiteral("Tree"));
    }

    // A greyed item the rules give no reason is only highlighted: no box.
    prompts.shown.clear();
    keys.press({Qt::ALT | Qt::Key_C, Qt::Key_V, Qt::Key_R});
    EXPECT_EQ(highlighted(), QStringLiteral("mnuConfigureRadio"));
    EXPECT_FALSE(main.item(QStringLiteral("mnuConfigureRadio"))->isEnabled());
    keys.press(Qt::Key_Return);
    for (int i = 0; QApplication::activePopupWidget() && i < 3; ++i)
        keys.press(Qt::Key_Escape);
    EXPECT_EQ(prompts.texts(), QStringList{});

    // The step the reason names: with the Sensor window closed, Connections... opens.
    keys.press(Qt::CTRL | Qt::Key_F4);
    bool connections = false;
    keys.whenOpen(QStringLiteral("frmConnection"), [&](QWidget*) {
        connections = true;
        keys.press(Qt::Key_Escape);
    });
    keys.press({Qt::ALT | Qt::Key_O, Qt::Key_N});
    EXPECT_TRUE(connections);
}
