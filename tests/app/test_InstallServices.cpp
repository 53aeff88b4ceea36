// The program's services as main.cpp builds them: the main window, then every other window's
// service; none is left with nothing installed, so no command of the program reaches a stand-in.

#include "app/InstallServices.h"

#include "ShellEnv.h"

#include "shell/Main.h"
#include "shell/Services.h"

#include <gtest/gtest.h>

TEST(ProgramServices, MainLeavesNoServiceUninstalled)
{
    shelltest::ShellEnv env;
    Main window;
    // Before the windows install themselves, the check sees them missing.
    EXPECT_TRUE(services::NotInstalled().contains(QStringLiteral("sensorWindow")));
    EXPECT_FALSE(services::NotInstalled().contains(QStringLiteral("mainWindow")));

    program::InstallServices();
    EXPECT_EQ(services::NotInstalled(), QStringList{});
}
