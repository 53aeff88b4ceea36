// A settings file as editors, users and crashes leave it, through a real start and end of the
// program: the settings are read from it, what the run saves goes into it, every line of the
// user's stays as it was, a file that is no text is kept beside the new one (one message says
// where), and nothing in it holds up the start.

#include "FileBytes.h"
#include "LayoutChecks.h"
#include "ShellEnv.h"
#include "TimeBound.h"

#include "ModalDialogs.h"

#include "link/Globals.h"
#include "platform/AppSettings.h"
#include "platform/widgets/WidgetSeams.h"
#include "shell/frmCompanyName.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

using shelltest::ShellEnv;

namespace {

using testsupport::contents;
using testsupport::put;

// What a run (below) saves: the port chosen and the main window's place, in twips (15 to a pixel
// at 96 dots an inch).
QByteArray connection(const char* lineEnd) { return QByteArray("[Connection]") + lineEnd + "Connection=COM 1" + lineEnd; }
QByteArray mainPlace(const char* lineEnd)
{
    return QByteArray("Height=7500") + lineEnd + "Left=1800" + lineEnd + "Top=1350" + lineEnd + "Width=10500" + lineEnd;
}
// Both as new sections, in order of their names, lines ended by LineEnd.
QByteArray runSections(const char* lineEnd)
{
    return connection(lineEnd) + lineEnd + "[Main]" + lineEnd + mainPlace(lineEnd);
}

// What a run saw as it started.
struct Seen {
    QString company;  // the company name Options > Company Name... shows
    QRect place;      // the main window's place and size
};

// Starts the program on a line with a serial port, runs During on its main window, moves the
// window (its frame) to 120, 90 with 700 x 500 pixels inside, and closes it.
Seen runOnce(ShellEnv& env, const std::function<void(Main&)>& during = {})
{
    env.ports.system = QStringList{QStringLiteral("/dev/ttyS0")};
    env.ports.openable = QStringList{QStringLiteral("/dev/ttyS0")};
    testsupport::TimeBound bound(std::chrono::seconds(120), "A run of the program on the settings file");
    auto w = env.start();
    EXPECT_TRUE(w->isVisible());
    Seen seen{gPrefs.gsCompanyName, w->geometry()};
    if (during)
        during(*w);
    w->move(120, 90);
    w->resize(700, 500);
    w->close();
    return seen;
}

// Options > Company Name...: Name typed in (a null text: left as it was), then OK.
void chooseCompany(Main& main, const QString& name)
{
    const bool shown = testsupport::whileShown<frmCompanyName>(
        [&] { main.RunCommand(QStringLiteral("mnuOptionsCompany")); },
        [&](frmCompanyName& dialog) {
            if (!name.isNull())
                dialog.findChild<QLineEdit*>(QStringLiteral("txtCompanyName"))->setText(name);
            dialog.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        });
    EXPECT_TRUE(shown);
}

QStringList besides(const QString& file)
{
    return QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden);
}

// Where the main window starts on a settings file that holds Text as the program writes it.
QRect startPlace(const QByteArray& text)
{
    ShellEnv env;
    EXPECT_TRUE(put(env.places->settingsFile(), text));
    return env.start()->geometry();
}

}  // namespace

TEST(SettingsFileThroughARun, TheUsersLinesStayAndWhatTheRunSavesGoesIn)
{
    const QByteArray longLine(3000000, 'x');
    struct Case {
        const char* name;
        QByteArray earlier;
        QByteArray saved;  // the file after the run
    };
    const Case cases[] = {
        {"an editor's file: a byte-order mark, CRLF, comments of both kinds, a stray word, a heading without ']'",
         "\xEF\xBB\xBF# my adapter\r\n; note\r\n[Defaults\r\nCompanyName=Acme\r\n[COM]\r\nDevice5=/dev/ttyUSB0\r\n"
         "usb adapter\r\n",
         "\xEF\xBB\xBF# my adapter\r\n; note\r\n[Defaults\r\nCompanyName=Acme\r\n[COM]\r\nDevice5=/dev/ttyUSB0\r\n"
         "usb adapter\r\n\r\n" +
             runSections("\r\n")},
        {"a window place to change, between comments",
         "; window places\n[Main]\nLeft=0 ; left edge\nTop=0\n\n; the company\n[Defaults]\nCompanyName=Acme\n",
         "; window places\n[Main]\nLeft=1800 ; left edge\nTop=1350\nHeight=7500\nWidth=10500\n\n; the company\n"
         "[Defaults]\nCompanyName=Acme\n\n" +
             connection("\n")},
        {"a line of 3,000,000 characters", "[Defaults]\nCompanyName=Acme\n" + longLine + "\n",
         "[Defaults]\nCompanyName=Acme\n" + longLine + "\n\n" + runSections("\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellEnv env;
        const QString file = env.places->settingsFile();
        ASSERT_TRUE(put(file, c.earlier));
        EXPECT_EQ(runOnce(env).company, QStringLiteral("Acme"));
        EXPECT_EQ(env.prompts.texts(), QStringList());
        const QByteArray saved = contents(file);
        EXPECT_EQ(saved.size(), c.saved.size());
        EXPECT_TRUE(saved == c.saved) << saved.left(400).toStdString();
        EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Quorvex.ini")});
    }
}

TEST(SettingsFileThroughARun, AFileOfZeroBytesIsKeptBesideTheNewOneAndToldOnce)
{
    ShellEnv env;
    const QString file = env.places->settingsFile();
    const QByteArray zeroed(4096, '\0');  // a file whose blocks a power cut left unwritten
    ASSERT_TRUE(put(file, zeroed));
    runOnce(env);
    const QString copy = file + QStringLiteral(".damaged");
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral("The settings file\r\n%1\r\ncould not be changed in place: it is no text but "
                                         "holds bytes of value zero, as a crash or a power cut can leave a file.\r\n\r\n"
                                         "What it held is kept, unchanged, in\r\n%2\r\nand the file was written anew "
                                         "with the settings Quorvex holds now.")
                              .arg(file, copy)});
    EXPECT_TRUE(contents(copy) == zeroed);
    EXPECT_EQ(contents(file), runSections("\n"));

    // The next run finds a good file: no word, nothing more set aside.
    runOnce(env);
    EXPECT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(contents(file), runSections("\n"));
    EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("Quorvex.ini"), QStringLiteral("Quorvex.ini.damaged")}));
}


TEST(SettingsFileThroughARun, AUtf16FileWithABlockACrashZeroedKeepsItsSettingsAndItsLines)
{
    const QString company = QStringLiteral("M\u00FCller & S\u00F8hne");
    const QString text = QStringLiteral("; mine\r\n[Defaults]\r\nCompanyName=") + company + QStringLiteral("\r\n");
    // The blocks a power cut left unwritten after the text, with its byte-order mark or without
    // it (as scripts write UTF-16).
    const QByteArray zeroed(4096, '\0');
    const struct {
        const char* name;
        QByteArray earlier;
        QByteArray mark;  // the UTF-8 one where the file had one
    } cases[] = {
        {"little-endian, with its mark", testsupport::utf16(text, false, true) + zeroed, "\xEF\xBB\xBF"},
        {"little-endian, without it", testsupport::utf16(text, false, false) + zeroed, {}},
        {"big-endian, without it", testsupport::utf16(text, true, false) + zeroed, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellEnv env;
        const QString file = env.places->settingsFile();
        ASSERT_TRUE(put(file, c.earlier));
        EXPECT_EQ(runOnce(env).company, company);
        const QString copy = file + QStringLiteral(".damaged");
        EXPECT_EQ(env.prompts.texts(),
                  QStringList{QStringLiteral("The settings file\r\n%1\r\ncould not be changed in place: it is no text "
                                             "but holds bytes of value zero, as a crash or a power cut can leave a "
                                             "file.\r\n\r\nWhat it held is kept, unchanged, in\r\n%2\r\nand the file "
                                             "was written anew with the settings Quorvex holds now.")
                                  .arg(file, copy)});
        EXPECT_TRUE(contents(copy) == c.earlier);
        // Written anew as the text's lines stood (the damage is after them), in UTF-8, with what the
        // run saved.
        const QByteArray saved = c.mark + text.toUtf8() + "\r\n" + runSections("\r\n");
        EXPECT_TRUE(contents(file) == saved) << contents(file).toStdString();
        QSettings whole(file, QSettings::IniFormat);
        EXPECT_EQ(whole.value(QStringLiteral("Defaults/CompanyName")).toString(), company);

        // The next run reads the file as it now is, without a word.
        EXPECT_EQ(runOnce(env).company, company);
        EXPECT_EQ(env.prompts.shown.size(), 1u);
        EXPECT_TRUE(contents(file) == saved);
    }
}

TEST(SettingsFileThroughARun, TheWordOnAFileSetAsideShowsInFull)
{
    ShellEnv env;
    platform::WidgetPrompts boxes;
    platform::setPrompts(&boxes);
    ASSERT_TRUE(put(env.places->settingsFile(), QByteArray(4096, '\0')));
    // The message box as the run shows it, looked at and closed by the user.
    QStringList clipped{QStringLiteral("<not shown>")};
    QString shown;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            clipped = testsupport::clippedTexts(box);
            box->accept();
        }
    });
    look.start(10);
    runOnce(env);
    look.stop();
    platform::setPrompts(&env.prompts);
    EXPECT_TRUE(shown.contains(QStringLiteral("Quorvex.ini.damaged"))) << shown.toStdString();
    EXPECT_EQ(clipped, QStringList());
}

TEST(SettingsFileThroughARun, KeysAreReadWhereverTheFilePutsThemAndSavedWhereTheyAreRead)
{
    struct Case {
        const char* name;
        QByteArray earlier;
        const char* company;  // shown at the start
        QRect place;          // of the main window at the start
    };
    const QRect placeInFile = startPlace("[Main]\nLeft=3000\nTop=1500\nWidth=9000\nHeight=6000\n");
    const QRect placeSaved = startPlace("[Main]\n" + mainPlace("\n"));
    ASSERT_NE(placeInFile, placeSaved);
    const Case cases[] = {
        {"keys in the reader's notation before any heading",
         "Defaults\\CompanyName=Hand Written Surveyors\nMain\\Left=3000\nMain\\Top=1500\nMain\\Width=9000\n"
         "Main\\Height=6000\n[COM]\nModemPort=2\n",
         "Hand Written Surveyors", placeInFile},
        {"the same under [General]",
         "[General]\nDefaults\\CompanyName=Hand Written Surveyors\nMain\\Left=3000\nMain\\Top=1500\n"
         "Main\\Width=9000\nMain\\Height=6000\n",
         "Hand Written Surveyors", placeInFile},
        {"a subgroup's section before its group's",
         "[Main\\Child]\nLeft=1\n[Main]\nLeft=3000\nTop=1500\nWidth=9000\nHeight=6000\n"
         "[Defaults]\nCompanyName=Acme\n",
         "Acme", placeInFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellEnv env;
        const QString file = env.places->settingsFile();
        ASSERT_TRUE(put(file, c.earlier));
        const Seen first = runOnce(env, [](Main& main) { chooseCompany(main, QStringLiteral("Bolt Surveys")); });
        EXPECT_EQ(first.company, QLatin1String(c.company));
        EXPECT_EQ(first.place, c.place);

        // What the run saved is what the next run starts with.
        const Seen second = runOnce(env);
        EXPECT_EQ(second.company, QStringLiteral("Bolt Surveys"));
        EXPECT_EQ(second.place, placeSaved);
        EXPECT_EQ(AppSettings::GetText(QStringLiteral("Main"), QStringLiteral("Left")), QStringLiteral("1800"));
        EXPECT_EQ(env.prompts.texts(), QStringList());
        EXPECT_EQ(besides(file), QStringList{QStringLiteral("Quorvex.ini")});
        // The settings reader of the toolkit, reading the whole file, reads the same.
        QSettings whole(file, QSettings::IniFormat);
        whole.allKeys();
        EXPECT_EQ(whole.value(QStringLiteral("Defaults/CompanyName")).toString(), QStringLiteral("Bolt Surveys"));
        EXPECT_EQ(whole.value(QStringLiteral("Main/Left")).toString(), QStringLiteral("1800"));
    }
}

TEST(SettingsFileThroughARun, ATextWrittenByHandIsShownAndKeptAsWritten)
{
    ShellEnv env;
    const QString file = env.places->settingsFile();
    // As the run (below) saves them, so that nothing but the dialog's OK could change the file.
    const QByteArray earlier = "[Defaults]\nCompanyName=Smith, Jones & Co\n\n" + runSections("\n");
    ASSERT_TRUE(put(file, earlier));
    const Seen seen = runOnce(env, [](Main& main) { chooseCompany(main, QString()); });
    EXPECT_EQ(seen.company, QStringLiteral("Smith, Jones & Co"));
    EXPECT_EQ(gPrefs.gsCompanyName, QStringLiteral("Smith, Jones & Co"));
    EXPECT_TRUE(contents(file) == earlier) << contents(file).toStdString();
    EXPECT_EQ(runOnce(env).company, QStringLiteral("Smith, Jones & Co"));
}

TEST(SettingsFileThroughARun, TextOfAnotherEncodingIsReadAndKeptAsUtf8WithTheOriginalBesideItToldOnce)
{
    const QString company = QStringLiteral("M\u00FCller & S\u00F8hne Caf\u00E9 \u00B0C");
    const QString text = QStringLiteral("; mine\r\n[Defaults]\r\nCompanyName=") + company + QStringLiteral("\r\n");
    const QByteArray utf8 = text.toUtf8();
    const auto utf16 = [&](bool bigEndian, bool marked) {
        const QString marks = (marked ? QStringLiteral("\uFEFF") : QString()) + text;
        QByteArray out;
        for (const QChar c : marks) {
            const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
            out += bigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1} : QByteArray{&low, 1} + QByteArray{&high, 1};
        }
        return out;
    };
    const QString wasUtf16 = QStringLiteral("was UTF-16 text. Quorvex read it as such");
    const QString wasAnsi = QStringLiteral("held \"ANSI\" (Windows-1252) text on line 3. Quorvex read that text as such");
    struct Case {
        const char* name;
        QByteArray earlier;
        const char* copy;   // the name of the original beside the file
        QString was;        // what the message says the file was
        QByteArray saved;   // the file's text as it is kept, without what the run saves
    };
    const Case cases[] = {
        {"UTF-16, little-endian, with its mark", utf16(false, true), ".utf16", wasUtf16, "\xEF\xBB\xBF" + utf8},
        {"UTF-16, big-endian, with its mark", utf16(true, true), ".utf16", wasUtf16, "\xEF\xBB\xBF" + utf8},
        // As a script's output or some tools leave it.
        {"UTF-16, little-endian, without it", utf16(false, false), ".utf16", wasUtf16, utf8},
        {"UTF-16, big-endian, without it", utf16(true, false), ".utf16", wasUtf16, utf8},
        // As editors on Western desktops save by default.
        {"Windows-1252", "; mine\r\n[Defaults]\r\nCompanyName=M\xFCller & S\xF8hne Caf\xE9 \xB0" "C\r\n", ".ansi", wasAnsi,
         utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellEnv env;
        const QString file = env.places->settingsFile();
        ASSERT_TRUE(put(file, c.earlier));
        EXPECT_EQ(runOnce(env).company, company);
        const QString copy = file + QLatin1String(c.copy);
        EXPECT_EQ(env.prompts.texts(),
                  QStringList{QStringLiteral("The settings file\r\n%1\r\n%2 and now keeps it as "
                                             "UTF-8 text, with every line it held.\r\n\r\nThe file as it was is kept, "
                                             "unchanged, in\r\n%3")
                                  .arg(file, c.was, copy)});
        EXPECT_TRUE(contents(copy) == c.earlier);
        const QByteArray saved = c.saved + "\r\n" + runSections("\r\n");
        EXPECT_TRUE(contents(file) == saved) << contents(file).toStdString();
        QSettings whole(file, QSettings::IniFormat);
        EXPECT_EQ(whole.value(QStringLiteral("Defaults/CompanyName")).toString(), company);

        // The next run reads the file as it now is, without a word.
        EXPECT_EQ(runOnce(env).company, company);
        EXPECT_EQ(env.prompts.shown.size(), 1u);
        EXPECT_TRUE(contents(file) == saved);
        EXPECT_EQ(besides(file), (QStringList{QStringLiteral("Quorvex.ini"), QStringLiteral("Quorvex.ini") + QLatin1String(c.copy)}));
    }
}

TEST(SettingsFileThroughARun, ARunThatChangesNothingWritesNothingAndSaysNothing)
{
    struct Case {
        const char* name;
        mode_t mode;
    };
    // A file made read-only on purpose, and one Quorvex could write.
    const Case cases[] = {{"read-only", 0444}, {"writable", 0644}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellEnv env;
        const QString file = env.places->settingsFile();
        const QByteArray earlier = "[Defaults]\nCompanyName=Acme\n\n" + runSections("\n");
        ASSERT_TRUE(put(file, earlier));
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.mode), 0);
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
        // The run stores the port chosen and the window's place again, as the file holds them.
        runOnce(env);
        EXPECT_EQ(env.prompts.texts(), QStringList());
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);  // not replaced
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_TRUE(contents(file) == earlier);
    }
}

// File > Exit while another program writes the settings file in pieces (it cut the file, wrote a
// third, and writes the rest 4 s later through an open of its own): the program does not stand
// still without a sign. A window says that it saves the settings changed in the run, that another
// program changed the file moments ago, and how long it waits at most; the program takes no other
// input meanwhile. Once the writer is done and its file has settled, the run's changes go in with
// every line the writer wrote, and the program ends.
TEST(SettingsFileThroughARun, ExitDuringAnotherProgramsWriteShowsWhatItWaitsForAndThenSaves)
{
    ShellEnv env;
    const QString file = env.places->settingsFile();
    const QByteArray users = "[Defaults]\nDefaultPath=/home/u/data\n[Options]\nAutoscan=False\n";
    ASSERT_TRUE(put(file, users));
    QByteArray text = users + "[Notes]\n";
    for (int n = 1; n <= 12; ++n)
        text += "Line" + QByteArray::number(n) + "=written by the other program\n";
    const qsizetype third = text.size() / 3;
    const QByteArray name = QFile::encodeName(file);
    const auto append = [name](const QByteArray& piece) {
        QFile out(QFile::decodeName(name));
        EXPECT_TRUE(out.open(QIODevice::Append) && out.write(piece) == piece.size());
    };
    QStringList signs;
    QStringList others;  // other windows that took input meanwhile
    qint64 cut = 0;
    runOnce(env, [&](Main& main) {
        chooseCompany(main, QStringLiteral("Acme Instruments"));
        env.prompts.shown.clear();
        // The other program cuts the file and writes its first third; the user's change then is
        // held and told.
        cut = env.clock.ms();
        ASSERT_EQ(::truncate(name.constData(), 0), 0);
        append(text.left(third));
        env.clock.at(cut + 4000, [&] { append(text.mid(third)); });
        chooseCompany(main, QStringLiteral("Bolt & Sons"));
        ASSERT_EQ(env.prompts.texts().size(), 1);
        EXPECT_TRUE(env.prompts.texts().constFirst().contains(AppSettings::StillWritingText()));
        // What shows while the end waits, every second of the program's clock.
        for (qint64 at = cut + 500; at < cut + 20000; at += 1000)
            env.clock.at(at, [&] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (!w->isVisible())
                        continue;
                    if (w->objectName() == QLatin1String("frmEndWait"))
                        signs << w->findChild<QLabel*>(QStringLiteral("lblEndWait"))->text();
                    else if (w != &main && w->isModal())
                        others << w->objectName();
                }
            });
    });
    ASSERT_FALSE(signs.isEmpty()) << "the end showed nothing while it waited";
    for (const QString& sign : signs) {
        EXPECT_TRUE(sign.startsWith(QStringLiteral("Saving the settings changed in this run into the file\n") + file))
            << sign.toStdString();
        EXPECT_TRUE(sign.contains(QStringLiteral("Another program changed that file moments ago")));
    }
    EXPECT_EQ(others, QStringList());
    // It waited for the writer and for its file to settle, no longer than it said at most.
    EXPECT_GE(env.clock.ms(), cut + 4000 + 6000);
    EXPECT_LE(env.clock.ms(), cut + 14000);
    const QByteArray saved = contents(file);
    for (const QByteArray& line : text.split('\n')) {
        if (!line.isEmpty() && !line.startsWith("Autoscan")) {
            EXPECT_TRUE(saved.contains(line + '\n')) << line.toStdString() << "\n" << saved.toStdString();
        }
    }
    EXPECT_TRUE(saved.contains("CompanyName=Bolt & Sons\n")) << saved.toStdString();
    EXPECT_EQ(saved.count("[Defaults]"), 1) << saved.toStdString();
    EXPECT_EQ(env.prompts.texts().size(), 1) << env.prompts.texts().join(u'|').toStdString();
}
