// The save dialog of every command that writes a file the user names, as the program opens it
// (its real file dialog, with the program's own windows installed, on a simulated line): whether
// the dialog itself asks before it takes the name of an existing file. Where the command asks its
// own questions about existing files (the upload's append question) or replaces the chosen file
// without one (the graph's export), the dialog must ask nothing; everywhere else it asks, in the
// program's own box, which shows the name as it stands. A name typed without an extension is
// saved with the one the command's open dialog lists.

#include "MenuProgram.h"

#include "DataFiles.h"
#include "FullFolder.h"
#include "ModalDialogs.h"
#include "ModelCodes.h"
#include "ShellEnv.h"
#include "TestPaths.h"
#include "TimeBound.h"
#include "UnwritableFile.h"

#include "Flash.h"
#include "Profiles.h"

#include "graph/frmGraph.h"
#include "datafiles/frmData.h"
#include "link/Globals.h"
#include "link/frmLog.h"
#include "platform/widgets/WidgetSeams.h"
#include "radio/frmPowerSched.h"
#include "radio/frmRadioMap.h"
#include "sessions/frmSession.h"
#include "sessions/frmUpload.h"
#include "shell/Main.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace {

// Scripted message boxes, and the program's own file dialogs.
class RealFileDialogs : public testsupport::ScriptedPrompts {
public:
    platform::WidgetPrompts real;
    QString getSaveFileName(const QString& title, const QString& directory, const QString& proposedName,
                            const QString& filter, platform::ExistingFile existing,
                            const QString& selectedFilter, const QString& defaultSuffix) override
    {
        return real.getSaveFileName(title, directory, proposedName, filter, existing, selectedFilter, defaultSuffix);
    }
    FileChoice getSaveFileNameIndexed(const QString& title, const QString& directory, const QString& proposedName,
                                      const QString& filter, int filterIndex, platform::ExistingFile existing) override
    {
        return real.getSaveFileNameIndexed(title, directory, proposedName, filter, filterIndex, existing);
    }
    QString getOpenFileName(const QString& title, const QString& directory, const QString& proposedName,
                            const QString& filter) override
    {
        return real.getOpenFileName(title, directory, proposedName, filter);
    }
};

// The main window, its Sensor window on a line with a logger of two sessions, and a data file
// of its first session.
class Program {
public:
    shelltest::ShellEnv env;
    std::unique_ptr<Main> main;
    RealFileDialogs prompts;
    QString dataFile;
    const sim::LoggingInstrument* logger = nullptr;

    // Records: of each session.
    explicit Program(int records = 20)
    {
        env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
        env.ports.openable << QStringLiteral("/dev/simport3");
        logger = &sim::addLogger(env.bus, 1, ModelCode::Pelagix, 2, records);
        // The logger's pH channel names its fill solution from the shipped table: its data
        // export needs it.
        QFile solutions(QDir(testpaths::DataDir()).filePath(QStringLiteral("solutions.inf")));
        solutions.open(QIODevice::ReadOnly);
        env.writeProgramFile(QStringLiteral("solutions.inf"), solutions.readAll());
        dataFile = testsupport::datafiles::writeFile(env.dir.filePath(QStringLiteral("documents/Lake.tvd")),
                                                     testsupport::datafiles::fromLogger(*logger, 1).bytes());
        main = apptest::startProgram(env);
        platform::setPrompts(&prompts);
    }
    ~Program()
    {
        platform::setPrompts(&env.prompts);
        apptest::closeProgram(main);
    }

    void select(const QString& key) { apptest::selectNode(key); }
};

void trigger(QWidget* window, const char* item)
{
    ASSERT_NE(window, nullptr);
    auto* action = window->findChild<QAction*>(QLatin1String(item));
    ASSERT_NE(action, nullptr) << item;
    action->trigger();
}

struct Case {
    const char* title;                  // the save dialog's
    std::function<void(Program&)> run;  // the command that opens it (through Opener, when given)
    bool dialogAsks;
    const char* opener = nullptr;  // a modal window on the way, and its button that opens the dialog
    const char* button = nullptr;
};

// What the save dialogs Run opened showed, each as its title and whether it asks about an
// existing file; any other modal window that came up is named and closed.
QStringList saveDialogsOf(Program& program, const Case& c)
{
    QStringList seen;
    std::set<QWidget*> handled;
    bool opened = false;
    QObject guard;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &guard, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || handled.count(w))
            return;
        handled.insert(w);
        // Each is acted on from a timer of its own, so that the poll goes on inside what it opens.
        if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
            seen << dialog->windowTitle() + (dialog->testOption(QFileDialog::DontConfirmOverwrite)
                                                 ? QStringLiteral(": asks nothing")
                                                 : QStringLiteral(": asks"));
            QTimer::singleShot(0, dialog, &QDialog::reject);
        } else if (c.opener && !opened && w->objectName() == QLatin1String(c.opener)) {
            opened = true;
            auto* button = w->findChild<QPushButton*>(QLatin1String(c.button));
            QTimer::singleShot(0, w, [w, button] {
                if (button)
                    button->click();
                w->close();
            });
        } else {
            seen << QStringLiteral("also ") + apptest::nameOf(w);
            QTimer::singleShot(0, w, [w] { w->close(); });
        }
    });
    poll.start(10);
    c.run(program);
    poll.stop();
    return seen;
}

// What the user does in the modal windows a command opens, one step after the other: each step
// waits for the window in front to be the one it is for, then acts on it. A step that waits in
// vain for long closes the window in front, so that the command ends, and is reported.
struct Step {
    std::function<bool(QWidget*)> is;
    std::function<void(QWidget*)> act;
};

QStringList runSteps(const std::function<void()>& command, const std::vector<Step>& steps)
{
    QStringList stuck;
    std::size_t next = 0;
    QElapsedTimer waiting;
    waiting.start();
    QObject guard;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &guard, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            return;
        if (next < steps.size() && steps[next].is(w)) {
            const Step& step = steps[next++];
            waiting.restart();
            // From a timer of its own, so that the poll goes on inside what the step opens.
            QTimer::singleShot(0, w, [w, &step] { step.act(w); });
        } else if (waiting.elapsed() > 15000) {
            const auto* box = qobject_cast<QMessageBox*>(w);
            stuck << QStringLiteral("step %1 waited in vain at ").arg(next + 1) + apptest::nameOf(w) +
                         (box ? QStringLiteral(" \"") + box->text() + QLatin1Char('"') : QString());
            waiting.restart();
            QTimer::singleShot(0, w, [w] { apptest::closeDialog(w); });
        }
    });
    poll.start(10);
    command();
    poll.stop();
    if (next < steps.size())
        stuck << QStringLiteral("%1 of %2 steps taken").arg(next).arg(steps.size());
    return stuck;
}

// A file dialog of that title.
std::function<bool(QWidget*)> fileDialog(const QString& title)
{
    return [title](QWidget* w) { return qobject_cast<QFileDialog*>(w) && w->windowTitle() == title; };
}

// A file dialog of that title once it lists its folder: the names it shows are put in Names.
std::function<bool(QWidget*)> listingDialog(const QString& title, QStringList& names)
{
    return [title, &names](QWidget* w) {
        auto* view = fileDialog(title)(w) ? w->findChild<QTreeView*>() : nullptr;
        if (!view || !view->isVisible())
            return false;
        const QAbstractItemModel* model = view->model();
        names.clear();
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            const QModelIndex cell = model->index(row, 0, view->rootIndex());
            if (cell.flags().testFlag(Qt::ItemIsEnabled))
                names << cell.data().toString();
        }
        return !names.isEmpty();
    };
}

// The name typed into the dialog's name box (none: the name it proposes), then Enter.
std::function<void(QWidget*)> typeName(const char* name)
{
    return [name](QWidget* w) {
        auto* box = w->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(box, nullptr);
        if (name) {
            box->clear();
            QTest::keyClicks(box, QString::fromUtf8(name));
        }
        QTest::keyClick(box, Qt::Key_Return);
    };
}

// The name typed anew into the name box of a dialog that a message box left (the window system
// gives it back the focus), then Enter.
std::function<void(QWidget*)> typeName(const QString& name)
{
    return [name](QWidget* w) {
        auto* box = w->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(testsupport::activate(*w));
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, name);
        QTest::keyClick(box, Qt::Key_Return);
    };
}

// The name pasted into the dialog's name box over what it held (a path too long to type), then
// Enter.
std::function<void(QWidget*)> pasteName(const QString& name)
{
    return [name](QWidget* w) {
        auto* box = w->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(box, nullptr);
        QGuiApplication::clipboard()->setText(name);
        ASSERT_TRUE(testsupport::activate(*w));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Return);
    };
}

bool isMessageBox(QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; }

// OK in a message box, its title and text put into Shown first.
std::function<void(QWidget*)> okInto(QStringList& shown)
{
    return [&shown](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        shown << box->windowTitle() + QStringLiteral(": ") + box->text();
        box->button(QMessageBox::Ok)->click();
    };
}

std::function<void(QWidget*)> cancel()
{
    return [](QWidget* w) { apptest::closeDialog(w); };
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

}  // namespace

TEST(SaveDialogs, ANameWithoutAnExtensionIsSavedWithTheOneItsFilesAreOpenedBy)
{
    Program program;
    const QDir documents(gPrefs.gsDefaultPath);
    struct Case {
        const char* title;
        std::function<void(Program&)> run;
        std::vector<const char*> typed;  // each followed by Enter; none: the name in the box
        const char* written;
    };
    // A proposed pattern ("*.map") is no name: Enter on it leaves the dialog open.
    const Case cases[] = {
        {"Save Session Profile",
         [](Program& p) {
             p.select(QStringLiteral("S001P001"));
             p.main->RunCommand(QStringLiteral("mnuSessionProfile"));
             p.main->RunCommand(QStringLiteral("mnuFileSaveAs"));
         },
         {nullptr}, "Session 1.tvp"},
        {"Save Radio Map File", [](Program&) { trigger(frmRadioMap::Display(), "mnuFileSave"); }, {nullptr, "net"},
         "net.map"},
        {"Save Schedule to File", [](Program&) { trigger(frmPowerSched::Display(), "mnuFileSaveAs"); },
         {nullptr, "day"}, "day.sch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const QString title = QLatin1String(c.title);
        std::vector<Step> steps;
        for (const char* typed : c.typed)
            steps.push_back({fileDialog(title), typeName(typed)});
        QStringList expected = documents.entryList(QDir::Files) << QLatin1String(c.written);
        expected.sort();
        EXPECT_EQ(runSteps([&] { c.run(program); }, steps), QStringList());
        QStringList files = documents.entryList(QDir::Files);
        files.sort();
        EXPECT_EQ(files, expected);
    }

    // The profile's Open dialog lists it, and opens it.
    QStringList listed;
    EXPECT_EQ(runSteps([&] { program.main->RunCommand(QStringLiteral("mnuFileOpen")); },
                       {{listingDialog(QStringLiteral("Open a Saved Session Profile"), listed), typeName("Session 1.tvp")}}),
              QStringList());
    EXPECT_EQ(listed, QStringList{QStringLiteral("Session 1.tvp")});
    ASSERT_NE(frmSession::Instance(), nullptr);
    EXPECT_EQ(frmSession::Instance()->profileFile(), documents.filePath(QStringLiteral("Session 1.tvp")));

    // Saved once more under the proposed name: the question is about the file that exists, with
    // its extension, and No leaves the dialog open.
    const QByteArray before = contents(documents.filePath(QStringLiteral("Session 1.tvp")));
    program.prompts.shown.clear();
    program.prompts.answer(platform::Answer::No);
    const QString save = QStringLiteral("Save Session Profile");
    EXPECT_EQ(runSteps([&] { program.main->RunCommand(QStringLiteral("mnuFileSaveAs")); },
                       {{fileDialog(save), typeName("Session 1")}, {fileDialog(save), cancel()}}),
              QStringList());
    ASSERT_EQ(program.prompts.shown.size(), 1u);
    EXPECT_EQ(program.prompts.shown[0].text, QStringLiteral("Session 1.tvp already exists.\r\nDo you want to replace it?"));
    EXPECT_EQ(program.prompts.shown[0].title, save);
    EXPECT_EQ(contents(documents.filePath(QStringLiteral("Session 1.tvp"))), before);
}

// Qt's own replace question takes a name that looks like markup for rich text; the program's
// shows it as it stands. No leaves the dialog open as the user left it; Yes takes the name.
TEST(SaveDialogs, TheReplaceQuestionShowsTheNameAsItStands)
{
    Program program;
    platform::WidgetPrompts boxes;
    platform::setPrompts(&boxes);
    QStringList asked;
    const auto question = [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; };
    const auto answer = [&asked](QMessageBox::StandardButton button) {
        return [&asked, button](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            asked << box->windowTitle() + QStringLiteral(": ") + box->text() +
                         (box->textFormat() == Qt::PlainText ? QStringLiteral(" (plain)") : QStringLiteral(" (rich)"));
            box->button(button)->click();
        };
    };
    struct Case {
        const char* title;
        const char* name;  // of a file that exists
        std::function<void()> run;
        bool yes;  // Yes at last (else the dialog is cancelled)
    };
    const Case cases[] = {
        {"Export Session Data", "<b>F <font color=red>x.csv",
         [&] {
             ASSERT_TRUE(frmData::Display(program.dataFile));
             program.main->RunCommand(QStringLiteral("mnuFileExport"));
         },
         false},
        {"Save Communication Log to File", "<b>F <font color=red>x.txt",
         [] {
             frmLog::Display();
             trigger(frmLog::Instance(), "mnuSave");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const QString title = QLatin1String(c.title);
        const QString existing = QDir(gPrefs.gsDefaultPath).filePath(QString::fromUtf8(c.name));
        {
            QFile file(existing);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("old");
        }
        asked.clear();
        std::vector<Step> steps{{fileDialog(title), typeName(c.name)}, {question, answer(QMessageBox::No)}};
        if (c.yes)
            steps.insert(steps.end(), {{fileDialog(title), typeName(nullptr)}, {question, answer(QMessageBox::Yes)}});
        else
            steps.push_back({fileDialog(title), cancel()});
        EXPECT_EQ(runSteps(c.run, steps), QStringList());
        const QString shown = title + QStringLiteral(": ") + QString::fromUtf8(c.name) +
                              QStringLiteral(" already exists.\r\nDo you want to replace it? (plain)");
        EXPECT_EQ(asked, c.yes ? (QStringList{shown, shown}) : QStringList{shown});
        EXPECT_EQ(contents(existing) == "old", !c.yes);
    }
    platform::setPrompts(&program.prompts);
}

namespace {

// Every command that saves a file the user names, as the user opens its save dialog.
std::vector<Case> saveCommands()
{
    return {
        {"Save Session Profile",
         [](Program& p) {
             p.select(QStringLiteral("S001P001"));
             p.main->RunCommand(QStringLiteral("mnuSessionProfile"));
             p.main->RunCommand(QStringLiteral("mnuFileSaveAs"));
         },
         true},
        {"Save Session Data to File",
         [](Program& p) {
             p.select(QStringLiteral("S002P001"));
             p.main->RunCommand(QStringLiteral("mnuSessionUpload"));
         },
         false},
        {"Export Session Data",
         [](Program& p) {
             ASSERT_TRUE(frmData::Display(p.dataFile));
             p.main->RunCommand(QStringLiteral("mnuFileExport"));
         },
         true},
        {"Export Graph",
         [](Program& p) {
             frmGraph::Display(p.dataFile, QStringLiteral("Lake.tvd"));
             trigger(frmGraph::Instance(), "mnuSaveAs");
         },
         false},
        {"Save Session Profile", [](Program& p) { p.main->RunCommand(QStringLiteral("mnuSessionBatchNew")); }, true,
         "frmBatchStart", "cmdSaveAs"},
        {"Save Communication Log to File",
         [](Program&) {
             frmLog::Display();
             trigger(frmLog::Instance(), "mnuSave");
         },
         true},
        {"Save Radio Map File", [](Program&) { trigger(frmRadioMap::Display(), "mnuFileSaveAs"); }, true},
        {"Save Schedule to File", [](Program&) { trigger(frmPowerSched::Display(), "mnuFileSaveAs"); }, true},
    };
}

// Steps taken in the save dialog of Command: when it is opened from a modal window of its own,
// that window's button opens it first, and the window is closed after them.
std::vector<Step> throughOpener(const Case& command, std::vector<Step> inDialog)
{
    if (!command.opener)
        return inDialog;
    const auto isOpener = [&command](QWidget* w) { return w->objectName() == QLatin1String(command.opener); };
    std::vector<Step> steps{
        {isOpener, [&command](QWidget* w) { w->findChild<QPushButton*>(QLatin1String(command.button))->click(); }}};
    steps.insert(steps.end(), inDialog.begin(), inDialog.end());
    steps.push_back({isOpener, [](QWidget* w) { w->close(); }});
    return steps;
}

}  // namespace

TEST(SaveDialogs, AskAboutAnExistingFileUnlessTheirCommandAsksOrReplacesItWithoutAQuestion)
{
    Program program;
    for (const Case& c : saveCommands()) {
        SCOPED_TRACE(c.title);
        const QString expected = QLatin1String(c.title) + (c.dialogAsks ? QStringLiteral(": asks")
                                                                        : QStringLiteral(": asks nothing"));
        EXPECT_EQ(saveDialogsOf(program, c), QStringList{expected});
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// A name the program cannot save under (a folder typed with a slip, also one a ".." after it hides,
// a file where a folder should be, a path or a name longer than the system takes, a name ending
// in a blank) is told at once in a box titled as the
// dialog, naming the folder and the system's reason, and the dialog stays open: the name typed
// next is saved.
TEST(SaveDialogs, ANameThatCannotBeSavedIsToldAndTheDialogStaysOpen)
{
    Program program;
    platform::WidgetPrompts boxes;
    platform::setPrompts(&boxes);
    const QString documents = gPrefs.gsDefaultPath;
    struct Case {
        const char* title;
        std::function<void(Program&)> run;
        const char* ext;
        const char* then = nullptr;  // the question after a save, answered No
    };
    const Case cases[] = {
        {"Save Session Profile",
         [](Program& p) {
             p.select(QStringLiteral("S001P001"));
             p.main->RunCommand(QStringLiteral("mnuSessionProfile"));
             p.main->RunCommand(QStringLiteral("mnuFileSaveAs"));
         },
         "tvp"},
        {"Save Schedule to File", [](Program&) { trigger(frmPowerSched::Display(), "mnuFileSaveAs"); }, "sch"},
        {"Save Radio Map File", [](Program&) { trigger(frmRadioMap::Display(), "mnuFileSaveAs"); }, "map"},
        {"Save Communication Log to File",
         [](Program&) {
             frmLog::Display();
             trigger(frmLog::Instance(), "mnuSave");
         },
         "txt"},
        {"Export Session Data",
         [](Program& p) {
             ASSERT_TRUE(frmData::Display(p.dataFile));
             p.main->RunCommand(QStringLiteral("mnuFileExport"));
         },
         "csv", "Export Complete.\r\nOpen in Excel?"},
        {"Export Graph",
         [](Program& p) {
             frmGraph::Display(p.dataFile, QStringLiteral("Lake.tvd"));
             trigger(frmGraph::Instance(), "mnuSaveAs");
         },
         "jpg"},
    };
    // Folders of 200 characters each, 21 deep: more than the 4096 bytes a path may take.
    QString deep = documents;
    for (int i = 0; i < 21; ++i)
        deep += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    const auto told = [](const QString& name, const QString& folder, const QString& reason) {
        return QStringLiteral("\"%1\" cannot be saved in the folder \"%2\": %3.\r\nNothing was saved. Choose another "
                              "folder or name.")
            .arg(name, folder, reason);
    };
    QStringList shown;
    const auto ok = okInto(shown);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const QString title = QLatin1String(c.title);
        const QString name = QStringLiteral("typo.") + QLatin1String(c.ext);
        const QString good = QStringLiteral("good.") + QLatin1String(c.ext);
        shown.clear();
        std::vector<Step> steps{{fileDialog(title), typeName(documents + QStringLiteral("/nosuchdir/") + name)},
                                {isMessageBox, ok},
                                {fileDialog(title), typeName(program.dataFile + QLatin1Char('/') + name)},
                                {isMessageBox, ok},
                                {fileDialog(title), pasteName(deep + QLatin1Char('/') + name)},
                                {isMessageBox, ok},
                                {fileDialog(title), pasteName(QString(300, QLatin1Char('n')) + name)},
                                {isMessageBox, ok},
                                {fileDialog(title), typeName(documents + QStringLiteral("/nosuchdir/../") + name)},
                                {isMessageBox, ok},
                                {fileDialog(title), typeName(name + QLatin1Char(' '))},
                                {isMessageBox, ok},
                                {fileDialog(title), typeName(QStringLiteral("typo "))},
                                {isMessageBox, ok},
                                {fileDialog(title), typeName(good)}};
        if (c.then)
            steps.push_back({[&c](QWidget* w) {
                                 auto* box = qobject_cast<QMessageBox*>(w);
                                 return box && box->text() == QString::fromUtf8(c.then);
                             },
                             [](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::No)->click(); }});
        EXPECT_EQ(runSteps([&] { c.run(program); }, steps), QStringList());
        ASSERT_EQ(shown.size(), 7) << shown.join(QLatin1Char('\n')).toStdString();
        const QString prefix = title + QStringLiteral(": ");
        EXPECT_EQ(shown[0], prefix + told(name, documents + QStringLiteral("/nosuchdir"),
                                          QStringLiteral("No such file or directory")));
        EXPECT_EQ(shown[1], prefix + told(name, program.dataFile, QStringLiteral("Not a directory")));
        // The folder of a path that long is shown by its start and its end.
        EXPECT_TRUE(shown[2].startsWith(prefix + QStringLiteral("\"%1\" cannot be saved in the folder \"%2/ddd")
                                                     .arg(name, documents)))
            << shown[2].toStdString();
        EXPECT_TRUE(shown[2].endsWith(QStringLiteral("ddd\": File name too long.\r\nNothing was saved. Choose another "
                                                     "folder or name.")))
            << shown[2].toStdString();
        EXPECT_LT(shown[2].size(), 400);
        // So is a name longer than a folder takes.
        EXPECT_TRUE(shown[3].startsWith(prefix + QStringLiteral("\"nnn"))) << shown[3].toStdString();
        EXPECT_TRUE(shown[3].endsWith(QStringLiteral("nnn%1\" cannot be saved in the folder \"%2\": File name too long.\r\n"
                                                     "Nothing was saved. Choose another folder or name.")
                                          .arg(name, documents)))
            << shown[3].toStdString();
        EXPECT_LT(shown[3].size(), 400);
        // The folder as the writer would open it, not as Qt collapses it; a name ending in a blank,
        // which no list of its kind shows, is refused as well.
        EXPECT_EQ(shown[4], prefix + told(name, documents + QStringLiteral("/nosuchdir/.."),
                                          QStringLiteral("No such file or directory")));
        EXPECT_EQ(shown[5], prefix + told(name + QLatin1Char(' '), documents, QStringLiteral("the name ends in a blank")));
        // Typed without its extension too, where the dialog would add one after the blank.
        EXPECT_EQ(shown[6], prefix + told(QStringLiteral("typo "), documents, QStringLiteral("the name ends in a blank")));
        EXPECT_FALSE(QFileInfo::exists(QDir(documents).filePath(QStringLiteral("typo .") + QLatin1String(c.ext))));
        EXPECT_TRUE(QFileInfo(QDir(documents).filePath(good)).isFile());
        EXPECT_FALSE(QFileInfo::exists(documents + QStringLiteral("/nosuchdir")));
        EXPECT_FALSE(QFileInfo::exists(QDir(documents).filePath(name + QLatin1Char(' '))));
        EXPECT_FALSE(QFileInfo::exists(QDir(documents).filePath(name)));
    }
    platform::setPrompts(&program.prompts);
}

// A folder that takes no file, one the user may not write or one removed while the dialog stood
// in it, is refused while the dialog is open, by every command that saves a file: the dialog says
// so in a box titled as itself and stays open, and nothing is written anywhere, where before the
// dialog closed and the command's writer failed after it.
TEST(SaveDialogs, AFolderThatTakesNoFileIsRefusedWhileTheDialogIsOpen)
{
    Program program;
    platform::WidgetPrompts boxes;
    platform::setPrompts(&boxes);
    const QDir documents(gPrefs.gsDefaultPath);
    const QString out = documents.filePath(QStringLiteral("out"));
    const QStringList before = documents.entryList(QDir::Files);
    struct Way {
        const char* name;
        bool removed;  // else unwritable
    };
    QStringList shown;
    const auto ok = okInto(shown);
    for (const Case& c : saveCommands()) {
        for (const Way way : {Way{"unwritable", false}, Way{"removed", true}}) {
            SCOPED_TRACE(std::string(c.title) + ", " + way.name);
            const QString title = QLatin1String(c.title);
            ASSERT_TRUE(QDir().mkpath(out));
            std::optional<testsupport::UnwritableFile> locked;
            if (!way.removed) {
                locked.emplace(out);
                ASSERT_TRUE(locked->active());
            }
            // The user goes into the folder in the dialog; then it is removed (or stays
            // unwritable) and a name is typed there.
            const auto inFolder = [title, out](QWidget* w) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                return dialog && dialog->windowTitle() == title && dialog->directory().absolutePath() == out;
            };
            const auto typeThere = [&way, out](QWidget* w) {
                if (way.removed) {
                    ASSERT_TRUE(QDir(out).removeRecursively());
                }
                typeName("kept")(w);
            };
            const std::vector<Step> steps = throughOpener(c, {{fileDialog(title), typeName(out)},
                                                              {inFolder, typeThere},
                                                              {isMessageBox, ok},
                                                              {fileDialog(title), cancel()}});
            shown.clear();
            EXPECT_EQ(runSteps([&] { c.run(program); }, steps), QStringList());
            const QString reason = way.removed ? QStringLiteral("No such file or directory") : testsupport::UnwritableFile::refusal();
            ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
            // The name as the dialog gives it, with its kind's extension where it adds one.
            EXPECT_TRUE(shown[0].startsWith(title + QStringLiteral(": \"kept"))) << shown[0].toStdString();
            EXPECT_TRUE(shown[0].endsWith(QStringLiteral("\" cannot be saved in the folder \"%1\": %2.\r\nNothing was "
                                                         "saved. Choose another folder or name.")
                                              .arg(out, reason)))
                << shown[0].toStdString();
            locked.reset();
            EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
            EXPECT_EQ(documents.entryList(QDir::Files), before);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            QDir(out).removeRecursively();
        }
    }
    platform::setPrompts(&program.prompts);
}

// A folder on a full disk still takes an empty file, but not the first write of any file: every
// command that saves a file refuses it while its dialog is open, with the system's reason, in a
// box titled as the dialog, and the dialog stays open. Nothing goes to the instrument once the
// dialog is open (before, the upload took the folder and failed at its first write, after dozens
// of requests), nothing is written, and the check leaves nothing on the disk.
TEST(SaveDialogs, AFolderOnAFullDiskIsRefusedWhileTheDialogIsOpen)
{
    Program program;
    const QDir documents(gPrefs.gsDefaultPath);
    const QStringList before = documents.entryList(QDir::Files);
    testsupport::FullFolder full(documents.filePath(QStringLiteral("full")));
    REQUIRE_FULL_FOLDER(full, 0);
    platform::WidgetPrompts boxes;
    platform::setPrompts(&boxes);
    QStringList shown;
    const auto ok = okInto(shown);
    for (const Case& c : saveCommands()) {
        SCOPED_TRACE(c.title);
        const QString title = QLatin1String(c.title);
        // The name typed with the full folder's path; the line is listened to from then on.
        const auto typeThere = [&program, &full](QWidget* w) {
            program.env.bus.clearRequests();
            typeName(QDir(full.path()).filePath(QStringLiteral("kept")))(w);
        };
        const std::vector<Step> steps =
            throughOpener(c, {{fileDialog(title), typeThere}, {isMessageBox, ok}, {fileDialog(title), cancel()}});
        shown.clear();
        EXPECT_EQ(runSteps([&] { c.run(program); }, steps), QStringList());
        ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(shown[0].startsWith(title + QStringLiteral(": \"kept"))) << shown[0].toStdString();
        // The picture's room is known: the box names it.
        const QString room = title == QLatin1String("Export Graph") ? QStringLiteral(" for a file of ") : QString();
        const QString reason = testsupport::FullFolder::reason() + room;
        const QString rest = QStringLiteral(".\r\nNothing was saved. Choose another folder or name.");
        const QString start = QStringLiteral("\" cannot be saved in the folder \"%1\": %2").arg(full.path(), reason);
        EXPECT_TRUE(shown[0].contains(start) && shown[0].endsWith((room.isEmpty() ? QString() : QStringLiteral(" KB")) + rest))
            << shown[0].toStdString();
        EXPECT_TRUE(program.env.bus.requests().empty());
        EXPECT_EQ(full.others(), QStringList());
        EXPECT_EQ(full.freeBytes(), 0);
        EXPECT_EQ(documents.entryList(QDir::Files), before);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    platform::setPrompts(&program.prompts);
}

// An upload of 20,000 records into a folder that has not the room for its data file is refused while
// the dialog is open, with the room the file needs, before any record is asked for; with room
// enough it is written. The probe leaves the folder as it found it.
TEST(SaveDialogs, AnUploadIsRefusedWhileTheDialogIsOpenWhereItsFileDoesNotFit)
{
    Program program(20000);
    const QString title = QStringLiteral("Save Session Data to File");
    const QByteArray whole = testsupport::datafiles::fromLogger(*program.logger, 2).bytes();
    ASSERT_GT(whole.size(), 100 * 1024);
    const QString needs = QString::number((whole.size() + 1023) / 1024) + QStringLiteral(" KB");
    const QDir documents(gPrefs.gsDefaultPath);
    platform::WidgetPrompts boxes;
    platform::setPrompts(&boxes);
    for (const qint64 room : {qint64(16 * 1024), qint64(100 * 1024), qint64(1024 * 1024)}) {
        SCOPED_TRACE(testing::Message() << room / 1024 << " KiB free");
        testsupport::FullFolder full(documents.filePath(QStringLiteral("full-%1").arg(room)), room, 2 * 1024 * 1024);
        REQUIRE_FULL_FOLDER(full, room);
        const bool fits = room > whole.size();
        QStringList shown;
        program.select(QStringLiteral("S002P001"));
        // The name typed into the folder; the line is listened to from then on.
        const auto typeThere = [&program, &full](QWidget* w) {
            program.env.bus.clearRequests();
            typeName(QDir(full.path()).filePath(QStringLiteral("Lake")))(w);
        };
        std::vector<Step> steps{{fileDialog(title), typeThere}};
        if (fits) {
            steps.push_back({[](QWidget* w) { return w == frmUpload::Instance(); },
                             [](QWidget* w) {
                                 QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("cmdStart")), Qt::LeftButton);
                                 apptest::closeDialog(w);
                             }});
        } else {
            steps.insert(steps.end(), {{isMessageBox, okInto(shown)}, {fileDialog(title), cancel()}});
        }
        EXPECT_EQ(runSteps([&] { program.main->RunCommand(QStringLiteral("mnuSessionUpload")); }, steps), QStringList());
        if (fits) {
            EXPECT_EQ(shown, QStringList());
            EXPECT_TRUE(contents(QDir(full.path()).filePath(QStringLiteral("Lake.tvd"))) == whole);
            EXPECT_EQ(full.others(), QStringList{QStringLiteral("Lake.tvd")});
            continue;
        }
        EXPECT_EQ(shown, QStringList{title + QStringLiteral(": \"Lake\" cannot be saved in the folder \"%1\": %2 "
                                                            "for a file of %3.\r\nNothing was saved. Choose another "
                                                            "folder or name.")
                                                 .arg(full.path(), testsupport::FullFolder::reason(), needs)});
        EXPECT_TRUE(program.env.bus.requests().empty());
        EXPECT_EQ(full.others(), QStringList());
        EXPECT_EQ(full.freeBytes(), room);
    }
    platform::setPrompts(&program.prompts);
}

// Replace of an earlier upload of a 20,000-record session: the new file is written beside the old
// one until it is whole, so the folder needs the room for all of it. The dialog takes the folder
// (Append would add to the file in place); Replace chosen in the question that follows is refused
// where the folder has room for the old file only, before any record is asked for, and the dialog
// opens again; with room for both the upload is written.
TEST(SaveDialogs, AReplaceIsRefusedWhereTheNewFileDoesNotFitBesideTheOldOne)
{
    Program program(20000);
    const QString title = QStringLiteral("Save Session Data to File");
    const testsupport::datafiles::TvdParts parts = testsupport::datafiles::fromLogger(*program.logger, 2);
    const QByteArray whole = parts.bytes();
    // An earlier upload that stopped half-way: its head promises all 20,000 records.
    const QByteArray earlier = parts.head + parts.config + parts.session + parts.records.left(parts.records.size() / 2);
    const QString needs = QString::number((whole.size() + 1023) / 1024) + QStringLiteral(" KB");
    const QDir documents(gPrefs.gsDefaultPath);
    platform::WidgetPrompts boxes;
    platform::setPrompts(&boxes);
    for (const bool roomForTwo : {false, true}) {
        SCOPED_TRACE(roomForTwo ? "room for both files" : "room for the old file only");
        // The old file and what is free beside it: the new file, or only what Append would add.
        // (In whole pages, as the disk counts its room.)
        const qint64 room =
            ((roomForTwo ? whole.size() + 32 * 1024 : whole.size() - earlier.size() + 32 * 1024) + 4095) / 4096 * 4096;
        ASSERT_LT(room, roomForTwo ? 2 * whole.size() : whole.size());
        testsupport::FullFolder full(documents.filePath(QStringLiteral("replace-%1").arg(int(roomForTwo))), room,
                                     2 * 1024 * 1024);
        REQUIRE_FULL_FOLDER(full, room);
        ASSERT_TRUE(full.put(QStringLiteral("Lake.tvd"), earlier));
        ASSERT_EQ(full.freeBytes(), room);
        const QString lake = QDir(full.path()).filePath(QStringLiteral("Lake.tvd"));
        QStringList shown;
        program.select(QStringLiteral("S002P001"));
        const auto typeThere = [&program, &full](QWidget* w) {
            program.env.bus.clearRequests();
            typeName(QDir(full.path()).filePath(QStringLiteral("Lake")))(w);
        };
        const auto replace = [](QWidget* w) {
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("cmdReplace")), Qt::LeftButton);
        };
        const auto isQuestion = [](QWidget* w) { return w->objectName() == QLatin1String("frmOverwrite"); };
        std::vector<Step> steps{{fileDialog(title), typeThere}, {isQuestion, replace}};
        if (roomForTwo) {
            steps.push_back({[](QWidget* w) { return w == frmUpload::Instance(); },
                             [](QWidget* w) {
                                 QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("cmdStart")), Qt::LeftButton);
                                 apptest::closeDialog(w);
                             }});
        } else {
            steps.insert(steps.end(), {{isMessageBox, okInto(shown)}, {fileDialog(title), cancel()}});
        }
        EXPECT_EQ(runSteps([&] { program.main->RunCommand(QStringLiteral("mnuSessionUpload")); }, steps), QStringList());
        if (roomForTwo) {
            EXPECT_EQ(shown, QStringList());
            EXPECT_TRUE(contents(lake) == whole);
            EXPECT_EQ(full.others(), QStringList{QStringLiteral("Lake.tvd")});
            continue;
        }
        EXPECT_EQ(shown, QStringList{title + QStringLiteral(": \"Lake.tvd\" cannot be replaced in the folder \"%1\": %2 "
                                                            "for a file of %3: the new file is written beside the old "
                                                            "one until it is whole, so the folder needs room for both."
                                                            "\r\nNothing was saved. Choose another folder or name.")
                                                 .arg(full.path(), testsupport::FullFolder::reason(), needs)});
        // Only the session's start was read, to know the file for an earlier upload: no record.
        EXPECT_LE(program.env.bus.requests().size(), 3u);
        EXPECT_TRUE(contents(lake) == earlier);
        EXPECT_EQ(full.others(), QStringList{QStringLiteral("Lake.tvd")});
        EXPECT_EQ(full.freeBytes(), room);
    }
    platform::setPrompts(&program.prompts);
}

// File Display > Export as an Excel workbook of a file of 20,000 records: the dialog counts the room
// the workbook takes, measured on the file's records, never less than the workbook written. A
// folder with nine tenths of it free is refused while the dialog is open, naming the room; one with
// the room takes the workbook.
TEST(SaveDialogs, AWorkbookExportIsRefusedWhereTheWorkbookDoesNotFit)
{
    Program program(20000);
    const QString title = QStringLiteral("Export Session Data");
    const QDir documents(gPrefs.gsDefaultPath);
    platform::WidgetPrompts boxes;
    platform::setPrompts(&boxes);
    const auto typeAsWorkbook = [](const QString& name) {
        return [name](QWidget* w) {
            qobject_cast<QFileDialog*>(w)->selectNameFilter(QStringLiteral("Excel (*.xlsx)"));
            typeName(name)(w);
        };
    };
    const auto noOpen = [](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::No)->click(); };
    ASSERT_TRUE(frmData::Display(program.dataFile));
    qint64 written = 0;
    for (const bool fits : {true, false}) {
        SCOPED_TRACE(fits ? "room for the workbook" : "nine tenths of its room");
        const qint64 room = fits ? 2 * 1024 * 1024 : (written * 9 / 10) / 4096 * 4096;
        testsupport::FullFolder full(documents.filePath(QStringLiteral("book-%1").arg(int(fits))), room, 4 * 1024 * 1024);
        REQUIRE_FULL_FOLDER(full, room);
        const QString name = QDir(full.path()).filePath(QStringLiteral("Lake"));
        QStringList shown;
        std::vector<Step> steps{{fileDialog(title), typeAsWorkbook(name)}};
        if (fits)
            steps.push_back({isMessageBox, noOpen});
        else
            steps.insert(steps.end(), {{isMessageBox, okInto(shown)}, {fileDialog(title), cancel()}});
        EXPECT_EQ(runSteps([&] { program.main->RunCommand(QStringLiteral("mnuFileExport")); }, steps), QStringList());
        if (fits) {
            written = QFileInfo(name + QStringLiteral(".xlsx")).size();
            ASSERT_GT(written, 300 * 1024);  // more than the old estimate's half
            continue;
        }
        ASSERT_EQ(shown.size(), 1);
        const QRegularExpression refusal(
            QStringLiteral("^%1: \"Lake\" cannot be saved in the folder \"%2\": %3 for a file of ([0-9,]+) KB\.\r\n"
                           "Nothing was saved\. Choose another folder or name\.$")
                .arg(QRegularExpression::escape(title), QRegularExpression::escape(full.path()),
                     QRegularExpression::escape(testsupport::FullFolder::reason())));
        const QRegularExpressionMatch match = refusal.match(shown[0]);
        ASSERT_TRUE(match.hasMatch()) << shown[0].toStdString();
        const qint64 named = match.captured(1).remove(QLatin1Char(',')).toLongLong();
        EXPECT_GE(named * 1024, written);
        EXPECT_LE(named * 1024, written * 115 / 100 + 1024);
        EXPECT_EQ(full.others(), QStringList());
        EXPECT_EQ(full.freeBytes(), room);
    }
    platform::setPrompts(&program.prompts);
}

// Export Graph: a picture larger than the room in the folder is refused while the dialog is open,
// by the size of the picture as the type chosen encodes it; a smaller one of another type goes in.
TEST(SaveDialogs, AGraphPictureIsRefusedWhereItDoesNotFit)
{
    Program program;
    const QString title = QStringLiteral("Export Graph");
    const qint64 room = 24 * 1024;
    testsupport::FullFolder full(QDir(gPrefs.gsDefaultPath).filePath(QStringLiteral("full")), room);
    REQUIRE_FULL_FOLDER(full, room);
    frmGraph::Display(program.dataFile, QStringLiteral("Lake.tvd"));
    platform::WidgetPrompts boxes;
    platform::setPrompts(&boxes);
    QStringList shown;
    const auto open = [] { trigger(frmGraph::Instance(), "mnuSaveAs"); };
    // As a bitmap (the third type), three bytes a pixel: refused.
    const auto bitmap = [](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        dialog->selectNameFilter(dialog->nameFilters().value(2));
    };
    const QString there = QDir(full.path()).filePath(QStringLiteral("plot"));
    EXPECT_EQ(runSteps(open, {{fileDialog(title), [&](QWidget* w) { bitmap(w); typeName(there)(w); }},
                              {isMessageBox, okInto(shown)},
                              {fileDialog(title), cancel()}}),
              QStringList());
    ASSERT_EQ(shown.size(), 1);
    const QRegularExpression told(QStringLiteral("^Export Graph: \"plot\" cannot be saved in the folder \"[^\"]+\": "
                                                 "No space left on device for a file of ([0-9,]+) KB\\.\r\n"));
    const QRegularExpressionMatch match = told.match(shown[0]);
    ASSERT_TRUE(match.hasMatch()) << shown[0].toStdString();
    EXPECT_GT(QString(match.captured(1)).remove(QLatin1Char(',')).toLongLong(), room / 1024);
    EXPECT_EQ(full.others(), QStringList());
    // As PNG (the fourth type), which compresses the graph's few colours: written.
    EXPECT_EQ(runSteps(open, {{fileDialog(title), [&](QWidget* w) {
                                   qobject_cast<QFileDialog*>(w)->selectNameFilter(
                                       qobject_cast<QFileDialog*>(w)->nameFilters().value(3));
                                   typeName(there)(w);
                               }}}),
              QStringList());
    EXPECT_EQ(full.others(), QStringList{QStringLiteral("plot.png")});
    platform::setPrompts(&program.prompts);
}

// A name a pipe holds is refused by every save dialog at once, without a question about
// replacing it (no writer of the program writes over a pipe, so the question could only be
// followed by the writer's refusal), and the dialog stays open; the pipe stays a pipe.
TEST(SaveDialogs, ANameAPipeHoldsIsRefusedWithoutTheReplaceQuestion)
{
    Program program;
    const QDir documents(gPrefs.gsDefaultPath);
    // With an extension of its own, so that no dialog gives the name its kind's.
    const QString pipe = documents.filePath(QStringLiteral("pipe.x"));
    ASSERT_TRUE(testsupport::MakeFifo(pipe));
    platform::WidgetPrompts boxes;
    platform::setPrompts(&boxes);
    QStringList shown;
    const auto told = [&shown](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        shown << box->windowTitle() + QStringLiteral(": ") + box->text();
        apptest::closeDialog(w);
    };
    for (const Case& c : saveCommands()) {
        SCOPED_TRACE(c.title);
        const QString title = QLatin1String(c.title);
        const std::vector<Step> steps =
            throughOpener(c, {{fileDialog(title), typeName(pipe)}, {isMessageBox, told}, {fileDialog(title), cancel()}});
        shown.clear();
        EXPECT_EQ(runSteps([&] { c.run(program); }, steps), QStringList());
        EXPECT_EQ(shown, QStringList{title + QStringLiteral(": \"pipe.x\" cannot be saved in the folder \"%1\": it is a "
                                                            "pipe, not a regular file.\r\nNothing was saved. Choose "
                                                            "another folder or name.")
                                                 .arg(documents.path())});
        EXPECT_TRUE(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    platform::setPrompts(&program.prompts);
}
