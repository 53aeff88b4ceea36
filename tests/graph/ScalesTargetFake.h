/*
 * Stands in for the graph window behind graph::ScalesTarget, so that Display Setup can be tested
 * without one. The appearance setters write arrays that the getters read back, and a test may also
 * read or set these public arrays directly. LimitUser and LimitSelect overwrite the last pair and
 * choice kept for an axis, while ZoomAllOut, Rescale and Paint append to one log, which shows
 * their order.
 */
#pragma once

// A graph window stand-in for Display Setup: its per-axis appearance, and a log of the limits
// and the calls it was handed.

#include "graph/DisplaySetup.h"

#include <QStringList>

#include <array>

namespace graphtest {

class FakeScalesTarget : public graph::ScalesTarget {
public:
    std::array<std::uint32_t, graph::kMaxAxes> plotColour{}, gridColour{};
    std::array<bool, graph::kMaxAxes> gridLines{}, plot{}, onLeft{};
    std::array<std::array<double, 2>, graph::kMaxAxes> user{};
    std::array<int, graph::kMaxAxes> selection{};
    QStringList calls;

    FakeScalesTarget()
    {
        // Every plot colour differs in its low digits, so a colour read from the wrong axis shows
        // up; odd axes lie on the left.
        for (int i = 0; i < graph::kMaxAxes; ++i) {
            plotColour[i] = 0xFF0000u + i;
            gridColour[i] = 0xC0C0C0u;
            gridLines[i] = true;
            plot[i] = true;
            onLeft[i] = i % 2 == 1;
        }
    }
    std::uint32_t Plotcolor(int a) const override { return plotColour[a]; }
    std::uint32_t Gridcolor(int a) const override { return gridColour[a]; }
    bool GridLines(int a) const override { return gridLines[a]; }
    bool Plot(int a) const override { return plot[a]; }
    bool OnLeft(int a) const override { return onLeft[a]; }
    void SetPlotcolor(int a, std::uint32_t c) override { plotColour[a] = c; }
    void SetGridcolor(int a, std::uint32_t c) override { gridColour[a] = c; }
    void SetGridLines(int a, bool on) override { gridLines[a] = on; }
    void SetPlot(int a, bool on) override { plot[a] = on; }
    void SetOnLeft(int a, bool on) override { onLeft[a] = on; }
    // A lighter shade: each component halfway to white.
    std::uint32_t DefaultGridColor(std::uint32_t c) const override
    {
        std::uint32_t out = 0;
        // The division truncates and comes before the shift: 0x0000FF gives 255, 127 and 127, so
        // 0x7F7FFF.
        for (int shift : {0, 8, 16})
            out |= (((c >> shift) & 0xFF) + 255) / 2 << shift;
        return out;
    }
    void LimitUser(int a, double lo, double hi) override { user[a] = {lo, hi}; }
    void LimitSelect(int a, int s) override { selection[a] = s; }
    void ZoomAllOut() override { calls << QStringLiteral("ZoomAllOut"); }
    void Rescale() override { calls << QStringLiteral("Rescale"); }
    void Paint(bool u, bool f) override { calls << QStringLiteral("Paint %1 %2").arg(u).arg(f); }
};

}  // namespace graphtest
