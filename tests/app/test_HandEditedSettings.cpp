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

#include <sys/stat.h>

namespace {

using testsupport::contents;
using testsupport::utf16;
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

namespace {

struct stat statusOf(const QString& file)
{
    struct stat st {};
    ::stat(QFile::encodeName(file).constData(), &st);
    return st;
}

}  // namespace

// A settings file as editors and a crash leave it, through a real start and end, and a second one:
// the program reads each run of bytes in the encoding it is in and only what is text; it sets the
// file aside (and says so) only where it converted or left out something, and the second run,
// which changes nothing, leaves the file as the first wrote it, byte for byte.
TEST(HandEditedSettings, EachRunOfBytesIsReadInItsEncodingAndWhatIsNoTextIsLeftOut)
{
    const QString fallback = QStringLiteral("Veltmark Devices, Inc.");
    const QString chen = QString::fromUtf8("Chen \xe4\xb8\x80\xe3\x80\x80\xc4\x80 Trading");
    const QString comPart = QStringLiteral("[COM]\r\nDevice3=/dev/simport3\r\n");
    const QString wide = comPart + QStringLiteral("[Defaults]\r\nCompanyName=") + chen + QStringLiteral("\r\n");
    const QString chineseName = QString::fromUtf8("\xe4\xb8\x8a\xe6\xb5\xb7\xe7\xb2\xbe\xe5\xaf\x86\xe4\xbb\xaa\xe5\x99\xa8"
                                                  "\xe4\xbb\xaa\xe8\xa1\xa8\xe6\x9c\x89\xe9\x99\x90\xe5\x85\xac\xe5\x8f\xb8"
                                                  "\xe7\x8e\xaf\xe5\xa2\x83\xe7\x9b\x91\xe6\xb5\x8b\xe6\x8a\x80\xe6\x9c\xaf"
                                                  "\xe6\x9c\x8d\xe5\x8a\xa1\xe4\xb8\xad\xe5\xbf\x83");
    const QString chinese = comPart + QStringLiteral("[Defaults]\r\nCompanyName=") + chineseName + QStringLiteral("\r\n");
    const QString cutLine = comPart + QString::fromUtf8("[Defaults]\r\nDefaultPath=/srv/d\r\nCompanyName=M\xc3\xbc");
    const QString converted = QStringLiteral("The settings file\r\n%1\r\nwas UTF-16 text. Quorvex read it as such and now "
                                             "keeps it as UTF-8 text, with every line it held.\r\n\r\nThe file as it was "
                                             "is kept, unchanged, in\r\n%1.utf16");
    const QString cut = QStringLiteral("The settings file\r\n%1\r\ncould not be changed in place: it ends in the middle of "
                                       "a line, as a crash or a power cut can leave a file.\r\n\r\nWhat it held is kept, "
                                       "unchanged, in\r\n%1.damaged\r\nand the file was written anew with the settings "
                                       "Quorvex holds now.");
    struct Case {
        const char* name;
        QByteArray earlier;
        QString company;     // shown
        QString folder;      // shown; empty: the default
        QString told;        // the box, "%1" the file; empty: none
        const char* copy;    // the suffix of the file set aside
        QByteArray kept;     // the start of the file as the first run left it
    };
    // A file cut at its end keeps its whole lines as they stood, in UTF-8.
    const QByteArray cutKept = comPart.toUtf8();
    const QByteArray program = "[COM]\nDevice3=/dev/simport3\n[Defaults]\nCompanyName=M\xc3\xbcller Messtechnik\n"
                               "DefaultPath=/srv/Me\xc3\x9f" "daten\n";
    const Case cases[] = {
        {"the program's UTF-8 and a hand's 8-bit comment", program + "; Notiz: Caf\xe9\n",
         QString::fromUtf8("M\xc3\xbcller Messtechnik"), QString::fromUtf8("/srv/Me\xc3\x9f" "daten"),
         QStringLiteral("The settings file\r\n%1\r\nheld \"ANSI\" (Windows-1252) text on line 6. Quorvex read that text "
                        "as such and now keeps it as UTF-8 text, with every line it held.\r\n\r\nThe file as it was is "
                        "kept, unchanged, in\r\n%1.ansi"),
         ".ansi", program + "; Notiz: Caf\xc3\xa9\n"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + program, QString::fromUtf8("M\xc3\xbcller Messtechnik"),
         QString::fromUtf8("/srv/Me\xc3\x9f" "daten"), QString(), nullptr, "\xEF\xBB\xBF" + program},
        {"UTF-16, little-endian, without its mark", utf16(wide, false, false), chen, QString(), converted, ".utf16",
         wide.toUtf8()},
        {"UTF-16, big-endian, without its mark", utf16(wide, true, false), chen, QString(), converted, ".utf16",
         wide.toUtf8()},
        {"UTF-16 with its mark cut in the middle of a line", utf16(cutLine, false, true) + QByteArray(1, 'l'), fallback,
         QStringLiteral("/srv/d"), cut, ".damaged", "\xEF\xBB\xBF" + cutKept},
        {"UTF-16 without its mark cut to an odd length", utf16(wide, false, false).chopped(3), fallback, QString(), cut,
         ".damaged", cutKept},
        // Cut inside a character: the lines before it are read, nothing of the line it is on.
        {"UTF-16 without its mark cut between the two units of a character",
         utf16(cutLine + QStringLiteral("ller \U0001F600"), false, false).chopped(2), fallback, QStringLiteral("/srv/d"), cut,
         ".damaged", cutKept},
        {"UTF-8 cut inside a character",
         "[COM]\nDevice3=/dev/simport3\n[Defaults]\nDefaultPath=/srv/Me\xc3\x9f" "daten\nCompanyName=M\xc3", fallback,
         QString::fromUtf8("/srv/Me\xc3\x9f" "daten"), cut, ".damaged", "[COM]\nDevice3=/dev/simport3\n"},
        {"UTF-16, big-endian, without its mark, mostly Chinese", utf16(chinese, true, false), chineseName, QString(),
         converted, ".utf16", chinese.toUtf8()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shelltest::ShellEnv env;
        env.ports.openable << QStringLiteral("/dev/simport3");
        sim::addLogger(env.bus, 1, ModelCode::KC40);
        const QString file = env.places->settingsFile();
        ASSERT_TRUE(put(file, c.earlier));

        const Seen first = run(env, QString(), QString());
        EXPECT_EQ(first.company, c.company);
        if (!c.folder.isEmpty()) {
            EXPECT_EQ(first.folder, c.folder);
        }
        EXPECT_EQ(first.found, QStringList{QStringLiteral("P001")});
        EXPECT_EQ(env.prompts.texts(), c.told.isEmpty() ? QStringList() : QStringList{c.told.arg(file)});
        QStringList files{QStringLiteral("Quorvex.ini")};
        if (c.copy)
            files << QStringLiteral("Quorvex.ini") + QLatin1String(c.copy);
        EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden), files);
        if (c.copy) {
            EXPECT_TRUE(contents(file + QLatin1String(c.copy)) == c.earlier);
        }
        const QByteArray saved = contents(file);
        // The lines read stay as they were, converted to UTF-8 where they were not; nothing of what
        // is no text comes out (no key of zero bytes).
        EXPECT_TRUE(saved.startsWith(c.kept)) << saved.toStdString();
        EXPECT_FALSE(saved.contains("%00")) << saved.toStdString();
        EXPECT_TRUE(QByteArrayView(saved).isValidUtf8());

        // The next run reads the same and changes nothing: the file stays as it is, not written.
        const struct stat before = statusOf(file);
        const Seen second = run(env, QString(), QString());
        EXPECT_EQ(second.company, c.company);
        EXPECT_EQ(second.folder, first.folder);
        EXPECT_EQ(second.found, QStringList{QStringLiteral("P001")});
        EXPECT_EQ(env.prompts.texts().size(), c.told.isEmpty() ? 0 : 1);
        EXPECT_TRUE(contents(file) == saved);
        EXPECT_EQ(statusOf(file).st_ino, before.st_ino);

        // QSettings reads what the program reads.
        ASSERT_FALSE(platform::ContinuesLines(saved));
        QSettings whole(file, QSettings::IniFormat);
        whole.allKeys();
        for (const char* key : {"Defaults/CompanyName", "Defaults/DefaultPath", "COM/Device3", "Connection/Connection"}) {
            const QString section = QString::fromLatin1(key).section(QLatin1Char('/'), 0, 0);
            const QString name = QString::fromLatin1(key).section(QLatin1Char('/'), 1);
            EXPECT_EQ(whole.value(QLatin1String(key)).toString(), AppSettings::GetText(section, name)) << key;
        }
    }
}
