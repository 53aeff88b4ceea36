// Display Setup's model: the cells it shows, its toggles and edits, validation and Apply.

#include "ModelCodes.h"
#include "OutputsFixture.h"
#include "ScalesTargetFake.h"

#include "graph/DisplaySetup.h"
#include "graph/frmGraphScales.h"
#include "link/UtilsFormats.h"
#include "platform/AppSettings.h"
#include "platform/FileWrite.h"

#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>

#include <unistd.h>

using namespace graphtest;
using namespace graph;

namespace {

// Feeds a sensor read from a made file, hand-set limits and the fake target into one DisplaySetup.
// The tables are indexed by axis, with 0 for time, while setup's rows start with a header row, so
// row 1 is time and row 2 is channel 1. The tables are members so that a test can fill them
// itself, as the refusal test does, or hand them to the dialog.
class Setup : public OutputsTest {
protected:
    FakeScalesTarget target;
    std::array<int, kMaxAxes> codes{}, selections{}, digits{};
    LimitsTable limits{};
    std::unique_ptr<CSensor> sensor_;
    DisplaySetup setup;

    // A file of N channels: full scale 0..100 x axis, data 1..9, user the full scale, time
    // window 45000..45001.
    void load(int model = ModelCode::KXR)
    {
        sensor_ = file(model, 4);
        const int n = sensor_->ChannelsUsedCount();
        for (int i = 1; i <= n; ++i) {
            codes[i] = sensor_->ChannelCode(sensor_->ChannelMap(i - 1));
            selections[i] = Limit::FullScale;
            digits[i] = 2;
            // The upper limit grows with the channel, 100 for the first and 200 for the second, so
            // a pair taken from the wrong channel is noticed.
            limits[Limit::Current][i] = limits[Limit::FullScale][i] = {0, 100.0 * i};
            limits[Limit::Data][i] = {1, 9};
            limits[Limit::User][i] = {0, 100.0 * i};
        }
        limits[Limit::Current][0] = {45000, 45001};
        setup.Load(*sensor_, codes, selections, limits, digits, target);
    }
    QStringList row(int r) const
    {
        QStringList out;
        for (int c = 0; c < DisplaySetup::kColumns; ++c)
            out << setup.text(r, c);
        return out;
    }
};

}  // namespace

TEST_F(Setup, RowsShowTimeAndEveryChannel)
{
    load();
    const int n = sensor_->ChannelsUsedCount();
    ASSERT_EQ(setup.rowCount(), n + 2);
    EXPECT_EQ(setup.text(0, 2), QStringLiteral("Legend\r\nPosition"));
    EXPECT_EQ(setup.text(0, 3), QStringLiteral("\r\nLimits"));
    EXPECT_EQ(row(1), (QStringList{"Time", "", "", "", Utils::FormatDateTime(45000), Utils::FormatDateTime(45001),
                                   "Yes", "", ""}));
    EXPECT_EQ(row(2), (QStringList{sensor_->ChannelHeader(sensor_->ChannelMap(0)), "Yes", "Left", "Full Scale",
                                   "0.00", "100.00", "Yes", "", ""}));
    // Row 3 is channel 2, an even axis, which the fake places on the right.
    EXPECT_EQ(setup.text(3, 2), QStringLiteral("Right"));
    for (int c = 1; c <= 5; ++c)
        EXPECT_TRUE(setup.greyed(1, c)) << c;
    EXPECT_FALSE(setup.greyed(1, 6));
    EXPECT_EQ(setup.swatch(2, 7), target.plotColour[1]);
    EXPECT_EQ(setup.swatch(2, 8), target.gridColour[1]);
    EXPECT_FALSE(setup.swatch(2, 6).has_value());
}

TEST_F(Setup, ClicksFollowThePlotState)
{
    load();
    // Limits cycle Full Scale -> Data -> User -> Full Scale, each showing its own pair.
    QStringList seen;
    // load() starts on Full Scale, so three clicks pass through Data and User and end where they
    // began.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(setup.Toggle(2, DisplaySetup::Limits), DisplaySetup::Click::Changed);
        seen << setup.text(2, 3) + " " + setup.text(2, 4) + " " + setup.text(2, 5);
    }
    EXPECT_EQ(seen, (QStringList{"Data 1.00 9.00", "User 0.00 100.00", "Full Scale 0.00 100.00"}));

    EXPECT_EQ(setup.Toggle(2, DisplaySetup::Position), DisplaySetup::Click::Changed);
    EXPECT_EQ(setup.text(2, 2), QStringLiteral("Right"));
    // Not plotted: the row greys and nothing but Plot answers a click.
    EXPECT_EQ(setup.Toggle(2, DisplaySetup::PlotCol), DisplaySetup::Click::Changed);
    EXPECT_EQ(setup.text(2, 1), QStringLiteral("No"));
    for (int c = 2; c <= 8; ++c)
        EXPECT_TRUE(setup.greyed(2, c)) << c;
    // Columns 4 and 5 are left out because they hold the limits, which are edited rather than
    // toggled; CanEdit covers Min below.
    for (int c : {2, 3, 6, 7, 8})
        EXPECT_EQ(setup.Toggle(2, c), DisplaySetup::Click::Nothing) << c;
    EXPECT_FALSE(setup.CanEdit(2, DisplaySetup::Min));
    // Plotting the channel again brings back its colour and the side chosen before, so greying a
    // row must not discard its state.
    EXPECT_EQ(setup.Toggle(2, DisplaySetup::PlotCol), DisplaySetup::Click::Changed);
    EXPECT_FALSE(setup.greyed(2, 7));
    EXPECT_EQ(setup.swatch(2, 7), target.plotColour[1]);
    EXPECT_EQ(setup.text(2, 2), QStringLiteral("Right"));
    // The time row has grid lines and colours only.
    EXPECT_EQ(setup.Toggle(1, DisplaySetup::PlotCol), DisplaySetup::Click::Nothing);
    EXPECT_EQ(setup.Toggle(1, DisplaySetup::GridLinesCol), DisplaySetup::Click::Changed);
    EXPECT_EQ(setup.text(1, 6), QStringLiteral("No"));
    EXPECT_EQ(setup.Toggle(1, DisplaySetup::PlotColour), DisplaySetup::Click::ChoosePlotColour);
    EXPECT_EQ(setup.Toggle(0, 1), DisplaySetup::Click::Nothing);
}

TEST_F(Setup, BlackPlotColourIsStoredAsOneAndTheGridFollows)
{
    load();
    setup.SetPlotColour(2, 0, target);
    EXPECT_EQ(setup.swatch(2, 7), 1u);
    // The grid shade comes from the stored 1 and not from the 0 passed in: the fake gives 0x7F7F80
    // for 1 but 0x7F7F7F for 0.
    EXPECT_EQ(setup.swatch(2, 8), target.DefaultGridColor(1));
    setup.SetGridColour(2, 0x00FF00);
    EXPECT_EQ(setup.swatch(2, 8), 0x00FF00u);
    EXPECT_EQ(setup.swatch(2, 7), 1u);
}

TEST_F(Setup, EditingSwitchesToUserWithTheShownPair)
{
    load();
    setup.Toggle(2, DisplaySetup::Limits);  // Data 1..9
    ASSERT_TRUE(setup.CanEdit(2, DisplaySetup::Min));
    // The edit starts from the Data pair on show, 1 to 9, and replaces the former User pair of 0
    // to 100. A commit to Min alone must therefore leave 9 as Max.
    setup.BeginEdit(2);
    EXPECT_EQ(setup.text(2, 3), QStringLiteral("User"));
    EXPECT_EQ(setup.CommitEdit(2, DisplaySetup::Min, QStringLiteral("2.5")), DisplaySetup::Edit::Stored);
    // The Max shown is the one applied.
    EXPECT_EQ(setup.text(2, 4), QStringLiteral("2.50"));
    EXPECT_EQ(setup.text(2, 5), QStringLiteral("9.00"));

    struct Case {
        int column;
        const char* text;
        DisplaySetup::Edit result;
    };
    // The refusals run against 2.5 to 9 and must not alter it, so the one accepted value comes
    // last. Equal limits are refused on both sides, and " -1 " fails on order rather than as text,
    // which shows that blanks around a number are accepted.
    for (const Case c : {Case{DisplaySetup::Min, "abc", DisplaySetup::Edit::NotNumeric},
                         {DisplaySetup::Min, "", DisplaySetup::Edit::NotNumeric},
                         {DisplaySetup::Max, "inf", DisplaySetup::Edit::NotNumeric},
                         {DisplaySetup::Min, "9", DisplaySetup::Edit::NotBelowMax},
                         {DisplaySetup::Max, "2.5", DisplaySetup::Edit::NotBelowMax},
                         {DisplaySetup::Max, " -1 ", DisplaySetup::Edit::NotBelowMax},
                         {DisplaySetup::Max, "12.5", DisplaySetup::Edit::Stored}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(setup.CommitEdit(2, c.column, QString::fromUtf8(c.text)), c.result);
    }
    EXPECT_EQ(setup.text(2, 4), QStringLiteral("2.50"));
    EXPECT_EQ(setup.text(2, 5), QStringLiteral("12.50"));
    // A row already on User keeps its own pair when an edit begins.
    setup.BeginEdit(2);
    EXPECT_EQ(setup.userLimit(2, 0), 2.5);
    EXPECT_EQ(setup.userLimit(2, 1), 12.5);
}

TEST_F(Setup, ApplyHandsEverythingOverAndStoresTheAppearance)
{
    load();
    const int n = setup.channelCount();
    setup.Toggle(2, DisplaySetup::Limits);  // Data
    setup.Toggle(3, DisplaySetup::PlotCol);  // not plotted
    setup.Toggle(1, DisplaySetup::GridLinesCol);
    setup.SetPlotColour(2, 0x0000FF, target);
    setup.BeginEdit(2);  // User, 1..9
    ASSERT_EQ(setup.CommitEdit(2, DisplaySetup::Max, QStringLiteral("7")), DisplaySetup::Edit::Stored);

    ASSERT_TRUE(setup.Apply(target));
    // LimitUser and LimitSelect leave no entry in the log, so it shows just that the view is
    // zoomed out, rescaled and painted in this order.
    EXPECT_EQ(target.calls, (QStringList{"ZoomAllOut", "Rescale", "Paint 1 0"}));
    EXPECT_EQ(target.plotColour[1], 0x0000FFu);
    EXPECT_EQ(target.gridColour[1], target.DefaultGridColor(0x0000FF));
    EXPECT_FALSE(target.gridLines[0]);
    EXPECT_FALSE(target.plot[2]);
    EXPECT_EQ(target.selection[1], Limit::User);
    EXPECT_EQ(target.user[1][0], 1);
    EXPECT_EQ(target.user[1][1], 7);
    EXPECT_EQ(target.selection[2], Limit::FullScale);
    // Channel 2 was not edited, yet its User pair is handed over too: 100 times 2 from load().
    EXPECT_EQ(target.user[2][1], 200);

    // Colours are stored as decimal text and switches as True or False.
    EXPECT_EQ(AppSettings::GetText("Graph", "PlotColor1"), QString::number(0x0000FF));
    EXPECT_EQ(AppSettings::GetText("Graph", "GridLines0"), QStringLiteral("False"));
    EXPECT_EQ(AppSettings::GetText("Graph", "Plot2"), QStringLiteral("False"));
    EXPECT_EQ(AppSettings::GetText("Graph", "OnLeft1"), QStringLiteral("True"));
    EXPECT_EQ(AppSettings::GetText("Graph", QStringLiteral("GridColor%1").arg(n)), QString::number(0xC0C0C0));
    EXPECT_FALSE(AppSettings::Contains("Graph", "Plot0"));
    EXPECT_FALSE(AppSettings::Contains("Graph", QStringLiteral("PlotColor%1").arg(n + 1)));
}

TEST_F(Setup, OkStoresEveryAxisInOneSave)
{
    load();
    // Every file put in place is taken to the disk once: the writes of the settings file, counted.
    static int writes = 0;
    // A static outlives the test body, so a repeated run in one process must start from 0 again;
    // being static also lets the lambda count without a capture.
    writes = 0;
    platform::SetFileSync([](int descriptor) {
        ++writes;
        return ::fsync(descriptor);
    });
    frmGraphScales dialog(target);
    dialog.Load(*sensor_, codes, selections, limits, digits);
    dialog.show();
    QTableWidget* grid = dialog.grid();
    // The grid has no row for the model's header row, so its row numbers are one less than the
    // model's; show() comes first so that the cell has a place to click.
    const QRect cell = grid->visualItemRect(grid->item(DisplaySetup::kTimeRow - 1, DisplaySetup::GridLinesCol));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    dialog.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    // Put back before the checks, so that later writes are no longer counted.
    platform::SetFileSync(nullptr);

    EXPECT_EQ(writes, 1);
    const int n = setup.channelCount();
    QSettings whole(env.places->settingsFile(), QSettings::IniFormat);
    QStringList keys = whole.allKeys();
    // Both lists are sorted the same way, so this compares which keys exist. Two channels would
    // give 13: three for time and five for each channel.
    keys.sort();
    // The colours and grid lines of the time axis and every channel, and whether and on which side
    // each channel is plotted.
    QStringList expected;
    for (int i = 0; i <= n; ++i) {
        expected << QStringLiteral("Graph/PlotColor%1").arg(i) << QStringLiteral("Graph/GridColor%1").arg(i)
                 << QStringLiteral("Graph/GridLines%1").arg(i);
        if (i > 0)
            expected << QStringLiteral("Graph/Plot%1").arg(i) << QStringLiteral("Graph/OnLeft%1").arg(i);
    }
    expected.sort();
    EXPECT_EQ(keys, expected);
    // mid(6) drops the leading "Graph/", as GetText takes section and key apart.
    for (const QString& key : keys)
        EXPECT_EQ(whole.value(key).toString(), AppSettings::GetText(QStringLiteral("Graph"), key.mid(6))) << key.toStdString();
    EXPECT_EQ(whole.value(QStringLiteral("Graph/GridLines0")).toString(), QStringLiteral("False"));
}

TEST_F(Setup, ApplyRefusesUserLimitsNotInOrder)
{
    // load() would overwrite this pair, so the test fills the tables itself. Equal limits count as
    // out of order; channel 1 is row 2, which InvalidRow reports.
    limits[Limit::User][1] = {5, 5};
    selections[1] = Limit::User;
    sensor_ = file(ModelCode::KXR, 4);
    for (int i = 1; i <= sensor_->ChannelsUsedCount(); ++i) {
        codes[i] = 1;
        if (i > 1)
            selections[i] = Limit::FullScale, limits[Limit::FullScale][i] = {0, 1};
    }
    setup.Load(*sensor_, codes, selections, limits, digits, target);
    EXPECT_EQ(setup.InvalidRow(), 2);
    // A refusal comes before any effect: the target's log stays empty and no colour is saved.
    EXPECT_FALSE(setup.Apply(target));
    EXPECT_TRUE(target.calls.isEmpty());
    EXPECT_FALSE(AppSettings::Contains("Graph", "PlotColor0"));
}
