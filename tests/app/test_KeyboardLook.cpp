// What a keyboard user sees of where the keys are and what the program does, at 1024 x 768: a
// visible focus frame on the push button that has the focus, and the main window's progress bar,
// dial-out banner and the child windows' scroll bars left in view by the windows that open over
// them (the communication log, the Modbus statistics, the banner itself).

#include "KeyboardUser.h"

#include "sensorwindow/frmSensor.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

// Pixels inside a button's border (Inset pixels in from its edge) that differ strongly (by more
// than a third of full brightness) between two pictures of it.
int strongInnerChanges(const QImage& a, const QImage& b, int inset)
{
    int count = 0;
    for (int y = inset; y < a.height() - inset; ++y)
        for (int x = inset; x < a.width() - inset; ++x)
            if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 85)
                ++count;
    return count;
}

QRect onScreen(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

}  // namespace

TEST(KeyboardLook, ThePushButtonWithTheFocusShowsAFocusFrame)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    // The new password's dialog (test mode asks for no old one): its OK with the focus and
    // without it.
    bool seen = false;
    keys.whenOpen(QStringLiteral("frmPassword"), [&](QWidget* dialog) {
        seen = true;
        keys.press({Qt::Key_Tab, Qt::Key_Tab});
        ASSERT_EQ(keys.focusName(), QStringLiteral("cmdOK"));
        auto* ok = p.control<QPushButton>(dialog, QStringLiteral("cmdOK"));
        ASSERT_NE(ok, nullptr);
        const QImage focused = ok->grab().toImage();
        keys.press(Qt::Key_Tab);
        ASSERT_EQ(keys.focusName(), QStringLiteral("cmdCancel"));
        const QImage unfocused = ok->grab().toImage();
        ASSERT_EQ(focused.size(), unfocused.size());
        // A frame around the caption, inside the border: at least a dotted line's worth along
        // the button's width, where the caption itself is the same in both pictures.
        EXPECT_GT(strongInnerChanges(focused, unfocused, 3), ok->width() / 2);
        keys.press(Qt::Key_Escape);
    });
    keys.press({Qt::ALT | Qt::Key_O, Qt::Key_P});  // Options > Change Password...
    EXPECT_TRUE(seen);
}

TEST(KeyboardLook, TheLogAndStatisticsWindowsLeaveTheProgressBarAndTheBannerInView)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    Main& main = p.main();
    // Diagnostic > Log Communications to Window, then Diagnostic > Modbus Statistics.
    keys.press({Qt::ALT | Qt::Key_D, Qt::Key_L});
    QWidget* log = nullptr;
    QWidget* statistics = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->objectName() == QLatin1String("frmLog"))
            log = w;
    }
    ASSERT_NE(log, nullptr);
    p.program.mainInFront();
    keys.press({Qt::ALT | Qt::Key_D, Qt::Key_S});
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String("frmStatistics"))
            statistics = w;
    ASSERT_NE(statistics, nullptr);

    // A scan's progress bar and a dial-out's banner, as they show.
    main.ShowProgress(true);
    main.ShowDialout(true);
    MenuProgram::settle();
    auto* bar = main.findChild<QProgressBar*>(QStringLiteral("pbProgress"));
    auto* banner = main.findChild<QFrame*>(QStringLiteral("picDialout"));
    ASSERT_TRUE(bar && banner);
    ASSERT_TRUE(bar->isVisible() && banner->isVisible());
    for (QWidget* w : {log, statistics}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_FALSE(w->frameGeometry().intersects(onScreen(bar)));
        EXPECT_FALSE(w->frameGeometry().intersects(onScreen(banner)));
        EXPECT_FALSE(w->frameGeometry().intersects(onScreen(main.statusBar())));
        EXPECT_GT(w->height(), 50);
    }
}

TEST(KeyboardLook, TheDialOutBannerLeavesTheFileDisplaysScrollBarInView)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    Main& main = p.main();
    // F6 with no file shown asks for one.
    p.program.env.prompts.answerFiles({p.sessionFile()});
    keys.press(Qt::Key_F6);
    QMdiSubWindow* data = nullptr;
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        if (sub->widget()->objectName() == QLatin1String("frmData"))
            data = sub;
    ASSERT_NE(data, nullptr);
    const QRect area = main.mdiArea()->viewport()->rect();
    ASSERT_TRUE(area.contains(data->geometry()));
    // The window reaches the area's bottom, as a File Display window of many rows does.
    data->setGeometry(data->x(), data->y(), data->width(), area.height() - data->y());

    main.ShowDialout(true);
    MenuProgram::settle();
    const QRect shrunk = main.mdiArea()->viewport()->rect();
    ASSERT_LT(shrunk.height(), area.height());
    EXPECT_TRUE(shrunk.contains(data->geometry()));
    // The grid's sideways scroll bar, where the grid has one, stands in the area.
    auto* grid = data->widget()->findChild<QTableWidget*>(QStringLiteral("gridData"));
    ASSERT_NE(grid, nullptr);
    const QScrollBar* sideways = grid->horizontalScrollBar();
    if (sideways->isVisible())
        EXPECT_TRUE(main.mdiArea()->viewport()->rect().contains(
            QRect(sideways->mapTo(main.mdiArea()->viewport(), QPoint(0, 0)), sideways->size())));
}
