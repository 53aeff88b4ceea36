/*
 * Keeps a working copy of the graph's display choices, so that nothing reaches the graph before
 * Apply. Load fills one row per axis and copies the limits table. Toggle, the colour setters and
 * the BeginEdit and CommitEdit pair change only these copies, while text, greyed and swatch derive
 * each cell from them. Grid row r belongs to axis r - 1 both in the rows and in the limits table,
 * because row 0 is the heading. Apply first checks the User limits, then pushes the rows to the
 * target and saves the appearance settings.
 */
#include "graph/DisplaySetup.h"

#include "graph/GraphViewOptions.h"
#include "link/TypedNumber.h"
#include "link/UtilsFormats.h"
#include "platform/AppSettings.h"
#include "sensor/SensorData.h"
#include "sensor/DisplayNumber.h"

#include <QLocale>

#include <cmath>

namespace graph {

namespace {

QString yesNo(bool on) { return on ? QStringLiteral("Yes") : QStringLiteral("No"); }

const QString& limitName(int choice)
{
    // The first entry is blank: it stands for the current limits, which have no name of their own,
    // and for a choice outside 0 to 3.
    static const QString names[] = {QString(), QStringLiteral("Full Scale"), QStringLiteral("Data"),
                                    QStringLiteral("User")};
    return names[choice >= 0 && choice <= 3 ? choice : 0];
}

}  // namespace

std::optional<double> ParseLimit(const QString& text) { return TypedNumber::Parse(text); }

QStringList DisplaySetup::Headings()
{
    return {QStringLiteral("Channel"),         QStringLiteral("Plot"),
            QStringLiteral("Legend\r\nPosition"), QStringLiteral("\r\nLimits"),
            QStringLiteral("\r\nMin"),         QStringLiteral("\r\nMax"),
            QStringLiteral("Grid Lines"),      QStringLiteral("Plot"),
            QStringLiteral("Grid")};
}

void DisplaySetup::Load(const SensorData& sensor, const std::array<int, kMaxAxes>& paramCodes,
                        const std::array<int, kMaxAxes>& limitSelections, const LimitsTable& limits,
                        const std::array<int, kMaxAxes>& digits, const ScalesTarget& target)
{
    limits_ = limits;
    rows_.clear();
    int n = 0;
    // The bound is tested before the code is read, so n stops at 32 at the latest. Codes 5, 7, 0,
    // 9 from index 1 on give n = 2, hence the time row and two channel rows; the 9 after the gap
    // is ignored.
    while (n + 1 < kMaxAxes && paramCodes[static_cast<std::size_t>(n + 1)] != 0)
        ++n;
    for (int axis = 0; axis <= n; ++axis) {
        const auto i = static_cast<std::size_t>(axis);
        Row row;
        row.heading = axis == 0 ? QStringLiteral("Time") : sensor.ChannelHeader(sensor.ChannelMap(axis - 1));
        row.plotColour = target.Plotcolor(axis);
        row.gridColour = target.Gridcolor(axis);
        row.gridLines = target.GridLines(axis);
        row.digits = digits[i];
        // The time row keeps the defaults of these three fields. They do no harm, as text shows
        // blanks for them there and Apply hands them on only from axis 1.
        if (axis > 0) {
            row.plot = target.Plot(axis);
            row.onLeft = target.OnLeft(axis);
            row.choice = limitSelections[i];
        }
        rows_.push_back(row);
    }
}

QString DisplaySetup::number(int row, double value) const
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', DisplayNumber::EffectiveDecimals(rowAt(row).digits));
}

QString DisplaySetup::text(int row, int column) const
{
    if (row == 0)
        return column >= 0 && column < kColumns ? Headings().at(column) : QString();
    if (!valid(row))
        return {};
    const Row& r = rowAt(row);
    const auto axis = static_cast<std::size_t>(row - 1);
    const bool time = row == kTimeRow;
    switch (column) {
    case Channel: return r.heading;
    case PlotCol: return time ? QString() : yesNo(r.plot);
    case Position: return time ? QString() : (r.onLeft ? QStringLiteral("Left") : QStringLiteral("Right"));
    case Limits: return time ? QString() : limitName(r.choice);
    case Min:
    case Max: {
        // Min and Max are neighbouring columns, so the difference is 0 for the lower bound and 1
        // for the upper.
        const auto bound = static_cast<std::size_t>(column - Min);
        if (time)
            return Utils::FormatDateTime(limits_[Limit::Current][0][bound]);
        // Min and Max follow the row's choice, so a click on Limits changes the numbers shown too.
        // Grid row 3 on Data reads limits_[2][2]; a choice outside the table falls back to the
        // current limits.
        const int choice = r.choice >= 0 && r.choice <= 3 ? r.choice : Limit::Current;
        return number(row, limits_[static_cast<std::size_t>(choice)][axis][bound]);
    }
    case GridLinesCol: return yesNo(r.gridLines);
    default: return {};
    }
}

bool DisplaySetup::greyed(int row, int column) const
{
    if (!valid(row))
        return false;
    if (row == kTimeRow)
        return column >= PlotCol && column <= Max;
    // The Plot cell is left out, as it is the one cell of an unplotted channel that still answers
    // a click.
    return !rowAt(row).plot && column >= Position && column <= GridColour;
}

std::optional<std::uint32_t> DisplaySetup::swatch(int row, int column) const
{
    if (!valid(row) || (column != PlotColour && column != GridColour))
        return std::nullopt;
    const std::uint32_t colour = column == PlotColour ? rowAt(row).plotColour : rowAt(row).gridColour;
    return colour == 0 ? 1u : colour;
}

DisplaySetup::Click DisplaySetup::Toggle(int row, int column)
{
    if (!valid(row))
        return Click::Nothing;
    Row& r = rowAt(row);
    const bool channel = row > kTimeRow;
    // Grid lines and colours belong to the time row and to plotted channels.
    const bool appearance = !channel || r.plot;
    switch (column) {
    case PlotCol:
        if (!channel)
            return Click::Nothing;
        r.plot = !r.plot;
        return Click::Changed;
    case Position:
        if (!channel || !r.plot)
            return Click::Nothing;
        r.onLeft = !r.onLeft;
        return Click::Changed;
    case Limits:
        if (!channel || !r.plot)
            return Click::Nothing;
        // Steps through Full Scale, Data, User and back to Full Scale. A row that came in on the
        // current limits, or with an unknown choice, also starts at Full Scale.
        r.choice = r.choice >= Limit::FullScale && r.choice < Limit::User ? r.choice + 1 : Limit::FullScale;
        return Click::Changed;
    case GridLinesCol:
        if (!appearance)
            return Click::Nothing;
        r.gridLines = !r.gridLines;
        return Click::Changed;
    case PlotColour: return appearance ? Click::ChoosePlotColour : Click::Nothing;
    case GridColour: return appearance ? Click::ChooseGridColour : Click::Nothing;
    default: return Click::Nothing;
    }
}

std::uint32_t DisplaySetup::colourToEdit(int row, int column) const
{
    if (!valid(row))
        return 0;
    return column == GridColour ? rowAt(row).gridColour : rowAt(row).plotColour;
}

void DisplaySetup::SetPlotColour(int row, std::uint32_t colour, const ScalesTarget& target)
{
    if (!valid(row))
        return;
    // Black is kept as 1, the colour its swatch shows.
    Row& r = rowAt(row);
    r.plotColour = colour == 0 ? 1u : colour;
    // A new plot colour replaces the grid colour as well, so a grid colour picked by hand has to
    // be set after it. The default is derived from the stored colour, with black already turned
    // into 1.
    r.gridColour = target.DefaultGridColor(r.plotColour);
}

void DisplaySetup::SetGridColour(int row, std::uint32_t colour)
{
    if (valid(row))
        rowAt(row).gridColour = colour == 0 ? 1u : colour;
}

bool DisplaySetup::CanEdit(int row, int column) const
{
    return valid(row) && row > kTimeRow && rowAt(row).plot && (column == Min || column == Max);
}

void DisplaySetup::BeginEdit(int row)
{
    if (!valid(row) || row == kTimeRow)
        return;
    Row& r = rowAt(row);
    // A row already on User keeps its pair. Otherwise both bounds are copied, so the one not being
    // edited also stays as shown: a row on Data with 2 to 8 gets User limits 2 to 8, and a new Min
    // of 3 then gives 3 to 8. The switch to User is not undone when CommitEdit refuses the text.
    if (r.choice != Limit::User) {
        const auto axis = static_cast<std::size_t>(row - 1);
        const int from = r.choice >= 0 && r.choice <= 3 ? r.choice : Limit::Current;
        limits_[Limit::User][axis] = limits_[static_cast<std::size_t>(from)][axis];
        r.choice = Limit::User;
    }
}

DisplaySetup::Edit DisplaySetup::CommitEdit(int row, int column, const QString& text)
{
    const std::optional<double> value = ParseLimit(text);
    if (!value)
        return Edit::NotNumeric;
    if (!valid(row) || row == kTimeRow || (column != Min && column != Max))
        return Edit::Stored;
    auto& pair = limits_[Limit::User][static_cast<std::size_t>(row - 1)];
    // The new bound is tested against the other one already stored. With 2 to 8 stored, a Min of 5
    // passes and a Min of 8 is refused, since equal limits would span nothing.
    const double lower = column == Min ? *value : pair[0];
    const double upper = column == Max ? *value : pair[1];
    // Written as a negated comparison so that a stored bound that is not a number is refused too.
    if (!(lower < upper))
        return Edit::NotBelowMax;
    pair[column == Min ? 0 : 1] = *value;
    return Edit::Stored;
}

std::optional<int> DisplaySetup::InvalidRow() const
{
    for (int row = kTimeRow + 1; row < rowCount(); ++row) {
        const auto& pair = limits_[Limit::User][static_cast<std::size_t>(row - 1)];
        // Only rows that use their User limits count, plotted or not; a reversed pair behind
        // another choice does not block Apply. The result is a grid row, one above the axis
        // number.
        if (rowAt(row).choice == Limit::User && !(pair[0] < pair[1]))
            return row;
    }
    return std::nullopt;
}

bool DisplaySetup::Apply(ScalesTarget& target) const
{
    // Tested before the first setter runs, so a refusal leaves both the target and the settings
    // untouched.
    if (InvalidRow())
        return false;
    const int axes = static_cast<int>(rows_.size());
    QList<std::pair<QString, QString>> stored;  // one save of them all
    for (int i = 0; i < axes; ++i) {
        const Row& r = rows_[static_cast<std::size_t>(i)];
        target.SetPlotcolor(i, r.plotColour);
        target.SetGridcolor(i, r.gridColour);
        target.SetGridLines(i, r.gridLines);
        const QString n = QString::number(i);
        stored.append({QStringLiteral("PlotColor") + n, QString::number(r.plotColour)});
        stored.append({QStringLiteral("GridColor") + n, QString::number(r.gridColour)});
        stored.append({QStringLiteral("GridLines") + n, AppSettings::BoolText(r.gridLines)});
    }
    // Starts at 1 because the time axis has no plot switch, side or selectable limits here.
    for (int i = 1; i < axes; ++i) {
        const Row& r = rows_[static_cast<std::size_t>(i)];
        target.SetPlot(i, r.plot);
        target.SetOnLeft(i, r.onLeft);
        const QString n = QString::number(i);
        stored.append({QStringLiteral("Plot") + n, AppSettings::BoolText(r.plot)});
        stored.append({QStringLiteral("OnLeft") + n, AppSettings::BoolText(r.onLeft)});
        const auto& user = limits_[Limit::User][static_cast<std::size_t>(i)];
        // The User limits go in before the selection, because selecting copies the stored limits
        // into the current ones; the other way round, the axis would take the old pair.
        target.LimitUser(i, user[0], user[1]);
        target.LimitSelect(i, r.choice);
    }
    AppSettings::SaveTexts(kGraphSection, stored);
    // Runs after every axis has its selection, since zooming out makes the selected limits
    // current. The ticks and the record range are then worked out from those limits, and painting
    // comes last.
    target.ZoomAllOut();
    target.Rescale();
    target.Paint(true, false);
    return true;
}

}  // namespace graph
