#pragma once

// The instrument models: the one table of what tells them apart.
//
// The code is the model word of the identification reply and of a data file's header; the values
// never change. An instrument or a file may carry any word, so a raw code is turned into a model
// only through Of(), which gives no model for a code outside the table: such an instrument is
// "Unknown" (old fixed addresses, no channels the program knows, no sessions, no firmware
// download), shown with the image of UnknownCode.
//
// Switches over a Model list every model and have no default, so that the compiler names each
// switch a new model must be added to (-Wswitch). A new model needs: its enumerator and its row
// below, the simulator's profile (tools/sim/Profiles.cpp) and the reference tables beside the
// program that key rows by model name; the compiler names the rest.
//
// Kept free of Qt so the instrument simulator shares it.

#include <cstdint>
#include <optional>

enum class Model : int {
    None = 0,     // nothing identified
    KP40 = 1,     // two-channel level sensor, old register layout
    KORO = 2,     // radio box
    Pelagix = 3,  // pH/ISE/Redox; digital output from firmware 0.14 to 1.0
    MVQ = 4,
    KXR = 5,      // data logger
    KC40 = 6,     // conductivity; channel mask always taken as 3
    ZKXR = 7,     // data logger
    Halcyne = 8,  // radio host (address 1)
    Orvalle = 9,  // radio remote
    KC44 = 10,    // conductivity, shown as KC40
    MVQE = 11,
    KP44 = 12,    // level sensor, shown as KP40
};

namespace Models {

// Where the configuration lies: the old fixed addresses or the new ConfigBlock with its MemoryMap
// header (RegisterMap.h).
enum class Layout { None, Old, New };

// A model's part in a radio network.
enum class RadioRole {
    None,      // an instrument with channels
    RadioBox,  // a radio box: no channels, no sessions
    Host,      // the radio host (address 1): maps the remotes
    Remote,    // a radio remote
};

// Whether the firmware can be loaded over Modbus.
enum class ModbusLoad {
    Never,
    FromGeneration1,  // from firmware 1.0 on
    Always,
};

// The kind of measurement, where windows and exports follow it.
enum class Family {
    None,          // nothing identified, radio units
    Level,         // pressure and temperature (KP40, KP44)
    PhIseRedox,    // Pelagix
    Multi,         // MVQ, MVQE
    Logger,        // data loggers (KXR, ZKXR)
    Conductivity,  // KC40, KC44
};

struct ModelInfo {
    Model model;
    // The name the tree, the data files and the reference tables show ("none" for None).
    const char* name;
    // The name of the instrument's type as the sensor window shows it.
    const char* shownName;
    Layout layout;
    // Lowest "Interface Version" at which a new-layout instrument counts as initialised; -1 for
    // none. Old-layout instruments are always initialised, so their value is never consulted.
    int minInterfaceVersion;
    RadioRole radio;
    Family family;
    bool sessions;  // logs sessions into flash
    // The channels-used mask the program takes whatever the instrument says; 0 to read it.
    std::uint32_t fixedChannelMask;
    ModbusLoad modbusLoad;
    // The firmware image in kilobytes before firmware 1.0 and from 1.0 (every model's image is
    // 32 KB from 2.0 on).
    int flashKBGeneration0;
    int flashKBGeneration1;
};

// The one table of the models, indexed by code.
inline constexpr ModelInfo Table[] = {
    {Model::None, "none", "none", Layout::None, -1, RadioRole::None, Family::None, false, 0, ModbusLoad::Never, 8, 8},
    {Model::KP40, "KP40", "KP40", Layout::Old, 103, RadioRole::None, Family::Level, true, 0, ModbusLoad::FromGeneration1, 8, 16},
    {Model::KORO, "KORO", "KORO", Layout::Old, 103, RadioRole::RadioBox, Family::None, false, 0, ModbusLoad::Never, 8, 8},
    {Model::Pelagix, "Pelagix", "Pelagix", Layout::New, 104, RadioRole::None, Family::PhIseRedox, true, 0, ModbusLoad::FromGeneration1, 8, 16},
    {Model::MVQ, "MVQ", "MVQ", Layout::New, 103, RadioRole::None, Family::Multi, true, 0, ModbusLoad::Never, 8, 8},
    {Model::KXR, "KXR", "KXR", Layout::New, 103, RadioRole::None, Family::Logger, true, 0, ModbusLoad::FromGeneration1, 8, 8},
    {Model::KC40, "KC40", "KC40", Layout::New, 104, RadioRole::None, Family::Conductivity, true, 3, ModbusLoad::Never, 8, 8},
    {Model::ZKXR, "ZKXR", "ZKXR", Layout::New, 101, RadioRole::None, Family::Logger, true, 0, ModbusLoad::FromGeneration1, 8, 8},
    {Model::Halcyne, "Halcyne", "Halcyne", Layout::Old, 0, RadioRole::Host, Family::None, false, 0, ModbusLoad::Always, 16, 16},
    {Model::Orvalle, "Orvalle", "Orvalle", Layout::Old, 0, RadioRole::Remote, Family::None, false, 0, ModbusLoad::Always, 16, 16},
    {Model::KC44, "KC44", "KC40", Layout::New, 104, RadioRole::None, Family::Conductivity, true, 0, ModbusLoad::FromGeneration1, 8, 16},
    {Model::MVQE, "MVQE", "MVQE", Layout::New, 101, RadioRole::None, Family::Multi, true, 0, ModbusLoad::Always, 16, 16},
    {Model::KP44, "KP44", "KP40", Layout::New, 101, RadioRole::None, Family::Level, true, 0, ModbusLoad::Always, 16, 16},
};

inline constexpr int Count = static_cast<int>(sizeof Table / sizeof Table[0]);
inline constexpr Model First = Model::KP40;  // the first model that is one
inline constexpr Model Last = Model::KP44;

// The code an instrument reports for a model.
constexpr int Code(Model model) { return static_cast<int>(model); }

// The code that stands for every code above the last model where one is kept (a data file's
// header decoded, the scan's image of an unknown instrument).
inline constexpr int UnknownCode = Code(Last) + 1;

constexpr bool ModelsInCodeOrder()
{
    for (int i = 0; i < Count; ++i)
        if (Code(Table[i].model) != i)
            return false;
    return Code(Last) == Count - 1;
}
static_assert(ModelsInCodeOrder(), "the model table is indexed by code");

// The model of a raw code; none for a code outside the table.
constexpr std::optional<Model> Of(std::int64_t code)
{
    if (code < 0 || code >= Count)
        return std::nullopt;
    return Table[code].model;
}

constexpr const ModelInfo& Info(Model model) { return Table[Code(model)]; }

// The raw code is this model.
constexpr bool Is(std::int64_t code, Model model) { return Of(code) == model; }

// The predicates by raw code; a code outside the table is an unknown model: old layout, no
// radio role, no sessions, no family.
constexpr Layout LayoutOf(std::int64_t code) { return Of(code) ? Info(*Of(code)).layout : Layout::Old; }
constexpr RadioRole RadioOf(std::int64_t code) { return Of(code) ? Info(*Of(code)).radio : RadioRole::None; }
constexpr Family FamilyOf(std::int64_t code) { return Of(code) ? Info(*Of(code)).family : Family::None; }
// A known model: neither None nor a code outside the table.
constexpr bool IsKnown(std::int64_t code) { return Of(code) && *Of(code) != Model::None; }
// Codes 3 to 7 and 10 to 12 use the new layout; every other code the old fixed addresses.
constexpr bool IsNewLayout(std::int64_t code) { return LayoutOf(code) == Layout::New; }
// A radio box, host or remote: no channels, no sessions.
constexpr bool IsRadio(std::int64_t code) { return RadioOf(code) != RadioRole::None; }
// The radio host or remote (the radio box is not one).
constexpr bool IsRadioUnit(std::int64_t code) { return RadioOf(code) == RadioRole::Host || RadioOf(code) == RadioRole::Remote; }
// An instrument with channels: a known model that is no radio unit.
constexpr bool IsSensor(std::int64_t code) { return IsKnown(code) && !IsRadio(code); }
constexpr bool IsLogger(std::int64_t code) { return FamilyOf(code) == Family::Logger; }
constexpr bool IsConductivity(std::int64_t code) { return FamilyOf(code) == Family::Conductivity; }
constexpr bool IsLevel(std::int64_t code) { return FamilyOf(code) == Family::Level; }
constexpr bool IsMulti(std::int64_t code) { return FamilyOf(code) == Family::Multi; }
constexpr bool LogsSessions(std::int64_t code) { return Of(code) && Info(*Of(code)).sessions; }
// -1 when the code has no minimum (None and codes outside the table).
constexpr int MinInterfaceVersion(std::int64_t code) { return Of(code) ? Info(*Of(code)).minInterfaceVersion : -1; }
// 0 when the instrument's own mask counts.
constexpr std::uint32_t FixedChannelMask(std::int64_t code) { return Of(code) ? Info(*Of(code)).fixedChannelMask : 0; }
// The stored name: "none" for None, "Unknown" for any code that is no known model.
constexpr const char* Name(std::int64_t code) { return Of(code) ? Info(*Of(code)).name : "Unknown"; }
// The shown name: as the stored one, but KC44 reads "KC40" and KP44 "KP40".
constexpr const char* ShownName(std::int64_t code) { return Of(code) ? Info(*Of(code)).shownName : "Unknown"; }

}  // namespace Models
