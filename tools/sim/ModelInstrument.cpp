/*
 * Answers register reads and writes as an instrument of a given model does. The base Instrument
 * holds the plain register image: a read takes its words first, then lays the status block, the
 * clock and the current reading over them, computed at that moment. A write passes checks that may
 * refuse it, then the base store, then the registers that act (speed, address, settings,
 * switches), so that no action follows a refused write. The clock moves with the time of the bus
 * traffic, not with the host's.
 */
#include "ModelInstrument.h"

#include "ChannelProfiles.h"
#include "SerialSpeed.h"
#include "SettingsRegisters.h"

#include "link/FunctionCodes.h"
#include "sensor/DomainCodes.h"
#include "sensor/RegisterMap.h"

namespace RM = RegisterMap;

namespace sim {

namespace {
constexpr std::uint8_t kIllegalAddress = Modbus::Exception::IllegalDataAddress;
constexpr std::uint8_t kIllegalValue = Modbus::Exception::IllegalDataValue;

bool touches(int start, int count, int first, int last) { return start <= last && start + count - 1 >= first; }
}  // namespace

// A fixed starting time, standing for traffic time 0, keeps runs repeatable.
ModelInstrument::ModelInstrument(int address, int model)
    : Instrument(address, model), clockBase_(QDate(2026, 3, 14), QTime(9, 0, 0))
{
}

bool ModelInstrument::newLayout() const { return Models::IsNewLayout(model()); }

// Set to 09:00:00 when the traffic stood at 5000 ms, it reads 09:01:00 for a request at 65000 ms.
// It stands still while there is no traffic.
QDateTime ModelInstrument::clock() const
{
    return clockBase_.addMSecs(lastTrafficMs() - clockSetMs_);
}

void ModelInstrument::setClock(const QDateTime& value)
{
    clockBase_ = value;
    clockSetMs_ = lastTrafficMs();
}

std::uint16_t ModelInstrument::statusBits() const
{
    namespace S = RM::Status;
    std::uint16_t bits = 0;
    // A pending or paused session sets the running bit as well as its own.
    if (state.session != SessionState::Idle)
        bits |= S::BitRunning;
    if (state.session == SessionState::Pending)
        bits |= S::BitPending;
    if (state.session == SessionState::Paused)
        bits |= S::BitPaused;
    if (state.onBattery)
        bits |= S::BitOnBattery;
    if (Models::Is(model(), Model::Pelagix) && state.digitalOut)
        bits |= S::BitDigitalOut;
    if (Models::Is(model(), Model::KP40)) {
        // Here the high byte carries the memory size code (3 gives 0x0300); the switch bits are
        // reported by the other models only.
        bits |= static_cast<std::uint16_t>(state.memorySizeCode << 8);
    } else {
        if (state.switch1)
            bits |= S::BitSwitch1;
        if (state.switch2)
            bits |= S::BitSwitch2;
        if ((Models::IsRadioUnit(model())) && !state.hasSwitches)
            bits |= S::BitNoSwitches;
    }
    return bits;
}

std::vector<std::uint16_t> ModelInstrument::statusBlock() const
{
    namespace S = RM::Status;
    std::vector<std::uint16_t> w(S::Words, 0);
    // New layout: where the next record goes. The others report their free words plus one.
    const std::uint32_t free = newLayout() ? state.freePointer : state.freeWords + 1;
    // With 65535 free words the old layout reports 65536: 1 here and 0 in the next word.
    w[S::FreePointer] = static_cast<std::uint16_t>(free >> 16);  // high word first
    w[S::FreePointer + 1] = static_cast<std::uint16_t>(free & 0xFFFF);
    w[S::StatusBits] = statusBits();
    w[S::Battery] = state.battery;
    w[S::BatteryMax] = state.batteryMax;
    w[S::BatteryMin] = state.batteryMin;
    w[S::FWVersion] = state.firmware;
    w[S::CurPhase] = state.phaseInterval;
    w[S::NumRecs] = static_cast<std::uint16_t>(state.records >> 16);  // high word first
    w[S::NumRecs + 1] = static_cast<std::uint16_t>(state.records & 0xFFFF);
    return w;
}

std::uint8_t ModelInstrument::read(int start, int count, std::vector<std::uint16_t>& out)
{
    // A refused read returns before it can use up a scripted reading.
    if (std::uint8_t code = Instrument::read(start, count, out))
        return code;
    const std::vector<std::uint16_t> status = statusBlock();
    // The channel words of a reading: at most 32 channels, each with up to two words.
    const int firstChannelWord = RM::Readings::Start + 2;
    const int lastChannelWord = firstChannelWord + 63;
    std::vector<std::uint16_t> current = readings;
    // A read of the two clock words alone uses up no scripted reading; one reading fetched in two
    // requests uses up two.
    if (touches(start, count, firstChannelWord, lastChannelWord)) {
        if (!scriptedReadings.empty()) {
            readings = scriptedReadings.front();
            scriptedReadings.pop_front();
        }
        ++readingsTaken;
        current = readings.empty() ? typicalReading(*this) : readings;
    }
    const QDateTime now = clock();
    const QDate d = now.date();
    const QTime t = now.time();
    // Registers that match no branch, and channel words beyond the length of the current reading,
    // keep what the base read gave.
    for (int i = 0; i < count; ++i) {
        const int r = start + i;
        const std::size_t k = static_cast<std::size_t>(i);
        if (r >= RM::Status::Start && r < RM::Status::Start + RM::Status::Words)
            out[k] = status[static_cast<std::size_t>(r - RM::Status::Start)];
        else if (r == RM::Readings::Start)
            out[k] = RM::Readings::ClockDateWord(d.year(), d.month(), d.day(), t.hour());
        else if (r == RM::Readings::Start + 1)
            out[k] = RM::Readings::ClockTimeWord(t.hour(), t.minute(), t.second());
        else if (r >= firstChannelWord && r < firstChannelWord + static_cast<int>(current.size()))
            out[k] = current[static_cast<std::size_t>(r - firstChannelWord)];
    }
    return 0;
}

std::uint8_t ModelInstrument::write(int start, const std::vector<std::uint16_t>& values)
{
    const int count = static_cast<int>(values.size());
    // 65535 is the last register: a start of 65535 with two words is refused.
    if (start + count > 65536)
        return kIllegalAddress;
    const auto value = [&](int r) { return values[static_cast<std::size_t>(r - start)]; };

    // A clock write ends here and stores no registers. 0x0E09 in the second word is day 14, hour
    // 9; an impossible date or time leaves the clock as it was.
    if (start == RM::Readings::Start && count >= RM::Readings::ClockWriteWords) {
        // (year - 2000) * 256 + month, day * 256 + hour, minute * 256 + second
        const QDate date(2000 + (values[0] >> 8), values[0] & 0xFF, values[1] >> 8);
        const QTime time(values[1] & 0xFF, values[2] >> 8, values[2] & 0xFF);
        if (!date.isValid() || !time.isValid())
            return kIllegalValue;
        setClock(QDateTime(date, time));
        return 0;
    }
    if (touches(start, count, RM::Status::Start, RM::Status::Start + RM::Status::Words - 1))
        return kIllegalAddress;  // the status block is read-only

    // A data logger keeps its flow configuration one register above where it is written: the
    // three words written from FlowConfig::WriteStart read back from FlowConfig::ReadStart.
    namespace F = RM::FlowConfig;
    const bool flow = Models::IsLogger(model()) && touches(start, count, F::WriteStart, F::WriteStart + F::Words - 1);
    // Read before the base write overwrites them. The two ranges overlap, so the old words must go
    // back first and the new ones follow one register up; the other way round the restore would
    // wipe out new words.
    const std::vector<std::uint16_t> flowSlots = flow ? regs(F::WriteStart, F::Words) : std::vector<std::uint16_t>{};
    if (std::uint8_t code = Instrument::write(start, values))
        return code;
    if (flow) {
        setRegs(F::WriteStart, flowSlots);
        for (int r = F::WriteStart; r < F::WriteStart + F::Words; ++r)
            if (start <= r && r < start + count)
                setReg(r + (F::ReadStart - F::WriteStart), value(r));
    }
    FollowSpeedRegister(*this, start, values);

    if (touches(start, count, RM::Address::Register, RM::Address::Register)) {
        // New layout: the address itself; old layout: the address in the high byte.
        const std::uint16_t word = value(RM::Address::Register);
        const int next = newLayout() ? (word & 0xFF) : (word >> 8);
        // Either layout yields 0 to 255 (0x0005 or 0x0500 for address 5), so only 0 is turned
        // down, and the instrument then keeps its address.
        if (next >= 1 && next <= 255) {
            addressChanges.push_back(next);
            setAddress(next);
        }
    }
    recoverAddress(start, values);
    followSettingsRegisters(*this, start, values);
    if (touches(start, count, RM::Switch::Register, RM::Switch::Register)) {
        // On a radio 0x0202 turns switch 2 on and 0x0200 turns it off; one write moves one switch.
        // A logger takes every word but the off value as power on.
        const std::uint16_t word = value(RM::Switch::Register);
        if (Models::IsLogger(model())) {
            state.loggerPowered = word != RM::Switch::LoggerPowerOff;
        } else if (Models::IsRadio(model())) {
            // High byte names the switch, low byte says on (same bits) or off (0).
            if ((word >> 8) == 1)
                state.switch1 = (word & 0xFF) != 0;
            else if ((word >> 8) == 2)
                state.switch2 = (word & 0xFF) != 0;
        }
    }
    return 0;
}

}  // namespace sim
