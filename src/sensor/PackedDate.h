#pragma once

// The time words of a file's records (PackedDateTime) into date-time values, fast: the calendar
// day of a date word is worked out once for the run of records that share it. The value is
// exactly Modbus::RegistersToDate's, carries included (hours past 23 run into the next day).

#include "link/DateTime.h"

#include <cstdint>

class PackedDateDecoder {
public:
    // first: seconds, minutes, hour bits 0-3; second: hour bit 4, day, month, year - 2000.
    double operator()(std::uint16_t first, std::uint16_t second)
    {
        if (first == 0 && second == 0)
            return 0;
        const int dateKey = second >> 1;
        if (dateKey != dateKey_) {
            dateKey_ = dateKey;
            // Day, month and year alone: the calendar day at midnight (month 0 and day 0 run into
            // the month and year before).
            day_ = static_cast<std::int64_t>(DateTime::FromParts(2000 + ((second >> 10) & 0x3F), (second >> 6) & 0x0F,
                                                                 (second >> 1) & 0x1F));
        }
        const std::int64_t hour = ((first >> 12) & 0x0F) + 16 * (second & 1);
        const std::int64_t seconds = hour * 3600 + ((first >> 6) & 0x3F) * 60 + (first & 0x3F);
        const std::int64_t day = day_ + seconds / 86400;
        return static_cast<double>(day) + static_cast<double>(seconds % 86400 * 1000) / 86400000.0;
    }

private:
    int dateKey_ = -1;
    std::int64_t day_ = 0;
};
