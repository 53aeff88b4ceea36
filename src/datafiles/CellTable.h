#pragma once

// The cells that the record grid, the CSV export and the workbook export share. A cell keeps
// what it is (text, number, date) beside the text it is written as, so the CSV writer writes the
// text and the workbook writer the number or the date serial.

#include <QString>

#include <vector>

namespace datafiles {

struct Cell {
    enum class Kind { Empty, Text, Number, Date };
    Kind kind = Kind::Empty;
    // The text as the CSV file holds it: numbers with "." as the decimal point, whatever the
    // regional settings.
    QString text;
    // Number: the value as shown (already rounded); Date: the day number (days from 30 December
    // 1899, time of day as fraction).
    double value = 0;
    // Number: the decimals shown (-1 for a number written in its shortest form).
    int decimals = -1;
    // Date: the seconds format of the text ("00", "00.#", "00.##", "00.###"); empty for whole
    // seconds without a format of their own.
    QString secondsFormat;
    // The text came from an instrument or a file (names, comments, units, session names): a
    // spreadsheet must never take it for a formula.
    bool external = false;
    // Always written between double quotes.
    bool quoted = false;
    // Drawn in the warning colour (the record rows whose time goes back or lies far from its
    // barometric reading).
    bool warning = false;

    static Cell makeText(const QString& text, bool external = false)
    {
        Cell c;
        c.kind = text.isEmpty() ? Kind::Empty : Kind::Text;
        c.text = text;
        c.external = external;
        return c;
    }
    static Cell makeNumber(double value, int decimals, const QString& text)
    {
        Cell c;
        c.kind = Kind::Number;
        c.value = value;
        c.decimals = decimals;
        c.text = text;
        return c;
    }
    static Cell makeDate(double value, const QString& text, const QString& secondsFormat = {})
    {
        Cell c;
        c.kind = Kind::Date;
        c.value = value;
        c.text = text;
        c.secondsFormat = secondsFormat;
        return c;
    }
};

using CellRow = std::vector<Cell>;

// A value that is not a number or is infinite: the text the grid shows for it ("nan", "inf",
// "-inf"), as text, so that no spreadsheet is handed it as a number, and guarded as text from a
// file (so "-inf" is never taken for a formula).
Cell NotANumberCell(double value);

// Value rounded to Decimals (halves away from zero, as the windows show values) and written with
// exactly that many decimals and "." as the decimal point; a negative Decimals gives 2. A value
// that is not finite gives NotANumberCell.
Cell FixedCell(double value, int decimals);
// The same rounding as the locale-aware fixed-point texts of the calibration items (no digit
// grouping), with "." as the decimal point.
Cell CalItemCell(double value, int decimals);
// A whole number ("-" in front of a negative one).
Cell WholeCell(qint64 value);

// The text a window shows for a cell: a number with the regional decimal mark (the files keep
// "."), everything else as it is.
QString ShownText(const Cell& cell);
// The same with the regional decimal mark given (for many cells at once).
QString ShownText(const Cell& cell, const QString& decimalPoint);

}  // namespace datafiles
