#pragma once

// The Display Setup dialog's model: for the time axis and each plotted channel, whether it is
// plotted, the side of its axis, which limits it uses and its user limits, its grid lines and
// its plot and grid colours. Every change stays here until Apply hands it to the graph window
// and stores the appearance in the settings section "Graph". The dialog only shows the cells
// this computes and forwards clicks and edits.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class SensorData;

namespace graph {

// Axes of the graph: 0 the time axis, 1 to 32 the channels.
inline constexpr int kMaxAxes = 33;

// How an axis chooses its limits (index of the limits table).
namespace Limit {
inline constexpr int Current = 0;
inline constexpr int FullScale = 1;
inline constexpr int Data = 2;
inline constexpr int User = 3;
}  // namespace Limit

// [selection 0..3][axis 0..32][bound: 0 lower, 1 upper]; the time axis holds date-time values.
using LimitsTable = std::array<std::array<std::array<double, 2>, kMaxAxes>, 4>;

// The light grey of cells that hold nothing to change (red, green and blue 224 each).
inline constexpr std::uint32_t kGreyCell = 14737632;

// What Display Setup reads from and hands to the graph window.
class ScalesTarget {
public:
    virtual ~ScalesTarget() = default;
    virtual std::uint32_t Plotcolor(int axis) const = 0;
    virtual std::uint32_t Gridcolor(int axis) const = 0;
    virtual bool GridLines(int axis) const = 0;
    virtual bool Plot(int axis) const = 0;
    virtual bool OnLeft(int axis) const = 0;
    virtual void SetPlotcolor(int axis, std::uint32_t colour) = 0;
    virtual void SetGridcolor(int axis, std::uint32_t colour) = 0;
    virtual void SetGridLines(int axis, bool on) = 0;
    virtual void SetPlot(int axis, bool on) = 0;
    virtual void SetOnLeft(int axis, bool on) = 0;
    // The grid colour that goes with a plot colour.
    virtual std::uint32_t DefaultGridColor(std::uint32_t rgbPlot) const = 0;
    virtual void LimitUser(int axis, double lower, double upper) = 0;
    virtual void LimitSelect(int axis, int selection) = 0;
    virtual void ZoomAllOut() = 0;
    virtual void Rescale() = 0;
    virtual void Paint(bool updateScreen, bool fastDraw) = 0;
};

class DisplaySetup {
public:
    enum Column { Channel = 0, PlotCol, Position, Limits, Min, Max, GridLinesCol, PlotColour, GridColour };
    static constexpr int kColumns = 9;
    static constexpr int kTimeRow = 1;

    // Fills the model: ParamCodes name the graph's channels (index 1 up to the first 0; at most
    // 32), Sensor gives their headings. The tables are copied; the target is read for the
    // appearance of every row.
    void Load(const SensorData& sensor, const std::array<int, kMaxAxes>& paramCodes,
              const std::array<int, kMaxAxes>& limitSelections, const LimitsTable& limits,
              const std::array<int, kMaxAxes>& digits, const ScalesTarget& target);

    // Grid rows: the heading row, the time row and one row per channel.
    int rowCount() const { return static_cast<int>(rows_.size()) + 1; }
    int channelCount() const { return rowCount() - 2; }
    static QStringList Headings();

    QString text(int row, int column) const;
    // Cells shown grey on grey: the time row's columns 1 to 5, and columns 2 to 8 of a channel
    // that is not plotted.
    bool greyed(int row, int column) const;
    // The swatch colour of columns 7 and 8 (0 painted as 1), or none for other cells.
    std::optional<std::uint32_t> swatch(int row, int column) const;

    // A click (or Space) on a cell. Plot, Position, Limits and Grid Lines change here; for the
    // colour columns the answer tells the dialog to ask for a colour (starting from
    // colourToEdit) and hand it to SetPlotColour / SetGridColour.
    enum class Click { Nothing, Changed, ChoosePlotColour, ChooseGridColour };
    Click Toggle(int row, int column);
    std::uint32_t colourToEdit(int row, int column) const;
    void SetPlotColour(int row, std::uint32_t colour, const ScalesTarget& target);
    void SetGridColour(int row, std::uint32_t colour);

    // Whether Min or Max of the row may be edited (a plotted channel row, columns 4 and 5).
    bool CanEdit(int row, int column) const;
    // Starts an edit: the row switches to User, taking the pair it showed as its User limits
    // when it used other limits, so that what is shown is what Apply hands on.
    void BeginEdit(int row);
    enum class Edit { Stored, NotNumeric, NotBelowMax };
    // Commits an edit of Min or Max: the text must be a number, and the row's Min must stay
    // below its Max; otherwise nothing is stored.
    Edit CommitEdit(int row, int column, const QString& text);

    // The first channel row using User limits whose Min is not below its Max.
    std::optional<int> InvalidRow() const;
    // Hands everything to the target and stores the appearance settings, all in one save. Refused
    // (false) while InvalidRow has a row.
    bool Apply(ScalesTarget& target) const;

    int limitChoice(int row) const { return rows_.at(static_cast<std::size_t>(row - 1)).choice; }
    double userLimit(int row, int bound) const { return limits_[Limit::User][static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(bound)]; }

private:
    struct Row {
        QString heading;
        bool plot = true;
        bool onLeft = true;
        int choice = Limit::FullScale;
        bool gridLines = false;
        std::uint32_t plotColour = 0;
        std::uint32_t gridColour = 0;
        int digits = 0;
    };
    const Row& rowAt(int row) const { return rows_.at(static_cast<std::size_t>(row - 1)); }
    Row& rowAt(int row) { return rows_.at(static_cast<std::size_t>(row - 1)); }
    bool valid(int row) const { return row >= 1 && row < rowCount(); }
    QString number(int row, double value) const;

    std::vector<Row> rows_;  // grid row r is rows_[r - 1]; rows_[0] the time axis
    LimitsTable limits_{};
};

// The numeric test and conversion of an edited limit, read as every typed number is
// (TypedNumber::Parse); none for anything else, a text with two readings ("1.000" under de_DE)
// or a value that is not finite.
std::optional<double> ParseLimit(const QString& text);

// The message shown for an edit that is not a number, and for a Min not below its Max.
inline const QString kNotNumericMessage = QStringLiteral("Only numeric values may be entered!");
inline const QString kMinNotBelowMaxMessage = QStringLiteral("The Min value must be less than the Max value.");

}  // namespace graph
