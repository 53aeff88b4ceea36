// The Debug Channel Math grid as a table: rows and labels per model, the narrow and wide
// layouts, the value formats and grey cells, the stage rows, the tooltips, the clipboard text
// and the printout's pages.

#include "MathFixture.h"

#include "diagnostics/DebugMathGrid.h"
#include "link/UtilsFormats.h"

using namespace sensortest;
using namespace diagnostics;

namespace {

// Each test sets up the sensor through MathTest's helpers, builds the grid from it and checks
// cells by row and column. Row numbers written out as constants hold only for the model configured
// in that test, because the number of advanced and field items moves every row after them.
class Grid : public MathTest {};

// Both ends are included, so rows 1 to 10 give ten strings, blank separator rows among them.
QStringList column(const MathGrid& g, int c, int from, int to)
{
    QStringList out;
    for (int r = from; r <= to; ++r)
        out << g.text(r, c);
    return out;
}

}  // namespace

TEST_F(Grid, OldLayoutModelRowsAndLabels)
{
    configure(1, {{1, 3277}, {2, 1000}});
    const MathGrid g = BuildMathGrid(sensor, false);
    EXPECT_EQ(g.A, 8);
    EXPECT_EQ(g.F, 3);
    // Advanced items start at row 11. Eight of them fill rows 11 to 18 and row 19 separates, so
    // the field block starts at 11 + 8 + 1 = 20.
    EXPECT_EQ(g.fieldOffset, 20);
    // Three field rows (20 to 22), a separator (23) and the two unit rows (24 and 25) make 26.
    EXPECT_EQ(g.rows, 26);
    EXPECT_EQ(g.columns, 3);
    EXPECT_EQ(g.separators, (std::vector<int>{7, 10, 19, 23}));
    EXPECT_EQ(column(g, 0, 1, 10), (QStringList{"Counts", "Base Units", "AdvCal", "AdvUnits", "Field", "Units", "",
                                                "POffset", "PScale", ""}));
    EXPECT_EQ(column(g, 0, 11, 25), (QStringList{"Cal Date", "m2", "m1", "m0", "b3", "b2", "b1", "b0", "", "Cal Date",
                                                 "m", "b", "", "Units Slope", "Units Offset"}));
    EXPECT_TRUE(g.live);
    // The third field row, 20 + 2, is the calibration offset b. Its cells hold a line break, which
    // also affects the copied text.
    EXPECT_EQ(g.twoLineRow, 22);
    EXPECT_TRUE(g.text(22, 1).contains(QLatin1String("\r\n")));
    EXPECT_EQ(g.caption, QStringLiteral("Debug Channel Math - ") + sensor.SensorTypeText() + QLatin1Char(':') +
                             sensor.Description());
}

TEST_F(Grid, LabelListsPassOverTheEntryAtA)
{
    // Model 12 with ten advanced items: row 20 (entry 9) is empty, the field labels begin at 22.
    configure(12, {{2, 218}, {12, 100}});
    // The fixed row numbers below depend on this count: 11 + 10 + 1 = 22 for the field block. A
    // different count must stop the test here.
    ASSERT_EQ(sensor.AdvancedCalItemCount(), 10);
    const MathGrid g = BuildMathGrid(sensor, false);
    EXPECT_EQ(g.fieldOffset, 22);
    EXPECT_EQ(g.text(19, 0), QStringLiteral("/linear b"));
    EXPECT_EQ(g.text(20, 0), QString());
    EXPECT_EQ(g.text(22, 0), QStringLiteral("Cal Date"));
    EXPECT_EQ(g.text(23, 0), QStringLiteral("m"));
    EXPECT_EQ(g.twoLineRow, -1);

    // These models have no label list at all, so code that indexes the list has to allow for an
    // empty one.
    for (const int model : {0, 2, 8, 9, 13})
        EXPECT_TRUE(DebugMathLabels(model).isEmpty()) << model;
}

TEST_F(Grid, RadioModelHasOnlyItsLabelColumn)
{
    add(kAddress, 2);
    ASSERT_EQ(sensor.QueryInitialize(kAddress), stsOK);
    // With no channel used, both layouts shrink to the same single column. The fixed labels
    // remain, but row 11 has no date caption.
    for (const bool wide : {false, true}) {
        const MathGrid g = BuildMathGrid(sensor, wide);
        EXPECT_EQ(g.used, 0);
        EXPECT_EQ(g.columns, 1);
        EXPECT_EQ(g.text(2, 0), QStringLiteral("Base Units"));
        EXPECT_EQ(g.text(g.rows - 1, 0), QStringLiteral("Units Offset"));
        EXPECT_EQ(g.text(11, 0), QString());
        EXPECT_EQ(MathTooltip(sensor, g, 2, 0), QString());
    }
}

TEST_F(Grid, ValuesComeFromTheMappedChannel)
{
    // Channels 0 and 2 used: position 1 shows channel 2 everywhere.
    chooseUnit(1, "psi", 2, 0.5, 3);
    // The mask 0b101 leaves channel 1 out. Its distinct scale, 200, would show up in column 2 if
    // the grid used the position as the channel number.
    configure(5, {{1, 100, -3, 0, {1, 0}, {1.5, 0.25}}, {1, 200}, {1, 300, 7, 0, {1, 0}, {2, 0.125}}}, -1, 0b101);
    const MathGrid g = BuildMathGrid(sensor, false);
    ASSERT_EQ(g.used, 2);
    EXPECT_EQ(g.text(0, 2), sensor.ChannelHeader(2));
    EXPECT_EQ(g.text(8, 2), QStringLiteral("7"));
    EXPECT_EQ(g.text(9, 2), QStringLiteral("300"));
    EXPECT_EQ(g.text(8, 1), QStringLiteral("-3"));
    // Field item 1 with one decimal more than its own, no grouping; the unit rows as 0.0###.
    EXPECT_EQ(g.text(g.fieldOffset + 1, 2),
              QString::number(2.0, 'f', sensor.FieldCalDecPlaces(2, 1) + 1));
    EXPECT_EQ(g.text(g.rows - 2, 2), QStringLiteral("2.0"));
    EXPECT_EQ(g.text(g.rows - 1, 2), QStringLiteral("0.5"));
    // Item 0 of a calibration is its date, formatted as such. The grey checks below therefore
    // start at item 1.
    EXPECT_EQ(g.text(MathRow::AdvancedDate, 2), Utils::FormatDateTimeShort(sensor.AdvancedCal(2, 0)));
    // Model 5: the calibration offset on two lines.
    EXPECT_EQ(g.twoLineRow, g.fieldOffset + 2);
    // The first line gives the offset converted to the chosen unit, the second the stored 0.125
    // with the item's own decimals and label.
    EXPECT_EQ(g.text(g.twoLineRow, 2), sensor.ConvertOffsetToUnits(2, 0.125, 2) + QStringLiteral(" psi\r\n") +
                                           QString::number(0.125, 'f', sensor.FieldCalDecPlaces(2, 2)) +
                                           QLatin1Char(' ') + sensor.FieldCalUnitsLabel(2, 2));
    // Grey exactly where the item has no label on that channel.
    for (int k = 1; k < g.A; ++k)
        EXPECT_EQ(g.grey[std::size_t(11 + k)][2], sensor.AdvancedCalLabel(2, k).isEmpty()) << k;
    // Column 1 is position 0, hence channel 0, whereas the loop above checked column 2 against
    // channel 2.
    for (int k = 1; k < g.F; ++k)
        EXPECT_EQ(g.grey[std::size_t(g.fieldOffset + k)][1], sensor.FieldCalLabel(0, k).isEmpty()) << k;
}

TEST_F(Grid, WideLayoutGivesEveryChannelItsLabels)
{
    configure(5, {{1, 100}, {16, 218, 0, 0, kExactThermistor}});
    const MathGrid g = BuildMathGrid(sensor, true);
    ASSERT_EQ(g.columns, 4);
    for (const int labelColumn : {0, 2}) {
        EXPECT_EQ(g.text(1, labelColumn), QStringLiteral("Counts"));
        EXPECT_EQ(g.text(9, labelColumn), QStringLiteral("PScale"));
        EXPECT_EQ(g.text(11, labelColumn), QStringLiteral("Cal Date"));  // each date keeps its caption
        EXPECT_EQ(g.text(g.fieldOffset, labelColumn), QStringLiteral("Cal Date"));
        EXPECT_EQ(g.text(g.rows - 1, labelColumn), QStringLiteral("Units Offset"));
    }
    // Row 13 is advanced item 2 (11 + 2). Column 2 takes its label from channel 1, not from the
    // first channel's list.
    EXPECT_EQ(g.text(13, 2), sensor.AdvancedCalLabel(1, 2));
    EXPECT_EQ(g.text(g.fieldOffset + 1, 0), sensor.FieldCalLabel(0, 1));
    EXPECT_EQ(g.text(0, 3), sensor.ChannelHeader(1));
    // Wide columns come in label and value pairs, so position 1 has its label in column 2 and its
    // value in 2 * 1 + 1 = 3. In the narrow layout column 2 is already the value of position 1.
    EXPECT_EQ(ValueColumn(true, 1), 3);
    EXPECT_EQ(ColumnPosition(true, 2), 1);
    EXPECT_EQ(ColumnPosition(false, 2), 1);
}

TEST_F(Grid, StageTextsTooltipsAndCopy)
{
    chooseUnit(1, "psi", 1, 0, 3);
    configure(5, {{1, 100, 0, 0, {1, 0}, {1, 0}}});
    RegisterWords data = rec({12345});
    sensor.DecodeData(0, data);
    // 12345 counts over a scale of 100 give 123.45. Slopes of 1 and offsets of 0 carry that value
    // unchanged through the later stages, so only the formatting differs: grouped counts, four
    // decimals, then two.
    EXPECT_EQ(StageTexts(sensor, 0),
              (QStringList{"12,345", "123.4500", "123.4500", "123.4500", "123.4500", "123.45"}));

    MathGrid g = BuildMathGrid(sensor, false);
    const QStringList stages = StageTexts(sensor, 0);
    // MathCopyText receives only the grid, so the stage texts must be in rows 1 to 6 before it is
    // called.
    for (int s = 0; s < 6; ++s)
        g.set(1 + s, 1, stages.at(s));

    EXPECT_EQ(MathTooltip(sensor, g, 0, 1), QStringLiteral("  ") + g.text(0, 1) + QStringLiteral("  "));
    // Stage rows start at 1, so row 2 is described by result index 1.
    EXPECT_EQ(MathTooltip(sensor, g, 2, 1), QStringLiteral("  ") + sensor.ResultsDescription(0, 1) +
                                                QStringLiteral(" = 123.4500 ") + sensor.ResultsUnits(0, 1) +
                                                QStringLiteral("  "));
    EXPECT_EQ(MathTooltip(sensor, g, 2, 0), QString());
    // A row outside the grid yields an empty tooltip and must not be used as an index.
    EXPECT_EQ(MathTooltip(sensor, g, -1, 1), QString());
    EXPECT_EQ(MathTooltip(sensor, g, g.rows - 2, 1), QStringLiteral(" Units Slope = 1.0  "));
    // Advanced items show label and value only. The field item below also gets its unit.
    EXPECT_EQ(MathTooltip(sensor, g, 12, 1),
              QLatin1Char(' ') + sensor.AdvancedCalLabel(0, 1) + QStringLiteral(" = ") + g.text(12, 1) +
                  QStringLiteral("  "));
    EXPECT_EQ(MathTooltip(sensor, g, g.fieldOffset + 1, 1),
              QLatin1Char(' ') + sensor.FieldCalLabel(0, 1) + QStringLiteral(" = ") + g.text(g.fieldOffset + 1, 1) +
                  QStringLiteral("  ") + sensor.FieldCalUnitsLabel(0, 1) + QLatin1Char(' '));

    // Because of the leading line break, grid row r is at index r + 1, up to the two-line row.
    // Later rows sit one further on, which is why the final check uses last().
    const QStringList lines = MathCopyText(g).split(QStringLiteral("\r\n"));
    // The two-line offset row carries a line break of its own.
    ASSERT_EQ(lines.size(), g.rows + 1 + (g.twoLineRow >= 0 ? 1 : 0));
    EXPECT_EQ(lines.at(0), QString());  // the text begins with a line break and ends without one
    EXPECT_EQ(lines.at(1), QStringLiteral("\"\"\t\"") + g.text(0, 1) + QLatin1Char('"'));
    // Numbers go out unquoted, even with a grouping comma. Labels, headers, dates and blank cells
    // are quoted.
    EXPECT_EQ(lines.at(2), QStringLiteral("\"Counts\"\t12,345"));
    EXPECT_EQ(lines.at(8), QStringLiteral("\"\"\t\"\""));
    EXPECT_EQ(lines.at(12), QStringLiteral("\"Cal Date\"\t\"") + g.text(11, 1) + QLatin1Char('"'));
    EXPECT_EQ(lines.last(), QStringLiteral("\"Units Offset\"\t0.0"));
}

TEST(PrintPages, RowsSplitWithTheHeaderRepeated)
{
    // Each inner vector lists the grid rows on one page, with header row 0 first.
    struct Case {
        int rows;
        double bottom;
        std::vector<std::vector<int>> pages;
    } const cases[] = {
        {3, 10000, {{0, 1, 2}}},
        // Rows start at 1000, 100 apart, none below 1300: four to a page.
        {7, 1300, {{0, 1, 2, 3}, {0, 4, 5, 6}}},
        {9, 1300, {{0, 1, 2, 3}, {0, 4, 5, 6}, {0, 7, 8}}},
        // Paper too short for any row: still the header and one row a page.
        {3, 500, {{0, 1}, {0, 2}}},
        {0, 1300, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<int>> got;
        // 1000 is where the first row starts and 100 the row height. A row starting exactly at the
        // bottom limit still fits: 1000, 1100, 1200 and 1300 make four.
        for (const PrintPage& p : PaginateRows(c.rows, 1000, 100, c.bottom))
            got.push_back(p.rows);
        EXPECT_EQ(got, c.pages) << c.rows << " " << c.bottom;
    }
}
