#include "datafiles/CellTable.h"

#include "sensor/DisplayNumber.h"

#include <algorithm>

namespace datafiles {

Cell FixedCell(double value, int decimals)
{
    const int shown = DisplayNumber::EffectiveDecimals(decimals);
    const double rounded = DisplayNumber::Round(value, decimals);
    return Cell::makeNumber(rounded, shown, QString::number(rounded, 'f', shown));
}

Cell CalItemCell(double value, int decimals)
{
    const int shown = decimals < 0 ? 2 : std::min(decimals, 99);
    const QString text = QString::number(value, 'f', shown);
    return Cell::makeNumber(text.toDouble(), shown, text);
}

Cell WholeCell(qint64 value) { return Cell::makeNumber(double(value), 0, QString::number(value)); }

}  // namespace datafiles
