// The Display Setup dialog's wiring: clicks, the in-cell editor and its keys, the buttons.

#include "Locales.h"
#include "ModelCodes.h"
#include "OutputsFixture.h"
#include "ScalesTargetFake.h"

#include "graph/frmGraphScales.h"
#include "platform/AppSettings.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <cmath>

using namespace graphtest;
using namespace graph;

namespace {

class ScalesDialog : public OutputsTest {
protected:
    FakeScalesTarget target;
    std::unique_ptr<CSensor> sensor_;
    std::unique_ptr<frmGraphScales> dialog;

    ScalesDialog()
    {
        sensor_ = file(ModelCode::KXR, 4);
        open(sensor_->ChannelsUsedCount());
    }
    // A new dialog on the file's first Channels channels, shown and active.
    void open(int channels)
    {
        std::array<int, kMaxAxes> codes{}, selections{}, digits{};
        LimitsTable limits{};
        for (int i = 1; i <= channels; ++i) {
            codes[i] = 1;
            selections[i] = Limit::FullScale;
            digits[i] = 1;
            limits[Limit::FullScale][i] = limits[Limit::User][i] = {0, 50};
            limits[Limit::Data][i] = {2, 8};
        }
        dialog = std::make_unique<frmGraphScales>(target);
        dialog->Load(*sensor_, codes, selections, limits, digits);
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        QCoreApplication::processEvents();
    }
    ~ScalesDialog() override { frmGraphScales::chooseColour = saved_; }

    QTableWidgetItem* item(int row, int column) { return dialog->grid()->item(row - 1, column); }
    void click(int row, int column)
    {
        const QRect r = dialog->grid()->visualItemRect(item(row, column));
        QTest::mouseClick(dialog->grid()->viewport(), Qt::LeftButton, {}, r.center());
    }
    QPushButton* button(const char* name) { return dialog->findChild<QPushButton*>(QLatin1String(name)); }
    // Where the focus is: the grid's current cell ("row,column" of the table) or the control.
    QString focusAt() const
    {
        QWidget* focus = QApplication::focusWidget();
        if (focus != dialog->grid())
            return focus ? focus->objectName() : QString();
        return QStringLiteral("%1,%2").arg(dialog->grid()->currentRow()).arg(dialog->grid()->currentColumn());
    }
    // Presses Key where the focus is, Count times, and lists where each press left it.
    QStringList presses(QKeyCombination key, int count)
    {
        QStringList seen;
        for (int i = 0; i < count; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
            seen << focusAt();
        }
        return seen;
    }

private:
    decltype(frmGraphScales::chooseColour) saved_ = frmGraphScales::chooseColour;
};

}  // namespace

TEST_F(ScalesDialog, ControlsAndRows)
{
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Display Setup"));
    for (const char* name : {"grid", "txtEdit", "txtScale", "cmdOK", "cmdCancel", "cmdApply"})
        EXPECT_NE(dialog->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(button("cmdCancel")->text(), QStringLiteral("Close"));
    EXPECT_EQ(dialog->grid()->rowCount(), sensor_->ChannelsUsedCount() + 1);
    EXPECT_EQ(item(1, 0)->text(), QStringLiteral("Time"));
    EXPECT_EQ(item(2, 4)->text(), QStringLiteral("0.0"));
}

TEST_F(ScalesDialog, ClicksToggleAndGreyTheRow)
{
    click(2, DisplaySetup::PlotCol);
    EXPECT_EQ(item(2, 1)->text(), QStringLiteral("No"));
    EXPECT_EQ(item(2, 7)->background().color(), QColor(224, 224, 224));
    click(2, DisplaySetup::Limits);
    EXPECT_EQ(item(2, 3)->text(), QStringLiteral("Full Scale"));
    click(2, DisplaySetup::PlotCol);
    click(2, DisplaySetup::Limits);
    EXPECT_EQ(item(2, 3)->text(), QStringLiteral("Data"));
    EXPECT_EQ(item(2, 4)->text(), QStringLiteral("2.0"));

    // A colour chosen in the colour dialog paints the swatch; a cancel changes nothing.
    frmGraphScales::chooseColour = [](const QColor&, QWidget*) { return std::optional<QColor>(QColor(0, 0, 0)); };
    click(2, DisplaySetup::PlotColour);
    EXPECT_EQ(item(2, 7)->background().color(), QColor(1, 0, 0));
    frmGraphScales::chooseColour = [](const QColor&, QWidget*) { return std::optional<QColor>(); };
    click(2, DisplaySetup::GridColour);
    EXPECT_EQ(dialog->setup().swatch(2, 8), target.DefaultGridColor(1));
}

TEST_F(ScalesDialog, TheTimeRowShowsItsWindowReadablyOnGreyWhileAnUnplottedRowHidesItsTexts)
{
    // The contrast of two colours as screen readability guides measure it (1 to 21).
    const auto contrast = [](const QColor& a, const QColor& b) {
        const auto luminance = [](const QColor& c) {
            const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
        };
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    click(2, DisplaySetup::PlotCol);  // channel 1 no longer plotted
    for (const int column : {DisplaySetup::Min, DisplaySetup::Max}) {
        SCOPED_TRACE(column);
        QTableWidgetItem* time = item(DisplaySetup::kTimeRow, column);
        EXPECT_FALSE(time->text().isEmpty());
        EXPECT_EQ(time->background().color(), QColor(224, 224, 224));
        EXPECT_GE(contrast(time->foreground().color(), time->background().color()), 4.5);
        EXPECT_EQ(item(2, column)->foreground().color(), item(2, column)->background().color());
    }
}

TEST_F(ScalesDialog, EditorRefusesBadTextAndTabsBetweenMinAndMax)
{
    click(2, DisplaySetup::Min);
    QLineEdit* editor = dialog->editor();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(item(2, 3)->text(), QStringLiteral("User"));
    editor->setText(QStringLiteral("abc"));
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(env.prompts.texts(), QStringList{kNotNumericMessage});
    EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Critical);
    EXPECT_TRUE(editor->isVisible());
    {
        // A number with two readings is refused under the column's heading.
        testsupport::PinnedLocale german(QLocale(QLocale::German, QLocale::Germany));
        editor->setText(QStringLiteral("1.000"));
        QTest::keyClick(editor, Qt::Key_Tab);
        EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Min: \"1.000\" can mean 1000 or 1,000: type 1000 or 1,000."));
        EXPECT_TRUE(editor->isVisible());
    }

    editor->setText(QStringLiteral("60"));
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(env.prompts.texts().last(), kMinNotBelowMaxMessage);

    editor->setText(QStringLiteral("5"));
    QTest::keyClick(editor, Qt::Key_Tab);
    // Tab from Min edits Max of the same row.
    EXPECT_EQ(item(2, 4)->text(), QStringLiteral("5.0"));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), QStringLiteral("50.0"));
    QTest::keyClick(editor, Qt::Key_Backtab);
    EXPECT_EQ(editor->text(), QStringLiteral("5.0"));  // back on Min
    editor->setText(QStringLiteral("4"));
    QTest::keyClick(editor, Qt::Key_Tab);
    editor->setText(QStringLiteral("40"));
    QTest::keyClick(editor, Qt::Key_Tab);
    // Tab from Max goes to the Grid Lines column.
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(focusAt(), QStringLiteral("1,%1").arg(DisplaySetup::GridLinesCol));
    // Shift+Tab from Max goes to Min and from Min to the Limits column, whether it comes as
    // Backtab or as Tab with Shift; the row stays on User.
    for (const QKeyCombination back : {QKeyCombination(Qt::Key_Backtab), QKeyCombination(Qt::SHIFT | Qt::Key_Tab)}) {
        click(3, DisplaySetup::Max);
        QTest::keyClick(editor, back.key(), back.keyboardModifiers());
        ASSERT_TRUE(editor->isVisible());
        EXPECT_EQ(focusAt(), QStringLiteral("txtEdit"));
        EXPECT_EQ(dialog->grid()->currentColumn(), DisplaySetup::Min);
        QTest::keyClick(editor, back.key(), back.keyboardModifiers());
        EXPECT_FALSE(editor->isVisible());
        EXPECT_EQ(focusAt(), QStringLiteral("2,%1").arg(DisplaySetup::Limits));
        EXPECT_EQ(item(3, DisplaySetup::Limits)->text(), QStringLiteral("User"));
    }

    button("cmdOK")->click();
    EXPECT_EQ(target.selection[1], Limit::User);
    EXPECT_EQ(target.user[1][0], 4);
    EXPECT_EQ(target.user[1][1], 40);
    EXPECT_EQ(target.calls, (QStringList{"ZoomAllOut", "Rescale", "Paint 1 0"}));
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(ScalesDialog, TabWalksEveryCellThenGoesToOkCloseAndApply)
{
    for (const int channels : {1, static_cast<int>(sensor_->ChannelsUsedCount())}) {
        SCOPED_TRACE(channels);
        open(channels);
        QTableWidget* grid = dialog->grid();
        ASSERT_EQ(grid->rowCount(), channels + 1);
        ASSERT_EQ(focusAt(), QStringLiteral("0,1"));
        // One cell to the right per Tab, from a row's Grid column to the next row's Plot column,
        // and from the last row's Grid column to OK, the default button.
        QStringList walk;
        for (int row = 0; row < grid->rowCount(); ++row)
            for (int column = DisplaySetup::PlotCol; column < DisplaySetup::kColumns; ++column)
                walk << QStringLiteral("%1,%2").arg(row).arg(column);
        walk.removeFirst();
        walk << QStringLiteral("cmdOK");
        EXPECT_EQ(presses(Qt::Key_Tab, static_cast<int>(walk.size())), walk);
        ASSERT_TRUE(button("cmdOK")->isDefault());
        // The buttons in their own order, which is not the order they stand in; back in the grid
        // at its last cell, Tab goes on to OK.
        const QString last = QStringLiteral("%1,8").arg(channels);
        EXPECT_EQ(presses(Qt::Key_Tab, 5), (QStringList{"cmdCancel", "cmdApply", "txtScale", last, "cmdOK"}));
    }
    const auto x = [&](const char* name) { return button(name)->mapTo(dialog.get(), QPoint(0, 0)).x(); };
    EXPECT_LT(x("cmdCancel"), x("cmdOK"));
    EXPECT_LT(x("cmdOK"), x("cmdApply"));
}

TEST_F(ScalesDialog, ShiftTabLeavesTheGridAtOnce)
{
    QTest::keyClick(dialog->grid(), Qt::Key_Right);
    ASSERT_EQ(focusAt(), QStringLiteral("0,2"));
    // Shift+Tab as Backtab or as Tab with Shift; the hidden editor takes no stop, and the cell
    // the grid had is where it comes back to.
    for (const QKeyCombination back : {QKeyCombination(Qt::Key_Backtab), QKeyCombination(Qt::SHIFT | Qt::Key_Tab)})
        EXPECT_EQ(presses(back, 5), (QStringList{"txtScale", "cmdApply", "cmdCancel", "cmdOK", "0,2"}));
}

TEST_F(ScalesDialog, TheTimeWindowCannotBeEdited)
{
    // The time row offers grid lines and colours only: neither a click, F2 nor a typed digit
    // opens the editor on its Min or Max, and the row keeps its window.
    for (const int column : {DisplaySetup::Min, DisplaySetup::Max}) {
        SCOPED_TRACE(column);
        const QString shown = item(DisplaySetup::kTimeRow, column)->text();
        click(DisplaySetup::kTimeRow, column);
        QTest::keyClick(dialog->grid(), Qt::Key_F2);
        QTest::keyClick(dialog->grid(), Qt::Key_5);
        EXPECT_FALSE(dialog->editor()->isVisible());
        EXPECT_EQ(focusAt(), QStringLiteral("0,%1").arg(column));
        EXPECT_EQ(item(DisplaySetup::kTimeRow, column)->text(), shown);
    }
}

TEST_F(ScalesDialog, CloseLeavesGraphAndSettingsAlone)
{
    click(2, DisplaySetup::PlotCol);
    click(2, DisplaySetup::Max);
    button("cmdCancel")->click();
    EXPECT_TRUE(target.calls.isEmpty());
    EXPECT_TRUE(target.plot[1]);
    EXPECT_FALSE(AppSettings::Contains("Graph", "Plot1"));
    EXPECT_TRUE(env.prompts.shown.empty());
}

TEST_F(ScalesDialog, EveryRowShowsInFull)
{
    QCoreApplication::processEvents();
    QTableWidget* grid = dialog->grid();
    // The last row's bottom within the grid's visible area, so no row is cut or scrolled away.
    const int last = grid->rowCount() - 1;
    EXPECT_LE(grid->rowViewportPosition(last) + grid->rowHeight(last), grid->viewport()->height());
    EXPECT_GE(grid->rowViewportPosition(0), 0);
    EXPECT_FALSE(grid->verticalScrollBar()->isVisible());
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
}
