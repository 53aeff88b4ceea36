#pragma once

// The grid of the Debug Channel Math window as a plain table: for every used channel of an
// instrument (or a data file) its header, the six stages of the channel math, the count offset
// and slope, every advanced- and field-calibration item and the display unit's slope and offset,
// laid out narrow (one label column, one value column per used channel) or wide (a label column
// and a value column per used channel). Also the texts the window's commands make of it: the
// clipboard text, the tooltips and the pages of a printout.

#include <QString>
#include <QStringList>

#include <vector>

class SensorData;

namespace diagnostics {

// Fixed rows of the grid. A = advanced items, F = field items per channel (dates included).
namespace MathRow {
constexpr int Header = 0;
constexpr int FirstStage = 1;  // rows 1 to 6: stages 0 to 5
constexpr int LastStage = 6;
constexpr int Separator1 = 7;
constexpr int POffset = 8;
constexpr int PScale = 9;
constexpr int Separator2 = 10;
constexpr int AdvancedDate = 11;
}  // namespace MathRow

struct MathGrid {
    bool wide = false;
    int A = 0;
    int F = 0;
    int used = 0;          // used channels (column positions)
    int rows = 0;          // A + F + 15
    int columns = 0;
    int fieldOffset = 0;   // row of the field-calibration date, A + 12
    bool live = false;     // a live instrument: the stage rows are shown and "Sample!" offered
    int twoLineRow = -1;   // the offset row shown on two lines (models 1 and 5), or -1
    QString caption;
    // Texts by row then column, and the cells drawn in the grey-text colour.
    std::vector<QStringList> cells;
    std::vector<std::vector<bool>> grey;
    // The four separator rows, and the label columns (column 0, and in the wide layout every
    // even column).
    std::vector<int> separators;

    QString text(int row, int column) const;
    void set(int row, int column, const QString& text);
    bool isLabelColumn(int column) const { return column == 0 || (wide && column % 2 == 0); }
};

// The label list of a model's calibration rows in the narrow layout, one entry a row (entry A
// is passed over); empty for models without one.
QStringList DebugMathLabels(int model);

// The value column of column position Position.
int ValueColumn(bool wide, int position);
// The column position a grid column belongs to (its own or its value column's), or -1.
int ColumnPosition(bool wide, int column);

// The whole grid of Sensor (the stage rows left empty: the readings fill them).
MathGrid BuildMathGrid(const SensorData& sensor, bool wide);

// The six stage rows of used channel Position from the sensor's last results: the count with
// no decimals, stages 1 to 4 with four, stage 5 with up to four; digit grouping throughout.
QStringList StageTexts(const SensorData& sensor, int position);
// A value with Places decimals and digit grouping, as DisplayValue writes it.
QString FormatGroupedValue(double value, int places);
// The text a stage row's value puts into the force box: the value as the row shows it, without
// its group marks, so that the box reads it back as that value (a grouped "1.000" has two
// readings under de_DE).
QString ForceText(const QString& stageText);

// The tooltip of a cell (empty over no cell and over the narrow layout's label column).
QString MathTooltip(const SensorData& sensor, const MathGrid& grid, int row, int column);

// The grid as text for the clipboard: each row begins with CR LF, the label cell quoted, the
// other cells after a tab, bare when they read as a number in the user's locale and quoted
// otherwise.
QString MathCopyText(const MathGrid& grid);

// The rows of a printout split into pages: FirstY is the first row's top, LineStep the row
// height and Bottom the lowest position a row may start at. Every page after the first repeats
// the header row (row 0) above its rows, so each page's table can be read on its own.
struct PrintPage {
    std::vector<int> rows;
};
std::vector<PrintPage> PaginateRows(int rowCount, double firstY, double lineStep, double bottom);

}  // namespace diagnostics
