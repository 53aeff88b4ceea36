// A settings text of millions of characters (a line an editor or a damaged disk left in the
// settings file) as the program shows it: the status bar and the message about it show a short
// excerpt, so neither the start nor the scan is held up laying the whole text out.

#include "MenuProgram.h"

#include "FileBytes.h"
#include "ShellEnv.h"
#include "TimeBound.h"

#include <QLabel>

#include <gtest/gtest.h>

TEST(LongSettingsTexts, PortSettingsOfMillionsOfCharactersShowAsAnExcerpt)
{
    shelltest::ShellEnv env;
    const QString file = env.places->settingsFile();
    ASSERT_TRUE(testsupport::put(file, "[COM]\nDevice3=/dev/simport3\nPortSettings=" + QByteArray(3000000, '9') + "\n"));
    env.ports.openable << QStringLiteral("/dev/simport3");
    testsupport::TimeBound bound(std::chrono::seconds(120), "Starting and scanning with port settings of 3,000,000 characters");
    // The start, and the scan it runs in test mode, which cannot open the port with such settings.
    std::unique_ptr<Main> main = apptest::startProgram(env);
    const QString excerpt = QString(60, QLatin1Char('9')) + QChar(0x2026);
    EXPECT_EQ(main->findChild<QLabel*>(QStringLiteral("BAUD"))->text(), excerpt);
    EXPECT_EQ(env.prompts.texts(), QStringList{QStringLiteral("Error Opening Communications Port:\r\n"
                                                              "Invalid port settings \"%1\"")
                                                   .arg(excerpt)});
    apptest::closeProgram(main);
}
