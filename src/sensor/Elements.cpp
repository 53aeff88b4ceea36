#include "sensor/Elements.h"

#include "platform/Platform.h"
#include "sensor/ReferenceFile.h"

namespace Elements {

QString ElementKey(const QString& paramName, qint32 rangeCode, qint32 elementCode)
{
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
        if (!Int16Field(f, 1, "RangeCode", line, &e.RangeCode, err) || !SingleField(f, 3, "KOhm", line, &e.KOhm, err)
            || !SingleField(f, 4, "MinTemp", line, &e.MinTemp, err) || !SingleField(f, 5, "MaxTemp", line, &e.MaxTemp, err)
            || !SingleField(f, 6, "A", line, &e.A, err) || !SingleField(f, 7, "B", line, &e.B, err)
            || !SingleField(f, 8, "C", line, &e.C, err) || !Int16Field(f, 9, "ElementCode", line, &e.ElementCode, err))
            return false;
        const QString key = ElementKey(e.ParamName, e.RangeCode, e.ElementCode);
        if (!table->add(key, e.Text)) {
            *err = QStringLiteral("Line %1: the key \"%2\" is already in the table.").arg(line).arg(key);
            return false;
        }
        if (rows)
            rows->push_back(e);
        return true;
    }, error);
}

namespace {
// Reads the file into a fresh table and puts it in place only when all of it was read.
bool Read(QVector<SensorElement>* rows)
{
    QByteArray bytes;
    QString error;
    KeyedTexts table;
    if (ReferenceFile::ReadBytes(QString::fromLatin1(kFileName), &bytes, &error)
        && ParseSensorElements(bytes, rows, &table, &error)) {
        gcolSensorElements = std::move(table);
        return true;
    }
    platform::prompts().critical(QLatin1String(kErrorTitle) + u'\n' + error, platform::appTitle());
    return false;
}
}  // namespace

bool LoadSensorElements() { return Read(nullptr); }

std::optional<QVector<SensorElement>> ReadSensorElementsTable()
{
    QVector<SensorElement> rows;
    if (!Read(&rows))
        return std::nullopt;
    return rows;
}

}  // namespace Elements
