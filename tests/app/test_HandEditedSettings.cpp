// A settings file as a hand in an editor leaves it, through real starts and ends of the program: a
// folder ending in '\' and a company name holding an inch mark are read as written, each line
// after them as a line of its own (the port of [COM] is scanned), and what the user sets in the
// Options dialogs takes the place of its own line, every other line kept.

#include "MenuProgram.h"

#include "FileBytes.h"
#include "ModalDialogs.h"
#include "ModelCodes.h"
#include "ShellEnv.h"
#include "TimeBound.h"

#include "Flash.h"

#include "platform/AppSettings.h"
#include "platform/IniText.h"
#include "sensorwindow/frmSensor.h"
#include "shell/frmCompanyName.h"
#include "shell/frmDefaultFolder.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::contents;
using testsupport::put;

// What a run showed: the texts the Options dialogs opened with, and the instruments F5 found.
struct Seen {
    QString company;
    QString folder;
    QStringList found;
};

// Opens the Options dialog of Item, shows what its box held and, with a Typed text, types it in
// and clicks OK (else Cancel).
QString throughDialog(Main& main, const char* item, const char* box, const QString& typed)
{
    QString shown;
    const auto act = [&](QDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>(QLatin1String(box));
        shown = edit->text();
        if (!typed.isNull())
            edit->setText(typed);
        dialog.findChild<QPushButton*>(typed.isNull() ? QStringLiteral("cmdCancel") : QStringLiteral("cmdOK"))->click();
    };
    const auto open = [&] { main.item(QLatin1String(item))->trigger(); };
    const bool opened = QLatin1String(item) == QLatin1String("mnuOptionsFolder")
                            ? testsupport::whileShown<frmDefaultFolder>(open, act)
                            : testsupport::whileShown<frmCompanyName>(open, act);
    EXPECT_TRUE(opened) << item;
    return shown;
}

// Starts the program and scans (F5), looks at the company name and the data folder through their
// dialogs, sets Folder and Company where they are given, and ends the program.
Seen run(shelltest::ShellEnv& env, const QString& folder, const QString& company)
{
    testsupport::TimeBound bound(std::chrono::seconds(120), "A run of the program on a settings file edited by hand");
    std::unique_ptr<Main> main = apptest::startProgram(env);
    Seen seen;
    if (frmSensor* sensors = frmSensor::Instance()) {
        for (const SensorTreeNode& node : sensors->tree().roots())
            seen.found << node.key;
    }
    seen.company = throughDialog(*main, "mnuOptionsCompany", "txtCompanyName", company);
    seen.folder = throughDialog(*main, "mnuOptionsFolder", "FolderName", folder);
    main->close();
    apptest::closeProgram(main);
    return seen;
}

}  // namespace

TEST(HandEditedSettings, ABackslashAtALineEndOrAnInchMarkKeepsTheLinesAfterIt)
{
    const QString fallback = QStringLiteral("Veltmark Devices, Inc.");
    struct Case {
        const char* name;
        QByteArray earlier;
        QString company;      // shown at the start
        QString folder;       // shown at the start
        QByteArray folderLine;  // the line the new folder replaces
    };
    const Case cases[] = {
        {"a folder ending in '\\' before a heading, CRLF",
         "[Defaults]\r\nDefaultPath=C:\\Data\\\r\n[COM]\r\nDevice3=/dev/simport3\r\n", fallback,
         QStringLiteral("C:\\Data\\"), "DefaultPath=C:\\Data\\"},
        {"a folder ending in '\\' before a key", "[Defaults]\nDefaultPath=C:\\Data\\\nCompanyName=Mid Co\n[COM]\nDevice3=/dev/simport3\n",
         QStringLiteral("Mid Co"), QStringLiteral("C:\\Data\\"), "DefaultPath=C:\\Data\\"},
        {"an inch mark", "[Defaults]\nCompanyName=5\" Pipe & Valve Co\nDefaultPath=D:\\Logs\n[COM]\nDevice3=/dev/simport3\n",
         QStringLiteral("5\" Pipe & Valve Co"), QStringLiteral("D:\\Logs"), "DefaultPath=D:\\Logs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shelltest::ShellEnv env;
        env.ports.openable << QStringLiteral("/dev/simport3");
        sim::addLogger(env.bus, 1, ModelCode::KC40);
        const QString file = env.places->settingsFile();
        ASSERT_TRUE(put(file, c.earlier));
        const QString data = env.dir.filePath(QStringLiteral("data"));
        ASSERT_TRUE(QDir().mkpath(data));

        // The first run reads every line, scans the port, and the user sets a data folder.
        const Seen first = run(env, data, QString());
        EXPECT_EQ(first.company, c.company);
        EXPECT_EQ(first.folder, c.folder);
        EXPECT_EQ(first.found, QStringList{QStringLiteral("P001")});
        // The folder's line took the new folder, every other line of the user's stays as it was,
        // and nothing was set aside.
        QByteArray edited = c.earlier;
        edited.replace(c.folderLine, "DefaultPath=" + data.toUtf8());
        const QByteArray saved = contents(file);
        EXPECT_TRUE(saved.startsWith(edited)) << saved.toStdString();
        EXPECT_EQ(env.prompts.texts(), QStringList());
        EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("Quorvex.ini")});

        // The next run reads the same, and the user sets a company name.
        const Seen second = run(env, QString(), QStringLiteral("Bolt Surveys"));
        EXPECT_EQ(second.company, c.company);
        EXPECT_EQ(second.folder, data);
        EXPECT_EQ(second.found, QStringList{QStringLiteral("P001")});
        EXPECT_EQ(env.prompts.texts(), QStringList());

        // Both lines now as the program writes them: QSettings, reading the whole file, reads what
        // the program reads.
        EXPECT_FALSE(platform::ContinuesLines(contents(file)));
        QSettings whole(file, QSettings::IniFormat);
        whole.allKeys();
        for (const char* key : {"Defaults/CompanyName", "Defaults/DefaultPath", "COM/Device3", "Main/Left"}) {
            const QString section = QString::fromLatin1(key).section(QLatin1Char('/'), 0, 0);
            const QString name = QString::fromLatin1(key).section(QLatin1Char('/'), 1);
            EXPECT_EQ(whole.value(QLatin1String(key)).toString(), AppSettings::GetText(section, name)) << key;
        }
        EXPECT_EQ(AppSettings::GetText(QStringLiteral("Defaults"), QStringLiteral("CompanyName")),
                  QStringLiteral("Bolt Surveys"));
        EXPECT_EQ(AppSettings::GetText(QStringLiteral("Defaults"), QStringLiteral("DefaultPath")), data);
    }
}
