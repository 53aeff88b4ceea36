// The Sensor window's place and size as the user leaves them.

#include "WindowFixture.h"

#include "link/Globals.h"
#include "link/Utils.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/AppSettings.h"
#include "sensor/DomainCodes.h"

#include <QMdiSubWindow>

using namespace wintest;

TEST_F(WindowTest, BroughtToTheFrontAMaximisedWindowStaysMaximisedAndClosingItKeepsItsNormalPlace)
{
    add(1, SensorModel::Pelagix);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    auto* frame = qobject_cast<QMdiSubWindow*>(window().parentWidget());
    ASSERT_NE(frame, nullptr);
    const QRect normal = frame->geometry();
    const double dpiX = Utils::DotsPerInchX(frame);
    const double dpiY = Utils::DotsPerInchY(frame);
    frame->showMaximized();
    ASSERT_TRUE(frame->isMaximized());

    // View > Sensor Window and Rescan bring it to the front.
    frmSensor::Display(0, 999);
    EXPECT_TRUE(frame->isMaximized());
    window().Timer1_Timer();
    frmSensor::Rescan(1, 1);
    EXPECT_TRUE(frame->isMaximized());
    window().Timer1_Timer();

    // Closed while maximised, it keeps the place and size it has when not maximised.
    window().CloseWindow();
    settle();
    const auto stored = [](const char* key) {
        return AppSettings::GetText(QStringLiteral("Sensor"), QLatin1String(key), QString()).toLongLong();
    };
    EXPECT_EQ(stored("Width"), Utils::PixelsToTwips(normal.width(), dpiX));
    EXPECT_EQ(stored("Height"), Utils::PixelsToTwips(normal.height(), dpiY));
    EXPECT_EQ(stored("Left"), Utils::PixelsToTwips(normal.x(), dpiX));
    EXPECT_EQ(stored("Top"), Utils::PixelsToTwips(normal.y(), dpiY));
}
