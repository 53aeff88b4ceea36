#pragma once

// The background monitor of instruments with a digital output: the block of eight registers
// that sets it up (interval, limit flags, channel, sense and four limits in counts), its read
// and write and the control line's (which show no message of their own), and the rules the
// monitor settings dialog applies to it.
//
// The four limits are shown in the boxes High Outside, High Inside, Low Inside and Low Outside
// (boxes 1 to 4). Where they sit in the block, and which flag bit stands for which pair, depends
// on the units of the monitored channel: for pH and temperatures the high pair comes first.

#include "link/Modbus.h"

#include <QString>

#include <array>
#include <optional>

namespace Monitor {

inline constexpr auto kCaption = "Sensor Monitor Settings";
inline constexpr auto kReadOperation = "Background Monitor";
inline constexpr auto kWriteOperation = "Set Background Monitoring";
inline constexpr auto kOutputOperation = "Set Digital IO";
// The steps of OK and Apply, as their failure box names them.
inline constexpr auto kTemperatureStep = "the expected temperature";
inline constexpr auto kBlockStep = "the monitor settings";
inline constexpr auto kAssertStep = "the control line's assertion";
inline constexpr auto kDeassertStep = "the control line's release";
inline constexpr auto kIntervalOff = "Off";
inline constexpr auto kIntervalBox = "Monitoring Interval";  // the interval box's caption
inline constexpr int kEnabledInterval = 2;  // seconds, when monitoring is switched on
inline constexpr int kBoxes = 4;

// Box k (1 to 4, the limits; 0, the expected temperature) and its caption.
QString BoxName(int box);

// True when the units put the high pair first ("PH", "DEGC", "DEGF", "DEGK", any letter case).
bool HighPairFirst(const QString& units);

// The eight words of the block, each 0 to 65535.
struct Block {
    std::array<qint32, 8> words{};

    qint32 interval() const { return words[0]; }
    qint32 flags() const { return words[1]; }
    qint32 channelPosition() const { return words[2]; }
    bool normallyAsserted() const { return (words[3] & 1) != 0; }
    RegisterWords registerWords() const { return RegisterWords(words.begin(), words.end()); }
};

// Reads the block in one request ("Background Monitor"); Block is changed only on success.
StatusCode ReadBlock(int address, Block& block);
// Writes the block in one request ("Set Background Monitoring").
StatusCode WriteBlock(const Modbus::WritePermit& permit, const Block& block);
// Asserts the control line (pulls it to common) or releases it ("Set Digital IO").
StatusCode WriteControlLine(const Modbus::WritePermit& permit, bool asserted);

// The limits of words 4 to 7 (signed) placed in boxes 1 to 4 (index 0 to 3) for the units'
// order, and back.
std::array<qint16, kBoxes> BoxesFromWords(const Block& block, bool highFirst);
void WordsFromBoxes(Block& block, const std::array<qint16, kBoxes>& boxes, bool highFirst);

// The two check boxes from the flag word, and the flag word from them.
struct Pairs {
    bool high = false;
    bool low = false;
};
Pairs PairsFromFlags(qint32 flags, bool highFirst);
qint32 FlagsFromPairs(Pairs pairs, bool highFirst);

// The order check: box k must hold less than box k - 1 (High Outside > High Inside > Low Inside >
// Low Outside), each pair checked while it is monitored, the step between the pairs while both
// are. Values are the boxes' numbers (nullopt: not a number, never failing). Failing boxes get
// their message; Offending is the smallest failing box, 0 for none.
struct Order {
    std::array<QString, kBoxes + 1> messages;  // by box number, empty when it passes
    int offending = 0;
};
Order CheckOrder(const std::array<std::optional<double>, kBoxes>& values, Pairs pairs);

// "h:nn:ss" of a number of seconds (hours without leading zero, as a time of day).
QString FormatInterval(qint64 seconds);
// The interval box's text in seconds: parts split at ":", each further part (two at most) a
// place of sixty; each part counts by its leading number (0 without one); rounded to whole
// seconds. A part whose number has two readings ("1.000" under de_DE) counts 0 and gives its
// refusal in TwoReadings (when given).
qint64 ParseInterval(const QString& text, QString* twoReadings = nullptr);
// An interval the block can hold (0 to 65535 seconds), or nullopt.
std::optional<qint32> IntervalWord(qint64 seconds);
// The message when it cannot.
QString IntervalRangeText();
// The message for a limit whose count does not fit a signed 16-bit word.
QString LimitRangeText(int box);
// The message for an expected temperature at which a limit's count does not fit, where it fits
// at the temperature the instrument holds.
QString TemperatureRangeText();

}  // namespace Monitor
