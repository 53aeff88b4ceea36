#pragma once

// The Graphing window's stored settings (section "Graph"): the per-axis plot settings (colour,
// grid colour, grid lines, plotted, side) and the five view options. Index 0 of the per-axis
// arrays belongs to the time axis, 1 to 32 to the plotted channels in file order.

#include <QString>
#include <QtGlobal>

#include <array>

namespace graph {

// Highest axis index: the time axis is 0, the value axes 1 to 32.
inline constexpr int kMaxAxis = 32;
inline constexpr int kAxes = kMaxAxis + 1;

// The settings section of the window.
inline const QString kSection = QStringLiteral("Graph");

// Colours are kept as the stored number: red in bits 0-7, green 8-15, blue 16-23.
using Rgb = qint32;

inline constexpr Rgb RGB(int r, int g, int b) { return Rgb(r & 0xFF) | Rgb(g & 0xFF) << 8 | Rgb(b & 0xFF) << 16; }
inline constexpr int Red(Rgb c) { return c & 0xFF; }
inline constexpr int Green(Rgb c) { return (c >> 8) & 0xFF; }
inline constexpr int Blue(Rgb c) { return (c >> 16) & 0xFF; }

// The default plot colour of axis Index (0 to 32; 17 to 32 repeat 0 to 15).
Rgb DefaultPlotColor(int index);
// The light colour of a plot colour's grid lines and of its thinned lines while dragging: each
// component c becomes 255 - (255 - c) / 4, rounded half to even.
Rgb DefaultGridColor(Rgb plot);

struct ChannelSettings {
    std::array<Rgb, kAxes> plotColor{};
    std::array<Rgb, kAxes> gridColor{};
    std::array<bool, kAxes> gridLines{};
    std::array<bool, kAxes> plot{};    // entry 0 unused
    std::array<bool, kAxes> onLeft{};  // entry 0 unused

    // Reads every axis from the section, each absent key taking its default: PlotColor<i> the
    // default colour, GridColor<i> the grid colour of the plot colour just read, GridLines<i>
    // True; Plot<i> True for channels 1 and 2, OnLeft<i> True for odd channels. Entry 0 of plot
    // and onLeft keeps what it held.
    void Load();
    // The values Load gives on an empty store.
    static ChannelSettings Defaults();
    // Writes every axis, in one save.
    void Save() const;
};

struct ViewOptions {
    bool note = false;        // "Note"
    bool statistics = false;  // "Statistics"
    bool grid = true;         // "Grid"
    bool points = false;      // "Points"
    bool inColor = true;      // "InColor"
    void Load();
};

// Records per progress-bar unit for a read of Count records: Int(Count / 28000 + 0.99), at least
// 1, so that the bar's range stays near 28000 steps or fewer.
qint64 ProgressDivisor(qint64 count);

}  // namespace graph
