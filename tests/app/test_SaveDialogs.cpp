// The save dialog of every command that writes a file the user names, as the program opens it
// (its real file dialog, with the program's own windows installed, on a simulated line): whether
// the dialog itself asks before it takes the name of an existing file. Where the command asks its
// own questions about existing files (the upload's append question) or replaces the chosen file
// without one (the graph's export), the dialog must ask nothing; everywhere else it asks.

#include "MenuProgram.h"

#include "DataFiles.h"
#include "ModelCodes.h"
#include "ShellEnv.h"

#include "Flash.h"
#include "Profiles.h"

#include "graph/frmGraph.h"
#include "datafiles/frmData.h"
#include "link/frmLog.h"
#include "platform/widgets/WidgetSeams.h"
#include "radio/frmPowerSched.h"
#include "radio/frmRadioMap.h"
#include "shell/Main.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

namespace {

// Scripted message boxes, and the program's own file dialogs.
class RealFileDialogs : public testsupport::ScriptedPrompts {
public:
    platform::WidgetPrompts real;
    QString getSaveFileName(const QString& title, const QString& directory, const QString& proposedName,
                            const QString& filter, platform::ExistingFile existing,
                            const QString& selectedFilter) override
    {
        return real.getSaveFileName(title, directory, proposedName, filter, existing, selectedFilter);
    }
    FileChoice getSaveFileNameIndexed(const QString& title, const QString& directory, const QString& proposedName,
                                      const QString& filter, int filterIndex, platform::ExistingFile existing) override
    {
        return real.getSaveFileNameIndexed(title, directory, proposedName, filter, filterIndex, existing);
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

    Program()
    {
        env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
        env.ports.openable << QStringLiteral("/dev/simport3");
        const sim::LoggingInstrument& logger = sim::addLogger(env.bus, 1, ModelCode::Pelagix, 2, 20);
        dataFile = testsupport::datafiles::writeFile(env.dir.filePath(QStringLiteral("documents/Lake.tvd")),
                                                     testsupport::datafiles::fromLogger(logger, 1).bytes());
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

}  // namespace

TEST(SaveDialogs, AskAboutAnExistingFileUnlessTheirCommandAsksOrReplacesItWithoutAQuestion)
{
    const Case cases[] = {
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
    Program program;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const QString expected = QLatin1String(c.title) + (c.dialogAsks ? QStringLiteral(": asks")
                                                                        : QStringLiteral(": asks nothing"));
        EXPECT_EQ(saveDialogsOf(program, c), QStringList{expected});
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}
