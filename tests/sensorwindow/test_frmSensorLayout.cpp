// The Sensor window's place and size, as it opens and as the user leaves them, and its texts
// shown whole.

#include "ModelCodes.h"
#include "WindowFixture.h"

#include "Demo.h"
#include "LayoutChecks.h"

#include "link/Globals.h"
#include "link/UtilsPositions.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/AppSettings.h"
#include "sensor/DomainCodes.h"
#include "sensorwindow/StatusPanels.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

using namespace wintest;
using testsupport::clippedTexts;

namespace {

// The Sensor window on the demo's line, as quorvex-sim serves it when given no instruments.
class DemoWindowTest : public WindowTest {
protected:
    void openOnDemo()
    {
        sim::addDemoInstruments(env.bus, env.clock.ms(), env.clock.now());
        frmSensor::Display(0, 999);
        window().Timer1_Timer();
        settle();
    }
    QMdiSubWindow* frame() { return qobject_cast<QMdiSubWindow*>(window().parentWidget()); }
    // The instrument nodes of the tree (a radio host's remotes too), in tree order.
    QStringList instrumentKeys()
    {
        QStringList keys;
        for (const SensorTreeNode& node : window().tree().roots()) {
            keys << node.key;
            for (const SensorTreeNode& child : node.children)
                if (!SensorTree::IsSessionKey(child.key))
                    keys << child.key;
        }
        return keys;
    }
    // A click on the instrument's node, and the read it starts.
    void select(const QString& key)
    {
        auto* tree = control<QTreeWidget>(QStringLiteral("Tree"));
        QTreeWidgetItem* item = nullptr;
        for (QTreeWidgetItemIterator it(tree); *it && !item; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == key)
                item = *it;
        ASSERT_NE(item, nullptr) << qPrintable(key);
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        window().Timer1_Timer();
        settle();
    }
    // The headings of Real Time Data that the grid does not show whole (scrolled out of its view
    // or cut at its edge).
    QStringList headingsOutOfView()
    {
        auto* grid = control<QTableWidget>(QStringLiteral("gridData"));
        const QHeaderView* header = grid->horizontalHeader();
        QStringList out;
        for (int c = 0; c < grid->columnCount(); ++c) {
            const int left = header->sectionViewportPosition(c);
            if (left < 0 || left + header->sectionSize(c) > header->viewport()->width())
                out << grid->horizontalHeaderItem(c)->text();
        }
        return out;
    }
};

}  // namespace

TEST_F(WindowTest, BroughtToTheFrontAMaximisedWindowStaysMaximisedAndClosingItKeepsItsNormalPlace)
{
    add(1, ModelCode::Pelagix);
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

TEST_F(WindowTest, EveryTextFitsItsControlAtEveryFontSize)
{
    add(1, ModelCode::Pelagix);
    add(3, ModelCode::KXR);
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
            // The additional details dropped down too.
            if (auto* drop = control<QAbstractButton>(QStringLiteral("chkDrop")); drop && drop->isVisibleTo(&window())) {
                drop->click();
                settle();
                EXPECT_EQ(clippedTexts(&window()), QStringList()) << points << " points, details of " << key;
                drop->click();
            }
        }
    }
}

TEST_F(WindowTest, TheDetailsStayInTheWindowAndTheirRangesScrollWhereTheyCannotShowWhole)
{
    add(1, ModelCode::Pelagix);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    auto* frame = qobject_cast<QMdiSubWindow*>(window().parentWidget());
    ASSERT_NE(frame, nullptr);
    auto* drop = control<QAbstractButton>(QStringLiteral("chkDrop"));
    auto* extra = control<QWidget>(QStringLiteral("picPanelExtra"));
    auto* label = control<QLabel>(QStringLiteral("txtRanges"), 0);
    auto* list = control<QPlainTextEdit>(QStringLiteral("txtRanges"), 1);
    for (const int points : {8, 14}) {
        SCOPED_TRACE(points);
        window().SetFontSize(points);
        window().Tree_NodeClick(QStringLiteral("P001"));
        window().Timer1_Timer();
        frame->resize(1, 1);  // the window at its smallest
        settle();
        const QString ranges = StatusPanels::Compute(StatusPanels::FromSensor(*frmSensor::CurrentSensor()))
                                   .ranges.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        ASSERT_FALSE(ranges.isEmpty());
        drop->click();
        settle();
        EXPECT_TRUE(window().rect().contains(extra->geometry()));
        EXPECT_EQ(clippedTexts(&window()), QStringList());
        // Every range can be read: whole in the label, or in the list, which then scrolls.
        if (!label->isHidden()) {
            EXPECT_EQ(label->text(), ranges);
        } else {
            EXPECT_EQ(list->toPlainText(), ranges);
            EXPECT_GT(list->verticalScrollBar()->maximum() + list->horizontalScrollBar()->maximum(), 0);
        }
        drop->click();
    }
}


TEST_F(DemoWindowTest, EveryTextFitsTheDetailsDroppedDownForEachDemoInstrument)
{
    openOnDemo();
    auto* drop = control<QAbstractButton>(QStringLiteral("chkDrop"));
    auto* extra = control<QWidget>(QStringLiteral("picPanelExtra"));
    const QStringList keys = instrumentKeys();
    ASSERT_GE(keys.size(), 3);
    for (const QString& key : keys) {
        SCOPED_TRACE(qPrintable(key));
        select(key);
        ASSERT_TRUE(drop->isVisibleTo(&window()));
        QTest::mouseClick(drop, Qt::LeftButton);
        settle();
        ASSERT_TRUE(extra->isVisibleTo(&window()));
        // Every line of every label whole within its label, every label within the drop-down,
        // the drop-down within the window.
        EXPECT_EQ(clippedTexts(&window()), QStringList());
        QTest::mouseClick(drop, Qt::LeftButton);
        EXPECT_FALSE(extra->isVisibleTo(&window()));
    }
}

TEST_F(DemoWindowTest, EveryColumnOfTheDemoReadingsShowsInFullWhenTheWindowFirstOpens)
{
    openOnDemo();
    QMdiSubWindow* sub = frame();
    ASSERT_NE(sub, nullptr);
    const QRect room = sub->mdiArea()->viewport()->rect();
    for (const QString& key : instrumentKeys()) {
        SCOPED_TRACE(qPrintable(key));
        select(key);
        EXPECT_TRUE(room.contains(sub->geometry())) << sub->geometry().width() << " x " << sub->geometry().height();
        // Every heading whole, unless the window already spans the main window's area.
        if (sub->width() < room.width()) {
            EXPECT_EQ(headingsOutOfView(), QStringList());
        }
        EXPECT_EQ(clippedTexts(&window()), QStringList());
    }

    // A size the user gives the window is kept: other instruments do not grow it again, and the
    // next opening restores it.
    const QSize chosen(sub->width() - 40, sub->height() - 20);
    sub->resize(chosen);
    settle();
    for (const QString& key : instrumentKeys()) {
        select(key);
        EXPECT_EQ(sub->size(), chosen) << qPrintable(key);
    }
    window().CloseWindow();
    settle();
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    settle();
    ASSERT_NE(frame(), nullptr);
    for (const QString& key : instrumentKeys()) {
        select(key);
        EXPECT_EQ(frame()->size(), chosen) << qPrintable(key);
    }
}
