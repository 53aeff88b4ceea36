/*
 * Builds the number cells that the grid and the exports share, keeping value and text in step.
 * Non-finite input becomes a text cell instead. ShownText then swaps in the regional decimal mark
 * for display, leaving the cell itself unchanged.
 */
#include "datafiles/CellTable.h"

#include "sensor/DisplayNumber.h"

#include <QLocale>

#include <algorithm>

#include <cmath>

namespace datafiles {

// NaN is tested first because it fails "> 0" and would come out as "-inf".
Cell NotANumberCell(double value)
{
    // Guarded as text from a file: a spreadsheet would take "-inf" for a formula.
    return Cell::makeText(std::isnan(value) ? QStringLiteral("nan") : value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf"),
                          true);
}

Cell FixedCell(double value, int decimals)
{
    if (!std::isfinite(value))
        return NotANumberCell(value);
    const int shown = DisplayNumber::EffectiveDecimals(decimals);
    const double rounded = DisplayNumber::Round(value, decimals);
    return Cell::makeNumber(rounded, shown, QString::number(rounded, 'f', shown));
}

Cell CalItemCell(double value, int decimals)
{
    if (!std::isfinite(value))
        return NotANumberCell(value);
    // Negative decimals give 2, and 120 is capped at 99.
    const int shown = decimals < 0 ? 2 : std::min(decimals, 99);
    const QString text = QString::number(value, 'f', shown);
    // The value is read back from the text, so 3.14159 at 3 decimals is stored as 3.142.
    return Cell::makeNumber(text.toDouble(), shown, text);
}

QString ShownText(const Cell& cell, const QString& decimalPoint)
{
    if (cell.kind != Cell::Kind::Number || decimalPoint == QLatin1String(".") || !std::isfinite(cell.value))
        return cell.text;
    // The same digits with the regional decimal mark; blanks and signs of the text kept.
    QString text = cell.text;
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0)
        text.replace(point, 1, decimalPoint);
    return text;
}

QString ShownText(const Cell& cell)
{
    return cell.kind == Cell::Kind::Number ? ShownText(cell, QLocale().decimalPoint()) : cell.text;
}

Cell WholeCell(qint64 value) { return Cell::makeNumber(double(value), 0, QString::number(value)); }

}  // namespace datafiles
