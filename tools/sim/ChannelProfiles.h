#pragma once

// The channels of the model profiles: what an instrument keeps for each channel in its register
// image, laid out at the places its own header names (new layout) or at the fixed places of the
// old layout (model 1).
//
// - The channel table: the type (ParamCode) with the sensing element in the high byte, the range
//   code, the count slope and the count offset (new layout 4 words a channel at ChannelInfoAddr;
//   old layout 3 words at 0xF000 and the range codes at 0xF050).
// - New layout: the channel description, comment and (data loggers) user-unit texts, each
//   channel's share of its area; the data loggers' gain registers 0xFE00-0xFE02 (channels 2-4).
// - The calibration blocks: new layout channel after channel, the date (PackedDateTime) then the
//   items (SensorFloat); model 1 in its own arrangement (channel dates as SensorFloat day counts
//   since 1 January 2005, the block's date where channel 0's item 4 would be, channel 1's first
//   items before its date, the continuous interval as channel 1's item 7; field items 1 and 2 of
//   both channels, then both dates).
// Every channel type (1 to 18) has typical values; a test retypes any channel of a profile.

#include "ModelInstrument.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

// One channel as an instrument keeps it.
struct SimChannel {
    int code = 0;      // channel type (ParamCode), 1 to 18
    int element = 0;   // sensing element (high byte of the code word)
    int range = 0;     // range code
    int slope = 1000;  // count slope, 0 to 65535
    int offset = 0;    // count offset, -32768 to 32767
    QString description;
    QString comment;
    QString userUnits;  // data loggers only
    QDateTime advancedDate;
    QDateTime fieldDate;
    std::vector<double> advanced;  // advanced items 1, 2, ... (the rest of the block's items 0)
    std::vector<double> field;     // field items 1, 2, ...
    // The words the channel reads live (two for conductivity, low word first); empty: the
    // typical words of its type (typicalReadingWords).
    std::vector<std::uint16_t> reading = {};
};

// A channel of type code with the typical values of its type, as the generic profiles carry it
// at that position on an instrument of the model.
SimChannel typicalChannel(int model, int code, int channel);

// The channels an instrument of the model carries in the field: the types, elements, ranges
// and slopes its maker sets up, the descriptions it is given, the calibration of an instrument
// in service and live words that read as a plausible value of each (about 16.5 degrees, pH 7.2,
// 24 ppm chloride, a Redox Eh of 420 mV, 450 uS/cm, 4.2 psi). Every range code is one that the
// shipped "sensorrange.inf" names for the model and type. Empty for the models whose profiles keep the
// generic channels (MVQ, MVQE, the data loggers) and for those without channels.
std::vector<SimChannel> fieldChannels(int model, int firmware);

// Writes every channel of a profile instrument whose table the profile has laid out, in order.
void layoutChannels(ModelInstrument& instrument, const std::vector<SimChannel>& channels);

// Writes one channel into the register image. Items beyond the block's items per channel, and
// model 1's channel 0 item 4 (it has no place), are left out.
void putChannel(ModelInstrument& instrument, int channel, const SimChannel& values);
// Gives a channel another type, with that type's typical values.
void setChannelType(ModelInstrument& instrument, int channel, int code);

// The calibration items as the register image holds them now (item 0: the channel's date as a
// date-time value, days from 30 December 1899; 0 for no date). 0 for an item without a place.
double advancedItem(const ModelInstrument& instrument, int channel, int item);
double fieldItem(const ModelInstrument& instrument, int channel, int item);
void setAdvancedItem(ModelInstrument& instrument, int channel, int item, double value);
void setFieldItem(ModelInstrument& instrument, int channel, int item, double value);
// A channel's text as the image holds it, blanks trimmed (new layout).
enum class ChannelText { Description, Comment, UserUnits };
QString channelText(const ModelInstrument& instrument, int channel, ChannelText which);

// The raw words a channel of type code reports in a reading on an instrument of the model: a
// typical value of its kind (conductivity in two words, low word first; a pulse counter's word
// with no error bits; the oxygen channel's hundredths).
std::vector<std::uint16_t> typicalReadingWords(int model, int code);
// The channels the instrument logs, in channel order (new layout: the enabled channels of its
// header's mask below the channel count; model 6 its first two; old layout: every channel of
// its table).
std::vector<int> loggedChannels(const ModelInstrument& instrument);
// The words a channel reads live: those its profile gave it while it keeps that type
// (ModelInstrument::channelWords), else the typical words of its type.
std::vector<std::uint16_t> channelReading(const ModelInstrument& instrument, int channel);
// The channel words of a reading (after the two time words): the words of every channel the
// instrument logs, in channel order.
std::vector<std::uint16_t> typicalReading(const ModelInstrument& instrument);

// SensorFloat: mantissa (23 bits, normalised to at least 2^22) / 2^23 x 2^exponent; first word
// mantissa bits 22-7; second word mantissa bits 6-0 in bits 9-15, the value's sign in bit 8,
// the exponent's sign in bit 7, the exponent's magnitude in bits 0-6. Zero is two zero words.
std::array<std::uint16_t, 2> sensorFloatWords(double value);
double sensorFloatValue(std::uint16_t first, std::uint16_t second);
// PackedDateTime of a date-time: seconds, minutes and hour bits 0-3 in the first word; hour bit
// 4, day, month and year - 2000 in the second. Two zero words outside 2000 to 2063.
std::array<std::uint16_t, 2> packedDateWords(const QDateTime& value);
QDateTime packedDateValue(std::uint16_t first, std::uint16_t second);
// Date-time values (days from 30 December 1899) and back.
double dateValue(const QDateTime& value);
QDateTime fromDateValue(double days);

}  // namespace sim
