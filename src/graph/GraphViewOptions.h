#pragma once

// The five view options of the Graphing window (Notes, Statistics, Grid, Data Points, In Color),
// each kept under its own key of the settings section "Graph" as "True" or "False".

#include <QString>

#include <array>

namespace graph {

enum class ViewOption { Notes, Statistics, Grid, DataPoints, InColor };
inline constexpr std::array<ViewOption, 5> kViewOptions = {ViewOption::Notes, ViewOption::Statistics,
                                                           ViewOption::Grid, ViewOption::DataPoints,
                                                           ViewOption::InColor};

struct ViewOptionInfo {
    const char* caption;     // the View menu item
    const char* menuName;    // its objectName
    const char* toolbarKey;  // the toolbar button's key
    const char* settingsKey;
    bool defaultValue;       // when the key is missing
};

const ViewOptionInfo& Info(ViewOption option);

struct ViewOptionSet {
    bool notes = false;
    bool statistics = false;
    bool grid = true;
    bool dataPoints = false;
    bool inColor = true;

    bool get(ViewOption option) const;
    void set(ViewOption option, bool on);
    bool operator==(const ViewOptionSet&) const = default;
};

// The options as stored (defaults for missing or unreadable keys).
ViewOptionSet LoadViewOptions();
// Stores one option under its key.
void SaveViewOption(ViewOption option, bool on);

// The settings section of the Graphing window.
inline const QString kGraphSection = QStringLiteral("Graph");

}  // namespace graph
