// A settings file as editors, users and crashes leave it, through a real start and end of the
// program: the settings are read from it, what the run saves goes into it, every line of the
// user's stays as it was, a file that is no text is kept beside the new one (one message says
// where), and nothing in it holds up the start.

#include "FileBytes.h"
#include "LayoutChecks.h"
#include "ShellEnv.h"
#include "TimeBound.h"

#include "link/Globals.h"
#include "platform/widgets/WidgetSeams.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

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

// Starts the program on a line with a serial port, moves its main window (its frame) to 120, 90
// with 700 x 500 pixels inside, and closes it; the company name it read from the settings.
QString runOnce(ShellEnv& env)
{
    env.ports.system = QStringList{QStringLiteral("/dev/ttyS0")};
    env.ports.openable = QStringList{QStringLiteral("/dev/ttyS0")};
    testsupport::TimeBound bound(std::chrono::seconds(120), "A run of the program on the settings file");
    auto w = env.start();
    EXPECT_TRUE(w->isVisible());
    const QString company = gPrefs.gsCompanyName;
    w->move(120, 90);
    w->resize(700, 500);
    w->close();
    return company;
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
        EXPECT_EQ(runOnce(env), QStringLiteral("Acme"));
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
