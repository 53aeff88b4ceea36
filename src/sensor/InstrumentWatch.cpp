#include "sensor/InstrumentWatch.h"

#include "link/LineContinuity.h"
#include "link/Modbus.h"
#include "platform/SerialLine.h"
#include "sensor/CSensor.h"
#include "sensor/Models.h"
#include "sensor/RegisterMap.h"

namespace RM = RegisterMap;

InstrumentWatch::InstrumentWatch(const Instrument& instrument) : instrument_(instrument) {}

InstrumentWatch::Instrument InstrumentWatch::Of(const CSensor& sensor)
{
    return {sensor.ModbusAddress(), sensor.SensorCode(), static_cast<quint32>(sensor.SerialNo()), sensor.NewInterface()};
}

InstrumentIdentity::Expected InstrumentWatch::expected() const
{
    // Compared as before a write, on the port as it is open now: a job reads, so two instruments
    // of one model that both have no serial number cannot be told apart, and are taken for one.
    InstrumentIdentity::Expected expected;
    expected.address = instrument_.address;
    expected.model = instrument_.model;
    expected.serial = instrument_.serial;
    expected.line = platform::LineGeneration();
    return expected;
}

bool InstrumentWatch::Holds() const
{
    // Asked after each read of a job (each record of an upload): the stretch it last held in
    // costs nothing more.
    const quint64 read = Modbus::StretchOfLastReply(instrument_.address);
    if (read != 0 && read == holdsIn_)
        return true;
    quint64 stretch = 0;
    const auto found = InstrumentIdentity::StillFound(instrument_.address, &stretch);
    if (!found || stretch != read || verdictOf(*found) != Verdict::Same)
        return false;
    holdsIn_ = stretch;
    return true;
}

InstrumentWatch::Verdict InstrumentWatch::identify()
{
    found_ = InstrumentIdentity::At(instrument_.address);
    return verdictOf(found_);
}

InstrumentWatch::Verdict InstrumentWatch::verdictOf(const InstrumentIdentity::Found& found) const
{
    switch (InstrumentIdentity::Compare(expected(), found)) {
    case InstrumentIdentity::Verdict::Same: return Verdict::Same;
    case InstrumentIdentity::Verdict::NoReply:
    case InstrumentIdentity::Verdict::LineLost:
    case InstrumentIdentity::Verdict::Closed: return Verdict::NoAnswer;
    case InstrumentIdentity::Verdict::Another:
    case InstrumentIdentity::Verdict::CannotTell: break;
    }
    return Verdict::Other;
}

InstrumentWatch::Verdict InstrumentWatch::Confirm(quint64 since)
{
    quint64 stretch = 0;
    const auto confirmedIn = [&] {
        const auto found = InstrumentIdentity::StillFound(instrument_.address, &stretch);
        return found && verdictOf(*found) == Verdict::Same && (since == 0 || stretch == since);
    };
    if (confirmedIn())
        return Verdict::Same;
    const Verdict verdict = identify();
    // Found, but only after the stretch that was to be vouched for ended: what came in it is not
    // known to be the instrument's.
    if (verdict == Verdict::Same && since != 0 && !confirmedIn())
        return Verdict::NoAnswer;
    return verdict;
}

InstrumentWatch::Verdict InstrumentWatch::ConfirmNow() { return identify(); }

InstrumentWatch::Verdict InstrumentWatch::ConfirmInBlock(const RegisterWords& block)
{
    const auto word = [&block](int i) {
        return i >= 0 && static_cast<std::size_t>(i) < block.size() ? static_cast<quint32>(block[static_cast<std::size_t>(i)]) & 0xFFFF
                                                                    : 0u;
    };
    // New layout: low word first at 0x8004; old layout: high word first at 0xF078.
    const int at = instrument_.newLayout ? RM::MemoryMap::SerialNumber : RM::Legacy::SerialNumber - RM::Legacy::ConfigBlock;
    const quint32 serial = instrument_.newLayout ? word(at + 1) << 16 | word(at) : word(at) << 16 | word(at + 1);
    if (static_cast<std::size_t>(at + 1) >= block.size() || serial == instrument_.serial)
        return Verdict::Same;
    identify();
    return Verdict::Other;
}

QString InstrumentWatch::InstrumentText(qint32 model, quint32 serial, qint32 other, bool a)
{
    return InstrumentIdentity::Described(model, serial, other, a);
}

QString InstrumentWatch::FoundText() const
{
    if (!found_.answered)
        return {};
    if (!found_.family)
        return QStringLiteral("a device that is not a sensor");
    return InstrumentIdentity::Described(found_.model, found_.serial, instrument_.model, true);
}

QString InstrumentWatch::FoundNodeText() const
{
    if (!found_.answered)
        return {};
    return InstrumentIdentity::NodeText(found_, InstrumentIdentity::Verdict::Another);
}

qint32 InstrumentWatch::FoundModel() const { return found_.family ? found_.model : Models::UnknownCode; }
