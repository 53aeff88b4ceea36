/*
 * Turns typed text into numbers: Whole builds on Number, and both return nothing for unusable
 * input.
 */
#include "settings/SettingsValues.h"

#include "link/Numeric.h"

#include <QLocale>

#include <cmath>

namespace SettingsValues {

std::optional<double> Number(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    double value = QLocale().toDouble(trimmed, &ok);
    // Tried second, so the user's locale decides wherever it can read the text.
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> Whole(const QString& text, qint64 low, qint64 high)
{
    const std::optional<double> value = Number(text);
    if (!value)
        return std::nullopt;
    // Rounded before the range test: with High 10, 10.4 passes as 10 and 10.6 is refused.
    const double rounded = Numeric::RoundEven(*value);
    if (rounded < static_cast<double>(low) || rounded > static_cast<double>(high))
        return std::nullopt;
    return static_cast<qint64>(rounded);
}

}  // namespace SettingsValues
