#include "sensor/Range.h"

#include "platform/Platform.h"
#include "sensor/ReferenceFile.h"

namespace Range {

QString RangeKey(const QString& modelName, const QString& paramName, qint32 rangeCode)
{
    return modelName + u'-' + paramName + u'-' + QString::number(rangeCode);
}

bool ParseSensorRange(const QByteArray& bytes, QVector<SensorRange>* rows, KeyedTexts* table, QString* error)
{
    table->clear();
    if (rows)
        rows->clear();
    using namespace ReferenceFile;
    return ForEachRecord(bytes, 6, [&](const QStringList& f, int line, QString* err) {
        SensorRange r;
        r.ModelName = f.at(0);
        r.ParamName = f.at(1);
        r.RangeText = f.at(2);
        if (!Int16Field(f, 3, "Scale", line, &r.Scale, err) || !Int16Field(f, 4, "Offset", line, &r.Offset, err)
            || !Int16Field(f, 5, "RangeCode", line, &r.RangeCode, err))
            return false;
        const QString key = RangeKey(r.ModelName, r.ParamName, r.RangeCode);
        if (!table->add(key, r.RangeText)) {
            *err = QStringLiteral("Line %1: the key \"%2\" is already in the table.").arg(line).arg(key);
            return false;
        }
        if (rows)
            rows->push_back(r);
        return true;
    }, error);
}

namespace {
// Reads the file into a fresh table and puts it in place only when all of it was read.
bool Read(QVector<SensorRange>* rows)
{
    QByteArray bytes;
    QString error;
    KeyedTexts table;
    if (ReferenceFile::ReadBytes(QString::fromLatin1(kFileName), &bytes, &error)
        && ParseSensorRange(bytes, rows, &table, &error)) {
        gcolSensorRange = std::move(table);
        return true;
    }
    platform::prompts().critical(QLatin1String(kErrorTitle) + u'\n' + error, platform::appTitle());
    return false;
}
}  // namespace

bool LoadSensorRange() { return Read(nullptr); }

std::optional<QVector<SensorRange>> ReadSensorRangeTable()
{
    QVector<SensorRange> rows;
    if (!Read(&rows))
        return std::nullopt;
    return rows;
}

}  // namespace Range
