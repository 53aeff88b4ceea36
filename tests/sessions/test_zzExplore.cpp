/*
 * Saves screenshots of the batch-start dialog and of the main window, with a session window set to
 * font size 14, as PNG files under /tmp for viewing by eye; it asserts nothing itself, and reaches
 * the session window through the menu command.
 */
#include "../sensorwindow/WindowFixture.h"
#include "sessions/frmBatchStart.h"
#include "sessions/frmSession.h"
#include "LayoutChecks.h"
#include <QMdiSubWindow>
using namespace wintest;
TEST_F(WindowTest, ZZExplore)
{
    frmBatchStart config(main.get());
    config.Form_Load();
    config.Form_Activate();
    config.show();
    QCoreApplication::processEvents();
    config.grab().save("/tmp/batch.png");
    frmSession::Install();
    sim::addLogger(env.bus, 1, 3, 2, 10);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    main->resize(1280, 900); main->show();
    main->RunCommand(QStringLiteral("mnuSessionNew"));
    frmSession::Instance()->SetFontSize(14);
    settle();
    main->grab().save("/tmp/session14.png");
    frmSession::Instance()->mnuFileClose();
    settle();
}
