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

// Firmware versions and the gates the program opens by them. A version word holds the major
// version in its high byte and the minor in its low byte: 256 is 1.0, 257 is 1.1, 512 is 2.0.
//
// Every gate compares the word as a signed 16-bit number, so a word of 0x8000 or more is below
// every version, whoever asks: the menus, the settings dialogs, the calibration pages, their item
// texts, the channel math, the initialisation, the sessions and the firmware download all agree
// on one instrument (Utils::FirmwareBelow is this comparison).
namespace Firmware {

constexpr int Version(int major, int minor) { return major * 256 + minor; }

// The low 16 bits of a version word with bit 15 as the sign: 0x7FFF gives 32767, 0x8000
// gives -32768, 0xFFFF gives -1.
constexpr int Signed(int word) { return ((word & 0xFFFF) ^ 0x8000) - 0x8000; }

constexpr bool Below(int word, int version) { return Signed(word) < version; }
constexpr bool AtLeast(int word, int version) { return !Below(word, version); }
constexpr bool Above(int word, int version) { return Signed(word) > version; }

// Conductivity before 0.4: the cell constant is field item 5 (advanced item 2 from 0.4 on), and
// the second slope and offset (field items 6 and 7) come with 0.4.
constexpr bool OldConductivity(int word) { return Below(word, Version(0, 4)); }
// The pH/ISE/Redox model before 1.1: six parameters, channel 5 keeping channel 0's line.
constexpr bool PelagixShortLayout(int word) { return Below(word, Version(1, 1)); }
// Data loggers from 2.0: ten calibration items a channel (sixteen in a fresh configuration), the
// digital input's items and the tipping bucket.
constexpr bool LoggerWideRows(int word) { return AtLeast(word, Version(2, 0)); }

// 0 before 1.0, 1 from 1.0, 2 from 2.0 on: the line of firmware images an instrument takes, and
// the model-1 instrument's older battery reading and rate list before 1.0.
constexpr int Generation(int fw) { return AtLeast(fw, Version(2, 0)) ? 2 : AtLeast(fw, Version(1, 0)) ? 1 : 0; }

// The pH/ISE/Redox model has its digital output from 0.14 to 1.0.
constexpr bool PelagixDigitalOutput(int fw) { return AtLeast(fw, Version(0, 14)) && !Above(fw, Version(1, 0)); }

// The model-1 instrument: the fixed session header (rather than the old 59-word header written
// to the command register) from 0.20, continuous readings after 0.20, the filtering level after
// 1.2, and 0.23 has the big memory whatever its status bits say.
constexpr bool KP40FixedSessionHeader(int fw) { return AtLeast(fw, Version(0, 20)); }
constexpr bool KP40ContinuousReadings(int fw) { return Above(fw, Version(0, 20)); }
constexpr bool KP40FilteringLevel(int fw) { return Above(fw, Version(1, 2)); }
constexpr bool KP40BigMemory(int fw) { return Signed(fw) == Version(0, 23); }

// Data loggers from 2.0: the 150 mV range, direct read units, the baud rate, SDI-12 and the
// accumulator; the accumulator is reset through the auto-clear register up to 2.5 and through
// its own register from 2.6.
constexpr bool LoggerVersion2(int fw) { return AtLeast(fw, Version(2, 0)); }
constexpr bool LoggerResetRegister(int fw) { return AtLeast(fw, Version(2, 6)); }

// Radio units read the power-saver wake interval from 0.18 on.
constexpr bool RadioWakeInterval(int fw) { return AtLeast(fw, Version(0, 18)); }

// The instrument takes a new baud rate: the models whose menu depends on the firmware.
constexpr bool TakesBaudRate(int model, int fw)
{
    switch (model) {
    case SensorModel::KP40:
    case SensorModel::KC44:
    case SensorModel::KP44:
        return Above(fw, Version(1, 3));
    case SensorModel::Pelagix:
        return Above(fw, Version(1, 0));
    case SensorModel::KXR:
    case SensorModel::ZKXR:
        return LoggerVersion2(fw);
    default:
        return false;
    }
}

// The instrument reads in direct units: the models whose menu depends on the firmware.
constexpr bool DirectReadUnits(int model, int fw)
{
    switch (model) {
    case SensorModel::Pelagix:
        return AtLeast(fw, Version(1, 1));
    case SensorModel::KXR:
    case SensorModel::ZKXR:
        return LoggerVersion2(fw);
    case SensorModel::KC44:
        return AtLeast(fw, Version(2, 1));
    case SensorModel::KP44:
        return AtLeast(fw, Version(2, 2));
    default:
        return false;
    }
}

}  // namespace Firmware

// The state of an instrument's session as its status block tells it.
namespace SessionState {

constexpr int Idle = 0;     // no session running (a stored session is complete)
constexpr int Pending = 1;  // started, waiting for its delayed start
constexpr int Paused = 2;
constexpr int Active = 3;

}  // namespace SessionState

// The channel types (ChannelType) and their table: ChannelTypes.h.
