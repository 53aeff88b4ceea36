/*
 * Turns the window's settings into numbered keys of one section and back. Load and Defaults build
 * the same values by two routes, so a changed fallback in one needs the same change in the other.
 * Save gathers all axes into one list before it touches the store.
 */
#include "graph/GraphSettings.h"

#include "link/Numeric.h"
#include "platform/AppSettings.h"

#include <cmath>

namespace graph {

namespace {

constexpr Rgb kDefaultColors[17] = {0x000000, 0xFF0000, 0x0000FF, 0x008000, 0xFF00FF, 0x000001,
                                    0xC0C000, 0x438EFF, 0xAD01AB, 0xFFA7A3, 0x000080, 0x0071C0,
                                    0x04A09E, 0x949496, 0x01C501, 0x9999FF, 0x808001};

QString key(const char* stem, int index) { return QString::fromLatin1(stem) + QString::number(index); }

// A stored colour: the whole number, or the default when absent or not a number.
Rgb readColor(const QString& k, Rgb def)
{
    bool ok = false;
    const qint64 v = AppSettings::GetText(kSection, k).trimmed().toLongLong(&ok);
    return ok ? static_cast<Rgb>(v) : def;
}

// Going a quarter of the distance from white keeps 255 at 255 and turns 0 into 191.25, so 191; 253
// gives 254.5, which goes to the even 254.
int lighten(int c) { return static_cast<int>(Numeric::RoundEvenInt(255.0 - (255.0 - c) * 0.25)); }

}  // namespace

Rgb DefaultPlotColor(int index)
{
    if (index < 0 || index > kMaxAxis)
        return 0;
    // Index 17 takes entry 0 and 32 takes entry 15; entry 16 serves its own index alone.
    return kDefaultColors[index <= 16 ? index : index - 17];
}

Rgb DefaultGridColor(Rgb plot) { return RGB(lighten(Red(plot)), lighten(Green(plot)), lighten(Blue(plot))); }

void ChannelSettings::Load()
{
    for (int i = 0; i <= kMaxAxis; ++i) {
        plotColor[i] = readColor(key("PlotColor", i), DefaultPlotColor(i));
        // The plot colour must be read first because the fallback is derived from it: a stored
        // plot colour of 0x0000FF (red) gives the grid colour 0xBFBFFF.
        gridColor[i] = readColor(key("GridColor", i), DefaultGridColor(plotColor[i]));
        gridLines[i] = AppSettings::GetBool(kSection, key("GridLines", i), true);
    }
    for (int i = 1; i <= kMaxAxis; ++i) {
        plot[i] = AppSettings::GetBool(kSection, key("Plot", i), i <= 2);
        onLeft[i] = AppSettings::GetBool(kSection, key("OnLeft", i), i % 2 == 1);
    }
}

ChannelSettings ChannelSettings::Defaults()
{
    ChannelSettings s;
    for (int i = 0; i <= kMaxAxis; ++i) {
        s.plotColor[i] = DefaultPlotColor(i);
        s.gridColor[i] = DefaultGridColor(s.plotColor[i]);
        s.gridLines[i] = true;
        if (i > 0) {
            s.plot[i] = i <= 2;
            s.onLeft[i] = i % 2 == 1;
        }
    }
    return s;
}

void ChannelSettings::Save() const
{
    QList<std::pair<QString, QString>> stored;  // one save of them all
    for (int i = 0; i <= kMaxAxis; ++i) {
        stored.append({key("PlotColor", i), QString::number(plotColor[i])});
        // The grid colour is written even when it was only derived, so from then on a plot colour
        // changed in the store no longer alters it.
        stored.append({key("GridColor", i), QString::number(gridColor[i])});
        stored.append({key("GridLines", i), AppSettings::BoolText(gridLines[i])});
    }
    for (int i = 1; i <= kMaxAxis; ++i) {
        stored.append({key("Plot", i), AppSettings::BoolText(plot[i])});
        stored.append({key("OnLeft", i), AppSettings::BoolText(onLeft[i])});
    }
    AppSettings::SaveTexts(kSection, stored);
}

// ViewOptionSet reads the same five keys with the same defaults, so the two have to stay in step.
void ViewOptions::Load()
{
    note = AppSettings::GetBool(kSection, QStringLiteral("Note"), false);
    statistics = AppSettings::GetBool(kSection, QStringLiteral("Statistics"), false);
    grid = AppSettings::GetBool(kSection, QStringLiteral("Grid"), true);
    points = AppSettings::GetBool(kSection, QStringLiteral("Points"), false);
    inColor = AppSettings::GetBool(kSection, QStringLiteral("InColor"), true);
}

qint64 ProgressDivisor(qint64 count)
{
    // 28000 records give 1.99 and so 1, 29000 give about 2.03 and so 2; 100 records would give 0,
    // which the next line lifts to 1 so that it can serve as a divisor.
    const double d = std::floor(static_cast<double>(count) / 28000.0 + 0.99);
    return d < 1 ? 1 : static_cast<qint64>(d);
}

}  // namespace graph
