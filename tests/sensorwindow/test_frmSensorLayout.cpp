// The Sensor window's place and size as the user leaves them.

#include "WindowFixture.h"

#include "link/Globals.h"
#include "link/Utils.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/AppSettings.h"
#include "sensor/DomainCodes.h"

#include <QCheckBox>
#include <QMdiSubWindow>
#include <QStyle>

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

namespace {

// The texts of the visible labels, buttons and check boxes under root that do not fit their
// widget, as "name 'text' needs N px, has M".
QStringList clippedTexts(QWidget* root)
{
    QStringList clipped;
    const auto check = [&](QWidget* w, const QString& shown, int need, int have) {
        if (!shown.isEmpty() && need > have)
            clipped << QStringLiteral("%1 '%2' needs %3 px, has %4").arg(w->objectName(), shown).arg(need).arg(have);
    };
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->width() <= 0)
            continue;
        const QFontMetrics fm = w->fontMetrics();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->wordWrap() || label->textFormat() == Qt::RichText || label->text().contains(QLatin1Char('\n')))
                continue;
            const QRect r = label->contentsRect();
            check(w, label->text(), fm.horizontalAdvance(label->text()), r.width());
            check(w, label->text(), fm.height(), r.height());
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            QString text = button->text();
            text.remove(QLatin1Char('&'));
            const int margins = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button)
                + 2 * button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
            check(w, text, fm.horizontalAdvance(text) + margins, button->width());
            check(w, text, fm.height(), button->height());
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            check(w, box->text(), box->sizeHint().width(), box->width());
        }
    }
    return clipped;
}

}  // namespace

TEST_F(WindowTest, EveryTextFitsItsControlAtEveryFontSize)
{
    add(1, SensorModel::Pelagix);
    add(3, SensorModel::KXR);
    env.bus.add(std::make_unique<sim::RadioHost>(env.bus, 5, 8));  // a radio box with switches
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    EXPECT_EQ(clippedTexts(&window()), QStringList()) << "as opened";
    for (const int points : {8, 9, 10, 11, 12, 14}) {
        window().SetFontSize(points);
        for (const char* key : {"P001", "P003", "P005"}) {
            window().Tree_NodeClick(QLatin1String(key));
            window().Timer1_Timer();
            settle();  // the layouts' pending requests, as the event loop runs them
            EXPECT_EQ(clippedTexts(&window()), QStringList()) << points << " points, instrument " << key;
        }
    }
}
