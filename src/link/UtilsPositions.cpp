/*
 * Stores window positions in the settings as twips and converts between twips and pixels. Reading
 * bounds each stored number and lifts negative corners, but checks it against no screen.
 * PlaceOnScreens does that in pixels, so a stored position has to be converted first.
 */
#include "link/Globals.h"
#include "link/Numeric.h"
#include "link/UtilsPositions.h"
#include "platform/AppSettings.h"

#include <QList>
#include <QRect>

#include <algorithm>

#include <cmath>

namespace Utils {

namespace {
// Far beyond any screen, small enough that every later conversion stays exact.
constexpr double kLimitTwips = 1 << 28;

// Only an absent key gives the fallback; text that is present but unreadable or not finite gives
// 0.
qint64 readTwips(const QString& section, const QString& key, qint64 fallback)
{
    if (!AppSettings::Contains(section, key))
        return fallback;
    bool ok = false;
    const double value = AppSettings::GetText(section, key).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return 0;
    // Bounding comes before the cast because converting a double outside the range of qint64 is
    // undefined.
    return static_cast<qint64>(Numeric::RoundEven(qBound(-kLimitTwips, value, kLimitTwips)));
}
}  // namespace

FormPosition ReadFormPosition(const QString& section, const FormPosition& defaults)
{
    FormPosition p;
    p.Left = readTwips(section, QStringLiteral("Left"), defaults.Left);
    p.Top = readTwips(section, QStringLiteral("Top"), defaults.Top);
    p.Width = readTwips(section, QStringLiteral("Width"), defaults.Width);
    p.Height = readTwips(section, QStringLiteral("Height"), defaults.Height);
    if (p.Top < 0)
        p.Top = 0;
    if (p.Left < 0 && !gMode.gbTestMode)
        p.Left = 0;
    return p;
}

void WriteFormPosition(const QString& section, const FormPosition& position)
{
    AppSettings::SaveTexts(section, {{QStringLiteral("Left"), QString::number(position.Left)},
                                     {QStringLiteral("Top"), QString::number(position.Top)},
                                     {QStringLiteral("Width"), QString::number(position.Width)},
                                     {QStringLiteral("Height"), QString::number(position.Height)}});
}

bool HasFormPosition(const QString& section)
{
    bool any = false;
    for (const char* key : {"Left", "Top", "Width", "Height"})
        any = any || AppSettings::Contains(section, QLatin1String(key));
    return any;
}

QRect PlaceOnScreens(const QRect& window, const QList<QRect>& screens, const QRect& primary)
{
    const int needWidth = std::min(window.width(), kMinVisiblePixels);
    const int needHeight = std::min(window.height(), kMinVisiblePixels);
    // Each screen is judged alone: an 800 pixel wide window showing 40 columns on each of two
    // screens passes on neither, as 40 is below 48.
    for (const QRect& screen : screens) {
        const QRect common = window.intersected(screen);
        if (!common.isEmpty() && common.width() >= needWidth && common.height() >= needHeight)
            return window;
    }
    if (primary.isEmpty())
        return window;
    // Width and height are limited separately: 2000 x 500 on a 1920 x 1040 area becomes 1920 x
    // 500.
    return QRect(primary.topLeft(), window.size().boundedTo(primary.size()));
}

int TwipsToPixels(double twips, double dotsPerInch)
{
    if (dotsPerInch <= 0)
        dotsPerInch = 96;
    // 150 twips at 120 dots per inch are 12.5 pixels, rounded away from zero to 13.
    return static_cast<int>(std::lround(qBound(-kLimitTwips, twips, kLimitTwips) * dotsPerInch / 1440.0));
}

qint64 PixelsToTwips(int pixels, double dotsPerInch)
{
    // Also keeps the division below from dividing by zero.
    if (dotsPerInch <= 0)
        dotsPerInch = 96;
    return std::llround(pixels * 1440.0 / dotsPerInch);
}

}  // namespace Utils
