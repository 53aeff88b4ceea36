#include "app/InstallServices.h"
#include "shell/Main.h"

#include "platform/Platform.h"
#include "platform/widgets/ButtonKeys.h"
#include "platform/widgets/CloseKeys.h"
#include "platform/widgets/WaitGate.h"
#include "platform/widgets/WidgetSeams.h"

#include <QApplication>
#include <QStringList>

#include <clocale>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The application object has set the C library's locale from the desktop's (LANG, LC_ALL):
    // under a German or French one, every library that formats or reads a number with printf or
    // strtod would write and read a decimal comma into files. Files are the same under every
    // locale; the screen keeps the user's numbers through QLocale, which reads the environment
    // and not this setting.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Quorvex"));
    // Enter presses the push button that has the focus, in every window and box.
    widgets::InstallButtonKeys();
    // The keys that close a window close one window per press, also held down.
    widgets::InstallCloseKeys();
    // While a request waits for its reply the windows repaint and the menus open; nothing that
    // would talk on the line starts.
    widgets::InstallWaitGate();

    platform::WidgetPrompts prompts;
    platform::WidgetDesktop desktop;
    platform::setPrompts(&prompts);
    platform::setDesktop(&desktop);

    int rc = 1;
    {
        Main window;
        // Closing the main window ends the program, also while a long operation that lets events
        // run has yet to stop: every event loop returns once it has (a box it opens on its way out
        // returns at once).
        window.SetQuit([] { QCoreApplication::exit(0); });
        program::InstallServices();
        // The command line after the program's name, as one text.
        const QString arguments = QApplication::arguments().mid(1).join(QLatin1Char(' '));
        if (window.MDIForm_Load(arguments))
            rc = app.exec();
    }

    platform::setPrompts(nullptr);
    platform::setDesktop(nullptr);
    return rc;
}
