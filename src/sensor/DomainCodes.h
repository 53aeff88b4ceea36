#pragma once

// The instruments' model codes, session states and channel types under their names. The values are what the
// instruments report and what data files store; they never change. Kept free of Qt so the
// instrument simulator shares them.

#include "sensor/ChannelTypes.h"

namespace SensorModel {

constexpr int None = 0;      // nothing identified
constexpr int KP40 = 1;      // two-channel level sensor, old register layout
constexpr int KORO = 2;      // radio box
constexpr int Pelagix = 3;   // digital output from firmware 14 to 256
constexpr int MVQ = 4;
constexpr int KXR = 5;       // data logger
constexpr int KC40 = 6;      // conductivity; channel mask always taken as 3
constexpr int ZKXR = 7;      // data logger
constexpr int Halcyne = 8;   // radio host (address 1)
constexpr int Orvalle = 9;   // radio remote
constexpr int KC44 = 10;     // shown as KC40
constexpr int MVQE = 11;
constexpr int KP44 = 12;     // shown as KP40
constexpr int Unknown = 13;  // any code above 12
constexpr int Last = KP44;   // the highest known model code

// The model's name as the tree, the data files and the reference tables show it: "none" for
// None, "Unknown" for any code that is no known model.
constexpr const char* Name(int code)
{
    constexpr const char* names[] = {"none", "KP40",    "KORO", "Pelagix", "MVQ",  "KXR", "KC40",
                                     "ZKXR", "Halcyne", "Orvalle", "KC44", "MVQE", "KP44"};
    return code >= None && code <= Last ? names[code] : "Unknown";
}

}  // namespace SensorModel

// The state of an instrument's session as its status block tells it.
namespace SessionState {

constexpr int Idle = 0;     // no session running (a stored session is complete)
constexpr int Pending = 1;  // started, waiting for its delayed start
constexpr int Paused = 2;
constexpr int Active = 3;

}  // namespace SessionState

// The channel types (ChannelType) and their table: ChannelTypes.h.
