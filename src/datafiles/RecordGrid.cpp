/*
 * Lays a sensor's records out as a table: a fixed block of headings, calibration and statistics,
 * then one row of cells per record. Build must run first: it keeps a pointer to the sensor,
 * defines the columns and fills the fixed block once, while RecordRow reads the sensor again on
 * each call. Both use the same column order, so a change to one layout has to be made in the
 * other. The paging functions are separate arithmetic that maps scroll bar positions to record
 * numbers and back, with a coarser step for long tables.
 */
#include "datafiles/RecordGrid.h"

#include "link/DateTime.h"
#include "link/Numeric.h"
#include "link/UtilsFormats.h"
#include "sensor/SensorData.h"
#include "sensor/DisplayNumber.h"
#include "sensor/DomainCodes.h"
#include "sensor/UnitsTables.h"
#include "sensor/SensorUtils.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace datafiles {

namespace {

// Records whose time lies more than this from their barometric reading are flagged (days).
constexpr double kBaroGapDays = 1.0 / 24;
constexpr int kChannelWidth = 1400;
constexpr int kSensorColumnWidth = 1900;
constexpr int kRawWidth = 1500;

// A code outside the table gives an empty name, so the heading is still built, with nothing
// between its brackets.
QString unitsName(int code)
{
    return code >= 0 && code < gsUnitsName.size() ? gsUnitsName.at(code) : QString();
}

int unitsDecimals(int code)
{
    return code >= 0 && code < giUnitsDecPlaces.size() ? giUnitsDecPlaces.at(code) : 0;
}

// The shortest decimal text of a value in the locale's notation.
QString plainLocaleNumber(double value) { return QLocale().toString(value, 'g', QLocale::FloatingPointShortest); }

}  // namespace

// Picks as many second decimals as the sampling interval needs, from the rounded number of samples
// per second. An interval of 500 ms gives 2 and one decimal; 125 ms gives 8 and three decimals,
// since times then fall on multiples of 0.125 s; 250 ms gives 4 and the default of two.
QString SecondsFormat(bool interpolatedTime, double continuousIntervalMs)
{
    if (!interpolatedTime)
        return QStringLiteral("00");
    // Written as a negated test so that NaN, like zero or a negative interval, ends here before
    // the division.
    if (!(continuousIntervalMs > 0))
        return QStringLiteral("00.##");
    const double k = Numeric::RoundEven(1000.0 / continuousIntervalMs);
    if (k == 1)
        return QStringLiteral("00");
    if (k == 2 || k == 5 || k == 10)
        return QStringLiteral("00.#");
    if (k == 8)
        return QStringLiteral("00.###");
    return QStringLiteral("00.##");
}

QString SecondsFormat(const SensorData& sensor)
{
    return SecondsFormat(sensor.InterpolatedTime(), sensor.ContinousInterval());
}

// Gives text such as "31-Dec-04 23:59:59", with English month names whatever the locale and a
// two-digit year. A value that cannot be split into date parts gives an empty string.
QString FormatBaroTime(double value)
{
    const auto parts = DateTime::ToParts(value);
    if (!parts)
        return {};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(parts->day) + QLatin1Char('-') + QLatin1String(months[std::clamp(parts->month, 1, 12) - 1]) +
           QLatin1Char('-') + two(parts->year % 100) + QLatin1Char(' ') + two(parts->hour) + QLatin1Char(':') +
           two(parts->minute) + QLatin1Char(':') + two(parts->second);
}

// Indices outside the block return a shared empty cell, which is static so that the reference
// outlives the call. A reference into the block itself holds only until the next Build.
const Cell& RecordGrid::fixedCell(int row, int column) const
{
    static const Cell empty;
    if (row < 0 || row >= static_cast<int>(fixed_.size()) || column < 0 || column >= columnCount())
        return empty;
    return fixed_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

void RecordGrid::Build(const SensorData& sensor, bool showRaw, bool compensated)
{
    // Only the pointer is kept, so the sensor must outlive the grid. The fixed block is a
    // snapshot: after the sensor's data or units change, Build has to run again or the block
    // disagrees with the record rows.
    sensor_ = &sensor;
    showRaw_ = showRaw;
    compensated_ = compensated;
    // The limit is one below MaxChannels because the compensated raw layout handles one more data
    // column, at index n, in fillStatistics.
    n_ = std::clamp<int>(sensor.ChannelsUsedCount(), 0, SensorData::MaxChannels - 1);
    secondsFormat_ = SecondsFormat(sensor);
    const int n = n_;

    columns_.clear();
    columns_.push_back({0, QStringLiteral("130000  "), true});
    const GridColumn dateColumn{100, QStringLiteral("31-Dec-04 23:59:59.100"), false};
    columns_.push_back(dateColumn);
    for (int i = 0; i < n; ++i)
        columns_.push_back({kChannelWidth, {}, true});
    // Raw counts of a plain file add n columns. A compensated file adds 2n + 4 - 2 instead: the
    // sensor column, the barometric time, then n sensor counts and n barometric counts. With n = 2
    // these are columns 4, 5, 6 to 7 and 8 to 9.
    if (showRaw && !compensated) {
        for (int i = 0; i < n; ++i)
            columns_.push_back({kChannelWidth, {}, true});
    } else if (showRaw) {
        columns_.push_back({kSensorColumnWidth, {}, true});
        GridColumn baroTime = dateColumn;
        baroTime.centred = true;
        columns_.push_back(baroTime);
        for (int i = 0; i < 2 * n; ++i)
            columns_.push_back({kRawWidth, {}, true});
    }
    const int columnsCount = columnCount();
    // The columns must be complete here, since their number sets the row width. Assigning also
    // blanks the cells left by an earlier Build, so rows that a model does not fill stay empty.
    fixed_.assign(FixedRows, CellRow(static_cast<std::size_t>(columnsCount)));
    auto set = [this](int row, int column, const Cell& cell) {
        if (column < columnCount())
            fixed_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = cell;
    };

    // Channel columns: heading, range, heading again in the title row.
    for (int i = 0; i < n; ++i) {
        // The loop index is the position in the table, and ChannelMap turns it into the sensor's
        // channel number for headings, units and calibration.
        const int ch = sensor.ChannelMap(i);
        const Cell heading = Cell::makeText(sensor.ChannelHeader(ch), true);
        set(0, i + 2, heading);
        set(1, i + 2, Cell::makeText(sensor.ChannelRangeText(ch), true));
        set(TitleRow, i + 2, heading);
    }
    // Raw-count columns.
    if (showRaw && !compensated) {
        for (int i = 0; i < n; ++i) {
            const int ch = sensor.ChannelMap(i);
            const Cell heading =
                Cell::makeText(Utils::ParamName(sensor.ChannelCode(ch)) + QStringLiteral("(raw)"), true);
            set(0, n + 2 + i, heading);
            set(TitleRow, n + 2 + i, heading);
        }
    } else if (showRaw) {
        const Cell sensorHeading = Cell::makeText(QStringLiteral("Sensor") + Utils::ParamName(ChannelTypes::Code(ChannelType::Pressure)) +
                                                      QLatin1Char('(') + unitsName(ChannelTypes::Code(ChannelType::Pressure)) +
                                                      QLatin1Char(')'),
                                                  true);
        set(0, n + 2, sensorHeading);
        set(TitleRow, n + 2, sensorHeading);
        const Cell baroTime = Cell::makeText(QStringLiteral("Baro Time"));
        set(0, n + 3, baroTime);
        set(TitleRow, n + 3, baroTime);
        for (int c = 0; c < n; ++c) {
            const QString kind = Utils::ParamName(sensor.ChannelCode(c)).left(4) + QStringLiteral("(raw)");
            const Cell s = Cell::makeText(QStringLiteral("Sensor ") + kind, true);
            const Cell b = Cell::makeText(QStringLiteral("Baro ") + kind, true);
            set(0, n + 4 + c, s);
            set(TitleRow, n + 4 + c, s);
            set(0, 2 * n + 4 + c, b);
            set(TitleRow, 2 * n + 4 + c, b);
        }
    }

    set(TitleRow, 0, Cell::makeText(QStringLiteral("Rec#")));
    set(TitleRow, 1, Cell::makeText(QStringLiteral("Date/Time")));
    static const char* const labels[] = {"Sensor Range", "Minimum", "Maximum", "Mean", "Variance", "Std Deviation"};
    for (int row = 1; row <= 6; ++row)
        set(row, 1, Cell::makeText(QLatin1String(labels[row - 1])));

    // The order matters: the copy below takes its range and calibration cells from column 2, which
    // must be filled by then.
    fillCalibrationRows(n);
    if (showRaw && compensated) {
        for (const int row : {1, 7, 8})
            set(row, n + 2, fixedCell(row, 2));
    }
    // The extra column is the sensor column at n + 2, directly after the channels, so the same
    // loop covers its statistics.
    fillStatistics(showRaw && compensated ? n + 1 : n);
}

// Fills rows 7 and 8, whose labels and content depend on the sensor model. An unrecognised sensor
// code is treated as Model::None and leaves both rows blank.
void RecordGrid::fillCalibrationRows(int channelColumns)
{
    const SensorData& s = *sensor_;
    auto set = [this](int row, int column, const Cell& cell) {
        if (column < columnCount())
            fixed_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = cell;
    };
    const auto fieldDate = [&s](int ch) { return Cell::makeText(Utils::FormatDateTimeShort(s.FieldCal(ch, 0))); };
    switch (Models::Of(s.SensorCode()).value_or(Model::None)) {
    case Model::KP40:
        set(7, 1, Cell::makeText(QStringLiteral("Gain")));
        set(8, 1, Cell::makeText(QStringLiteral("Offset")));
        for (int i = 0; i < channelColumns; ++i) {
            const int ch = s.ChannelMap(i);
            const double m = s.FieldCal(ch, 1);
            const double b = s.FieldCal(ch, 2);
            set(7, i + 2, CalItemCell(m, 6));
            set(8, i + 2,
                CalItemCell((1 - m) * s.ChannelUnitsOffset(ch) + b * s.ChannelUnitsSlope(ch),
                            s.ChannelUnitsDecPlaces(ch) + 1));
        }
        break;
    case Model::Pelagix:
    case Model::MVQ:
    case Model::KXR:
    case Model::ZKXR:
    case Model::KC40:
    case Model::KC44: {
        const bool conductivity = Models::IsConductivity(s.SensorCode());
        set(7, 1, Cell::makeText(conductivity ? QStringLiteral("Element/Ref Temp") : QStringLiteral("Element")));
        set(8, 1, Cell::makeText(QStringLiteral("Field Cal Date")));
        for (int i = 0; i < channelColumns; ++i) {
            const int ch = s.ChannelMap(i);
            set(7, i + 2, Cell::makeText(s.ChannelElementText(ch), true));
            set(8, i + 2, fieldDate(ch));
        }
        // Must follow the loop, because the reference text replaces the element text that the loop
        // put in column 3. Values of 25 and 1.91 with a zero FieldCal(1, 2) read "25 °C / TC=
        // 1.91" in a locale with a decimal point.
        if (conductivity && columnCount() > 3) {
            QString reference = plainLocaleNumber(s.FieldCal(1, 1));
            if (s.FieldCal(1, 2) != 0)
                reference += QStringLiteral(" °C / nLFn");
            else
                reference += QStringLiteral(" °C / TC= ") + QLocale().toString(s.FieldCal(1, 3), 'f', 2);
            set(7, 3, Cell::makeText(reference));
        }
        break;
    }
    case Model::MVQE:
    case Model::KP44:
        set(8, 1, Cell::makeText(QStringLiteral("Field Cal Date")));
        for (int i = 0; i < channelColumns; ++i)
            set(8, i + 2, fieldDate(s.ChannelMap(i)));
        break;
    case Model::None:
    case Model::KORO:
    case Model::Halcyne:
    case Model::Orvalle:
        break;
    }
}

// Statistics are read by table position i, while the decimals come from the mapped channel.
void RecordGrid::fillStatistics(int dataColumns)
{
    const SensorData& s = *sensor_;
    for (int i = 0; i < dataColumns && i < SensorData::MaxChannels; ++i) {
        const int column = i + 2;
        if (column >= columnCount())
            break;
        const int ch = s.ChannelMap(i);
        const int d = s.ChannelUnitsDecPlaces(ch);
        auto& rows = fixed_;
        rows[2][static_cast<std::size_t>(column)] = FixedCell(s.DataMin(i), d);
        rows[3][static_cast<std::size_t>(column)] = FixedCell(s.DataMax(i), d);
        rows[4][static_cast<std::size_t>(column)] = FixedCell(s.DataMean(i), d);
        // Variance and deviation carry one decimal more than the values, so a spread smaller than
        // the last displayed digit can still show.
        rows[5][static_cast<std::size_t>(column)] = FixedCell(s.DataVariance(i), DisplayNumber::EffectiveDecimals(d) + 1);
        rows[6][static_cast<std::size_t>(column)] = FixedCell(s.DataStdDev(i), DisplayNumber::EffectiveDecimals(d) + 1);
    }
}

// Builds the cells in the column order set by Build, reading the sensor's data by position: 0 to n
// - 1 are the channels, and n onwards the raw or compensated extras.
RecordGrid::Row RecordGrid::RecordRow(qint32 r) const
{
    Row row;
    const SensorData& s = *sensor_;
    const int n = n_;
    row.cells.reserve(columns_.size());
    row.cells.push_back(WholeCell(r));
    const double time = s.TimeStamp(r);
    row.cells.push_back(Cell::makeDate(time, Utils::FormatDateTimeFraction(time, secondsFormat_), secondsFormat_));
    for (int i = 0; i < n; ++i)
        row.cells.push_back(FixedCell(s.Data(r, i), s.ChannelUnitsDecPlaces(s.ChannelMap(i))));
    if (showRaw_ && !compensated_) {
        for (int c = n; c < 2 * n; ++c)
            row.cells.push_back(FixedCell(s.Data(r, c), 0));
    } else if (showRaw_) {
        // The sensor column is stored in display units already.
        row.cells.push_back(FixedCell(s.Data(r, n), unitsDecimals(s.ChannelCode(0))));
        const double baroTime = s.Timestamp2(r);
        row.cells.push_back(Cell::makeDate(baroTime, FormatBaroTime(baroTime)));
        // Index n was the sensor column, so the 2n counts run from n + 1 to 3n. With n = 2 these
        // are indices 3 to 6, shown in columns 6 to 9.
        for (int c = n + 1; c <= 3 * n; ++c)
            row.cells.push_back(FixedCell(s.Data(r, c), 0));
    }

    // Only a strictly earlier time is flagged; equal times pass. Record 1 is compared with
    // TimeStamp(0), so the sensor must accept that index. This test comes first, so a record that
    // is also far from its barometric reading shows only the order message.
    if (time < s.TimeStamp(r - 1)) {
        row.warning = true;
        row.tip = QStringLiteral("Sample %1 timestamp is out of order.").arg(r);
    } else if (compensated_) {
        // The sign is kept in the message: a sample 0.0625 days after its reading reports 90
        // minutes, one as long before it reports -90.
        const double difference = time - s.Timestamp2(r);
        if (std::fabs(difference) > kBaroGapDays) {
            row.warning = true;
            row.tip = QStringLiteral("Sample %1 is %2 minutes from barometric reading.")
                          .arg(r)
                          .arg(Numeric::RoundEvenInt(difference * 60 * 24));
        }
    }
    if (row.warning) {
        // Starts at 1, so the record number keeps its normal look.
        for (std::size_t c = 1; c < row.cells.size(); ++c)
            row.cells[c].warning = true;
    }
    return row;
}

namespace paging {

// Rounds up, so that the step count stays within kStepAbove; any table longer than that gets a
// step of at least 2.
qint64 ScrollStep(qint64 records) { return records > kStepAbove ? (records + kStepAbove - 1) / kStepAbove : 1; }

// The last useful top line is records - pageLines + 1: 100 records on 20 lines give 81. In a
// stepped table it is converted to a position: a last top line of 90001 with step 3 gives 30001,
// which TopFromPosition turns back into 90001.
qint64 ScrollMaximum(qint64 records, qint64 pageLines, qint64 step)
{
    qint64 m = records - pageLines + 1;
    if (m < 2)
        m = 1;
    if (records > kStepAbove && step > 0)
        m = Numeric::RoundEvenInt(double(m) / double(step) + 1);
    return std::max<qint64>(m, 1);
}

qint64 TopFromPosition(qint64 position, qint64 records, qint64 pageLines, qint64 step)
{
    qint64 top = records <= kStepAbove ? position : (position - 1) * step + 1;
    // Keeps the last page full. When all records fit on one page the result is zero or negative,
    // and the final limit brings it back to 1.
    if (records - pageLines < top)
        top = records - pageLines + 1;
    return std::max<qint64>(top, 1);
}

// Approximate when stepped: record 10 with step 3 gives position 3, whose top line is 7, so the
// record appears slightly below the top.
qint64 PositionOfRecord(qint64 record, qint64 records, qint64 step, qint64 maximum)
{
    qint64 position = record;
    if (records > kStepAbove && step > 0)
        position = Numeric::RoundEvenInt(double(record) / double(step));
    // The upper bound is raised to at least 1 because std::clamp is undefined when its bounds are
    // reversed.
    return std::clamp<qint64>(position, 1, std::max<qint64>(maximum, 1));
}

}  // namespace paging

}  // namespace datafiles
