#pragma once

// The radio host's route table, in memory and on the host, and the host's access: reading the
// table from the host, packing it for a write, and checking that a radio host answers at
// address 1. None of it takes the busy guard or the operation bracket: it uses the link's single
// requests and chunked register transfers directly, on the port as the caller has it.

#include "link/Modbus.h"
#include "sensor/InstrumentIdentity.h"

#include <QtGlobal>

#include <array>
#include <vector>

// 64 routes by 8 levels. Level 0 is the destination's Modbus address (0: no route; the first
// route whose level 0 is 0 ends the table), level 1 the radio the host reaches directly, levels 2
// to 7 the following radios outward, 0 after the last hop.
struct RouteTable {
    static constexpr int Routes = 64;
    static constexpr int Levels = 8;
    std::array<std::array<quint8, Levels>, Routes> level{};

    quint8 at(int route, int lvl) const { return level[static_cast<std::size_t>(route)][static_cast<std::size_t>(lvl)]; }
    void set(int route, int lvl, int value)
    {
        level[static_cast<std::size_t>(route)][static_cast<std::size_t>(lvl)] = static_cast<quint8>(value & 0xFF);
    }
    void clear() { level = {}; }
    bool operator==(const RouteTable&) const = default;
};

namespace RadioMap {

// The 256 register words of a table for a write: word 4r + k = 256 x level 2k + 1 + level 2k of
// route r.
RegisterWords PackRouteTable(const RouteTable& map);
// The inverse: level 2k of route r is the low byte of word 4r + k, level 2k + 1 its high byte.
// Words missing from the array read as 0.
RouteTable UnpackRouteTable(const RegisterWords& words);

// The destinations at level 0 of routes 0, 1, 2 ... up to the first route whose level 0 is 0 (all
// 64 when there is none), in route order.
std::vector<int> ListedAddresses(const RouteTable& map);

// Reads the host's table (256 registers from 0x0200 at address 1) into Map. Map is all zeros
// first; a failed read shows "Map Read Failed" (title "Read Map from Host", no icon), leaves Map
// all zeros and returns false.
bool UploadMap(RouteTable& map);
// Writes the packed table into the host's 256 registers in the link's chunks, under Permit (the
// host's: TheHost); the link shows a failed write.
StatusCode DownloadMap(const Modbus::WritePermit& permit, const RouteTable& map);
// The instrument a map is written into: whichever radio host answers at address 1 (a map is the
// network's, not one host's).
InstrumentIdentity::Expected TheHost();

// True when the instrument at address 1 identifies itself as a radio host (the family's identity
// words and model code 8). One function-17 query with the configured retries, no user abort.
bool CheckHost();

}  // namespace RadioMap
