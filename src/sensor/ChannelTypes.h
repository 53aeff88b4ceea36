#pragma once

// The channel types (a channel's "parameter code"): the one table of what tells them apart.
//
// The code is the low byte of a channel's code word as the instruments store it and as data
// files keep it; the values never change. A channel table may hold any byte, so a raw code is
// turned into a type only through Of(), which gives no type for a code outside the table: such a
// channel keeps its code (its unit, range and element texts are looked up by it) and has no math,
// no stage texts and no calibration vocabulary.
//
// Switches over a ChannelType list every type and have no default, so that the compiler names
// each switch a new type must be added to (-Wswitch). A new type needs: its enumerator and its row
// below, its math (CSensorMath.cpp, CSensorConvert.cpp), the reference tables beside the program
// (units.inf, sensorrange.inf, sensorelements.inf) and the simulator's typical channel
// (tools/sim/ChannelProfiles.cpp); the compiler names the rest.
//
// Kept free of Qt so the instrument simulator shares it.

#include <cstdint>
#include <optional>

enum class ChannelType : int {
    None = 0,                 // no type set: the channel is not used (ends an old-layout table)
    Pressure = 1,
    Thermistor = 2,           // thermistor temperature
    PH = 3,
    ISE = 4,                  // ion-selective electrode
    Redox = 5,
    Conductivity = 6,         // two words per record
    MilliVolt = 7,            // voltage in millivolt ranges
    CurrentLoop = 8,          // 4-20 mA
    Pulse = 9,                // pulse counter
    DissolvedOxygen = 10,
    OxygenTemperature = 11,   // temperature of the dissolved-oxygen probe
    Pressure2 = 12,           // second pressure type
    OneWireTemperature = 13,  // digital (1-Wire) temperature
    Digital = 14,             // digital input
    Nitrate = 15,             // nitrate ion-selective electrode
    Thermistor2 = 16,         // second thermistor type
    MicroVolt = 17,           // voltage in microvolt ranges
    TippingBucket = 18,       // tipping-bucket rain gauge
};

namespace ChannelTypes {

struct TypeInfo {
    ChannelType type;
    // The parameter's name in the display-unit table shipped beside the program ("units.inf");
    // the range and element tables key their rows by the name the loaded table gives.
    const char* name;
    // Words the channel takes in a logged record and in a live reading.
    int recordWords;
    // A thermistor: range 1 is a user thermistor rated 32768 / slope kilo-ohms, the channel can be
    // shown as a resistance ("Ohms"), and a display value goes back to counts by a search.
    bool thermistor;
    // An electrode read in millivolts (pH, ion-selective, Redox, nitrate).
    bool electrode;
    // Reads its record word at its used-channel position alone, without the extra word of a
    // two-word channel before it (the dissolved-oxygen types).
    bool positionWord;
    // The type whose chosen display unit this type shows (itself, or the temperature or pressure
    // choice it follows; the Display Units dialog hides the rows of the followers).
    ChannelType unitsOf;
};

// The one table of the channel types, indexed by code.
inline constexpr TypeInfo Types[] = {
    {ChannelType::None, "", 1, false, false, false, ChannelType::None},
    {ChannelType::Pressure, "Pressure", 1, false, false, false, ChannelType::Pressure},
    {ChannelType::Thermistor, "Temperature", 1, true, false, false, ChannelType::Thermistor},
    {ChannelType::PH, "pH", 1, false, true, false, ChannelType::PH},
    {ChannelType::ISE, "ISE", 1, false, true, false, ChannelType::ISE},
    {ChannelType::Redox, "Redox", 1, false, true, false, ChannelType::Redox},
    {ChannelType::Conductivity, "Conductivity", 2, false, false, false, ChannelType::Conductivity},
    {ChannelType::MilliVolt, "Voltage", 1, false, false, false, ChannelType::MilliVolt},
    {ChannelType::CurrentLoop, "4-20 mA", 1, false, false, false, ChannelType::CurrentLoop},
    {ChannelType::Pulse, "Pulse", 1, false, false, false, ChannelType::Pulse},
    {ChannelType::DissolvedOxygen, "Dissolved Oxygen", 1, false, false, true, ChannelType::DissolvedOxygen},
    {ChannelType::OxygenTemperature, "DO Temperature", 1, false, false, true, ChannelType::Thermistor},
    {ChannelType::Pressure2, "Pressure2", 1, false, false, false, ChannelType::Pressure},
    {ChannelType::OneWireTemperature, "OneWireTemperature", 1, false, false, false, ChannelType::Thermistor},
    {ChannelType::Digital, "Digital", 1, false, false, false, ChannelType::Digital},
    {ChannelType::Nitrate, "Nitrate", 1, false, true, false, ChannelType::Nitrate},
    {ChannelType::Thermistor2, "Temperature", 1, true, false, false, ChannelType::Thermistor},
    {ChannelType::MicroVolt, "Millivolts", 1, false, false, false, ChannelType::MicroVolt},
    {ChannelType::TippingBucket, "Rain", 1, false, false, false, ChannelType::TippingBucket},
};

inline constexpr int Count = static_cast<int>(sizeof Types / sizeof Types[0]);
inline constexpr ChannelType First = ChannelType::Pressure;  // the first type that is one
inline constexpr ChannelType Last = ChannelType::TippingBucket;

// The code the instruments store for a type.
constexpr int Code(ChannelType type) { return static_cast<int>(type); }

constexpr bool TypesInCodeOrder()
{
    for (int i = 0; i < Count; ++i)
        if (Code(Types[i].type) != i)
            return false;
    return Code(Last) == Count - 1;
}
static_assert(TypesInCodeOrder(), "the channel-type table is indexed by code");

// The type of a raw code; none for a code outside the table.
constexpr std::optional<ChannelType> Of(std::int64_t code)
{
    if (code < 0 || code >= Count)
        return std::nullopt;
    return Types[code].type;
}

constexpr const TypeInfo& Info(ChannelType type) { return Types[Code(type)]; }

// The predicates by raw code; false (one record word) for a code outside the table.
constexpr bool IsThermistor(std::int64_t code) { return Of(code) && Info(*Of(code)).thermistor; }
constexpr bool IsElectrode(std::int64_t code) { return Of(code) && Info(*Of(code)).electrode; }
constexpr bool ReadsPositionWord(std::int64_t code) { return Of(code) && Info(*Of(code)).positionWord; }
constexpr int RecordWords(std::int64_t code) { return Of(code) ? Info(*Of(code)).recordWords : 1; }

}  // namespace ChannelTypes
