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

[[noreturn]] void outOfRange(const char* what) { throw std::out_of_range(what); }

}  // namespace

// ---- The record table ----------------------------------------------------------------------------

int CSensor::RecordColumns() const
{
    const int n = std::max<int>(channelsUsedCount_, 0);
    return isTVB_ ? 3 * n + 2 : 2 * n + 1;
}

void CSensor::AllocateRecords(qint32 Count) { AllocateRecordTable(Count, true); }

void CSensor::AllocateRecordTable(qint32 Count, bool Rows)
{
    Count = std::max<qint32>(Count, 0);
    recordCount_ = 0;
    dataColumns_ = RecordColumns();
    data_.clear();
    timeStamp_.clear();
    timestamp2_.clear();
    // Release first, so a table that does not fit leaves none rather than two.
    data_.shrink_to_fit();
    timeStamp_.shrink_to_fit();
    timestamp2_.shrink_to_fit();
    const std::size_t rows = Rows ? static_cast<std::size_t>(Count) + 1 : 2;
    // The record count comes from a file's length: a file padded to gigabytes would ask for more
    // than the machine has, and the system would end the program while the table is filled.
    // Such a table is refused as memory the system will not give (the readers' message).
    const double tableBytes = sizeof(double) * (2.0 * (double(Count) + 2) + double(rows) * double(dataColumns_));
    if (tableBytes > double(platform::memory().availableBytes()))
        throw std::bad_alloc();
    timeStamp_.assign(static_cast<std::size_t>(Count) + 2, 0.0);
    data_.assign(rows * static_cast<std::size_t>(dataColumns_), 0.0);
    recordCount_ = Count;
}

void CSensor::ReleaseRecordTable()
{
    data_.clear();
    data_.shrink_to_fit();
    timeStamp_.clear();
    timeStamp_.shrink_to_fit();
    timestamp2_.clear();
    timestamp2_.shrink_to_fit();
}

void CSensor::ReleaseRecordRows(qint32 Count)
{
    const auto discard = [](auto& values, std::size_t count) {
        count = std::min(count, values.size());
        if (values.capacity() * sizeof(double) >= LargeAllocation::kThreshold && count > 0)
            LargeAllocation::Discard(values.data(), count * sizeof(double));
    };
    const std::size_t rows = static_cast<std::size_t>(std::max<qint32>(Count, 0));
    discard(data_, rows * static_cast<std::size_t>(std::max(dataColumns_, 0)));
    discard(timeStamp_, rows);
    discard(timestamp2_, rows);
}

double CSensor::TimeStamp(qint32 Recno) const
{
    if (Recno < 0 || static_cast<std::size_t>(Recno) >= timeStamp_.size())
        outOfRange("CSensor::TimeStamp: record out of range");
    return timeStamp_[static_cast<std::size_t>(Recno)];
}

double CSensor::Timestamp2(qint32 Recno) const
{
    if (Recno < 0 || static_cast<std::size_t>(Recno) >= timestamp2_.size())
        outOfRange("CSensor::Timestamp2: record out of range");
    return timestamp2_[static_cast<std::size_t>(Recno)];
}

double CSensor::Data(qint32 Recno, qint32 Channel) const
{
    const std::size_t columns = static_cast<std::size_t>(std::max(dataColumns_, 0));
    const std::size_t storedRows = columns ? data_.size() / columns : 0;
    const std::size_t rows = std::max(storedRows, static_cast<std::size_t>(recordCount_) + 1);
    if (Recno < 0 || static_cast<std::size_t>(Recno) >= rows || Channel < 0 ||
        static_cast<std::size_t>(Channel) >= columns)
        outOfRange("CSensor::Data: record or column out of range");
    const std::size_t at = static_cast<std::size_t>(Recno) * columns + static_cast<std::size_t>(Channel);
    // A reader that kept no rows (ExtractBaroData) has records that read as 0.
    return at < data_.size() ? data_[at] : 0.0;
}

// ---- Statistics --------------------------------------------------------------------------------------

int CSensor::StatisticsColumns() const
{
    const int n = std::max<int>(channelsUsedCount_, 0) + (isTVB_ ? 1 : 0);
    return std::min({n, MaxChannels, dataColumns_});
}

int CSensor::ColumnDecimals(qint32 Index) const { return ChannelUnitsDecPlaces(ChannelMap(Index)); }

void CSensor::ComputeStatistics(bool& Cancel)
{
    emit ProgressBlock(StatisticsColumns(), QStringLiteral("Computing Statistics"), Cancel);
    // One pass over the rows for all columns (the table is stored row by row).
    StatisticsPass pass;
    pass.Start(*this);
    const std::size_t width = static_cast<std::size_t>(dataColumns_);
    const std::size_t stored = width ? std::min<std::size_t>(data_.size() / width, std::size_t(recordCount_) + 1) : 0;
    for (std::size_t r = 1; r < stored; ++r)
        pass.Add(data_.data() + r * width);
    StoreStatistics(pass, Cancel);
}

void CSensor::StoreStatistics(const StatisticsPass& Pass, bool& Cancel)
{
    // Rows the table does not keep read as 0.
    const std::size_t width = static_cast<std::size_t>(dataColumns_);
    const std::size_t stored = width ? std::min<std::size_t>(data_.size() / width, std::size_t(recordCount_) + 1) : 0;
    const qint64 zeros = qint64(recordCount_) - qint64(stored > 0 ? stored - 1 : 0);
    const int m = static_cast<int>(Pass.columns.size());
    for (int i = 0; i < m; ++i) {
        StatisticsPass::Column c = Pass.columns[static_cast<std::size_t>(i)];
        if (c.used == 0)
            c.min = c.max = 0;
        if (zeros > 0) {
            c.min = c.used ? std::min(c.min, 0.0) : 0.0;
            c.max = c.used ? std::max(c.max, 0.0) : 0.0;
            c.used += zeros;
        }
        const std::size_t k = static_cast<std::size_t>(i);
        if (c.used > 0)
            dataMean_[k] = c.sum / static_cast<double>(c.used);
        dataMax_[k] = c.max;
        dataMin_[k] = c.min;
        emit Progress(i, Cancel);
    }
}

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
        c.mean = dataMean_[static_cast<std::size_t>(i)];
    }
    const std::size_t width = static_cast<std::size_t>(dataColumns_);
    const std::size_t stored = width ? std::min<std::size_t>(data_.size() / width, std::size_t(recordCount_) + 1) : 0;
    for (std::size_t r = 1; r < stored; ++r) {
        const double* row = data_.data() + r * width;
        Column* c = columns.data();
        for (std::size_t i = 0; i < columns.size(); ++i, ++c) {
            const double x = c->round(row[i]);
            if (!std::isfinite(x))
                continue;
            const double d = x - c->mean;
            c->sum += d * d;
            ++c->used;
        }
    }
    const qint64 zeros = qint64(recordCount_) - qint64(stored > 0 ? stored - 1 : 0);
    for (int i = 0; i < m; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        double s = columns[k].sum;
        qint64 n = columns[k].used;
        if (zeros > 0) {
            s += double(zeros) * dataMean_[k] * dataMean_[k];
            n += zeros;
        }
        if (n > 0)
            s /= static_cast<double>(n);  // the population variance
        dataVariance_[k] = s;
        dataStdDev_[k] = std::sqrt(s);
        emit Progress(i, Cancel);
    }
}

namespace {
double statistic(const std::array<double, CSensor::MaxChannels>& values, int channel, const char* what)
{
    if (channel < 0 || channel >= CSensor::MaxChannels)
        outOfRange(what);
    return values[static_cast<std::size_t>(channel)];
}
}  // namespace

double CSensor::DataMin(int Channel) const { return statistic(dataMin_, Channel, "CSensor::DataMin: channel out of range"); }
double CSensor::DataMax(int Channel) const { return statistic(dataMax_, Channel, "CSensor::DataMax: channel out of range"); }
double CSensor::DataMean(int Channel) const
{
    return statistic(dataMean_, Channel, "CSensor::DataMean: channel out of range");
}
double CSensor::DataVariance(int Channel) const
{
    return statistic(dataVariance_, Channel, "CSensor::DataVariance: channel out of range");
}
double CSensor::DataStdDev(int Channel) const
{
    return statistic(dataStdDev_, Channel, "CSensor::DataStdDev: channel out of range");
}

// ---- Value texts -----------------------------------------------------------------------------------

QString CSensor::FormatChannelValue(int Channel, double Value) const
{
    if (!ValidChannel(Channel))
        outOfRange("CSensor::FormatChannelValue: channel out of range");
    return DisplayNumber::Format(Value, ChannelUnitsDecPlaces(Channel));
}

QString CSensor::DataFormatted(qint32 RecordNumber, qint32 Index) const
{
    return DisplayNumber::Format(Data(RecordNumber, Index), ColumnDecimals(Index));
}
