#pragma once

// Model profiles: instruments of every model code with a consistent register image.
//
// - New layout (models 3 to 7 and 10 to 12): the configuration block from 0x8000 with its
//   48-word header, then the name area, the channel table, the advanced and field calibration
//   blocks, the channel description, comment and (data loggers) user-units areas and the session
//   map, every address in the header pointing at its area; the 1-Wire table behind the block.
// - Old layout (model 1): the fixed configuration block from 0xF000 (channel table, calibration,
//   range codes, name, serial number high word first, signature) and the session map at 0xF080.
//   Its firmware decides how it reports its memory size (23: the large memory).
// - Radio units (2, 8, 9): name and serial number at the old places, the auxiliary supply and
//   the time-outs.
// - Every channel (ChannelProfiles.h): its table entry, texts, gains and calibration items. The
//   field channels (the default) are those an instrument of the model carries in service; the
//   generic channels give every channel the typical values of its type, on the channel types
//   the first profiles laid out (a thermistor and pressure channels on the Pelagix, for
//   instance), and stay for the tests written against them.
// - Any other code: an instrument that identifies with that code and has only a status block.
// Every instrument computes its status block from its state, keeps a clock and follows its
// address register (see ModelInstrument.h).

#include "ChannelProfiles.h"
#include "ModelInstrument.h"

#include "sensor/ChannelTypes.h"

#include <QString>

#include <memory>

namespace sim {

// Which channels a profile lays out.
enum class ChannelSet {
    // What an instrument of the model carries in the field (fieldChannels, ChannelProfiles.h):
    // the Pelagix its electrodes, the KC40 and KC44 conductivity, the KP40 and KP44 pressure,
    // with the maker's ranges and a plausible live reading; the models without field channels
    // (MVQ, MVQE, the data loggers) take the generic ones.
    Field,
    // The generic channels of the first profiles, with the typical values of their types.
    Generic,
};

struct ProfileOptions {
    int firmware = -1;         // the firmware word; -1: the model's usual one
    QString description{};     // empty: "Sensor <address>"
    std::uint32_t serial = 0;  // 0: 10000 + address
    ChannelSet channels = ChannelSet::Field;
};

// Models that log sessions (1, 3 to 7, 10 to 12) come as a LoggingInstrument, with flash and the
// command register (Flash.h).
std::unique_ptr<ModelInstrument> makeInstrument(int address, int model, const ProfileOptions& options = {});
// Lays out the register image of the instrument's model (for instruments of a class of their
// own, such as the radio host).
void applyProfile(ModelInstrument& instrument, const ProfileOptions& options = {});

// The model's channels, as its profile lays them out.
std::vector<SimChannel> profileChannels(int model, int firmware, ChannelSet set = ChannelSet::Field);

// Puts a text into registers from start on: two characters a word, first in the high byte,
// padded with blanks (or cut) to words registers.
void putText(Instrument& instrument, int start, int words, const QString& text);

}  // namespace sim
