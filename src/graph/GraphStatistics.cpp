/*
 * Builds the statistics table as finished texts and measures the columns whose width depends on
 * them. BuildStatistics fills the common columns first, then the last two by interface and finally
 * by model, so the later step wins. FixedColumnWidths needs the completed table, since those last
 * two columns are among the ones it measures.
 */
#include "graph/GraphStatistics.h"

#include "link/Numeric.h"
#include "link/UtilsFormats.h"
#include "sensor/SensorData.h"
#include "sensor/DisplayNumber.h"
#include "sensor/DomainCodes.h"

#include <QLocale>

#include <algorithm>

namespace graph {

namespace {

// Fixed decimals without digit grouping, in the regional notation.
QString plainFixed(double value, int decimals)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

// Writes the fewest digits that read back as the same double, so 0.1 stays 0.1; very large or
// small values take an exponent.
QString generalNumber(double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

QStringList StatisticsHeadings()
{
    // The padding spaces are part of the texts, so they count when the first column's heading is
    // measured.
    return {QStringLiteral("Channel "), QStringLiteral("Range"),   QStringLiteral("Min   "),
            QStringLiteral(" Max   "),  QStringLiteral("Mean   "), QStringLiteral("Var  "),
            QStringLiteral("Std dev"),  QStringLiteral("Gain"),    QStringLiteral("Offset")};
}

StatisticsTable BuildStatistics(const SensorData& s, int channelCount)
{
    StatisticsTable table;
    const int n = std::clamp(channelCount, 0, static_cast<int>(SensorData::MaxChannels));
    table.rows.reserve(static_cast<std::size_t>(n) + 1);
    table.rows.push_back(StatisticsHeadings());
    for (int r = 1; r <= n; ++r) {
        // The data statistics are looked up by this zero-based column, the heading, range and
        // format by the mapped channel; swapping the two would mix channels.
        const int column = r - 1;
        const int ch = s.ChannelMap(column);
        const int spread = DisplayNumber::EffectiveDecimals(s.ChannelUnitsDecPlaces(ch)) + 1;
        QStringList row;
        // The two empty cells at the end bring the row to nine, which the assignments to cells 7
        // and 8 below rely on.
        row << s.ChannelHeader(ch) << s.ChannelRangeText(ch) << s.FormatChannelValue(ch, s.DataMin(column))
            << s.FormatChannelValue(ch, s.DataMax(column)) << s.FormatChannelValue(ch, s.DataMean(column))
            << plainFixed(s.DataVariance(column), spread) << plainFixed(s.DataStdDev(column), spread) << QString()
            << QString();
        table.rows.push_back(row);
    }
    // The reference stays valid because no row is added from here on.
    QStringList& headings = table.rows.front();
    if (s.NewInterface()) {
        headings[7] = QStringLiteral("Element");
        headings[8] = QStringLiteral("Field Cal");
        for (int r = 1; r <= n; ++r) {
            const int ch = s.ChannelMap(r - 1);
            table.rows[r][7] = s.ChannelElementText(ch);
            table.rows[r][8] = Utils::FormatDateTimeShort(s.FieldCal(ch, 0));
        }
    }
    // A sensor code without a model counts as None and keeps the columns as they stand. KP40
    // replaces both, even those just filled for the new interface.
    switch (Models::Of(s.SensorCode()).value_or(Model::None)) {
    case Model::KP40:
        headings[7] = QStringLiteral("Gain");
        headings[8] = QStringLiteral("Offset");
        for (int r = 1; r <= n; ++r) {
            const int ch = s.ChannelMap(r - 1);
            const double m = s.FieldCal(ch, 1);
            const double b = s.FieldCal(ch, 2);
            table.rows[r][7] = plainFixed(m, 7);
            table.rows[r][8] = s.ConvertOffsetToUnits(m, b, ch);
        }
        break;
    case Model::KC40:
    case Model::KC44:
        // The conductivity models show the temperature compensation of channel 1 on the second
        // channel row; a file with a single channel has no such row and shows none.
        if (n >= 2) {
            // Values 25, 0 and 1.91 give "25 °C / TC= 1.91"; a second value other than 0 gives the
            // nLFn form, without the third.
            QString text = generalNumber(s.FieldCal(1, 1));
            if (s.FieldCal(1, 2) != 0)
                text += QStringLiteral(" \u00B0C / nLFn");
            else
                text += QStringLiteral(" \u00B0C / TC= ") + plainFixed(s.FieldCal(1, 3), 2);
            table.rows[2][7] = text;
        }
        break;
    // These models are listed instead of a default label, so a compiler that checks enum switches
    // can report a model added later.
    case Model::None:
    case Model::KORO:
    case Model::Pelagix:
    case Model::MVQ:
    case Model::KXR:
    case Model::ZKXR:
    case Model::Halcyne:
    case Model::Orvalle:
    case Model::MVQE:
    case Model::KP44:
        break;
    }
    return table;
}

std::vector<int> FixedColumnWidths(const StatisticsTable& table,
                                   const std::function<double(const QString&)>& measureTwips)
{
    std::vector<int> widths;
    for (const int column : kFixedStatisticsColumns) {
        double widest = 0;
        for (const QStringList& row : table.rows)
            widest = std::max(widest, measureTwips(row.at(column)));
        // The results follow the order of kFixedStatisticsColumns, so entry 2 belongs to column 7.
        // The margin is added before rounding: 1000.4 becomes 1145.
        widths.push_back(static_cast<int>(Numeric::RoundEven(widest + 145)));
    }
    return widths;
}

}  // namespace graph
