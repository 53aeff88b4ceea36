// The statistics panel's cells per model, and the view options kept in the settings.

#include "ModelCodes.h"
#include "OutputsFixture.h"

#include "graph/GraphStatistics.h"
#include "graph/GraphViewOptions.h"
#include "link/UtilsFormats.h"
#include "platform/AppSettings.h"

using namespace graphtest;
using namespace graph;

namespace {

class Statistics : public OutputsTest {};

}  // namespace

TEST_F(Statistics, CellsPerModel)
{
    // The last two headings depend on the model; the first seven are shared and are compared with
    // StatisticsHeadings.
    struct Case {
        int model;
        const char* col7;
        const char* col8;
    };
    for (const Case c : {Case{ModelCode::KP40, "Gain", "Offset"}, {ModelCode::KXR, "Element", "Field Cal"},
                         {ModelCode::KC40, "Element", "Field Cal"}, {ModelCode::KC44, "Element", "Field Cal"},
                         {ModelCode::MVQE, "Element", "Field Cal"}}) {
        SCOPED_TRACE(ModelCode::Name(c.model));
        auto s = file(c.model, 4, [](sim::LoggingInstrument& inst) {
            // Index 1 here is the channel shown in row 2. For the KC models, item 1 is the
            // temperature, item 2 selects the kind of compensation and item 3 is the coefficient
            // printed after TC=.
            sim::setFieldItem(inst, 1, 1, 25);
            sim::setFieldItem(inst, 1, 2, 0);
            sim::setFieldItem(inst, 1, 3, 1.91);
            // Index 0 feeds row 1; on the KP40 its items 1 and 2 are read back as gain and offset.
            sim::setFieldItem(inst, 0, 1, -1.00012345);
            sim::setFieldItem(inst, 0, 2, 0.5);
        });
        const int n = s->ChannelsUsedCount();
        // Row 2 is read below, so a file with a single used channel would make the test
        // meaningless.
        ASSERT_GE(n, 2);
        const StatisticsTable t = BuildStatistics(*s, n);
        ASSERT_EQ(t.rowCount(), n + 1);
        EXPECT_EQ(t.rows[0].mid(0, 7), StatisticsHeadings().mid(0, 7));
        EXPECT_EQ(t.cell(0, 7), QLatin1String(c.col7));
        EXPECT_EQ(t.cell(0, 8), QLatin1String(c.col8));
        for (int r = 1; r <= n; ++r) {
            // Two numberings meet here: the data figures go by position among the used channels,
            // while headers, units and calibration go by the channel number that ChannelMap
            // returns for that position.
            const int ch = s->ChannelMap(r - 1);
            // Variance and deviation get one decimal more than the channel's values: a channel
            // shown with 2 places gives 3 here.
            const int spread = s->ChannelUnitsDecPlaces(ch) + 1;
            ASSERT_EQ(t.rows[r].size(), 9);
            EXPECT_EQ(t.cell(r, 0), s->ChannelHeader(ch));
            EXPECT_EQ(t.cell(r, 1), s->ChannelRangeText(ch));
            EXPECT_EQ(t.cell(r, 2), s->FormatChannelValue(ch, s->DataMin(r - 1)));
            EXPECT_EQ(t.cell(r, 3), s->FormatChannelValue(ch, s->DataMax(r - 1)));
            EXPECT_EQ(t.cell(r, 4), s->FormatChannelValue(ch, s->DataMean(r - 1)));
            EXPECT_EQ(t.cell(r, 5), QString::number(s->DataVariance(r - 1), 'f', spread));
            EXPECT_EQ(t.cell(r, 6), QString::number(s->DataStdDev(r - 1), 'f', spread));
            if (c.model == ModelCode::KP40) {
                EXPECT_EQ(t.cell(r, 7), QString::number(s->FieldCal(ch, 1), 'f', 7));
                // The offset is converted to the channel's units with the help of the gain, so
                // both items are passed.
                EXPECT_EQ(t.cell(r, 8), s->ConvertOffsetToUnits(s->FieldCal(ch, 1), s->FieldCal(ch, 2), ch));
            } else if (!(r == 2 && (c.model == ModelCode::KC40 || c.model == ModelCode::KC44))) {
                EXPECT_EQ(t.cell(r, 7), s->ChannelElementText(ch));
                EXPECT_EQ(t.cell(r, 8), Utils::FormatDateTimeShort(s->FieldCal(ch, 0)));
            }
        }
        // The stored -1.00012345 has eight decimals, so the pattern fixes the sign and the leading
        // digits and leaves the last four open.
        if (c.model == ModelCode::KP40) {
            // 7 decimals, minus sign.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^-1\\.000\\d{4}$")).match(t.cell(1, 7)).hasMatch())
                << t.cell(1, 7).toStdString();
        }
        if (c.model == ModelCode::KC40 || c.model == ModelCode::KC44) {
            EXPECT_EQ(t.cell(2, 7), QStringLiteral("25 °C / TC= 1.91"));
        }
    }
}

TEST_F(Statistics, ConductivityCompensationTextAndSingleChannel)
{
    auto s = file(ModelCode::KC40, 3, [](sim::LoggingInstrument& inst) {
        sim::setFieldItem(inst, 1, 1, 20.5);
        // With item 2 set to 1 the text names nLFn and shows no coefficient; the 0 in the test
        // above gave TC= 1.91.
        sim::setFieldItem(inst, 1, 2, 1);
    });
    EXPECT_EQ(BuildStatistics(*s, s->ChannelsUsedCount()).cell(2, 7), QStringLiteral("20.5 °C / nLFn"));
    // With a single channel there is no second row to hold it.
    const StatisticsTable one = BuildStatistics(*s, 1);
    ASSERT_EQ(one.rowCount(), 2);
    // The only row must keep its ordinary element text and not take on the compensation text meant
    // for row 2.
    EXPECT_EQ(one.cell(1, 7), s->ChannelElementText(s->ChannelMap(0)));
}

TEST_F(Statistics, FixedColumnsTakeTheirWidestTextPlus145)
{
    StatisticsTable t;
    t.rows = {StatisticsHeadings(), {"Pressure (m)", "0-10", "", "", "", "", "", "Element long", "x"}};
    // 100 twips per character.
    const auto widths = FixedColumnWidths(t, [](const QString& s) { return s.size() * 100.0; });
    // The result covers columns 0, 1, 7 and 8. "Pressure (m)" has 12 characters, so 1200 + 145 =
    // 1345; "0-10" would give only 545, so the longer heading decides and gives 645.
    EXPECT_EQ(widths, (std::vector<int>{1345, 645, 1345, 745}));
}

TEST_F(Statistics, ViewOptionsRoundTripThroughTheSettings)
{
    // Defaults when nothing is stored: Grid and In Color on.
    EXPECT_EQ(LoadViewOptions(), (ViewOptionSet{false, false, true, false, true}));
    SaveViewOption(ViewOption::Notes, true);
    SaveViewOption(ViewOption::Grid, false);
    SaveViewOption(ViewOption::DataPoints, true);
    EXPECT_EQ(AppSettings::GetText("Graph", "Note"), QStringLiteral("True"));
    EXPECT_EQ(AppSettings::GetText("Graph", "Grid"), QStringLiteral("False"));
    EXPECT_EQ(AppSettings::GetText("Graph", "Points"), QStringLiteral("True"));
    EXPECT_EQ(LoadViewOptions(), (ViewOptionSet{true, false, false, true, true}));
    // An unreadable value falls back to the default.
    AppSettings::SaveText("Graph", "InColor", "maybe");
    // Saving writes "True" with a capital, but reading accepts lower case too. InColor, stored as
    // "maybe", comes back as its default, on.
    AppSettings::SaveText("Graph", "Statistics", "true");
    EXPECT_EQ(LoadViewOptions(), (ViewOptionSet{true, true, false, true, true}));
}
