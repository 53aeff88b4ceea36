#pragma once

// TEMPORARY: members of CSensor that other branches are adding. Each call compiles to the real
// member once it exists and to nothing before. Removed when they have landed.

#include <QString>

namespace pending {

template <typename S>
void QueryReadings(S& s)
{
    if constexpr (requires { s.QueryReadings(); })
        s.QueryReadings();
}
template <typename S>
double TimeStamp(const S& s, int record)
{
    if constexpr (requires { s.TimeStamp(record); })
        return s.TimeStamp(record);
    else
        return 0;
}
template <typename S>
double Results(const S& s, int ch, int stage)
{
    if constexpr (requires { s.Results(ch, stage); })
        return s.Results(ch, stage);
    else
        return 0;
}
template <typename S>
QString ResultsFormatted(const S& s, int ch, int stage)
{
    if constexpr (requires { s.ResultsFormatted(ch, stage); })
        return s.ResultsFormatted(ch, stage);
    else
        return {};
}

}  // namespace pending
