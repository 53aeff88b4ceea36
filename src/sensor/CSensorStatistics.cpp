// CSensor: the record table of a read file (records, time stamps, values), the statistics of its
// value columns and the text of a value with its channel's display decimals.

#include "sensor/CSensor.h"
#include "sensor/CSensorStatisticsPass.h"

#include "platform/Memory.h"
#include "sensor/DisplayNumber.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

namespace {

// Declared [[noreturn]] because the accessors index straight after calling it; the throw is what
// keeps a bad index from reaching the array.
[[noreturn]] void outOfRange(const char* what) { throw std::out_of_range(what); }

}  // namespace

// ---- The record table ----------------------------------------------------------------------------

int SensorData::RecordColumns() const
{
    // A negative channel count is taken as none. Four channels give 2 * 4 + 1 = 9 columns, or 3 *
    // 4 + 2 = 14 for a TVB image.
    const int n = std::max<int>(image_.channelsUsedCount, 0);
    return image_.isTVB ? 3 * n + 2 : 2 * n + 1;
}

void SensorData::AllocateRecords(qint32 Count) { AllocateRecordTable(Count, true); }

// Sizes the table for Count records and fills it with zeros. With Rows false only two rows of
// values are kept while the time stamps still cover every record; Data then reads the missing rows
// as 0. A negative Count is taken as 0.
void SensorData::AllocateRecordTable(qint32 Count, bool Rows)
{
    Count = std::max<qint32>(Count, 0);
    // The count stays 0 until both vectors are filled, so a bad_alloc on the way does not leave
    // records announced that have no storage.
    image_.recordCount = 0;
    image_.dataColumns = RecordColumns();
    // Release first, so a table that does not fit leaves none rather than two.
    ReleaseRecordTable();
    // One row more than the records, because the statistics use rows 1 to Count and skip row 0.
    const std::size_t rows = Rows ? static_cast<std::size_t>(Count) + 1 : 2;
    // The record count comes from a file's length: a file padded to gigabytes would ask for more
    // than the machine has, and the system would end the program while the table is filled.
    // Such a table is refused as memory the system will not give (the readers' message).
    const double tableBytes = sizeof(double) * (2.0 * (double(Count) + 2) + double(rows) * double(image_.dataColumns));
    // The size is worked out in double so that a huge count cannot overflow it. It allows for two
    // time stamp columns, although only the first is filled here. A million records of 9 columns
    // come to 8 * (2 * 1,000,002 + 1,000,001 * 9), about 88 MB.
    if (tableBytes > double(platform::memory().availableBytes()))
        throw std::bad_alloc();
    image_.timeStamp.assign(static_cast<std::size_t>(Count) + 2, 0.0);
    image_.data.assign(rows * static_cast<std::size_t>(image_.dataColumns), 0.0);
    image_.recordCount = Count;
}

// clear() alone would keep the capacity, so shrink_to_fit asks for the memory back. The record
// count is not touched; AllocateRecordTable resets it itself.
void SensorData::ReleaseRecordTable()
{
    image_.data.clear();
    image_.data.shrink_to_fit();
    image_.timeStamp.clear();
    image_.timeStamp.shrink_to_fit();
    image_.timestamp2.clear();
    image_.timestamp2.shrink_to_fit();
}

// Gives up the memory behind the first Count rows without shortening the vectors. Later rows keep
// their indexes, and the range checks of the accessors still accept the discarded ones, so the
// caller must be done with those rows.
void SensorData::ReleaseRecordRows(qint32 Count)
{
    const auto discard = [](auto& values, std::size_t count) {
        count = std::min(count, values.size());
        // The threshold is compared with the whole allocation, not with the part being discarded;
        // smaller vectors are left alone.
        if (values.capacity() * sizeof(double) >= LargeAllocation::kThreshold && count > 0)
            LargeAllocation::Discard(values.data(), count * sizeof(double));
    };
    const std::size_t rows = static_cast<std::size_t>(std::max<qint32>(Count, 0));
    discard(image_.data, rows * static_cast<std::size_t>(std::max(image_.dataColumns, 0)));
    discard(image_.timeStamp, rows);
    discard(image_.timestamp2, rows);
}

double SensorData::TimeStamp(qint32 Recno) const
{
    if (Recno < 0 || static_cast<std::size_t>(Recno) >= image_.timeStamp.size())
        outOfRange("CSensor::TimeStamp: record out of range");
    return image_.timeStamp[static_cast<std::size_t>(Recno)];
}

// The second time stamps are emptied with the table and not allocated along with it, so until they
// are filled every record number throws.
double SensorData::Timestamp2(qint32 Recno) const
{
    if (Recno < 0 || static_cast<std::size_t>(Recno) >= image_.timestamp2.size())
        outOfRange("CSensor::Timestamp2: record out of range");
    return image_.timestamp2[static_cast<std::size_t>(Recno)];
}

double SensorData::Data(qint32 Recno, qint32 Channel) const
{
    const std::size_t columns = static_cast<std::size_t>(std::max(image_.dataColumns, 0));
    const std::size_t storedRows = columns ? image_.data.size() / columns : 0;
    // Accepts each announced record even if its row was not stored. With 1000 records, 9 columns
    // and two stored rows, Data(500, 3) computes index 4503, past the 18 stored values, and
    // returns 0; record 1001 throws.
    const std::size_t rows = std::max(storedRows, static_cast<std::size_t>(image_.recordCount) + 1);
    if (Recno < 0 || static_cast<std::size_t>(Recno) >= rows || Channel < 0 ||
        static_cast<std::size_t>(Channel) >= columns)
        outOfRange("CSensor::Data: record or column out of range");
    const std::size_t at = static_cast<std::size_t>(Recno) * columns + static_cast<std::size_t>(Channel);
    // A reader that kept no rows (ExtractBaroData) has records that read as 0.
    return at < image_.data.size() ? image_.data[at] : 0.0;
}

// ---- Statistics --------------------------------------------------------------------------------------

int SensorData::StatisticsColumns() const
{
    // A TVB image has one column more. The cap at MaxChannels protects the fixed result arrays,
    // and the cap at dataColumns keeps the passes inside a row.
    const int n = std::max<int>(image_.channelsUsedCount, 0) + (image_.isTVB ? 1 : 0);
    return std::min({n, MaxChannels, image_.dataColumns});
}

// Index is a column of the table; ChannelMap turns it into the channel whose display decimals
// apply.
int SensorData::ColumnDecimals(qint32 Index) const { return ChannelUnitsDecPlaces(ChannelMap(Index)); }

void CSensor::ComputeStatistics(bool& Cancel)
{
    emit ProgressBlock(StatisticsColumns(), QStringLiteral("Computing Statistics"), Cancel);
    // One pass over the rows for all columns (the table is stored row by row).
    StatisticsPass pass;
    pass.Start(*this);
    const std::size_t width = static_cast<std::size_t>(image_.dataColumns);
    // Counts the rows that can be read, row 0 included, and never more than the records announced.
    // A width of 0 is caught first, since it would divide by zero.
    const std::size_t stored = width ? std::min<std::size_t>(image_.data.size() / width, std::size_t(image_.recordCount) + 1) : 0;
    for (std::size_t r = 1; r < stored; ++r)
        pass.Add(image_.data.data() + r * width);
    StoreStatistics(pass, Cancel);
}

// Turns a finished pass into the image's mean, maximum and minimum. Records without a stored row
// are counted as zeros: with 1000 records and only the value 5 stored, zeros is 999, the minimum
// 0, the maximum 5 and the mean 5 / 1000 = 0.005.
void CSensor::StoreStatistics(const StatisticsPass& Pass, bool& Cancel)
{
    // Rows the table does not keep read as 0.
    const std::size_t width = static_cast<std::size_t>(image_.dataColumns);
    const std::size_t stored = width ? std::min<std::size_t>(image_.data.size() / width, std::size_t(image_.recordCount) + 1) : 0;
    const qint64 zeros = qint64(image_.recordCount) - qint64(stored > 0 ? stored - 1 : 0);
    const int m = static_cast<int>(Pass.columns.size());
    for (int i = 0; i < m; ++i) {
        StatisticsPass::Column c = Pass.columns[static_cast<std::size_t>(i)];
        if (c.used == 0)
            c.min = c.max = 0;
        if (zeros > 0) {
            c.min = c.used ? std::min(c.min, 0.0) : 0.0;
            c.max = c.used ? std::max(c.max, 0.0) : 0.0;
            // The zeros raise the count only; the sum needs no change.
            c.used += zeros;
        }
        const std::size_t k = static_cast<std::size_t>(i);
        if (c.used > 0)
            image_.dataMean[k] = c.sum / static_cast<double>(c.used);
        image_.dataMax[k] = c.max;
        image_.dataMin[k] = c.min;
        emit Progress(i, Cancel);
    }
}

// Needs the means already stored by StoreStatistics, so it must run after the statistics of the
// same table. It makes a second pass over the rows, rounding each value to the display decimals of
// its column first.
void CSensor::ComputeDataStdDev(bool& Cancel)
{
    const int m = StatisticsColumns();
    emit ProgressBlock(m, QStringLiteral("Computing Standard Deviation"), Cancel);

    // Per column: the squared distances of its rounded values from its mean, in row order.
    struct Column {
        DisplayNumber::Rounder round{0};
        double mean = 0;
        double sum = 0;
        qint64 used = 0;
    };
    std::vector<Column> columns(static_cast<std::size_t>(std::max(m, 0)));
    for (int i = 0; i < m; ++i) {
        Column& c = columns[static_cast<std::size_t>(i)];
        c.round = DisplayNumber::Rounder(ColumnDecimals(i));
        c.mean = image_.dataMean[static_cast<std::size_t>(i)];
    }
    const std::size_t width = static_cast<std::size_t>(image_.dataColumns);
    const std::size_t stored = width ? std::min<std::size_t>(image_.data.size() / width, std::size_t(image_.recordCount) + 1) : 0;
    for (std::size_t r = 1; r < stored; ++r) {
        const double* row = image_.data.data() + r * width;
        Column* c = columns.data();
        for (std::size_t i = 0; i < columns.size(); ++i, ++c) {
            const double x = c->round(row[i]);
            // A value that is not finite is left out of both sum and count, so the columns may end
            // with different counts. One NaN let through would spoil the whole sum.
            if (!std::isfinite(x))
                continue;
            const double d = x - c->mean;
            c->sum += d * d;
            ++c->used;
        }
    }
    const qint64 zeros = qint64(image_.recordCount) - qint64(stored > 0 ? stored - 1 : 0);
    for (int i = 0; i < m; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        double s = columns[k].sum;
        qint64 n = columns[k].used;
        if (zeros > 0) {
            // An unstored record is 0, so its squared distance is the mean squared. For four
            // records with only 8 stored, the mean is 2 and the sum 36 + 3 * 4 = 48, giving a
            // variance of 12.
            s += double(zeros) * image_.dataMean[k] * image_.dataMean[k];
            n += zeros;
        }
        // A column without values keeps the sum 0 and so gets a deviation of 0 instead of 0 / 0.
        if (n > 0)
            s /= static_cast<double>(n);  // the population variance
        image_.dataVariance[k] = s;
        image_.dataStdDev[k] = std::sqrt(s);
        emit Progress(i, Cancel);
    }
}

namespace {
// Checks against the array size, not against the columns in use, so a column that was not computed
// returns whatever its entry holds.
double statistic(const std::array<double, CSensor::MaxChannels>& values, int channel, const char* what)
{
    if (channel < 0 || channel >= CSensor::MaxChannels)
        outOfRange(what);
    return values[static_cast<std::size_t>(channel)];
}
}  // namespace

double SensorData::DataMin(int Channel) const { return statistic(image_.dataMin, Channel, "CSensor::DataMin: channel out of range"); }
double SensorData::DataMax(int Channel) const { return statistic(image_.dataMax, Channel, "CSensor::DataMax: channel out of range"); }
double SensorData::DataMean(int Channel) const
{
    return statistic(image_.dataMean, Channel, "CSensor::DataMean: channel out of range");
}
// Variance and deviation are set by ComputeDataStdDev, not by the pass that sets minimum, maximum
// and mean.
double SensorData::DataVariance(int Channel) const
{
    return statistic(image_.dataVariance, Channel, "CSensor::DataVariance: channel out of range");
}
double SensorData::DataStdDev(int Channel) const
{
    return statistic(image_.dataStdDev, Channel, "CSensor::DataStdDev: channel out of range");
}

// ---- Value texts -----------------------------------------------------------------------------------

QString SensorData::FormatChannelValue(int Channel, double Value) const
{
    // Throws for a bad channel, unlike the stage texts, which come back empty.
    if (!ValidChannel(Channel))
        outOfRange("CSensor::FormatChannelValue: channel out of range");
    return DisplayNumber::Format(Value, ChannelUnitsDecPlaces(Channel));
}

QString SensorData::DataFormatted(qint32 RecordNumber, qint32 Index) const
{
    // Index is a table column here, not a channel as in FormatChannelValue, hence the decimals
    // through ColumnDecimals.
    return DisplayNumber::Format(Data(RecordNumber, Index), ColumnDecimals(Index));
}
