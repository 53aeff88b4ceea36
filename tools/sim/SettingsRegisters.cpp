/*
 * Gives some settings registers their effect on an instrument. followSettingsRegisters looks at a
 * write's range and values and acts on the registers it covers, while the ID functions find the
 * 1-Wire table through the instrument's header and convert between eight bytes and four words.
 */
#include "SettingsRegisters.h"

#include "sensor/DomainCodes.h"
#include "sensor/RegisterMap.h"

namespace sim {

namespace RM = RegisterMap;

int oneWireTableStart(const Instrument& instrument)
{
    // The size is read as signed: a header word of 0xFFFE moves the table two registers down, not
    // 65534 up.
    return RM::OneWireTable::Offset + static_cast<std::int16_t>(instrument.reg(RM::MemoryMap::Base + RM::MemoryMap::TotalConfigSize));
}

QByteArray oneWireId(const Instrument& instrument, int channel)
{
    QByteArray id;
    const int first = oneWireTableStart(instrument) + 4 * channel;
    for (int k = 0; k < 4; ++k) {
        const std::uint16_t w = instrument.reg(first + k);
        // Low byte first, the same order setOneWireId writes; the two must stay in step.
        id.append(static_cast<char>(w & 0xFF));
        id.append(static_cast<char>(w >> 8));
    }
    return id;
}

void setOneWireId(Instrument& instrument, int channel, const QByteArray& id)
{
    const int first = oneWireTableStart(instrument) + 4 * channel;
    for (int k = 0; k < 4; ++k) {
        // A short ID is filled up with 0xFF: the bytes 01 02 03 become the words 0x0201, 0xFF03,
        // 0xFFFF, 0xFFFF.
        const auto byte = [&](int i) { return i < id.size() ? static_cast<std::uint8_t>(id.at(i)) : std::uint8_t(0xFF); };
        instrument.setReg(first + k, static_cast<std::uint16_t>(byte(2 * k) | byte(2 * k + 1) << 8));
    }
}

void followSettingsRegisters(ModelInstrument& instrument, int start, const std::vector<std::uint16_t>& values)
{
    const auto touched = [&](int r) { return start <= r && r < start + static_cast<int>(values.size()); };
    // Valid only for a register that touched() has confirmed; otherwise the index falls outside
    // the values.
    const auto value = [&](int r) { return values[static_cast<std::size_t>(r - start)]; };

    if (touched(RM::OneWireQuery::Register)) {
        const int channel = value(RM::OneWireQuery::Register);
        // An index past the table is ignored, which keeps the write out of the registers behind
        // it.
        if (channel >= 0 && channel < RM::OneWireTable::Identifiers)
            setOneWireId(instrument, channel, instrument.attachedProbes.size() == 1 ? instrument.attachedProbes.front()
                                                                                     : QByteArray(8, '\xFF'));
    }
    const bool digitalOut =
        Models::Is(instrument.model(), Model::Pelagix) && Firmware::PelagixDigitalOutput(instrument.state.firmware);
    if (digitalOut && touched(RM::DigitalOutput::Register))
        instrument.state.digitalOut = value(RM::DigitalOutput::Register) != 0;
}

}  // namespace sim
