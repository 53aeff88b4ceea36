#include "app/InstallServices.h"
#include "shell/Main.h"

#include "platform/Platform.h"
#include "platform/widgets/WidgetSeams.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvex"));

    platform::WidgetPrompts prompts;
    platform::WidgetDesktop desktop;
    platform::setPrompts(&prompts);
    platform::setDesktop(&desktop);

    int rc = 1;
    {
        Main window;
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
