// The Sensor window's layout in the platform's font: every label's and button's text fits its
// control, at the window's default size and at every size the Font Size command offers, for an
// instrument and for a radio box; and the window's place and size as the user leaves them.

#include "WindowFixture.h"

#include "link/Globals.h"
#include "link/Utils.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/AppSettings.h"
#include "sensor/DomainCodes.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace wintest;

namespace {

// Each visible text of the window against the room its control gives it.
void expectTextsFit(QWidget& root, const QString& where)
{
    for (QLabel* l : root.findChildren<QLabel*>()) {
        if (!l->isVisibleTo(&root) || l->text().isEmpty() || Qt::mightBeRichText(l->text()))
            continue;
        const QString what = where + QLatin1Char(' ') + l->objectName() + QStringLiteral(" \"") + l->text() +
                             QLatin1Char('"');
        if (l->wordWrap()) {
            EXPECT_LE(l->heightForWidth(l->width()), l->height()) << what.toStdString();
            continue;
        }
        const QSize need = l->fontMetrics().size(0, l->text());
        const QRect room = l->contentsRect();
        EXPECT_LE(need.width(), room.width()) << what.toStdString();
        EXPECT_LE(need.height(), room.height()) << what.toStdString();
    }
    for (QPushButton* b : root.findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(&root) || b->text().isEmpty())
            continue;
        const QString what = where + QLatin1Char(' ') + b->objectName() + QStringLiteral(" \"") + b->text() +
                             QLatin1Char('"');
        const QSize need = b->fontMetrics().size(Qt::TextShowMnemonic, b->text());
        EXPECT_LE(need.width() + 4, b->width()) << what.toStdString();
        EXPECT_LE(need.height(), b->height()) << what.toStdString();
    }
    // The tree's nodes are never cut: each node's row holds its picture and its whole text.
    if (auto* tree = root.findChild<QTreeWidget*>(QStringLiteral("Tree"))) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            const QRect row = tree->visualItemRect(*it);
            if (row.isEmpty())
                continue;  // a child of a collapsed node
            const int need = tree->fontMetrics().horizontalAdvance((*it)->text(0)) + tree->iconSize().width() + 4;
            EXPECT_LE(need, row.width()) << where.toStdString() << ' ' << (*it)->text(0).toStdString();
        }
    }
}

}  // namespace

TEST_F(WindowTest, EveryTextFitsAtEveryFontSize)
{
    sim::addLogger(env.bus, 1, SensorModel::Pelagix, 2, 10);
    add(3, SensorModel::KORO);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    ASSERT_TRUE(frmSensor::Loaded());

    for (const int points : {10, 8, 9, 11, 12, 14}) {
        window().SetFontSize(points);
        for (const QString& key : {QStringLiteral("P001"), QStringLiteral("P003")}) {
            window().Tree_NodeClick(key);
            window().Timer1_Timer();
            expectTextsFit(window(), QStringLiteral("%1 pt, %2:").arg(points).arg(key));
        }
        // The drop-down panel of further information.
        window().Tree_NodeClick(QStringLiteral("P001"));
        window().Timer1_Timer();
        control<QPushButton>(QStringLiteral("chkDrop"))->setChecked(true);
        expectTextsFit(window(), QStringLiteral("%1 pt, more information:").arg(points));
        control<QPushButton>(QStringLiteral("chkDrop"))->setChecked(false);
    }
}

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
