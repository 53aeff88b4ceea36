/*
 * Builds the text grid of a channel-math debug view and the strings taken from it. BuildMathGrid
 * reads a SensorData once and lays out header, stage, advanced calibration, field calibration and
 * units rows, with value columns only (narrow) or a label column before each value column (wide).
 * Apart from the POffset and PScale values, it leaves the stage rows' value cells blank;
 * StageTexts formats those results one channel at a time. MathTooltip and MathCopyText read the
 * finished grid back, so they rely on the same row arithmetic, built from the item counts A and F.
 * PaginateRows splits the rows over printed pages.
 */
#include "diagnostics/DebugMathGrid.h"

#include "link/TypedNumber.h"
#include "link/UtilsFormats.h"
#include "link/UtilsHelpers.h"
#include "sensor/SensorData.h"
#include "sensor/DomainCodes.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace diagnostics {

namespace {

// The labels of rows 1 to 10 of every label column.
const char* const kStageLabels[] = {"Counts", "Base Units", "AdvCal", "AdvUnits", "Field", "Units", "", "POffset",
                                    "PScale", ""};
// The caption of the two calibration-date rows in the wide layout's label columns.
constexpr char kDateLabel[] = "Cal Date";

// Fixed decimals in the user's locale, without digit grouping.
QString Fixed(double value, int decimals)
{
    // The clamp keeps a bad decimal count from the sensor data within 0 to 15.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', std::clamp(decimals, 0, 15));
}

// Up to MaxDecimals decimals, at least MinDecimals (trailing zeros dropped), with or without
// digit grouping.
QString Trimmed(double value, int minDecimals, int maxDecimals, bool grouping)
{
    QLocale locale;
    if (!grouping)
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', maxDecimals);
    const QString point = locale.decimalPoint();
    const qsizetype dot = text.indexOf(point);
    if (dot < 0)
        return text;
    qsizetype keep = text.size();
    // Zeros go only down to the minimum: 2.5 with 1 to 4 decimals is first "2.5000", then "2.5",
    // while 3 stays "3.0".
    while (keep > dot + point.size() + minDecimals && text.at(keep - 1) == QLatin1Char('0'))
        --keep;
    // With a minimum of 0 every decimal may be gone; the bare decimal point then goes too, so
    // "3.0000" becomes "3".
    if (keep == dot + point.size())
        keep = dot;
    return text.left(keep);
}

bool HasTwoLineOffset(int model) { return Models::Is(model, Model::KP40) || Models::Is(model, Model::KXR); }

// Shows one offset twice: converted to the channel's units on the first line, and as stored, in
// the calibration's own units, on the second. The conversion needs the slope (item 1) as well as
// the offset (item 2).
QString TwoLineOffset(const SensorData& s, int c)
{
    const double m = s.FieldCal(c, 1), b = s.FieldCal(c, 2);
    return s.ConvertOffsetToUnits(m, b, c) + QLatin1Char(' ') + s.ChannelUnitsText(c) + QStringLiteral("\r\n") +
           Fixed(b, s.FieldCalDecPlaces(c, 2)) + QLatin1Char(' ') + s.FieldCalUnitsLabel(c, 2);
}

}  // namespace

// An out-of-range row or column gives an empty string, since value() returns a default for a bad
// index.
QString MathGrid::text(int row, int column) const
{
    if (row < 0 || row >= static_cast<int>(cells.size()))
        return {};
    return cells[static_cast<std::size_t>(row)].value(column);
}

// Writes outside the grid are dropped. The check uses rows and columns rather than the size of
// cells, so cells must already be filled to those dimensions before the first call.
void MathGrid::set(int row, int column, const QString& value)
{
    if (row < 0 || row >= rows || column < 0 || column >= columns)
        return;
    cells[static_cast<std::size_t>(row)][column] = value;
}

// Each list holds the advanced items, one blank entry, then the field items, the date leading both
// groups. Models without a list, and codes that match no model, give an empty list.
QStringList DebugMathLabels(int model)
{
    const char* list = nullptr;
    switch (Models::Of(model).value_or(Model::None)) {
    case Model::KP40:
        list = "Cal Date,m2,m1,m0,b3,b2,b1,b0,,Cal Date,m,b";
        break;
    case Model::Pelagix:
        list = "Cal Date,m,b,therm,A/Fill Sol.,B/Type,C,Kohm/P,min/H,max,,Cal Date,m/M,b/I/Offset,ref1,ref2,Tc1,Tc2";
        break;
    case Model::MVQ:
        list = "Cal Date,m,b,therm,A,B,C,Kohm,min,max,,Cal Date,M,I,n/a,,";
        break;
    case Model::KXR:
    case Model::ZKXR:
        list = "Cal Date,m,b,therm,A,B,C,Kohm,min,max,,Cal Date,m,b,Range,User Units,Scale,Offset,Dec Places,Min,Max";
        break;
    case Model::KC40:
        list = "Cal Date,m,b/CELL1,therm/Cond,A/meas,B,C,Kohm,min,max,,Cal Date,m/Ref,b/NL,temp coef,TDS,CELL2,m,b";
        break;
    case Model::KC44:
        list = "Cal Date,m/-/m2,b/CELL1/m1,therm/Cond/m0,A/meas/b2,B/-/b1,C/-/b0,Kohm,min,max,,Cal Date,m/Ref/m,"
               "b/NL/b,temp coef,TDS,CELL2,m,b";
        break;
    case Model::MVQE:
        list = "Cal Date,m,b, , , , , , , ,,Cal Date,m,b, ,,";
        break;
    case Model::KP44:
        list = "Cal Date,/m2,/m1,/m0,/b2,/b1,/b0,/linear a,/linear b,,,Cal Date,m,b";
        break;
    case Model::None:
    case Model::KORO:
    case Model::Halcyne:
    case Model::Orvalle:
        return {};
    }
    return QString::fromLatin1(list).split(QLatin1Char(','));
}

// Position 0, 1, 2 lands in column 1, 3, 5 when wide and in 1, 2, 3 when narrow.
int ValueColumn(bool wide, int position) { return wide ? 2 * position + 1 : position + 1; }

// Inverse of ValueColumn. In a wide grid a label column belongs to the same position as the value
// column after it (2 and 3 both give 1); the narrow label column gives -1.
int ColumnPosition(bool wide, int column)
{
    if (column < 0)
        return -1;
    return wide ? column / 2 : column - 1;
}

MathGrid BuildMathGrid(const SensorData& s, bool wide)
{
    MathGrid g;
    g.wide = wide;
    g.A = std::max(0, int(s.AdvancedCalItemCount()));
    g.F = std::max(0, int(s.FieldCalItemCount()));
    g.used = std::max(0, int(s.ChannelsUsedCount()));
    g.rows = g.A + g.F + 15;
    // With A = 10 and F = 3 there are 28 rows: field items in 22 to 24, separators at 21 and 25,
    // units slope in 26 and offset in 27.
    g.fieldOffset = g.A + 12;
    // A wide grid of an instrument without used channels keeps its label column.
    g.columns = wide ? std::max(1, 2 * g.used) : g.used + 1;
    g.live = s.Filename().isEmpty();
    g.caption = QStringLiteral("Debug Channel Math - ") + s.SensorTypeText() + QLatin1Char(':') + s.Description();
    g.separators = {MathRow::Separator1, MathRow::Separator2, g.fieldOffset - 1, g.A + g.F + 12};
    g.cells.assign(static_cast<std::size_t>(g.rows), QStringList());
    for (QStringList& row : g.cells)
        for (int c = 0; c < g.columns; ++c)
            row << QString();
    g.grey.assign(static_cast<std::size_t>(g.rows), std::vector<bool>(static_cast<std::size_t>(g.columns), false));

    const int slopeRow = g.A + g.F + 13, offsetRow = g.A + g.F + 14;
    auto labelColumn = [&](int column) {
        for (int r = 0; r < 10; ++r)
            g.set(MathRow::FirstStage + r, column, QLatin1String(kStageLabels[r]));
        g.set(slopeRow, column, QStringLiteral("Units Slope"));
        g.set(offsetRow, column, QStringLiteral("Units Offset"));
    };
    // Needed for the narrow grid and for a wide one without channels; otherwise the channel loop
    // writes column 0 again.
    labelColumn(0);

    if (!wide) {
        const QStringList labels = DebugMathLabels(s.SensorCode());
        // The entry at index A is the blank between the groups and is skipped. With A = 8, entry 9
        // becomes the first field row. Entries beyond the sensor's item counts are ignored.
        for (int i = 0; i < labels.size(); ++i) {
            if (i < g.A)
                g.set(MathRow::AdvancedDate + i, 0, labels.at(i));
            else if (i > g.A && i - g.A - 1 < g.F)
                g.set(g.fieldOffset + i - g.A - 1, 0, labels.at(i));
        }
    }

    // The offset is field item 2, so the two-line row exists only when there are at least three
    // field items.
    const bool twoLine = HasTwoLineOffset(s.SensorCode());
    if (twoLine && g.F > 2)
        g.twoLineRow = g.fieldOffset + 2;

    for (int p = 0; p < g.used; ++p) {
        // p counts the used channels and picks the column; c is the channel the calibration calls
        // expect. The two must not be swapped.
        const int c = s.ChannelMap(p);
        const int v = ValueColumn(wide, p);
        if (wide) {
            labelColumn(v - 1);
            // The channel's labels name its items from 1 on; the two dates keep a caption too.
            if (g.A > 0)
                g.set(MathRow::AdvancedDate, v - 1, QLatin1String(kDateLabel));
            if (g.F > 0)
                g.set(g.fieldOffset, v - 1, QLatin1String(kDateLabel));
        }
        g.set(MathRow::Header, v, s.ChannelHeader(c));
        // QString::number ignores the user's locale and keeps six significant digits, unlike the
        // calibration values below.
        g.set(MathRow::POffset, v, QString::number(s.ChannelOffset(c)));
        g.set(MathRow::PScale, v, QString::number(s.ChannelSlope(c)));
        // Item 0 is the calibration date and is formatted separately, so the loop starts at 1. An
        // item without a label on this channel is marked grey but still shows its value, with one
        // decimal more than its stated places.
        for (int k = 1; k < g.A; ++k) {
            const int row = MathRow::AdvancedDate + k;
            const QString label = s.AdvancedCalLabel(c, k);
            g.set(row, v, Fixed(s.AdvancedCal(c, k), s.AdvancedCalDecPlaces(c, k) + 1));
            if (row < g.rows && v < g.columns)
                g.grey[static_cast<std::size_t>(row)][static_cast<std::size_t>(v)] = label.isEmpty();
            if (wide)
                g.set(row, v - 1, label);
        }
        if (g.A > 0)
            g.set(MathRow::AdvancedDate, v, Utils::FormatDateTimeShort(s.AdvancedCal(c, 0)));
        for (int k = 1; k < g.F; ++k) {
            const int row = g.fieldOffset + k;
            const QString label = s.FieldCalLabel(c, k);
            g.set(row, v, Fixed(s.FieldCal(c, k), s.FieldCalDecPlaces(c, k) + 1));
            if (row < g.rows && v < g.columns)
                g.grey[static_cast<std::size_t>(row)][static_cast<std::size_t>(v)] = label.isEmpty();
            if (wide)
                g.set(row, v - 1, label);
        }
        if (g.F > 0)
            g.set(g.fieldOffset, v, Utils::FormatDateTimeShort(s.FieldCal(c, 0)));
        g.set(slopeRow, v, Trimmed(s.ChannelUnitsSlope(c), 1, 4, false));
        g.set(offsetRow, v, Trimmed(s.ChannelUnitsOffset(c), 1, 4, false));
        // Must follow the field item loop, which has already put the plain offset in this cell.
        if (g.twoLineRow >= 0)
            g.set(g.twoLineRow, v, TwoLineOffset(s, c));
    }
    return g;
}

QString FormatGroupedValue(double value, int places) { return QLocale().toString(value, 'f', std::clamp(places, 0, 15)); }

QString ForceText(const QString& stageText) { return TypedNumber::Ungrouped(stageText); }

QStringList StageTexts(const SensorData& s, int position)
{
    QStringList out;
    using Stage = SensorData::Stage;
    out << FormatGroupedValue(s.Results(position, Stage::Counts), 0);
    for (int stage = SensorData::StageNumber(Stage::BaseUnits); stage <= SensorData::StageNumber(Stage::FieldCal); ++stage)
        out << FormatGroupedValue(s.Results(position, stage), 4);
    out << Trimmed(s.Results(position, Stage::Display), 0, 4, true);
    return out;
}

// The sensor must be the one the grid was built from: values come mostly from the grid's text, but
// labels and units are asked of the sensor again.
QString MathTooltip(const SensorData& s, const MathGrid& g, int row, int column)
{
    if (row < 0 || column < 0 || row >= g.rows || column >= g.columns)
        return {};
    if (!g.wide && column == 0)
        return {};
    const int p = ColumnPosition(g.wide, column);
    if (p < 0 || p >= g.used)
        return {};
    // Hovering over a wide grid's label column therefore describes the value beside it.
    const int v = ValueColumn(g.wide, p);
    const QString V = g.text(row, v);
    const int ch = s.ChannelMap(p);
    const QString two = QStringLiteral("  ");
    const QString eq = QStringLiteral(" = ");
    const int last = g.A + g.F + 12;

    if (row == MathRow::Header || (row >= MathRow::Separator1 && row <= MathRow::Separator2) || row == last)
        return two + V + two;
    if (row >= MathRow::FirstStage && row <= MathRow::LastStage) {
        const int stage = row - MathRow::FirstStage;
        return two + s.ResultsDescription(ch, stage) + eq + V + QLatin1Char(' ') + s.ResultsUnits(ch, stage) + two;
    }
    if (row >= MathRow::AdvancedDate && row < g.fieldOffset)
        return QLatin1Char(' ') + s.AdvancedCalLabel(ch, row - MathRow::AdvancedDate) + eq + V + two;
    // Has to come before the general field test, whose range includes this row. The tooltip
    // rebuilds the text on a single line instead of using the cell, which holds a line break.
    if (row == g.twoLineRow) {
        return QLatin1Char(' ') + s.FieldCalLabel(ch, 2) + eq +
               s.ConvertOffsetToUnits(s.FieldCal(ch, 1), s.FieldCal(ch, 2), ch) + QLatin1Char(' ') +
               s.ChannelUnitsText(ch) + eq + Fixed(s.FieldCal(ch, 2), s.FieldCalDecPlaces(ch, 2)) + QLatin1Char(' ') +
               s.FieldCalUnitsLabel(ch, 2) + QLatin1Char(' ');
    }
    if (row >= g.fieldOffset && row < last) {
        const int i = row - g.fieldOffset;
        return QLatin1Char(' ') + s.FieldCalLabel(ch, i) + eq + V + two + s.FieldCalUnitsLabel(ch, i) + QLatin1Char(' ');
    }
    if (row == last + 1)
        return QStringLiteral(" Units Slope") + eq + V + two;
    // Only the last row, two below the final separator, is left here.
    return QStringLiteral(" Units Offset") + eq + V + two;
}

// Every row starts with a line break, the first one included, and cells are separated by tabs.
// Numeric cells go bare so that they paste as numbers; the rest are quoted, which keeps the
// two-line offset within one cell.
QString MathCopyText(const MathGrid& g)
{
    QString out;
    for (int r = 0; r < g.rows; ++r) {
        out += QStringLiteral("\r\n\"") + g.text(r, 0) + QLatin1Char('"');
        for (int c = 1; c < g.columns; ++c) {
            const QString cell = g.text(r, c);
            out += QLatin1Char('\t');
            if (Utils::IsNumericText(cell))
                out += cell;
            else
                out += QLatin1Char('"') + cell + QLatin1Char('"');
        }
    }
    return out;
}

// Row 0 is the header and is repeated on each later page. With firstY 100, lineStep 20 and bottom
// 700, 31 rows fit: 70 rows give 0 to 30, then 0 with 31 to 60, then 0 with 61 to 69.
std::vector<PrintPage> PaginateRows(int rowCount, double firstY, double lineStep, double bottom)
{
    std::vector<PrintPage> pages;
    if (rowCount <= 0)
        return pages;
    // At least the header and one row fit on a page, however small the paper.
    const int fit = std::max(2, lineStep > 0 ? static_cast<int>((bottom - firstY) / lineStep) + 1 : rowCount + 1);
    // The minimum of two rows also guarantees progress: were only one to fit, the repeated header
    // would fill each later page and next would never advance. A lineStep of zero or less puts
    // everything on one page.
    int next = 0;
    while (next < rowCount) {
        PrintPage page;
        if (next > 0)
            page.rows.push_back(0);
        while (next < rowCount && static_cast<int>(page.rows.size()) < fit)
            page.rows.push_back(next++);
        pages.push_back(std::move(page));
    }
    return pages;
}

}  // namespace diagnostics
