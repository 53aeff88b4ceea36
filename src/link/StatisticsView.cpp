/*
 * Turns the link's counters into the texts and sizes a statistics display needs. It keeps no
 * counts of its own: rows and counters come from gAddress, stray bytes from the serial line, and
 * ClearCounters resets both sources together.
 */
#include "link/StatisticsView.h"

#include "link/Numeric.h"
#include "platform/Platform.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace StatisticsView {

const QString kGridFormat = QStringLiteral("Addr  |>Packets  |>Errors    |>Retries|>Timeouts|>CRC   ");

std::vector<Column> ParseGridFormat(const QString& format)
{
    std::vector<Column> columns;
    for (QString part : format.split(QLatin1Char('|'))) {
        Column c;
        // The ">" is cut before the width is counted, so ">CRC   " gives the title "CRC" and a
        // width of 6.
        if (part.startsWith(QLatin1Char('>'))) {
            c.RightAligned = true;
            part.remove(0, 1);
        }
        c.Text = part;
        c.Width = static_cast<int>(part.size());
        c.Title = part.trimmed();
        columns.push_back(c);
    }
    return columns;
}

std::vector<int> RowAddresses()
{
    std::vector<int> rows{0};
    for (int address = 0; address < static_cast<int>(gAddress.glSensorCodes.size()); ++address)
        if (gAddress.glSensorCodes[static_cast<std::size_t>(address)] != 0)
            rows.push_back(address);
    return rows;
}

QString CounterText(double value)
{
    // Infinity and NaN would otherwise be printed as words in the grid.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    return QString::number(Numeric::RoundAway(value), 'f', 0);
}

std::vector<QString> CounterTexts(const ModbusStats& stats)
{
    return {CounterText(stats.Packets), CounterText(stats.Errors), CounterText(stats.Retries),
            CounterText(stats.Timeouts), CounterText(stats.CrcErrors)};
}

Throughput ThroughputOf(const ModbusStats& stats, int maxWidth)
{
    Throughput t;
    // Without packets there is no rate to divide out; ErrorWidth stays empty, which tells the
    // caller to leave the bar's width alone.
    if (stats.Packets != 0) {
        const double failed = stats.Errors / stats.Packets;
        // 5 errors in 200 packets give 0.025, so 5 of 200 pixels and a label of 97.50%, with the
        // decimal mark of the default locale. The clamp holds the bar within maxWidth even when
        // errors outnumber packets.
        t.ErrorWidth = static_cast<int>(Numeric::RoundEven(qBound(0.0, failed, 1.0) * maxWidth));
        t.Label = QLocale().toString(Numeric::RoundAwayDecimals((1 - failed) * 100, 2), 'f', 2) +
                  QLatin1Char('%');
    } else {
        t.Label = QStringLiteral("n/a");
    }
    t.ShowErrors = stats.Errors > 0;
    return t;
}

void ClearCounters()
{
    gAddress.gtModbusStats.fill(ModbusStats{});
    platform::serial().clearDroppedBytes();
}

double StrayBytes() { return double(platform::serial().droppedBytes()); }

}  // namespace StatisticsView
