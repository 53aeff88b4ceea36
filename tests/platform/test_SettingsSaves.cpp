// Saving settings: a save the settings file does not take leaves the file as it was and is told
// once, naming the file and the system's reason; what was saved holds for the run and goes into
// the file with the next save that succeeds.

#include "platform/AppSettings.h"

#include "FileSizeLimit.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QString toldText(const QString& file, const QString& reason)
{
    return QStringLiteral("The settings could not be saved to the file\r\n%1:\r\n%2\r\n\r\n"
                          "Changed settings hold until Quorvex ends; saving them is tried again with the next change.")
        .arg(file, reason);
}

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
    };
    const Case cases[] = {
        {"a full disk", "config", "[Defaults]\nCompanyName=Acme\n", testsupport::FileSizeLimit::reason(),
         [](const QString& file) { return std::make_shared<testsupport::FileSizeLimit>(QFileInfo(file).size()); },
         [](const QString&) {}},
        {"a folder whose place holds a file", "blocked", {}, QString::fromLocal8Bit(std::strerror(ENOTDIR)),
         [](const QString& file) {
             QDir(QFileInfo(file).path()).removeRecursively();
             put(QFileInfo(file).path(), "not a folder");
             return std::shared_ptr<void>();
         },
         [](const QString& file) { QFile::remove(QFileInfo(file).path()); }},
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
        EXPECT_EQ(env.prompts.texts(), QStringList{toldText(file, c.reason)});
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
        EXPECT_EQ(contents(file), QByteArray("[COM]\nModemPort=3\nModemVolume=2\n\n"
                                             "[Defaults]\nCompanyName=Bolt\nDefaultPath=/d\n\n"
                                             "[Log]\nLeft=10\n"));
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
        testsupport::FileSizeLimit full(earlier.size());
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
    EXPECT_EQ(contents(file), QByteArray("[Defaults]\nCompanyName=Acme\nPassword=old\n"));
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
    EXPECT_EQ(contents(real), QByteArray("[Data]\nFileIndex=2\nPrinter=Office\n"));
    EXPECT_EQ(entries(QFileInfo(real).path()), QStringList{QStringLiteral("quorvex.ini")});
    EXPECT_EQ(entries(QFileInfo(file).path()), QStringList{QStringLiteral("Quorvex.ini")});
}
