/*
 * Ties each view option to its menu, toolbar and settings names through one table, and moves the
 * options between the store and a ViewOptionSet. Loading reads them all, while saving writes just
 * the one that changed.
 */
#include "graph/GraphViewOptions.h"

#include "platform/AppSettings.h"

namespace graph {

const ViewOptionInfo& Info(ViewOption option)
{
    // The rows are picked by the enum's numeric value, so they must keep the order of ViewOption.
    // Being static, the table outlives the call and the returned reference stays valid.
    static const ViewOptionInfo infos[] = {
        {"Notes", "mnuViewNotes", "NOTE", "Note", false},
        {"Statistics", "mnuViewStatistics", "STATISTICS", "Statistics", false},
        {"Grid", "mnuViewGrid", "GRID", "Grid", true},
        {"Data Points", "mnuViewDataPoints", "POINTS", "Points", false},
        {"In Color", "mnuViewColor", "COLORS", "InColor", true},
    };
    return infos[static_cast<int>(option)];
}

bool ViewOptionSet::get(ViewOption option) const
{
    switch (option) {
    case ViewOption::Notes: return notes;
    case ViewOption::Statistics: return statistics;
    case ViewOption::Grid: return grid;
    case ViewOption::DataPoints: return dataPoints;
    case ViewOption::InColor: return inColor;
    }
    return false;
}

void ViewOptionSet::set(ViewOption option, bool on)
{
    switch (option) {
    case ViewOption::Notes: notes = on; break;
    case ViewOption::Statistics: statistics = on; break;
    case ViewOption::Grid: grid = on; break;
    case ViewOption::DataPoints: dataPoints = on; break;
    case ViewOption::InColor: inColor = on; break;
    }
}

ViewOptionSet LoadViewOptions()
{
    ViewOptionSet options;
    // An option left out of kViewOptions would keep its member default and ignore the stored
    // value.
    for (const ViewOption option : kViewOptions) {
        const ViewOptionInfo& info = Info(option);
        options.set(option, AppSettings::GetBool(kGraphSection, QLatin1String(info.settingsKey), info.defaultValue));
    }
    return options;
}

void SaveViewOption(ViewOption option, bool on)
{
    AppSettings::SaveBool(kGraphSection, QLatin1String(Info(option).settingsKey), on);
}

}  // namespace graph
