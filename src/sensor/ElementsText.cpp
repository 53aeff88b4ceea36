// The element texts, by the channel type's name.

#include "sensor/Elements.h"

#include "sensor/DomainCodes.h"
#include "sensor/SensorUtils.h"

namespace Elements {

namespace {
// A number in its shortest plain form: at most 15 significant digits, no trailing zeros
// (10 -> "10", 0.5 -> "0.5", -5 -> "-5").
QString PlainNumber(double value)
{
    if (value == 0)
        return QStringLiteral("0");  // also for -0
    return QString::number(value, 'g', 15);
}
}  // namespace

QString ElementText(qint32 ParamCode, qint32 ElementCode, qint32 RangeCode, double KOhm, double MinTemp,
                    double MaxTemp)
{
    QString text;
    if (ElementCode == 1 && ChannelTypes::IsThermistor(ParamCode)) {
        // The user's thermistor is described from its own rating and span, in the words and
        // units of the table's thermistors, so that one thermistor reads the same wherever it
        // is named (the table's "30K ohm thermistor, -5 to 100 °C" and a user's 30K, -5 to 100).
        text = PlainNumber(KOhm) + QStringLiteral("K ohm thermistor, ") + PlainNumber(MinTemp)
               + QStringLiteral(" to ") + PlainNumber(MaxTemp) + QStringLiteral(" \u00B0C");
    } else {
        text = gcolSensorElements.value(ElementKey(Utils::ParamName(ParamCode), RangeCode, ElementCode));
    }
    return text.trimmed();
}

}  // namespace Elements
