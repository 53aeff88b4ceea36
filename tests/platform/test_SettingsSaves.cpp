// Saving settings: a save the settings file does not take leaves the file as it was and is told
// once, naming the file and the system's reason; what was saved holds for the run and goes into
// the file with the next save that succeeds.

#include "platform/AppSettings.h"
#include "platform/IniText.h"

#include "CutSettingsFile.h"
#include "FileBytes.h"
#include "FileSizeLimit.h"
#include "FileSyncFault.h"
#include "KilledChild.h"
#include "SettingsEditors.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using testsupport::contents;
using testsupport::put;
using testsupport::utf16;
using platformtest::editorsText;
using platformtest::entries;
using platformtest::InPlaceEditor;
using platformtest::stillWriting;
using platformtest::kUsersFile;
using platformtest::linesMissing;
using platformtest::linesTwice;
using platformtest::toldText;

// Points the settings store of Env at File.
void settingsAt(testsupport::SimEnv& env, const QString& file)
{
    env.places = std::make_unique<platform::FixedPlaces>(env.dir.path(), env.dir.path(), file);
    platform::setPlaces(env.places.get());
}

// The box that tells a settings file set aside: Why it could not be changed in place, and the copy.
QString setAsideText(const QString& file, const QString& why, const QString& copy)
{
    return QStringLiteral("The settings file\r\n%1\r\ncould not be changed in place: %2.\r\n\r\nWhat it held is kept, "
                          "unchanged, in\r\n%3\r\nand the file was written anew with the settings Quorvex holds now.")
        .arg(file, why, copy);
}

const QString kCut = QStringLiteral("it ends in the middle of a line, as a crash or a power cut can leave a file");

// A disk whose sync costs nothing: for tests that save many files.
int noSync(int) { return 0; }

}  // namespace

TEST(SettingsSaves, AFailedSaveLeavesTheFileIsToldOnceAndHoldsUntilASaveSucceeds)
{
    struct Case {
        const char* name;
        const char* folder;  // of the settings file, under the test's folder
        QByteArray earlier;  // what the file holds before; empty: there is no file
        QString reason;
        // Makes the saves fail while the returned guard lives (a full disk), or for good until
        // Unblock (a folder that cannot be made).
        std::function<std::shared_ptr<void>(const QString& file)> block;
        std::function<void(const QString& file)> unblock;
        QByteArray saved;  // the file once a save goes through
    };
    // The values held go into the file's text; a new file has its sections in order of their names.
    const QByteArray intoTheFile = "[Defaults]\nCompanyName=Bolt\nDefaultPath=/d\n\n"
                                   "[COM]\nModemPort=3\nModemVolume=2\n\n[Log]\nLeft=10\n";
    const QByteArray aNewFile = "[COM]\nModemPort=3\nModemVolume=2\n\n"
                                "[Defaults]\nCompanyName=Bolt\nDefaultPath=/d\n\n[Log]\nLeft=10\n";
    const Case cases[] = {
        // A disk without room for a file of the settings file's size: a new content of the same
        // size does not fit either.
        {"a full disk", "config", "[Defaults]\nCompanyName=Acme\n", testsupport::FileSizeLimit::reason(),
         [](const QString& file) { return std::make_shared<testsupport::FileSizeLimit>(QFileInfo(file).size() - 1); },
         [](const QString&) {}, intoTheFile},
        // Said as such, not as the system's "Not a directory" for the file's name.
        {"a folder whose place holds a file", "blocked", {},
         QStringLiteral("The folder \"%DIR\" holds a file named \"blocked\" where the settings need a folder of that "
                        "name. Move or rename that file, and the settings can be saved."),
         [](const QString& file) {
             QDir(QFileInfo(file).path()).removeRecursively();
             put(QFileInfo(file).path(), "not a folder");
             return std::shared_ptr<void>();
         },
         [](const QString& file) { QFile::remove(QFileInfo(file).path()); }, aNewFile},
        {"a disk that fails the writes on their way to it", "config", "[Defaults]\nCompanyName=Acme\n",
         QString::fromLocal8Bit(std::strerror(EIO)),
         [](const QString&) {
             return std::make_shared<platformtest::FileSyncFault>(platformtest::FileSyncFault::failing);
         },
         [](const QString&) {}, intoTheFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::SimEnv env;
        const QString file = env.dir.filePath(QString::fromLatin1(c.folder) + QStringLiteral("/Quorvex.ini"));
        env.places = std::make_unique<platform::FixedPlaces>(env.dir.path(), env.dir.path(), file);
        platform::setPlaces(env.places.get());
        if (!c.earlier.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()) && put(file, c.earlier));
        }
        QStringList around;
        {
            const std::shared_ptr<void> blocked = c.block(file);
            around = entries(env.dir.path());
            // A dialog's change, the modem port's three keys and a window's position: one box.
            EXPECT_FALSE(AppSettings::SaveText(QStringLiteral("Defaults"), QStringLiteral("CompanyName"), QStringLiteral("Bolt")));
            EXPECT_FALSE(AppSettings::SaveTexts(QStringLiteral("COM"), {{QStringLiteral("ModemPort"), QStringLiteral("3")},
                                                                       {QStringLiteral("ModemVolume"), QStringLiteral("2")}}));
            EXPECT_FALSE(AppSettings::SaveTexts(QStringLiteral("Log"), {{QStringLiteral("Left"), QStringLiteral("10")}}));
        }
        EXPECT_EQ(env.prompts.texts(),
                  QStringList{toldText(file, QString(c.reason).replace(QStringLiteral("%DIR"), env.dir.path()))});
        ASSERT_FALSE(env.prompts.shown.empty());
        EXPECT_EQ(env.prompts.shown.front().icon, platform::Icon::Warning);
        EXPECT_EQ(contents(file), c.earlier);
        EXPECT_EQ(entries(env.dir.path()), around);
        if (QFileInfo(QFileInfo(file).path()).isDir()) {
            EXPECT_EQ(entries(QFileInfo(file).path()), QStringList{QStringLiteral("Quorvex.ini")});
        }
        // The run goes on with what the user chose.
        EXPECT_EQ(AppSettings::GetText(QStringLiteral("Defaults"), QStringLiteral("CompanyName")), QStringLiteral("Bolt"));
        EXPECT_EQ(AppSettings::GetText(QStringLiteral("COM"), QStringLiteral("ModemPort")), QStringLiteral("3"));
        EXPECT_TRUE(AppSettings::Contains(QStringLiteral("Log"), QStringLiteral("Left")));

        // Room again: the next save takes the held values along, without a word.
        c.unblock(file);
        EXPECT_TRUE(AppSettings::SaveText(QStringLiteral("Defaults"), QStringLiteral("DefaultPath"), QStringLiteral("/d")));
        EXPECT_EQ(contents(file), c.saved);
        EXPECT_EQ(entries(QFileInfo(file).path()), QStringList{QStringLiteral("Quorvex.ini")});
        EXPECT_EQ(env.prompts.shown.size(), 1u);

        // A failure after a save went through is told again.
        const std::shared_ptr<void> blocked = c.block(file);
        EXPECT_FALSE(AppSettings::SaveText(QStringLiteral("Defaults"), QStringLiteral("CompanyName"), QStringLiteral("Corvid")));
        EXPECT_EQ(env.prompts.shown.size(), 2u);
    }
}

TEST(SettingsSaves, AFailureTheCallerTellsIsNeitherToldNorHeld)
{
    testsupport::SimEnv env;
    ASSERT_TRUE(AppSettings::SaveText(QStringLiteral("Defaults"), QStringLiteral("Password"), QStringLiteral("old")));
    const QString file = env.places->settingsFile();
    const QByteArray earlier = contents(file);
    AppSettings::Failure failure;
    {
        testsupport::FileSizeLimit full(earlier.size() - 1);  // "new" is as long as "old"
        ASSERT_TRUE(full.active());
        EXPECT_FALSE(AppSettings::TrySaveText(QStringLiteral("Defaults"), QStringLiteral("Password"), QStringLiteral("new"), &failure));
    }
    EXPECT_EQ(failure.file, file);
    EXPECT_EQ(failure.reason, testsupport::FileSizeLimit::reason());
    EXPECT_TRUE(env.prompts.shown.empty());
    EXPECT_EQ(AppSettings::GetText(QStringLiteral("Defaults"), QStringLiteral("Password")), QStringLiteral("old"));
    EXPECT_EQ(contents(file), earlier);
    // Nor does a later save carry it into the file.
    ASSERT_TRUE(AppSettings::SaveText(QStringLiteral("Defaults"), QStringLiteral("CompanyName"), QStringLiteral("Acme")));
    EXPECT_EQ(contents(file), QByteArray("[Defaults]\nPassword=old\nCompanyName=Acme\n"));
}

TEST(SettingsSaves, ASaveThroughALinkWritesTheFileItLeadsToAndTheLinkStays)
{
    testsupport::SimEnv env;
    const QString file = env.places->settingsFile();
    const QString real = env.dir.filePath(QStringLiteral("dotfiles/quorvex.ini"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()) && QDir().mkpath(QFileInfo(real).path()));
    ASSERT_TRUE(put(real, "[Data]\nPrinter=Office\n"));
    ASSERT_TRUE(QFile::link(real, file));
    ASSERT_TRUE(AppSettings::SaveText(QStringLiteral("Data"), QStringLiteral("FileIndex"), QStringLiteral("2")));
    EXPECT_TRUE(QFileInfo(file).isSymLink());
    EXPECT_EQ(contents(real), QByteArray("[Data]\nPrinter=Office\nFileIndex=2\n"));
    EXPECT_EQ(entries(QFileInfo(real).path()), QStringList{QStringLiteral("quorvex.ini")});
    EXPECT_EQ(entries(QFileInfo(file).path()), QStringList{QStringLiteral("Quorvex.ini")});
}

TEST(SettingsSaves, AValueIsWrittenAsTheSettingsReaderWritesItAndEveryOtherLineStays)
{
    // A file as a user may have edited it: sections out of order, lists, quoted and escaped texts,
    // values of other types, keys outside any section or in one named like that place.
    const QByteArray earlier = "; edited by hand\n"
                               "[Z]\nb=2\na=1\n"
                               "[General]\nTop=1\n"
                               "[%General]\nName=x\n"
                               "[Data]\n"
                               "List=a, b ,\"c,d\"\n"
                               "Bytes=@ByteArray(ab\\0c\\xff)\n"
                               "Box=@Rect(1 2 3 4)\n"
                               "Nothing=@Invalid()\n"
                               "Quoted=\" padded \"\n"
                               "Escaped=tab\\there\\\\back\n"
                               "Wide=Z\xc3\xbcrich \xe2\x82\xac\n"
                               "Odd%20Key=1\n"
                               "Sub\\Key=2\n";
    struct Case {
        const char* section;
        const char* key;
        QString value;
        // The key as the file spells it, when it holds it; a new key of [Data] goes after its last
        // line (the file's last), a new section at the end after a blank line.
        const char* inFile;
    };
    const Case cases[] = {
        {"Defaults", "CompanyName", QStringLiteral("Bolt"), nullptr},
        {"Data", "Printer", QStringLiteral(" leading blank"), nullptr},
        {"Data", "Printer", QStringLiteral("trailing blank "), nullptr},
        {"Data", "Printer", QStringLiteral("a,b;c=d"), nullptr},
        {"Data", "Printer", QStringLiteral("a, b"), nullptr},
        {"Data", "Printer", QStringLiteral("q\"uote \\ back"), nullptr},
        {"Data", "Printer", QStringLiteral("line\nfeed\r\ttab"), nullptr},
        {"Data", "Printer", QStringLiteral("@at"), nullptr},
        {"Data", "Printer", QString::fromUtf8("\xc3\xbcn\xc3\xaf \xe2\x82\xac \xf0\x9f\x98\x80"), nullptr},
        {"Data", "Printer", QStringLiteral("\x01") + QStringLiteral("1f"), nullptr},
        {"Data", "Printer", QString(), nullptr},
        {"Data", "List", QStringLiteral("one"), "List"},
        {"Data", "Quoted", QStringLiteral("a;b"), "Quoted"},
        {"Data", "Odd Key", QStringLiteral("2"), "Odd%20Key"},
        {"Data", "Sub/Key", QStringLiteral("3"), "Sub\\Key"},
        {"General", "Name", QStringLiteral("y"), "Name"},
        {"", "Top", QStringLiteral("2"), "Top"},
        {"Odd Section", "Key%/Sub", QStringLiteral("v"), nullptr},
    };
    testsupport::SimEnv env;
    int n = 0;
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.section) + QLatin1Char('/') + QString::fromLatin1(c.key);
        SCOPED_TRACE(key.toStdString() + " = " + c.value.toStdString());
        // What the settings object itself writes for the key alone: its heading and its line.
        const QString theirs = env.dir.filePath(QStringLiteral("theirs/%1.ini").arg(n));
        const QString ours = env.dir.filePath(QStringLiteral("ours/%1.ini").arg(n++));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(theirs).path()) && QDir().mkpath(QFileInfo(ours).path()));
        {
            QSettings settings(theirs, QSettings::IniFormat);
            settings.setValue(key, c.value);
            settings.sync();
            ASSERT_EQ(settings.status(), QSettings::NoError);
        }
        const QByteArray written = contents(theirs);
        const QByteArray line = written.split('\n').value(1);
        QByteArray expected = earlier;
        if (c.inFile) {
            const QByteArray spelled = QByteArray(c.inFile) + '=';
            const qsizetype at = earlier.indexOf('\n' + spelled) + 1 + spelled.size();
            expected.replace(at, earlier.indexOf('\n', at) - at, line.mid(line.indexOf('=') + 1));
        } else {
            expected += QByteArray(c.section) == "Data" ? line + '\n' : '\n' + written;
        }

        ASSERT_TRUE(put(ours, earlier));
        settingsAt(env, ours);
        ASSERT_TRUE(AppSettings::SaveText(QString::fromLatin1(c.section), QString::fromLatin1(c.key), c.value));
        EXPECT_EQ(contents(ours), expected);
        EXPECT_EQ(AppSettings::GetText(QString::fromLatin1(c.section), QString::fromLatin1(c.key)), c.value);
    }
    EXPECT_TRUE(env.prompts.shown.empty());
}

TEST(SettingsSaves, AFileAsEditorsAndUsersLeaveItTakesTheSaveAndKeepsEveryOtherByte)
{
    const QByteArray longLine(3000000, 'x');
    struct Save {
        const char* section;
        const char* key;
        const char* value;
    };
    struct Case {
        const char* name;
        QByteArray earlier;
        std::vector<Save> saves;
        QByteArray saved;
    };
    const Case cases[] = {
        {"a byte-order mark and CRLF",
         "\xEF\xBB\xBF[COM]\r\nDevice1=/dev/ttyUSB0\r\nPortSettings=9600,n,8,1\r\n",
         {{"COM", "PortSettings", "38400,n,8,1"}, {"COM", "ModemPort", "2"}, {"Main", "Left", "10"}},
         "\xEF\xBB\xBF[COM]\r\nDevice1=/dev/ttyUSB0\r\nPortSettings=\"38400,n,8,1\"\r\nModemPort=2\r\n\r\n"
         "[Main]\r\nLeft=10\r\n"},
        {"'#' comments", "# my adapter\n[COM]\n#Device1=/dev/ttyS0\nDevice1=/dev/ttyUSB0\n",
         {{"COM", "Device1", "/dev/ttyACM0"}},
         "# my adapter\n[COM]\n#Device1=/dev/ttyS0\nDevice1=/dev/ttyACM0\n"},
        {"';' comments, also after a value, and blank lines",
         "; note\n[Defaults]\nCompanyName=Acme ; our name\n\n; window places\n[Main]\nLeft=1\n",
         {{"Defaults", "CompanyName", "Bolt"}, {"Defaults", "DefaultPath", "/d"}},
         "; note\n[Defaults]\nCompanyName=Bolt ; our name\nDefaultPath=/d\n\n; window places\n[Main]\nLeft=1\n"},
        {"a heading without its ']'", "[COM\nDevice1=/dev/ttyUSB0\n", {{"COM", "ModemPort", "2"}},
         "[COM\nDevice1=/dev/ttyUSB0\nModemPort=2\n"},
        {"a line without '='", "[COM]\nDevice1=/dev/ttyUSB0\nthe grey adapter\n\n[Main]\nLeft=1\n",
         {{"COM", "ModemPort", "2"}, {"Main", "Left", "3"}},
         "[COM]\nDevice1=/dev/ttyUSB0\nthe grey adapter\nModemPort=2\n\n[Main]\nLeft=3\n"},
        // The reader takes the last of the same key, and a section met again goes on.
        {"a key and a section twice", "[COM]\nModemPort=1\nModemPort=4\n[Log]\nLeft=1\n[COM]\nModemPort=5\n",
         {{"COM", "ModemPort", "2"}, {"COM", "ModemVolume", "3"}},
         "[COM]\nModemPort=2\nModemPort=2\n[Log]\nLeft=1\n[COM]\nModemPort=2\nModemVolume=3\n"},
        // Names as the reader decodes them, in their letter case.
        {"names spelled otherwise", "[com]\nModemPort=1\n[Odd%20Section]\nK%41=1\n",
         {{"Odd Section", "KA", "2"}, {"COM", "ModemPort", "3"}},
         "[com]\nModemPort=1\n[Odd%20Section]\nK%41=2\n\n[COM]\nModemPort=3\n"},
        {"no line end at the end", "[COM]\nDevice1=/dev/ttyUSB0", {{"COM", "ModemPort", "2"}, {"Log", "Left", "1"}},
         "[COM]\nDevice1=/dev/ttyUSB0\nModemPort=2\n\n[Log]\nLeft=1\n"},
        {"an empty file", "", {{"Main", "Left", "1"}, {"COM", "ModemPort", "2"}}, "[Main]\nLeft=1\n\n[COM]\nModemPort=2\n"},
        // A '\\' at the end of a line, and a quotation mark not closed on its line, are characters
        // of the line: the next line, an added one too, is a line of its own.
        {"a folder with '\\' at its end as the last line", "[Defaults]\nDefaultPath=C:\\Data\\\n",
         {{"Defaults", "CompanyName", "Bolt"}}, "[Defaults]\nDefaultPath=C:\\Data\\\nCompanyName=Bolt\n"},
        {"a '\\' at the very end", "[COM]\nDevice1=/dev/ttyUSB0\\", {{"Defaults", "CompanyName", "Bolt"}},
         "[COM]\nDevice1=/dev/ttyUSB0\\\n\n[Defaults]\nCompanyName=Bolt\n"},
        {"a folder with '\\' at its end before a heading, changed",
         "[Defaults]\r\nDefaultPath=C:\\Data\\\r\n[COM]\r\nDevice1=/dev/ttyUSB0\r\n",
         {{"Defaults", "DefaultPath", "/data/new"}, {"COM", "ModemPort", "2"}},
         "[Defaults]\r\nDefaultPath=/data/new\r\n[COM]\r\nDevice1=/dev/ttyUSB0\r\nModemPort=2\r\n"},
        {"an inch mark, and the lines after it",
         "[Defaults]\nCompanyName=5\" Pipe & Valve Co\nDefaultPath=C:\\Data\n[COM]\nDevice1=/dev/ttyUSB0\n",
         {{"Defaults", "DefaultPath", "/data/new"}, {"COM", "ModemPort", "2"}},
         "[Defaults]\nCompanyName=5\" Pipe & Valve Co\nDefaultPath=/data/new\n[COM]\nDevice1=/dev/ttyUSB0\nModemPort=2\n"},
        // Keys written with their section in their name are changed where they are.
        {"keys before any heading and under [General]",
         "Defaults\\CompanyName=Acme\n[COM]\nModemPort=1\n[General]\nMain\\Left=3000\n",
         {{"Defaults", "CompanyName", "Bolt"}, {"Main", "Left", "1800"}},
         "Defaults\\CompanyName=Bolt\n[COM]\nModemPort=1\n[General]\nMain\\Left=1800\n"},
        {"a line of 3,000,000 characters", "[Main]\nLeft=1\n" + longLine + "\n", {{"Main", "Left", "2"}},
         "[Main]\nLeft=2\n" + longLine + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::SimEnv env;
        const QString file = env.places->settingsFile();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()) && put(file, c.earlier));
        for (const Save& save : c.saves) {
            EXPECT_TRUE(AppSettings::SaveText(QString::fromLatin1(save.section), QString::fromLatin1(save.key),
                                              QString::fromLatin1(save.value)));
        }
        const QByteArray saved = contents(file);
        EXPECT_TRUE(saved == c.saved) << saved.left(300).toStdString();
        // Read back by the program, and by QSettings reading the whole file where it reads the
        // file's lines as the program does (it continues a line ending in a '\\', or leaving a
        // quotation mark open, onto the next).
        QSettings reader(file, QSettings::IniFormat);
        reader.allKeys();
        const bool alike = !platform::ContinuesLines(saved);
        for (const Save& save : c.saves) {
            const QString section = QString::fromLatin1(save.section);
            const QString key = QString::fromLatin1(save.key);
            if (alike) {
                EXPECT_EQ(reader.value(section + QLatin1Char('/') + key), QString::fromLatin1(save.value)) << save.key;
            }
            EXPECT_EQ(AppSettings::GetText(section, key), QString::fromLatin1(save.value)) << save.key;
        }
        EXPECT_EQ(env.prompts.texts(), QStringList());
        EXPECT_EQ(entries(QFileInfo(file).path()), QStringList{QStringLiteral("Quorvex.ini")});
    }
}

TEST(SettingsSaves, OnlyWhatChangedIsWrittenAndNothingWhenNothingDid)
{
    testsupport::SimEnv env;
    const QString file = env.places->settingsFile();
    ASSERT_TRUE(put(file, "[Units]\nPressure=kPa, gauge\nDepth=m\n"));
    const QList<std::pair<QString, QString>> units{{QStringLiteral("Pressure"), QStringLiteral("kPa, gauge")},
                                                   {QStringLiteral("Depth"), QStringLiteral("ft")}};
    // The text the file holds stays as the user wrote it, without quotes.
    ASSERT_TRUE(AppSettings::SaveTexts(QStringLiteral("Units"), units));
    EXPECT_EQ(contents(file), QByteArray("[Units]\nPressure=kPa, gauge\nDepth=ft\n"));

    // A save of what the file holds writes nothing: not even a disk that fails every write, or a
    // file made read-only, has anything to refuse.
    {
        const platformtest::FileSyncFault failing(platformtest::FileSyncFault::failing);
        EXPECT_TRUE(AppSettings::SaveTexts(QStringLiteral("Units"), units));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    EXPECT_TRUE(AppSettings::SaveTexts(QStringLiteral("Units"), units));
    EXPECT_EQ(env.prompts.texts(), QStringList());
    EXPECT_EQ(contents(file), QByteArray("[Units]\nPressure=kPa, gauge\nDepth=ft\n"));
}

TEST(SettingsSaves, AFileThatCannotTakeTheSaveIsKeptBesideItOnceAndTheFileWrittenAnew)
{
    const QString noText = QStringLiteral("it is no text but holds bytes of value zero, as a crash or a power cut can "
                                          "leave a file");
    struct Case {
        const char* name;
        QByteArray earlier;
        QString why;
        QByteArray saved;  // with CompanyName=Bolt saved: what the reader read, and the new value
        QByteArray again;  // and then DefaultPath=/d
    };
    const QString& cut = kCut;
    const QString held = QStringLiteral("[COM]\r\nDevice1=/dev/ttyUSB0\r\n[Defaults]\r\nCompanyName=");
    const QString company = QString::fromUtf8("M\xc3\xbcller Messtechnik\r\nDefaultPath=/home/u/Me\xc3\x9f" "daten\r\n");
    const QByteArray kept = "[COM]\nDevice1=/dev/ttyUSB0\n\n[Defaults]\nCompanyName=Bolt\n";
    // Damage at the end only: the whole lines stay as they stood, the change written into them.
    const QByteArray keptInPlace = "[COM]\r\nDevice1=/dev/ttyUSB0\r\n[Defaults]\r\nCompanyName=Bolt\r\n";
    const Case cases[] = {
        {"zero bytes", QByteArray(4096, '\0'), noText, "[Defaults]\nCompanyName=Bolt\n",
         "[Defaults]\nCompanyName=Bolt\nDefaultPath=/d\n"},
        {"text cut short by zero bytes", "[COM]\nDevice1=/dev/ttyUSB0\n" + QByteArray(100, '\0'), noText, kept,
         kept + "DefaultPath=/d\n"},
        // What is no text is no setting: no key made of its bytes comes out.
        {"UTF-16 holding zero units", utf16(held + QString(8, QChar(0)) + QStringLiteral("\r\n"), false, false), noText,
         keptInPlace + "\r\n", keptInPlace + "DefaultPath=/d\r\n\r\n"},
        // Cut in the second unit of the last line end: the line ended by its '\r' is whole.
        {"UTF-16 without its mark cut to an odd length", utf16(held + company.left(20), false, false).chopped(1), cut,
         keptInPlace.chopped(1), keptInPlace.chopped(1) + "DefaultPath=/d\r\n"},
        {"UTF-16 with its mark cut in the middle of a line",
         utf16(held + company.left(2), true, true) + QByteArray(1, '\0'), cut, "\xEF\xBB\xBF" + keptInPlace,
         "\xEF\xBB\xBF" + keptInPlace + "DefaultPath=/d\r\n"},
        // Comments and the order of the sections stay where only the last line is cut.
        {"UTF-8 cut in a character of its last line", "; f\xc3\xbcr das Labor\r\n[Options]\r\nAutoscan=False\r\n[Defaults]\r\nCompanyName=M\xc3",
         cut, "; f\xc3\xbcr das Labor\r\n[Options]\r\nAutoscan=False\r\n[Defaults]\r\nCompanyName=Bolt\r\n",
         "; f\xc3\xbcr das Labor\r\n[Options]\r\nAutoscan=False\r\n[Defaults]\r\nCompanyName=Bolt\r\nDefaultPath=/d\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::SimEnv env;
        const QString file = env.places->settingsFile();
        const QString folder = QFileInfo(file).path();
        ASSERT_TRUE(QDir().mkpath(folder) && put(file, c.earlier));
        // A private file, and one set aside before: neither is laid open nor written over.
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0600), 0);
        ASSERT_TRUE(put(file + QStringLiteral(".damaged"), "an earlier one"));
        const QString copy = file + QStringLiteral(".damaged-2");

        EXPECT_TRUE(AppSettings::SaveText(QStringLiteral("Defaults"), QStringLiteral("CompanyName"), QStringLiteral("Bolt")));
        EXPECT_EQ(env.prompts.texts(), QStringList{setAsideText(file, c.why, copy)});
        EXPECT_TRUE(contents(copy) == c.earlier);
        EXPECT_EQ(contents(file + QStringLiteral(".damaged")), QByteArray("an earlier one"));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(contents(file), c.saved);

        // Once: the file written anew takes the next save in place.
        EXPECT_TRUE(AppSettings::SaveText(QStringLiteral("Defaults"), QStringLiteral("DefaultPath"), QStringLiteral("/d")));
        EXPECT_EQ(env.prompts.shown.size(), 1u);
        EXPECT_EQ(contents(file), c.again);
        EXPECT_EQ(entries(folder), (QStringList{QStringLiteral("Quorvex.ini"), QStringLiteral("Quorvex.ini.damaged"),
                                                QStringLiteral("Quorvex.ini.damaged-2")}));
    }
}

TEST(SettingsSaves, KeysAfterAHeadingThatCannotBeReadAreInNoOtherSectionAndTheBoxSaysSo)
{
    // "[Custom]" and "[Data]" overwritten with zero bytes; Left and Top in two sections.
    const QByteArray earlier = "[Defaults]\nCompanyName=M\xc3\xbcller Messtechnik\n" + QByteArray(8, '\0') +
                               "\nMyKey=hello world\nLast=Gr\xc3\xb6\xc3\x9f" "e \xc3\xbc\n[Main]\nLeft=100\nTop=50\n" +
                               QByteArray(6, '\0') + "\nLeft=200\nTop=60\n";
    testsupport::SimEnv env;
    const QString file = env.places->settingsFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()) && put(file, earlier));
    // As the start reads them: no key under a section it was not written in.
    EXPECT_FALSE(AppSettings::Contains(QStringLiteral("Defaults"), QStringLiteral("MyKey")));
    EXPECT_FALSE(AppSettings::Contains(QStringLiteral("Defaults"), QStringLiteral("Last")));
    EXPECT_EQ(AppSettings::GetText(QStringLiteral("Main"), QStringLiteral("Left")), QStringLiteral("100"));
    EXPECT_EQ(AppSettings::GetText(QStringLiteral("Main"), QStringLiteral("Top")), QStringLiteral("50"));

    EXPECT_TRUE(AppSettings::SaveBool(QStringLiteral("Options"), QStringLiteral("Autoscan"), true));
    const QString copy = file + QStringLiteral(".damaged");
    EXPECT_EQ(env.prompts.texts(),
              QStringList{setAsideText(file,
                                       QStringLiteral("it is no text but holds bytes of value zero, as a crash or a power "
                                                      "cut can leave a file"),
                                       copy) +
                          QStringLiteral("\r\n\r\nLines 4, 5, 10 and 11 come after a line that could not be read and may "
                                         "have named their section: their settings are kept only in the copy, not in the "
                                         "new file.")});
    EXPECT_EQ(contents(file), QByteArray("[Defaults]\nCompanyName=M\xc3\xbcller Messtechnik\n\n[Main]\nLeft=100\nTop=50\n\n"
                                         "[Options]\nAutoscan=True\n"));
    EXPECT_TRUE(contents(copy) == earlier);
}

TEST(SettingsSaves, ADamagedFileWhoseNewContentCannotBeWrittenStaysAloneAsItWas)
{
    testsupport::SimEnv env;
    const QString file = env.places->settingsFile();
    const QByteArray zeroed(64, '\0');
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()) && put(file, zeroed));
    const QString longer(100, QLatin1Char('B'));  // the new content does not fit where the copy does
    {
        testsupport::FileSizeLimit full(zeroed.size());
        ASSERT_TRUE(full.active());
        EXPECT_FALSE(AppSettings::SaveText(QStringLiteral("Defaults"), QStringLiteral("CompanyName"), longer));
    }
    EXPECT_EQ(env.prompts.texts(), QStringList{toldText(file, testsupport::FileSizeLimit::reason())});
    EXPECT_TRUE(contents(file) == zeroed);
    EXPECT_EQ(entries(QFileInfo(file).path()), QStringList{QStringLiteral("Quorvex.ini")});

    // Room again: set aside once, under the first name.
    EXPECT_TRUE(AppSettings::SaveText(QStringLiteral("Defaults"), QStringLiteral("DefaultPath"), QStringLiteral("/d")));
    EXPECT_EQ(env.prompts.shown.size(), 2u);
    EXPECT_TRUE(contents(file + QStringLiteral(".damaged")) == zeroed);
    EXPECT_EQ(contents(file), "[Defaults]\nCompanyName=" + longer.toLatin1() + "\nDefaultPath=/d\n");
}

TEST(SettingsSaves, ANewContentGetsALaterTimeThanTheFileItReplaces)
{
    // Readers read the file again only when its size or time changed: a content of the same size
    // written within the same millisecond as the one before (here: one whose time is ahead) still
    // gets a later time.
    testsupport::SimEnv env;
    const QString file = env.places->settingsFile();
    ASSERT_TRUE(AppSettings::SaveText(QStringLiteral("Defaults"), QStringLiteral("CompanyName"), QStringLiteral("Acme")));
    const QDateTime ahead = QDateTime::currentDateTime().addSecs(60);
    {
        QFile stamped(file);
        ASSERT_TRUE(stamped.open(QIODevice::ReadWrite) && stamped.setFileTime(ahead, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(AppSettings::SaveText(QStringLiteral("Defaults"), QStringLiteral("CompanyName"), QStringLiteral("Bolt")));
    EXPECT_GT(QFileInfo(file).lastModified(), ahead);
    EXPECT_EQ(AppSettings::GetText(QStringLiteral("Defaults"), QStringLiteral("CompanyName")), QStringLiteral("Bolt"));
}

TEST(SettingsSaves, AFileTheUserMadeReadOnlyIsNotReplacedAndAReplacedOneKeepsItsModeAndOwner)
{
    const QByteArray earlier = "[Defaults]\nCompanyName=Acme\n";
    struct Case {
        const char* name;
        mode_t mode;
        bool otherOwner;  // another user's file (only the superuser saves over it)
        bool saved;
    };
    const Case cases[] = {
        {"read-only", 0444, false, false},
        {"read-only for everyone but its group", 0464, false, false},
        {"for its owner and group", 0640, false, true},
        {"another user's", 0644, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherOwner && ::geteuid() != 0)
            continue;
        testsupport::SimEnv env;
        const QString file = env.places->settingsFile();
        const QByteArray name = QFile::encodeName(file);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()) && put(file, earlier));
        if (c.otherOwner) {
            ASSERT_EQ(::chown(name.constData(), 4321, 4321), 0);
        }
        ASSERT_EQ(::chmod(name.constData(), c.mode), 0);
        struct stat before {};
        ASSERT_EQ(::stat(name.constData(), &before), 0);

        EXPECT_EQ(AppSettings::SaveText(QStringLiteral("Defaults"), QStringLiteral("CompanyName"), QStringLiteral("Bolt")),
                  c.saved);
        EXPECT_EQ(contents(file), c.saved ? QByteArray("[Defaults]\nCompanyName=Bolt\n") : earlier);
        EXPECT_EQ(env.prompts.texts(),
                  c.saved ? QStringList() : QStringList{toldText(file, QString::fromLocal8Bit(std::strerror(EACCES)))});
        struct stat after {};
        ASSERT_EQ(::stat(name.constData(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(entries(QFileInfo(file).path()), QStringList{QStringLiteral("Quorvex.ini")});
    }
}

TEST(SettingsSaves, ASaveKilledPartWayLeavesTheFileAsItWasAndNothingBesideIt)
{
    const QByteArray earlier = "[Defaults]\nCompanyName=Acme\n";
    testsupport::SimEnv env;
    if (const QString folder = testsupport::KilledChild::folder(); !folder.isEmpty()) {
        settingsAt(env, QDir(folder).filePath(QStringLiteral("Quorvex.ini")));
        // Killed with the new content written whole, on its way to the disk, just before it
        // takes the file's place.
        platform::SetFileSync([](int) -> int { testsupport::KilledChild::waitForKill(); });
        AppSettings::SaveText(QStringLiteral("Defaults"), QStringLiteral("CompanyName"), QStringLiteral("Bolt"));
        FAIL() << "The save ended before it was killed.";
    }
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("Quorvex.ini"));
    ASSERT_TRUE(put(file, earlier));
    QString why;
    ASSERT_TRUE(testsupport::KilledChild::runAndKill(out.path(), &why)) << why.toStdString();
    EXPECT_EQ(contents(file), earlier);
    EXPECT_EQ(entries(out.path()), QStringList{QStringLiteral("Quorvex.ini")});

    // The next save, of this or another copy of the program, is not held up by the killed one.
    settingsAt(env, file);
    EXPECT_TRUE(AppSettings::SaveText(QStringLiteral("Defaults"), QStringLiteral("DefaultPath"), QStringLiteral("/d")));
    EXPECT_EQ(contents(file), QByteArray("[Defaults]\nCompanyName=Acme\nDefaultPath=/d\n"));
    EXPECT_EQ(entries(out.path()), QStringList{QStringLiteral("Quorvex.ini")});
}

TEST(SettingsSaves, TwoCopiesSavingAtOnceKeepEachOthersKeys)
{
    // Each copy is this test program running this test with the settings file and its own name.
    const char kCopy[] = "QUORVEX_SETTINGS_COPY";
    constexpr int kSaves = 30;
    if (const QString copy = qEnvironmentVariable(kCopy); !copy.isEmpty()) {
        testsupport::SimEnv env;
        settingsAt(env, copy.section(QLatin1Char('|'), 0, 0));
        const QString section = QStringLiteral("Copy") + copy.section(QLatin1Char('|'), 1);
        // A slow disk: every save stays a while between its read of the file and its rename.
        const platformtest::FileSyncFault slow([](int descriptor) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return ::fsync(descriptor);
        });
        std::printf("\nready\n");
        std::fflush(stdout);
        std::getchar();  // both copies start together
        for (int n = 0; n < kSaves; ++n) {
            ASSERT_TRUE(AppSettings::SaveText(section, QStringLiteral("Key%1").arg(n), QString::number(n)));
        }
        return;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Quorvex.ini"));
    ASSERT_TRUE(put(file, "[Defaults]\nCompanyName=Acme\n"));
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QStringList names = {QStringLiteral("A"), QStringLiteral("B")};
    std::vector<std::unique_ptr<QProcess>> copies;
    for (const QString& name : names) {
        auto& copy = copies.emplace_back(std::make_unique<QProcess>());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kCopy), file + QLatin1Char('|') + name);
        copy->setProcessEnvironment(environment);
        copy->start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(test->test_suite_name()),
                                                                 QString::fromLatin1(test->name()))});
        QByteArray out;
        while (!out.contains("ready") && copy->waitForReadyRead(60000))
            out += copy->readAllStandardOutput();
        ASSERT_TRUE(out.contains("ready")) << (out + copy->readAllStandardError()).toStdString();
    }
    for (auto& copy : copies) {
        copy->write("\n");
        ASSERT_TRUE(copy->waitForBytesWritten());
    }
    for (auto& copy : copies) {
        ASSERT_TRUE(copy->waitForFinished(120000));
        EXPECT_EQ(copy->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(copy->exitCode(), 0) << (copy->readAllStandardOutput() + copy->readAllStandardError()).toStdString();
    }
    QSettings saved(file, QSettings::IniFormat);
    EXPECT_EQ(saved.value(QStringLiteral("Defaults/CompanyName")).toString(), QStringLiteral("Acme"));
    QStringList lost;
    for (const QString& name : names)
        for (int n = 0; n < kSaves; ++n)
            if (saved.value(QStringLiteral("Copy%1/Key%2").arg(name).arg(n)).toString() != QString::number(n))
                lost << QStringLiteral("Copy%1/Key%2").arg(name).arg(n);
    EXPECT_EQ(lost, QStringList());
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("Quorvex.ini")});
}

TEST(SettingsSaves, BytesReadAsAnsiTextAreKeptBesideTheFileAndTheBoxNamesTheirLines)
{
    const QByteArray program = "[Defaults]\nCompanyName=M\xc3\xbcller Messtechnik\nDefaultPath=/home/u/Me\xc3\x9f" "daten\n";
    QByteArray many;
    for (int n = 1; n <= 3000; ++n)
        many += "K" + QByteArray::number(n) + (n % 2 == 0 ? "=Caf\xe9\n" : "=Caf\xc3\xa9\n");
    struct Case {
        const char* name;
        QByteArray earlier;
        const char* lines;  // as the box names them; none: nothing was read as Windows-1252
        QByteArray saved;   // with DefaultPath=/d saved
    };
    const Case cases[] = {
        {"a hand's 8-bit line among the program's", program + "; Notiz: Caf\xe9\n", "line 4",
         "[Defaults]\nCompanyName=M\xc3\xbcller Messtechnik\nDefaultPath=/d\n; Notiz: Caf\xc3\xa9\n"},
        {"an 8-bit letter beside a UTF-8 one, CRLF", "[Defaults]\r\nCompanyName=M\xc3\xbcller Me\xdftechnik\r\n", "line 2",
         "[Defaults]\r\nCompanyName=M\xc3\xbcller Me\xc3\x9ftechnik\r\nDefaultPath=/d\r\n"},
        {"a whole 8-bit file", "; \xa9 us\n[Defaults]\nCompanyName=M\xfcller\n", "lines 1 and 3",
         "; \xc2\xa9 us\n[Defaults]\nCompanyName=M\xc3\xbcller\nDefaultPath=/d\n"},
        {"thousands of 8-bit lines", "[Defaults]\n" + many, "lines 3, 5, 7, 9, 11, 13, 15, 17, 19, 21 and 1490 more",
         {}},
        {"UTF-8", program, nullptr,
         "[Defaults]\nCompanyName=M\xc3\xbcller Messtechnik\nDefaultPath=/d\n"},
        {"UTF-8 with its mark and '#' comments", "\xEF\xBB\xBF# mine\n" + program, nullptr,
         "\xEF\xBB\xBF# mine\n[Defaults]\nCompanyName=M\xc3\xbcller Messtechnik\nDefaultPath=/d\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::SimEnv env;
        const QString file = env.places->settingsFile();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()) && put(file, c.earlier));
        EXPECT_TRUE(AppSettings::SaveText(QStringLiteral("Defaults"), QStringLiteral("DefaultPath"), QStringLiteral("/d")));
        const QString copy = file + QStringLiteral(".ansi");
        if (!c.lines) {
            EXPECT_EQ(env.prompts.texts(), QStringList());
            EXPECT_EQ(entries(QFileInfo(file).path()), QStringList{QStringLiteral("Quorvex.ini")});
            EXPECT_EQ(contents(file), c.saved);
            continue;
        }
        const QString named = QString::fromLatin1(c.lines);
        EXPECT_EQ(env.prompts.texts(),
                  QStringList{QStringLiteral("The settings file\r\n%1\r\nheld \"ANSI\" (Windows-1252) text on %2. Quorvex "
                                             "read that text as such and now keeps it as UTF-8 text, with every line it "
                                             "held.\r\n\r\nThe file as it was is kept, unchanged, in\r\n%3")
                                  .arg(file, named, copy)});
        EXPECT_LT(env.prompts.texts().value(0).size(), 400);
        EXPECT_TRUE(contents(copy) == c.earlier);
        if (!c.saved.isEmpty()) {
            EXPECT_EQ(contents(file), c.saved);
        }
        // Read back by the program and by QSettings alike, and no box again.
        QSettings reader(file, QSettings::IniFormat);
        EXPECT_EQ(reader.value(QStringLiteral("Defaults/DefaultPath")).toString(), QStringLiteral("/d"));
        EXPECT_EQ(reader.value(QStringLiteral("Defaults/CompanyName")).toString(),
                  AppSettings::GetText(QStringLiteral("Defaults"), QStringLiteral("CompanyName")));
        EXPECT_TRUE(AppSettings::SaveText(QStringLiteral("Defaults"), QStringLiteral("DefaultPath"), QStringLiteral("/e")));
        EXPECT_EQ(env.prompts.shown.size(), 1u);
    }
}

TEST(SettingsSaves, AFileCutInACharacterIsSetAsideAndKeepsItsWholeLinesOneCutBetweenCharactersReadsAsItStands)
{
    const QString text = platformtest::cutFileText();
    testsupport::SimEnv env;
    // Files in memory where the system has a folder for them: each save here takes files to the
    // disk, which a disk of its own makes wait.
    QTemporaryDir memory(QStringLiteral("/dev/shm/quorvex-settings-XXXXXX"));
    const QString folder = memory.isValid() ? memory.path() : env.dir.path();
    const platformtest::FileSyncFault fast(noSync);
    for (const platformtest::CutEncoding& e : platformtest::kCutEncodings) {
        const platformtest::CutSettingsFile whole(e);
        // Inside every character past the 7-bit range; at the start of the last lines, inside a
        // value, between CR and LF, and not at all.
        QList<qsizetype> cuts = whole.insideWideCharacters();
        cuts << whole.lastLines() << whole.offsetOf(text.indexOf(QLatin1String("ller"))) << whole.size() - (e.utf16 ? 2 : 1)
             << whole.size();
        for (const qsizetype at : cuts) {
            SCOPED_TRACE(std::string(e.name) + ", cut at " + std::to_string(at) + " of " + std::to_string(whole.size()));
            const platformtest::CutFile cut = whole.cutAt(at);
            const QString file = QStringLiteral("%1/%2/%3/Quorvex.ini").arg(folder, QLatin1String(e.name)).arg(at);
            ASSERT_TRUE(put(file, cut.bytes));
            settingsAt(env, file);
            env.prompts.shown.clear();

            EXPECT_TRUE(AppSettings::SaveText(QStringLiteral("Main"), QStringLiteral("Left"), QStringLiteral("1")));
            const char* suffix = cut.inCharacter ? ".damaged" : e.utf16 ? ".utf16" : nullptr;
            QStringList files{QStringLiteral("Quorvex.ini")};
            if (!suffix) {
                EXPECT_EQ(env.prompts.texts(), QStringList());
            } else if (cut.inCharacter) {
                EXPECT_EQ(env.prompts.texts(), QStringList{setAsideText(file, kCut, file + QLatin1String(suffix))});
            } else {
                EXPECT_EQ(env.prompts.texts(),
                          QStringList{QStringLiteral("The settings file\r\n%1\r\nwas UTF-16 text. Quorvex read it as "
                                                     "such and now keeps it as UTF-8 text, with every line it held.\r\n\r\n"
                                                     "The file as it was is kept, unchanged, in\r\n%1.utf16")
                                          .arg(file)});
            }
            if (suffix) {
                files << QStringLiteral("Quorvex.ini") + QLatin1String(suffix);
                EXPECT_TRUE(contents(file + QLatin1String(suffix)) == cut.bytes);
            }
            EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden), files);
            // The file now holds what was read, and no character of a line cut in one.
            const platform::IniContent saved = platform::ReadIniText(contents(file));
            for (const char* key : {"CompanyName", "DefaultPath"}) {
                const QVariant* value = saved.find(QStringLiteral("Defaults/") + QLatin1String(key));
                EXPECT_EQ(value ? std::optional(value->toString()) : std::nullopt,
                          platformtest::valueIn(cut.read, QLatin1String(key)))
                    << key;
            }
            EXPECT_EQ(saved.find(QStringLiteral("COM/Device3"))->toString(), QStringLiteral("/dev/simport3"));
            EXPECT_EQ(saved.find(QStringLiteral("Main/Left"))->toString(), QStringLiteral("1"));
        }
    }
}

namespace {

// An editor that saves the settings file while the program saves it: its save lands between the
// program's read of the file and the replace, while the program's new content is taken to the
// disk, at each of the program's first Times syncs.
struct EditorMeanwhile {
    std::function<void()> save;
    int times = 0;
};
EditorMeanwhile* gEditor = nullptr;

int syncWithEditor(int)
{
    if (gEditor->times > 0) {
        --gEditor->times;
        gEditor->save();
    }
    return 0;
}

// An editor's save in place, of as many bytes as the file held, its time set back as it was (a
// file system whose clock moves in steps of some milliseconds gives it none newer).
void saveInPlaceUnseen(const QString& file, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(file);
    struct stat before {};
    ASSERT_EQ(::stat(name.constData(), &before), 0);
    ASSERT_EQ(before.st_size, bytes.size());
    QFile edited(file);
    ASSERT_TRUE(edited.open(QIODevice::ReadWrite) && edited.write(bytes) == bytes.size());
    edited.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
}

// An editor's save of a new file put in the file's place.
void saveByRename(const QString& file, const QByteArray& bytes)
{
    ASSERT_TRUE(put(file + QStringLiteral(".new"), bytes));
    ASSERT_EQ(::rename(QFile::encodeName(file + QStringLiteral(".new")).constData(), QFile::encodeName(file).constData()), 0);
}

// Whether the system shows a read lease on the file of Inode that another program's open is breaking.
bool leaseBreaking(ino_t inode)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray place = ':' + QByteArray::number(qulonglong(inode)) + ' ';
    for (const QByteArray& line : locks.readAll().split('\n'))
        if (line.contains("LEASE") && line.contains("BREAKING") && line.contains(place))
            return true;
    return false;
}

}  // namespace

TEST(SettingsSaves, AnEditorsSaveBetweenTheReadAndTheReplaceIsKeptWithTheProgramsChange)
{
    const QByteArray acme = "[Defaults]\nCompanyName=Acme\n";
    struct Case {
        const char* name;
        QByteArray earlier;  // empty: no file
        std::function<void(const QString& file, int n)> edit;  // the editor's Nth save
        int saves;           // how many the editor makes, one at each attempt of the program
        QByteArray saved;    // the file after the program's save of DefaultPath=/d
        bool written;
        // The system tells whether another program holds the file open for writing; an editor that
        // opens it in the save's own thread would wait for the save, so that case is tried as on a
        // disk that does not tell (an editor of its own opening the file is tried below).
        bool told = true;
    };
    const Case cases[] = {
        {"in place, as many bytes, its time as it was", acme,
         [](const QString& file, int) { saveInPlaceUnseen(file, "[Defaults]\nCompanyName=Bolt\n"); }, 1,
         "[Defaults]\nCompanyName=Bolt\nDefaultPath=/d\n", true, false},
        {"a new file in its place, a comment and a section added", acme,
         [](const QString& file, int) {
             saveByRename(file, "; mine\n[Defaults]\nCompanyName=Acme\n[COM]\nDevice1=/dev/ttyUSB1\n");
         },
         1, "; mine\n[Defaults]\nCompanyName=Acme\nDefaultPath=/d\n[COM]\nDevice1=/dev/ttyUSB1\n", true},
        {"a file made where there was none", {},
         [](const QString& file, int) { ASSERT_TRUE(put(file, "[COM]\nDevice1=/dev/ttyUSB1\n")); }, 1,
         "[COM]\nDevice1=/dev/ttyUSB1\n\n[Defaults]\nDefaultPath=/d\n", true},
        // The program would set the cut file aside: the editor's whole file needs nothing beside it.
        // (Its text is not shorter than the cut one: a shorter file waits until it has settled.)
        {"a cut file saved whole", utf16(QStringLiteral("[Defaults]\r\nCompanyName=Acme\r\nDefaultPath=/e"), false, true).chopped(1),
         [](const QString& file, int) {
             saveByRename(file, "; the whole file, as the editor saved it after a crash cut it short\n[Defaults]\n"
                                "CompanyName=Acme\n");
         },
         1,
         "; the whole file, as the editor saved it after a crash cut it short\n[Defaults]\nCompanyName=Acme\n"
         "DefaultPath=/d\n",
         true},
        {"a save at every attempt", acme,
         [](const QString& file, int n) { saveByRename(file, "[Defaults]\nCompanyName=Acme " + QByteArray::number(n) + '\n'); },
         1000, {}, false},
    };
    const QString kept = QStringLiteral("Another program changed the file each time Quorvex was about to write it.");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::SimEnv env;
        const QString file = env.places->settingsFile();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        if (!c.earlier.isEmpty()) {
            ASSERT_TRUE(put(file, c.earlier));
        }
        int n = 0;
        EditorMeanwhile editor{[&] { c.edit(file, ++n); }, c.saves};
        gEditor = &editor;
        {
            std::optional<platformtest::LeasesRefused> untold;
            if (!c.told)
                untold.emplace();
            const platformtest::FileSyncFault meanwhile(syncWithEditor);
            EXPECT_EQ(AppSettings::SaveText(QStringLiteral("Defaults"), QStringLiteral("DefaultPath"), QStringLiteral("/d")),
                      c.written);
        }
        gEditor = nullptr;
        EXPECT_EQ(entries(QFileInfo(file).path()), QStringList{QStringLiteral("Quorvex.ini")});
        EXPECT_EQ(AppSettings::GetText(QStringLiteral("Defaults"), QStringLiteral("DefaultPath")), QStringLiteral("/d"));
        if (c.written) {
            EXPECT_EQ(n, c.saves);
            EXPECT_EQ(contents(file), c.saved);
            EXPECT_EQ(env.prompts.texts(), QStringList());
            continue;
        }
        // Told as a save that failed; the editor's last save stays, and the value goes into the
        // file with the next save, as the box says.
        EXPECT_EQ(env.prompts.texts(), QStringList{toldText(file, kept)});
        EXPECT_EQ(contents(file), "[Defaults]\nCompanyName=Acme " + QByteArray::number(n) + '\n');
        EXPECT_TRUE(AppSettings::SaveText(QStringLiteral("Main"), QStringLiteral("Left"), QStringLiteral("1")));
        EXPECT_EQ(contents(file), "[Defaults]\nCompanyName=Acme " + QByteArray::number(n) + "\nDefaultPath=/d\n\n[Main]\nLeft=1\n");
    }
}

TEST(SettingsSaves, AnEditorThatOpensTheFileWhileASaveRunsWritesIntoTheFileInPlace)
{
    // Its open waits until the save is done: the save drops its content, and the editor writes the
    // file in place. A file written in place to another size may be the first piece of a write
    // that goes on: the change is held and told, and goes in with the next save once the
    // program's looks have seen the file unchanged for six seconds.
    testsupport::SimEnv env;
    const QString file = env.places->settingsFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()) && put(file, kUsersFile));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    const QByteArray text = editorsText(3);
    std::thread editor;
    bool waited = false;
    EditorMeanwhile meanwhile{[&] {
                                  editor = std::thread([&] {
                                      InPlaceEditor inPlace(file);
                                      EXPECT_TRUE(inPlace.opened() && inPlace.write(text));
                                  });
                                  for (int n = 0; n < 5000 && !waited; ++n) {
                                      waited = leaseBreaking(st.st_ino);
                                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                  }
                                  // The editor is done by the save's next read.
                                  env.clock.at(env.clock.ms() + 1, [&] { editor.join(); });
                              },
                              1};
    gEditor = &meanwhile;
    {
        const platformtest::FileSyncFault sync(syncWithEditor);
        EXPECT_FALSE(AppSettings::SaveBool(QStringLiteral("Options"), QStringLiteral("Autoscan"), true));
    }
    gEditor = nullptr;
    if (editor.joinable())
        editor.join();
    EXPECT_TRUE(waited);
    EXPECT_EQ(contents(file), text);
    EXPECT_EQ(env.prompts.texts(), QStringList{toldText(file, stillWriting())});
    AppSettings::Look();
    env.clock.advanceMs(6000);
    EXPECT_TRUE(AppSettings::SaveText(QStringLiteral("Main"), QStringLiteral("Left"), QStringLiteral("1")));
    EXPECT_EQ(contents(file), QByteArray(text).replace("Autoscan=False", "Autoscan=True") + "\n[Main]\nLeft=1\n");
    EXPECT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(entries(QFileInfo(file).path()), QStringList{QStringLiteral("Quorvex.ini")});
}

// An editor that cuts the file and writes its text in one piece later, while a save waits or after
// it gave up: the cut file is never taken, nor the text written in place until the program's looks
// have seen it unchanged for six seconds (it may be the first piece of more); the change is held
// and told, and goes in with the next save once the file has settled.
TEST(SettingsSaves, AnEditorThatCutsTheFileAndWritesItLaterLosesNothing)
{
    struct Case {
        const char* name;
        bool told;    // the system tells who holds the file open for writing
        int laterMs;  // when the editor writes its text, after cutting the file
        bool saved;   // the change is saved at once, or held and told
    };
    const Case cases[] = {
        {"written while the save waits", true, 300, false},
        {"written after the save gave up", true, 1500, false},
        {"written while the save waits, the system telling nothing", false, 300, false},
        {"written after the save gave up, the system telling nothing", false, 1500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::SimEnv env;
        std::optional<platformtest::LeasesRefused> untold;
        if (!c.told)
            untold.emplace();
        const QString file = env.places->settingsFile();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()) && put(file, kUsersFile));
        ASSERT_EQ(AppSettings::GetText(QStringLiteral("Defaults"), QStringLiteral("CompanyName")), QStringLiteral("Acme"));
        const QByteArray text = editorsText(3);
        InPlaceEditor editor(file);
        ASSERT_TRUE(editor.opened());
        ASSERT_EQ(contents(file), QByteArray());
        env.clock.at(env.clock.ms() + c.laterMs, [&] {
            EXPECT_TRUE(editor.write(text));
            editor.close();
        });

        // Options > Automatically Scan at Startup.
        EXPECT_EQ(AppSettings::SaveBool(QStringLiteral("Options"), QStringLiteral("Autoscan"), true), c.saved);
        const QByteArray changed = QByteArray(text).replace("Autoscan=False", "Autoscan=True");
        if (c.saved) {
            EXPECT_EQ(contents(file), changed);
            EXPECT_EQ(env.prompts.texts(), QStringList());
        } else {
            EXPECT_EQ(env.prompts.texts(), QStringList{toldText(file, stillWriting())});
            env.clock.advanceMs(c.laterMs);
            EXPECT_EQ(contents(file), text);
            EXPECT_TRUE(AppSettings::GetBool(QStringLiteral("Options"), QStringLiteral("Autoscan"), false));
            // The held change goes in with the next save once the file has settled, as the box said.
            AppSettings::Look();
            env.clock.advanceMs(6000);
            EXPECT_TRUE(AppSettings::SaveText(QStringLiteral("Main"), QStringLiteral("Left"), QStringLiteral("1")));
            EXPECT_EQ(contents(file), changed + "\n[Main]\nLeft=1\n");
            EXPECT_EQ(env.prompts.shown.size(), 1u);
        }
        EXPECT_EQ(entries(QFileInfo(file).path()), QStringList{QStringLiteral("Quorvex.ini")});
    }
}

TEST(SettingsSaves, AnEditorWritingLineByLineWhileTheOptionIsToggledLosesNoLine)
{
    // A line every 5 to 20 ms, in the program's time, while the user toggles the option six times.
    for (const bool told : {true, false}) {
        SCOPED_TRACE(told ? "the system tells who writes" : "the system tells nothing");
        testsupport::SimEnv env;
        std::optional<platformtest::LeasesRefused> untold;
        if (!told)
            untold.emplace();
        const QString file = env.places->settingsFile();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()) && put(file, kUsersFile));
        ASSERT_EQ(AppSettings::GetText(QStringLiteral("Defaults"), QStringLiteral("CompanyName")), QStringLiteral("Acme"));
        const QByteArray text = editorsText(300);
        const QList<QByteArray> lines = text.split('\n');
        InPlaceEditor editor(file);
        ASSERT_TRUE(editor.opened());
        qint64 at = env.clock.ms();
        for (qsizetype n = 0; n + 1 < lines.size(); ++n) {
            at += 5 + (n * 7) % 16;
            env.clock.at(at, [&, n] {
                EXPECT_TRUE(editor.write(lines.at(n) + '\n'));
                if (n + 2 == lines.size())
                    editor.close();
            });
        }
        bool autoscan = false;
        for (int n = 0; n < 6; ++n) {
            autoscan = !autoscan;
            AppSettings::SaveBool(QStringLiteral("Options"), QStringLiteral("Autoscan"), autoscan);
            env.clock.advanceMs(40 + 30 * n);
        }
        env.clock.advanceMs(at - env.clock.ms() + 1);
        ASSERT_TRUE(!editor.opened());
        // The next save once the program's looks have seen the file settle.
        AppSettings::Look();
        env.clock.advanceMs(6000);
        EXPECT_TRUE(AppSettings::SaveText(QStringLiteral("Main"), QStringLiteral("Left"), QStringLiteral("1")));
        EXPECT_EQ(linesMissing(text, file), QList<QByteArray>());
        EXPECT_EQ(platform::ReadIniText(contents(file)).find(QStringLiteral("Options/Autoscan"))->toString(),
                  AppSettings::BoolText(autoscan));
        EXPECT_EQ(env.prompts.texts(), QStringList{toldText(file, stillWriting())});
        EXPECT_EQ(entries(QFileInfo(file).path()), QStringList{QStringLiteral("Quorvex.ini")});
    }
}

TEST(SettingsSaves, EditorsWritingInPlaceAsTheOptionIsToggledLoseNothingInTenRuns)
{
    // Editors of their own, at their own pace: one that cuts the file and writes it a moment later,
    // one that writes it line by line; the user toggles the option meanwhile.
    struct Case {
        const char* name;
        int lines;
        std::chrono::microseconds before;  // after the cut, before the first line
        std::chrono::microseconds between;
    };
    const Case cases[] = {
        {"cut, then written a moment later", 40, std::chrono::milliseconds(30), {}},
        {"written line by line", 150, {}, std::chrono::microseconds(400)},
    };
    for (const Case& c : cases) {
        for (int run = 1; run <= 10; ++run) {
            SCOPED_TRACE(testing::Message() << c.name << ", run " << run);
            testsupport::SimEnv env;
            const QString file = env.places->settingsFile();
            ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()) && put(file, kUsersFile));
            ASSERT_EQ(AppSettings::GetText(QStringLiteral("Defaults"), QStringLiteral("CompanyName")), QStringLiteral("Acme"));
            const QByteArray text = editorsText(c.lines);
            std::atomic<bool> done{false};
            std::thread editor([&] {
                InPlaceEditor inPlace(file);
                EXPECT_TRUE(inPlace.opened());
                std::this_thread::sleep_for(c.before);
                for (const QByteArray& line : text.split('\n')) {
                    if (!line.isEmpty()) {
                        EXPECT_TRUE(inPlace.write(line + '\n'));
                    }
                    std::this_thread::sleep_for(c.between);
                }
                inPlace.close();
                done = true;
            });
            bool autoscan = false;
            for (int n = 0; n < 6; ++n) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2 + (run * 3 + n * 5) % 9));
                autoscan = !autoscan;
                AppSettings::SaveBool(QStringLiteral("Options"), QStringLiteral("Autoscan"), autoscan);
            }
            editor.join();
            ASSERT_TRUE(done);
            AppSettings::SaveText(QStringLiteral("Main"), QStringLiteral("Left"), QString::number(run));
            EXPECT_EQ(linesMissing(text, file), QList<QByteArray>());
            const platform::IniContent saved = platform::ReadIniText(contents(file));
            ASSERT_TRUE(saved.find(QStringLiteral("Options/Autoscan")));
            EXPECT_EQ(saved.find(QStringLiteral("Options/Autoscan"))->toString(), AppSettings::BoolText(autoscan));
            // Each box shown says the change is held while the editor writes (a save that finds the
            // value in the file before the editor's cut needs no write, and ends one such spell).
            for (const QString& told : env.prompts.texts())
                EXPECT_EQ(told, toldText(file, stillWriting()));
            EXPECT_EQ(entries(QFileInfo(file).path()), QStringList{QStringLiteral("Quorvex.ini")});
        }
    }
}

namespace {

// A writer that cuts the settings file and writes its text some time later: on the descriptor it
// holds open all along, or (as ": > f; sleep; cat part >> f") through opens of its own, the file
// closed in between.
class LateWriter {
public:
    LateWriter(const QString& file, bool holdsItOpen) : file_(file)
    {
        if (holdsItOpen) {
            editor_.emplace(file);
            EXPECT_TRUE(editor_->opened());
        } else {
            InPlaceEditor cut(file);
            EXPECT_TRUE(cut.opened());
        }
    }
    void write(const QByteArray& text)
    {
        if (editor_) {
            EXPECT_TRUE(editor_->write(text));
            editor_.reset();
            return;
        }
        QFile appended(file_);
        EXPECT_TRUE(appended.open(QIODevice::Append) && appended.write(text) == text.size());
    }

private:
    QString file_;
    std::optional<InPlaceEditor> editor_;
};

}  // namespace

// A writer that cuts the file and writes it 1.5 or 5 s later: the user changes an option 50 ms after
// the cut, a window saves its place 3 s after it, a third setting is saved once the writer is done
// and its file has settled for the program's looks (the main window's, once a second).
// After another program put a file of its own in the settings file's place, and after a save that
// was held, with a lease and without one: the empty file is never taken for the file, so no stub
// of the program's few keys is written over the writer's text or under what it appends; the change
// is held and told once, and goes in with the first save after the writer's.
TEST(SettingsSaves, AFileCutToBeWrittenLaterIsNeverTakenForTheFile)
{
    struct Case {
        const char* name;
        bool leased;
        bool holdsItOpen;
        const char* before;  // what happened just before the cut
        int laterMs;
    };
    std::vector<Case> cases;
    for (const bool leased : {true, false})
        for (const bool holdsItOpen : {true, false})
            for (const char* before : {"another program's rename", "a held save"})
                for (const int later : {1500, 5000})
                    cases.push_back({nullptr, leased, holdsItOpen, before, later});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.leased ? "leased, " : "no lease, ")
                                        << (c.holdsItOpen ? "written on its descriptor, " : "appended through new opens, ")
                                        << "after " << c.before << ", written after " << c.laterMs << " ms");
        testsupport::SimEnv env;
        std::optional<platformtest::LeasesRefused> refused;
        if (!c.leased)
            refused.emplace();
        const QString file = env.places->settingsFile();
        ASSERT_TRUE(put(file, kUsersFile));
        ASSERT_EQ(AppSettings::GetText(QStringLiteral("Defaults"), QStringLiteral("CompanyName")), QStringLiteral("Acme"));
        if (QByteArray(c.before) == "a held save") {
            LateWriter first(file, c.holdsItOpen);
            EXPECT_FALSE(AppSettings::SaveText(QStringLiteral("Main"), QStringLiteral("Top"), QStringLiteral("7")));
            first.write(kUsersFile);
        } else {
            saveByRename(file, kUsersFile + "; put in place by another program\n");
        }
        const QByteArray text = editorsText(5);
        const qint64 cut = env.clock.ms();
        LateWriter writer(file, c.holdsItOpen);
        env.clock.at(cut + c.laterMs, [&] { writer.write(text); });
        for (qint64 at = cut + 1000; at <= cut + c.laterMs + 7000; at += 1000)
            env.clock.at(at, [] { AppSettings::Look(); });
        env.clock.advanceMs(50);
        EXPECT_FALSE(AppSettings::SaveBool(QStringLiteral("Options"), QStringLiteral("Autoscan"), true));
        EXPECT_EQ(contents(file), c.laterMs > 1000 ? QByteArray() : text);
        env.clock.advanceMs(cut + 3000 - env.clock.ms());
        AppSettings::SaveText(QStringLiteral("Main"), QStringLiteral("Left"), QStringLiteral("10"));
        if (c.laterMs > 3000) {
            EXPECT_EQ(contents(file), QByteArray());
        }
        env.clock.advanceMs(std::max<qint64>(0, cut + c.laterMs + 7000 - env.clock.ms()));
        EXPECT_TRUE(AppSettings::SaveText(QStringLiteral("Main"), QStringLiteral("Width"), QStringLiteral("500")));

        const QByteArray saved = contents(file);
        EXPECT_EQ(linesMissing(text, file), QList<QByteArray>());
        EXPECT_EQ(linesTwice(saved), QList<QByteArray>()) << saved.toStdString();
        const platform::IniContent read = platform::ReadIniText(saved);
        for (const auto& [key, value] : {std::pair{"Options/Autoscan", "True"}, std::pair{"Main/Left", "10"},
                                         std::pair{"Main/Width", "500"}, std::pair{"Main/Top", "7"}}) {
            if (QByteArray(key) == "Main/Top" && QByteArray(c.before) != "a held save")
                continue;
            const QVariant* stored = read.find(QLatin1String(key));
            EXPECT_EQ(stored ? stored->toString() : QString(), QLatin1String(value)) << key;
        }
        EXPECT_EQ(env.prompts.texts(), QStringList{toldText(file, stillWriting())});
        EXPECT_EQ(entries(QFileInfo(file).path()), QStringList{QStringLiteral("Quorvex.ini")});
    }
}

// An editor's finished save of a file one line shorter, by rename or in place, is taken as it stands
// once the program's own looks have seen it unchanged for six seconds: a look of the main window's
// (once a second) 6 s before the user changes an option, and the change goes into it at once, with
// no box. Seen first by the save itself, it may be a piece of a write that goes on: the change is
// held and told, and goes in with the next save once the file has settled; its time stamps set 3 s
// in the past make no difference (they are never held against this computer's clock).
TEST(SettingsSaves, AnEditorsFinishedSaveOfFewerLinesIsTakenOnceTheProgramsLooksSawItSettle)
{
    const QByteArray longer = editorsText(3);
    const QByteArray shorter = editorsText(2);
    for (const bool leased : {true, false}) {
        for (const bool byRename : {false, true}) {
            for (const bool lookedAtBefore : {true, false}) {
                SCOPED_TRACE(testing::Message() << (leased ? "leased, " : "no lease, ")
                                                << (byRename ? "saved by rename, " : "saved in place, ")
                                                << (lookedAtBefore ? "seen 6 s before" : "its times 3 s in the past"));
                testsupport::SimEnv env;
                std::optional<platformtest::LeasesRefused> refused;
                if (!leased)
                    refused.emplace();
                const QString file = env.places->settingsFile();
                ASSERT_TRUE(put(file, longer));
                ASSERT_EQ(AppSettings::GetText(QStringLiteral("Defaults"), QStringLiteral("CompanyName")),
                          QStringLiteral("Acme"));
                if (byRename) {
                    saveByRename(file, shorter);
                } else {
                    InPlaceEditor editor(file);
                    ASSERT_TRUE(editor.opened() && editor.write(shorter));
                }
                if (lookedAtBefore) {
                    AppSettings::Look();
                    env.clock.advanceMs(6000);
                } else {
                    const QDateTime then = QDateTime::currentDateTime().addMSecs(-3000);
                    QFile stamped(file);
                    ASSERT_TRUE(stamped.open(QIODevice::ReadWrite) &&
                                stamped.setFileTime(then, QFileDevice::FileModificationTime));
                }
                const QByteArray changed = QByteArray(shorter).replace("Autoscan=False", "Autoscan=True");
                EXPECT_EQ(AppSettings::SaveBool(QStringLiteral("Options"), QStringLiteral("Autoscan"), true),
                          lookedAtBefore);
                if (lookedAtBefore) {
                    EXPECT_EQ(contents(file), changed);
                    EXPECT_EQ(env.prompts.texts(), QStringList());
                    continue;
                }
                EXPECT_EQ(contents(file), shorter);
                EXPECT_EQ(env.prompts.texts(), QStringList{toldText(file, stillWriting())});
                env.clock.advanceMs(6000);
                EXPECT_TRUE(AppSettings::SaveText(QStringLiteral("Main"), QStringLiteral("Left"), QStringLiteral("1")));
                EXPECT_EQ(contents(file), changed + "\n[Main]\nLeft=1\n");
            }
        }
    }
}

// Another copy of the program (this test program, run again) saves a file shorter than this one saw
// it, a window's place of fewer digits: the copy marks what it saved whole, and this one takes it at
// once, with no box and no wait. The same bytes put in place by another program wait as any
// shorter file does.
TEST(SettingsSaves, AShorterFileAnotherCopySavedIsTakenAtOnce)
{
    const char kCopy[] = "QUORVEX_SETTINGS_SHORTER_COPY";
    if (const QString copy = qEnvironmentVariable(kCopy); !copy.isEmpty()) {
        testsupport::SimEnv env;
        settingsAt(env, copy);
        ASSERT_TRUE(AppSettings::SaveText(QStringLiteral("Main"), QStringLiteral("Left"), QStringLiteral("99")));
        return;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    for (const bool byTheCopy : {true, false}) {
        for (const bool leased : {true, false}) {
            SCOPED_TRACE(testing::Message() << (byTheCopy ? "saved by another copy, " : "put in place by another program, ")
                                            << (leased ? "leased" : "no lease"));
            testsupport::SimEnv env;
            std::optional<platformtest::LeasesRefused> refused;
            if (!leased)
                refused.emplace();
            const QString file = env.places->settingsFile();
            ASSERT_TRUE(AppSettings::SaveText(QStringLiteral("Main"), QStringLiteral("Left"), QStringLiteral("1024")));
            if (byTheCopy) {
                QProcess copy;
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert(QString::fromLatin1(kCopy), file);
                copy.setProcessEnvironment(environment);
                copy.start(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(test->test_suite_name()),
                                                                        QString::fromLatin1(test->name()))});
                ASSERT_TRUE(copy.waitForFinished(60000));
                ASSERT_EQ(copy.exitCode(), 0) << (copy.readAllStandardOutput() + copy.readAllStandardError()).toStdString();
            } else {
                saveByRename(file, "[Main]\nLeft=99\n");
            }
            ASSERT_EQ(contents(file), "[Main]\nLeft=99\n");
            const qint64 before = env.clock.ms();
            EXPECT_EQ(AppSettings::SaveText(QStringLiteral("Main"), QStringLiteral("Top"), QStringLiteral("5")), byTheCopy);
            if (byTheCopy) {
                EXPECT_EQ(contents(file), "[Main]\nLeft=99\nTop=5\n");
                EXPECT_EQ(env.clock.ms(), before);
                EXPECT_EQ(env.prompts.texts(), QStringList());
            } else {
                EXPECT_EQ(contents(file), "[Main]\nLeft=99\n");
                EXPECT_EQ(env.prompts.texts(), QStringList{toldText(file, stillWriting())});
            }
        }
    }
}

// As the program ends, a change another program's write kept out of the file is saved once more:
// the end waits for the writer and for its file to settle (up to twelve seconds), and a window's
// place saved while the program ends goes in with it. A writer that is not done by then: one box
// says that the program ends without the changes, and promises nothing.
TEST(SettingsSaves, AtTheEndAHeldChangeIsSavedOnceTheWriterIsDoneOrToldAsLost)
{
    for (const int laterMs : {1500, 8000}) {
        SCOPED_TRACE(testing::Message() << "written " << laterMs << " ms after the cut");
        testsupport::SimEnv env;
        platformtest::LeasesRefused refused;
        const QString file = env.places->settingsFile();
        ASSERT_TRUE(put(file, kUsersFile));
        ASSERT_EQ(AppSettings::GetText(QStringLiteral("Defaults"), QStringLiteral("CompanyName")), QStringLiteral("Acme"));
        const QByteArray text = editorsText(4);
        InPlaceEditor editor(file);
        ASSERT_TRUE(editor.opened());
        env.clock.at(env.clock.ms() + laterMs, [&] {
            EXPECT_TRUE(editor.write(text));
            editor.close();
        });
        EXPECT_FALSE(AppSettings::SaveBool(QStringLiteral("Options"), QStringLiteral("Autoscan"), true));
        ASSERT_EQ(env.prompts.texts(), QStringList{toldText(file, stillWriting())});

        AppSettings::BeginEnd();
        EXPECT_FALSE(AppSettings::SaveText(QStringLiteral("Main"), QStringLiteral("Left"), QStringLiteral("10")));
        EXPECT_EQ(env.prompts.shown.size(), 1u);
        const qint64 end = env.clock.ms();
        const bool saved = AppSettings::SaveAtEnd();
        EXPECT_LE(env.clock.ms() - end, 12300);
        if (laterMs < 6000) {
            EXPECT_TRUE(saved);
            EXPECT_EQ(linesMissing(text, file), QList<QByteArray>());
            const platform::IniContent read = platform::ReadIniText(contents(file));
            EXPECT_EQ(read.find(QStringLiteral("Options/Autoscan"))->toString(), QStringLiteral("True"));
            EXPECT_EQ(read.find(QStringLiteral("Main/Left"))->toString(), QStringLiteral("10"));
            EXPECT_EQ(env.prompts.shown.size(), 1u);
        } else {
            // The writer wrote after 8 s; its file had not settled by the end of the wait, and is
            // left as it wrote it.
            EXPECT_FALSE(saved);
            EXPECT_EQ(contents(file), text);
            ASSERT_EQ(env.prompts.shown.size(), 2u);
            EXPECT_EQ(env.prompts.texts().at(1),
                      QStringLiteral("The settings could not be saved to the file\r\n%1:\r\n%2\r\n\r\nQuorvex ends without "
                                     "the settings changed since it last saved them.")
                          .arg(file, stillWriting()));
            env.clock.advanceMs(laterMs);
        }
        EXPECT_EQ(entries(QFileInfo(file).path()), QStringList{QStringLiteral("Quorvex.ini")});
    }
}
