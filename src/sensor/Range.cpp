/*
 * Parses the range table's bytes into range texts by key and, on request, into full rows too. Both
 * loaders run ParseSensorRange as the parse step of ReferenceFile::LoadKeyedTable, which hands it
 * a fresh table and moves that into gcolSensorRange once the parse succeeds. RangeKey builds the
 * keys for filling the table and for looking texts up, so a change to its format reaches both
 * sides.
 */
#include "sensor/Range.h"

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
        // Indices up to 5 are valid because ForEachRecord has already refused a record without
        // exactly six fields.
        if (!Int16Field(f, 3, "Scale", line, &r.Scale, err) || !Int16Field(f, 4, "Offset", line, &r.Offset, err)
            || !Int16Field(f, 5, "RangeCode", line, &r.RangeCode, err))
            return false;
        const QString key = RangeKey(r.ModelName, r.ParamName, r.RangeCode);
        if (!AddKeyed(table, key, r.RangeText, line, err))
            return false;
        if (rows)
            rows->push_back(r);
        return true;
    }, error);
}

bool LoadSensorRange()
{
    return ReferenceFile::LoadKeyedTable(kFileName, kErrorTitle, &gcolSensorRange,
                                         [](const QByteArray& bytes, KeyedTexts* table, QString* error) {
                                             return ParseSensorRange(bytes, nullptr, table, error);
                                         });
}

std::optional<QVector<SensorRange>> ReadSensorRangeTable()
{
    QVector<SensorRange> rows;
    const auto parse = [&rows](const QByteArray& bytes, KeyedTexts* table, QString* error) {
        return ParseSensorRange(bytes, &rows, table, error);
    };
    // A failed parse can leave the rows before the bad line in the vector, so nullopt is returned
    // instead of a partial list.
    if (!ReferenceFile::LoadKeyedTable(kFileName, kErrorTitle, &gcolSensorRange, parse))
        return std::nullopt;
    return rows;
}

}  // namespace Range
