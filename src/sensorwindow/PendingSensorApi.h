#pragma once

// TEMPORARY: members of CSensor that other branches are adding. Each call compiles to the real
// member once it exists and to nothing before. Removed when they have landed.

#include <QString>

namespace pending {

template <typename S>
double TimeStamp(const S& s, int record)
{
    if constexpr (requires { s.TimeStamp(record); })
        return s.TimeStamp(record);
    else
        return 0;
}

}  // namespace pending
