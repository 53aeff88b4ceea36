// Arbitrary bytes as "units.inf", "sensorelements.inf" and "sensorrange.inf": the readers must
// give a table or a description, never crash. The unit lines read are split again as the
// Display Units dialog does.

#include "sensor/Elements.h"
#include "sensor/Range.h"
#include "sensor/Units.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;

    QVector<SensorElement> elements;
    KeyedTexts elementTable;
    if (Elements::ParseSensorElements(bytes, &elements, &elementTable, &error) && elements.size() != elementTable.count())
        __builtin_trap();

    QVector<SensorRange> ranges;
    KeyedTexts rangeTable;
    if (Range::ParseSensorRange(bytes, &ranges, &rangeTable, &error) && ranges.size() != rangeTable.count())
        __builtin_trap();

    Units::UnitsFile units;
    if (Units::ParseUnitsFile(bytes, &units, &error)) {
        for (qsizetype code = 0; code < units.Lines.size(); ++code)
            for (const QString& line : units.Lines.at(code))
                if (!Units::ParseUnitLine(line) || Units::ParseUnitLine(line)->Code != code)
                    __builtin_trap();
    }
    return 0;
}
