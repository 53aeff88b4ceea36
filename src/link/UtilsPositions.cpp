#include "link/Globals.h"
#include "link/Numeric.h"
#include "link/UtilsPositions.h"
#include "platform/Platform.h"

#include <QList>
#include <QRect>
#include <QSettings>

#include <algorithm>

#include <cmath>

namespace Utils {

namespace {
// Far beyond any screen, small enough that every later conversion stays exact.
constexpr double kLimitTwips = 1 << 28;

qint64 readTwips(QSettings& settings, const QString& key, qint64 fallback)
{
    if (!settings.contains(key))
        return fallback;
    bool ok = false;
    const double value = settings.value(key).toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return 0;
    return static_cast<qint64>(Numeric::RoundEven(qBound(-kLimitTwips, value, kLimitTwips)));
}
}  // namespace

FormPosition ReadFormPosition(const QString& section, const FormPosition& defaults)
{
    auto settings = platform::places().settings();
    settings->beginGroup(section);
    FormPosition p;
    p.Left = readTwips(*settings, QStringLiteral("Left"), defaults.Left);
    p.Top = readTwips(*settings, QStringLiteral("Top"), defaults.Top);
    p.Width = readTwips(*settings, QStringLiteral("Width"), defaults.Width);
    p.Height = readTwips(*settings, QStringLiteral("Height"), defaults.Height);
    settings->endGroup();
    if (p.Top < 0)
        p.Top = 0;
    if (p.Left < 0 && !gMode.gbTestMode)
        p.Left = 0;
    return p;
}

void WriteFormPosition(const QString& section, const FormPosition& position)
{
    auto settings = platform::places().settings();
    settings->beginGroup(section);
    settings->setValue(QStringLiteral("Left"), QString::number(position.Left));
    settings->setValue(QStringLiteral("Top"), QString::number(position.Top));
    settings->setValue(QStringLiteral("Width"), QString::number(position.Width));
    settings->setValue(QStringLiteral("Height"), QString::number(position.Height));
    settings->endGroup();
    settings->sync();
}

QRect PlaceOnScreens(const QRect& window, const QList<QRect>& screens, const QRect& primary)
{
    const int needWidth = std::min(window.width(), kMinVisiblePixels);
    const int needHeight = std::min(window.height(), kMinVisiblePixels);
    for (const QRect& screen : screens) {
        const QRect common = window.intersected(screen);
        if (!common.isEmpty() && common.width() >= needWidth && common.height() >= needHeight)
            return window;
    }
    if (primary.isEmpty())
        return window;
    return QRect(primary.topLeft(), window.size().boundedTo(primary.size()));
}

bool HasFormPosition(const QString& section)
{
    auto settings = platform::places().settings();
    settings->beginGroup(section);
    return settings->contains(QStringLiteral("Left")) || settings->contains(QStringLiteral("Top"));
}

int TwipsToPixels(double twips, double dotsPerInch)
{
    if (dotsPerInch <= 0)
        dotsPerInch = 96;
    return static_cast<int>(std::lround(qBound(-kLimitTwips, twips, kLimitTwips) * dotsPerInch / 1440.0));
}

qint64 PixelsToTwips(int pixels, double dotsPerInch)
{
    if (dotsPerInch <= 0)
        dotsPerInch = 96;
    return std::llround(pixels * 1440.0 / dotsPerInch);
}

}  // namespace Utils
