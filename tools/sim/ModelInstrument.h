#pragma once

// An instrument of a given model: its register image laid out as that model keeps it (see
// Profiles.h), with the registers that act: the status block computed from the instrument's
// state, the clock and the current reading, the address register, the switch register, and a
// data logger's flow configuration (written one register below where it reads back).

#include "Simulator.h"

#include <QDateTime>

#include <cstdint>
#include <deque>
#include <vector>

namespace sim {

// What an instrument reports in its status block.
struct InstrumentState {
    int session = 0;  // SessionState: idle (none running), pending, paused, active
    bool onBattery = true;
    std::uint16_t battery = 1000;     // raw reading
    std::uint16_t batteryMax = 1100;  // raw reading counted as 100 %
    std::uint16_t batteryMin = 800;   // raw reading counted as 0 %
    std::uint16_t firmware = 0x0105;  // high byte major, low byte minor
    std::uint16_t phaseInterval = 0;  // interval of the running session's current phase
    std::uint32_t records = 0;        // records of the current session
    // New layout: the flash word address of the next free word. Old layout: the free words.
    std::uint32_t freePointer = 0;
    std::uint32_t freeWords = 0;
    bool switch1 = false;  // radio boxes
    bool switch2 = false;
    bool hasSwitches = true;         // radio host and remote: switch outputs fitted
    bool digitalOut = false;         // model 3
    std::uint8_t memorySizeCode = 0; // model 1: high byte of the status word
    bool loggerPowered = false;      // data loggers: measurement power on
};

class ModelInstrument : public Instrument {
public:
    ModelInstrument(int address, int model);

    InstrumentState state;
    // The channel words of the current reading, after its two time words. Empty: every enabled
    // channel reports the typical words of its type (typicalReading, ChannelProfiles.h), as the
    // channel table stands at the moment of the read.
    std::vector<std::uint16_t> readings;
    // Readings to come, in order: each read of the readings block that reaches the channel
    // words first takes the next one as the current reading (the last one taken stays).
    std::deque<std::vector<std::uint16_t>> scriptedReadings;
    // The words a channel reads when its profile gave it words of its own (index: channel
    // number), while the channel keeps the type it was given with; any other channel reads the
    // typical words of its type (ChannelProfiles.h).
    struct ChannelWords {
        int code = 0;
        std::vector<std::uint16_t> words;
    };
    std::vector<ChannelWords> channelWords;
    // Reads of the readings block that reached the channel words.
    int readingsTaken = 0;
    // Every address the instrument was given through its address register, in order.
    std::vector<int> addressChanges;
    // The address the instrument goes back to on the address recovery word (AddressRecovery.cpp).
    int defaultAddress = 1;
    // The 1-Wire probes wired to it now, 8 ID bytes each (SettingsRegisters.h).
    std::vector<QByteArray> attachedProbes;

    bool newLayout() const;

    // The instrument's clock: runs on from the moment it was set, on the time of the traffic.
    QDateTime clock() const;
    void setClock(const QDateTime& value);

    std::uint8_t read(int start, int count, std::vector<std::uint16_t>& out) override;
    std::uint8_t write(int start, const std::vector<std::uint16_t>& values) override;

    // The ten words of the status block as they read now.
    std::vector<std::uint16_t> statusBlock() const;

private:
    std::uint16_t statusBits() const;
    // The recovery word written to the recovery register: back to the default address.
    void recoverAddress(int start, const std::vector<std::uint16_t>& values);

    QDateTime clockBase_;
    qint64 clockSetMs_ = 0;
};

}  // namespace sim
