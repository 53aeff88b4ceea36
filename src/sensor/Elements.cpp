/*
 * Turns the records of the sensor-element file into rows and into a table of texts looked up by
 * key. LoadSensorElements and ReadSensorElementsTable both hand ReferenceFile::LoadKeyedTable a
 * callback that ends in ParseSensorElements, so one set of rules decides what a valid record is.
 * The two differ only in whether the rows are kept.
 */
#include "sensor/Elements.h"

#include "sensor/ReferenceFile.h"

namespace Elements {

QString ElementKey(const QString& paramName, qint32 rangeCode, qint32 elementCode)
{
    // Type name "T", range 2 and element 3 give "T-2-3".
    return paramName + u'-' + QString::number(rangeCode) + u'-' + QString::number(elementCode);
}

bool ParseSensorElements(const QByteArray& bytes, QVector<SensorElement>* rows, KeyedTexts* table, QString* error)
{
    table->clear();
    if (rows)
        rows->clear();
    using namespace ReferenceFile;
    return ForEachRecord(bytes, 10, [&](const QStringList& f, int line, QString* err) {
        SensorElement e;
        e.ParamName = f.at(0);
        e.Text = f.at(2);
        // The chain stops at the first field that fails, so err describes that one; the name and
        // the text are taken as they stand.
        if (!Int16Field(f, 1, "RangeCode", line, &e.RangeCode, err) || !SingleField(f, 3, "KOhm", line, &e.KOhm, err)
            || !SingleField(f, 4, "MinTemp", line, &e.MinTemp, err) || !SingleField(f, 5, "MaxTemp", line, &e.MaxTemp, err)
            || !SingleField(f, 6, "A", line, &e.A, err) || !SingleField(f, 7, "B", line, &e.B, err)
            || !SingleField(f, 8, "C", line, &e.C, err) || !Int16Field(f, 9, "ElementCode", line, &e.ElementCode, err))
            return false;
        const QString key = ElementKey(e.ParamName, e.RangeCode, e.ElementCode);
        if (!AddKeyed(table, key, e.Text, line, err))
            return false;
        // Reached only once the key was accepted, so a record with a refused key leaves no row.
        if (rows)
            rows->push_back(e);
        return true;
    }, error);
}

bool LoadSensorElements()
{
    return ReferenceFile::LoadKeyedTable(kFileName, kErrorTitle, &gcolSensorElements,
                                         [](const QByteArray& bytes, KeyedTexts* table, QString* error) {
                                             return ParseSensorElements(bytes, nullptr, table, error);
                                         });
}

std::optional<QVector<SensorElement>> ReadSensorElementsTable()
{
    QVector<SensorElement> rows;
    const auto parse = [&rows](const QByteArray& bytes, KeyedTexts* table, QString* error) {
        return ParseSensorElements(bytes, &rows, table, error);
    };
    if (!ReferenceFile::LoadKeyedTable(kFileName, kErrorTitle, &gcolSensorElements, parse))
        return std::nullopt;
    return rows;
}

}  // namespace Elements
