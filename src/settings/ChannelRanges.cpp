/*
 * Builds one range list per sensor channel, turns a list's selection back into a range code, and
 * checks typed scale and offset texts. BuildRows picks the table records that match the sensor's
 * model name and the channel's parameter name, then applies the model's own labels and locks. Each
 * entry keeps its record's index in that table, and RangeCodeToWrite looks the code up by this
 * index, so both need the same table in the same order.
 */
#include "settings/ChannelRanges.h"

#include "link/SensorComm.h"
#include "sensor/CSensor.h"
#include "sensor/DomainCodes.h"
#include "sensor/SensorUtils.h"
#include "link/TypedNumber.h"

namespace ChannelRanges {

namespace {
const QString kPlusMinus = QStringLiteral("\u00B1");

// Drops whatever the table gave the row and leaves one selected, locked text. Its record of -1
// makes RangeCodeToWrite return the current code, so a fixed row never changes the range.
void fix(Row& row, const QString& text)
{
    row.entries = {Entry{text, -1}};
    row.selected = 0;
    row.locked = true;
}
}  // namespace

QString ScaleRangeMessage() { return QStringLiteral("Scale must be between %1 and %2.").arg(kScaleMin).arg(kScaleMax); }

QString OffsetRangeMessage()
{
    return QStringLiteral("Offset must be between %1 and %2.").arg(kOffsetMin).arg(kOffsetMax);
}

// Pelagix, MVQ and MVQE have a set number of rows whatever channelCount says. A model code that
// Models::Of does not know counts as None and follows channelCount, with a negative count giving
// 0.
int RowCount(int model, int channelCount)
{
    switch (Models::Of(model).value_or(Model::None)) {
    case Model::Pelagix:
    case Model::MVQ:
        return 2;
    case Model::MVQE:
        return 1;
    case Model::None:
    case Model::KP40:
    case Model::KORO:
    case Model::KXR:
    case Model::KC40:
    case Model::ZKXR:
    case Model::Halcyne:
    case Model::Orvalle:
    case Model::KC44:
    case Model::KP44:
        break;
    }
    return channelCount > 0 ? channelCount : 0;
}

QVector<Row> BuildRows(const CSensor& sensor, const QVector<SensorRange>& table)
{
    const int model = sensor.SensorCode();
    const QString modelName = SensorComm::SensorModelName(model);
    QVector<Row> rows;
    const int count = std::min(RowCount(model, sensor.ChannelCount()), int(CSensor::MaxChannels));
    for (int i = 0; i < count; ++i) {
        Row row;
        row.channel = i;
        const QString param = Utils::ParamName(sensor.ChannelCode(i));
        row.label = param + QLatin1Char(':');
        const int current = sensor.ChannelRangeCode(i);
        // A channel whose type has no name matches no record.
        for (int r = 0; r < table.size() && !param.isEmpty(); ++r) {
            const SensorRange& record = table[r];
            if (record.ParamName != param || record.ModelName != modelName)
                continue;
            // Stores the table index, not the position in the list: if records 4 and 9 match, the
            // entries hold 4 and 9, and a current code found in record 9 selects entry 1. Where
            // several matches carry the current code, the last one stays selected.
            row.entries.push_back(Entry{record.RangeText, r});
            if (record.RangeCode == current)
                row.selected = int(row.entries.size()) - 1;
        }
        rows.push_back(row);
    }

    switch (Models::Of(model).value_or(Model::None)) {
    case Model::Pelagix:
        if (rows.size() > 1) {
            rows[1].label = QStringLiteral("pH/ISE/Redox");
            fix(rows[1], kPlusMinus + QStringLiteral("600 mV"));
        }
        break;
    case Model::MVQ:
        if (rows.size() > 1) {
            rows[0].label = QStringLiteral("A Block:");
            rows[1].label = QStringLiteral("B Block:");
        }
        break;
    case Model::KXR:
    case Model::ZKXR: {
        // Channels 2 to 4 take their range from the logger's gains; the lists from channel 5 on
        // show the range but do not change it. A logger with fewer channels locks what it has.
        const bool millivolts = Firmware::LoggerVersion2(sensor.FirmwareVersion());
        // Indexes count from 0. With four rows only 2 and 3 are fixed, and row 2 reads 150 mV
        // instead of 5.0 V when LoggerVersion2 accepts the firmware.
        for (int i = 2; i <= 4 && i < rows.size(); ++i)
            fix(rows[i], kPlusMinus + ((i == 2 && millivolts) ? QStringLiteral("150 mV") : QStringLiteral("5.0 V")));
        // Unlike fixed rows, these keep their table entries and selection.
        for (int i = 5; i <= 8 && i < rows.size(); ++i)
            rows[i].locked = true;
        break;
    }
    case Model::None:
    case Model::KP40:
    case Model::KORO:
    case Model::KC40:
    case Model::Halcyne:
    case Model::Orvalle:
    case Model::KC44:
    case Model::MVQE:
    case Model::KP44:
        break;
    }
    return rows;
}

bool IsCustom(const QString& text) { return text.toUpper() == QLatin1String("CUSTOM"); }

// Without a valid selection, or with a record outside the table, the current code is returned, so
// writing the result leaves the range as it was.
int RangeCodeToWrite(const Row& row, const QVector<SensorRange>& table, int currentRangeCode)
{
    if (row.selected < 0 || row.selected >= row.entries.size())
        return currentRangeCode;
    const int record = row.entries[row.selected].record;
    if (record < 0 || record >= table.size())
        return currentRangeCode;
    return table[record].RangeCode;
}

std::optional<qint32> Scale(const QString& text)
{
    const std::optional<qint64> value = TypedNumber::Whole(text, kScaleMin, kScaleMax);
    if (!value)
        return std::nullopt;
    // The cast keeps the value only while kScaleMin and kScaleMax fit in 32 bits; the offset
    // limits must likewise fit in 16.
    return static_cast<qint32>(*value);
}

QString BoxText(qint64 value) { return QString::number(value); }

std::optional<qint16> Offset(const QString& text)
{
    const std::optional<qint64> value = TypedNumber::Whole(text, kOffsetMin, kOffsetMax);
    if (!value)
        return std::nullopt;
    return static_cast<qint16>(*value);
}

// Takes the same limits as Scale, so the check and its message agree; change them together.
QString ScaleRefusal(const QString& text)
{
    return TypedNumber::WholeRefusalText(QStringLiteral("Scale"), text, kScaleMin, kScaleMax, QLatin1String(kScaleNotNumeric),
                                         ScaleRangeMessage());
}

QString OffsetRefusal(const QString& text)
{
    return TypedNumber::WholeRefusalText(QStringLiteral("Offset"), text, kOffsetMin, kOffsetMax,
                                         QLatin1String(kOffsetNotNumeric), OffsetRangeMessage());
}

// "A Block:" becomes "the A Block range"; a label without a colon, such as "pH/ISE/Redox", is used
// whole.
QString RowStep(const QString& label)
{
    QString name = label.trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return QStringLiteral("the %1 range").arg(name.trimmed());
}

}  // namespace ChannelRanges
