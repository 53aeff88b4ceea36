/*
 * Converts between sampling rates and the millisecond intervals the instrument holds, and words
 * both for the dialog. Rates picks the list a model offers, and IntervalOf turns a rate into whole
 * milliseconds. The way back goes through rateOf, which both Preselect and RateText use, so the
 * selected entry and the text shown rest on the same rounding.
 */
#include "settings/ContinuousRate.h"

#include "link/Numeric.h"
#include "sensor/DisplayNumber.h"
#include "sensor/DomainCodes.h"

#include <cmath>
#include <optional>

namespace ContinuousRate {

QStringList Rates(int model, int firmware)
{
    switch (Models::Of(model).value_or(Model::None)) {
    case Model::KP40:
        return Firmware::Generation(firmware) == 0 ? QStringList{"10", "6", "5", "4", "3", "2"} : QStringList{"8", "4", "2"};
    case Model::Pelagix:
    case Model::KXR:
    case Model::ZKXR:
        return {"2"};
    case Model::KC40:
    case Model::KC44:
        return {"4", "2"};
    case Model::KP44:
        return {"8", "4", "2"};
    case Model::None:
    case Model::KORO:
    case Model::MVQ:
    case Model::Halcyne:
    case Model::Orvalle:
    case Model::MVQE:
        break;
    }
    return {};
}

// Rounding down loses the fraction, and rateOf recovers the rate by rounding to half steps: 6
// gives 166, and 2000 / 166 = 12.05 rounds to 12, so 6 again. A rate of 0 or less gives 0 instead
// of a division by zero.
int IntervalOf(double rate) { return rate > 0 ? static_cast<int>(std::floor(1000.0 / rate)) : 0; }

namespace {

// The rate an interval stands for, in half steps; nothing for no interval.
std::optional<double> rateOf(double interval)
{
    if (!(interval > 0) || !std::isfinite(interval))
        return std::nullopt;
    return Numeric::RoundEven(2000.0 / interval) / 2.0;
}

}  // namespace

QString RateText(double interval)
{
    const std::optional<double> rate = rateOf(interval);
    if (!rate)
        return {};
    return DisplayNumber::Format(*rate, *rate == std::floor(*rate) ? 0 : 1);
}

int Preselect(const QStringList& rates, double interval)
{
    const std::optional<double> rate = rateOf(interval);
    if (!rate)
        return -1;
    // The entries are the program's own, plain whole numbers.
    for (int i = 0; i < rates.size(); ++i) {
        bool ok = false;
        if (rates.at(i).toDouble(&ok) == *rate && ok)
            return i;
    }
    return -1;
}

qint64 ShownInterval(double interval) { return std::isfinite(interval) ? Numeric::RoundEvenInt(interval) : 0; }

QString IntervalText(qint64 milliseconds) { return QString::number(milliseconds); }

QString MayBeHeldText(qint64 milliseconds)
{
    return QStringLiteral("No reply came after the new interval of %1 ms was sent: the sensor may or may not sample "
                          "at it now.\r\n\r\nOK sends it again.")
        .arg(IntervalText(milliseconds));
}

}  // namespace ContinuousRate
