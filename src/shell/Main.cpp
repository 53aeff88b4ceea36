#include "shell/Main.h"

#include "platform/Platform.h"

#include <QStatusBar>

Main::Main(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(platform::appTitle());
    resize(900, 600);
    statusBar();
}
