#include "shell/Main.h"

#include "platform/Platform.h"
#include "platform/widgets/WidgetSeams.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvex"));

    platform::WidgetPrompts prompts;
    platform::WidgetDesktop desktop;
    platform::setPrompts(&prompts);
    platform::setDesktop(&desktop);

    Main window;
    window.show();
    const int rc = app.exec();

    platform::setPrompts(nullptr);
    platform::setDesktop(nullptr);
    return rc;
}
