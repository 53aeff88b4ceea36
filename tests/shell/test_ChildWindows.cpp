// The child windows inside the main window as the user switches between them: a window brought
// back in front draws again, also when the windows are maximised, and the main window's title
// names what the maximised window shows.

#include "WritePermitForTests.h"
#include "WindowFixture.h"

#include "datafiles/frmData.h"

#include "DataFiles.h"

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>

using namespace wintest;

namespace {

class ChildWindows : public WindowTest {
protected:
    sim::LoggingInstrument* inst = nullptr;
    QString file;

    ChildWindows()
    {
        frmData::Install();
        inst = &sim::addLogger(env.bus, 1, 3, 2, 10);
        file = QDir(env.dir.path()).filePath(QStringLiteral("pier.tvd"));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(testsupport::datafiles::fromLogger(*inst, 1).bytes());
        main->resize(1280, 900);
        main->show();
        QCoreApplication::processEvents();
    }
    ~ChildWindows() override
    {
        if (frmData* w = frmData::Instance())
            w->Unload();
        settle();
        services::setDataWindow(nullptr);
    }

    QMdiSubWindow* frameOf(QWidget* w) { return qobject_cast<QMdiSubWindow*>(w->parentWidget()); }
    QString activeWindow() { return main->mdiArea()->activeSubWindow()->widget()->objectName(); }
    // The controls of a window that do not draw: none may be left switched off.
    static QStringList notDrawing(QWidget* window)
    {
        QStringList off;
        for (QWidget* w : window->findChildren<QWidget*>())
            if (w->isVisibleTo(window) && !w->updatesEnabled())
                off << w->objectName();
        return off;
    }
};

}  // namespace

TEST_F(ChildWindows, AMaximisedWindowBroughtBackDrawsItsContents)
{
    ASSERT_TRUE(frmData::Display(file));
    frmData* data = frmData::Instance();
    frameOf(data)->showMaximized();
    QCoreApplication::processEvents();
    auto* grid = data->findChild<QTableWidget*>(QStringLiteral("gridData"));
    ASSERT_NE(grid, nullptr);
    const QString firstRecord = grid->item(grid->rowCount() - 1, 1)->text();

    // View > Sensor Window, then F6.
    main->RunCommand(QStringLiteral("mnuViewSensorWin"));
    window().Timer1_Timer();
    QCoreApplication::processEvents();
    EXPECT_EQ(activeWindow(), QStringLiteral("frmSensor"));
    EXPECT_TRUE(frameOf(&window())->isMaximized());
    EXPECT_EQ(notDrawing(&window()), QStringList());
    main->RunCommand(QStringLiteral("mnuViewDataWin"));
    QCoreApplication::processEvents();
    EXPECT_EQ(activeWindow(), QStringLiteral("frmData"));
    EXPECT_TRUE(frameOf(data)->isMaximized());
    EXPECT_EQ(notDrawing(data), QStringList());
    EXPECT_EQ(grid->item(grid->rowCount() - 1, 1)->text(), firstRecord);

    // The Sensor window in front again, then the file shown anew (as Upload's View does).
    main->RunCommand(QStringLiteral("mnuViewSensorWin"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(frmData::Display(file));
    QCoreApplication::processEvents();
    EXPECT_EQ(activeWindow(), QStringLiteral("frmData"));
    EXPECT_EQ(notDrawing(data), QStringList());
    // Tiled, both draw.
    main->RunCommand(QStringLiteral("mnuWindowTileVert"));
    QCoreApplication::processEvents();
    EXPECT_EQ(notDrawing(data), QStringList());
    EXPECT_EQ(notDrawing(&window()), QStringList());
}

TEST_F(ChildWindows, TheTitleOfAMaximisedSensorWindowTakesTheInstrumentsNewName)
{
    sim::addLogger(env.bus, 3, 1, 1, 10);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    frameOf(&window())->showMaximized();
    QCoreApplication::processEvents();
    EXPECT_TRUE(main->windowTitle().endsWith(QStringLiteral(" - [Sensors - Pelagix: Sensor 1]"))) << main->windowTitle().toStdString();

    // Another instrument selected, then renamed (Configure > Description writes the name).
    window().Tree_NodeClick(QStringLiteral("P003"));
    window().Timer1_Timer();
    QCoreApplication::processEvents();
    EXPECT_TRUE(main->windowTitle().endsWith(QStringLiteral(" - [Sensors - KP40: Sensor 3]"))) << main->windowTitle().toStdString();
    CSensor* current = window().CurrentSensor();
    ASSERT_EQ(current->QueryDescriptionWrite(WritePermitForTests::For(*current), QStringLiteral("Upstream weir")), stsOK);
    QCoreApplication::processEvents();
    EXPECT_TRUE(main->windowTitle().endsWith(QStringLiteral(" - [Sensors - KP40: Upstream weir]"))) << main->windowTitle().toStdString();
    EXPECT_FALSE(main->windowTitle().contains(QStringLiteral("Sensor 3")));
}
