#include "sensor/InstrumentWatch.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "platform/SerialLine.h"
#include "sensor/CSensor.h"
#include "sensor/Models.h"
#include "sensor/RegisterMap.h"

namespace RM = RegisterMap;

namespace {

// The failed requests the link counted for an address so far.
double failedRequests(int address)
{
    if (address < 0 || address >= static_cast<int>(gAddress.gtModbusStats.size()))
        return 0;
    return gAddress.gtModbusStats[static_cast<std::size_t>(address)].Errors;
}

}  // namespace

InstrumentWatch::InstrumentWatch(const Instrument& instrument) : instrument_(instrument) { mark(); }

InstrumentWatch::Instrument InstrumentWatch::Of(const CSensor& sensor)
{
    return {sensor.ModbusAddress(), sensor.SensorCode(), static_cast<quint32>(sensor.SerialNo()), sensor.NewInterface()};
}

void InstrumentWatch::mark() { failed_ = failedRequests(instrument_.address); }

// Counted as a change, not as a growth: a count cleared meanwhile (the statistics window's Clear)
// costs one question more, never one less.
bool InstrumentWatch::Unanswered() const { return failedRequests(instrument_.address) != failed_; }

InstrumentWatch::Verdict InstrumentWatch::identify()
{
    found_ = InstrumentIdentity::At(instrument_.address);
    // Compared as before a write, on the port as it is open now: a job reads, so two instruments
    // of one model that both have no serial number cannot be told apart, and are taken for one.
    InstrumentIdentity::Expected expected;
    expected.address = instrument_.address;
    expected.model = instrument_.model;
    expected.serial = instrument_.serial;
    expected.line = platform::LineGeneration();
    Verdict verdict = Verdict::Other;
    switch (InstrumentIdentity::Compare(expected, found_)) {
    case InstrumentIdentity::Verdict::Same: verdict = Verdict::Same; break;
    case InstrumentIdentity::Verdict::NoReply:
    case InstrumentIdentity::Verdict::LineLost:
    case InstrumentIdentity::Verdict::Closed: verdict = Verdict::NoAnswer; break;
    case InstrumentIdentity::Verdict::Another:
    case InstrumentIdentity::Verdict::CannotTell: break;
    }
    // Unanswered, the question stays open: the next look asks again.
    if (verdict != Verdict::NoAnswer)
        mark();
    return verdict;
}

InstrumentWatch::Verdict InstrumentWatch::Confirm()
{
    if (!Unanswered())
        return Verdict::Same;
    return identify();
}

InstrumentWatch::Verdict InstrumentWatch::ConfirmSerial()
{
    if (Unanswered())
        return identify();
    const std::optional<quint32> serial = InstrumentIdentity::SerialAt(instrument_.address, instrument_.newLayout);
    if (!serial) {
        // An instrument of the model always has the register: a refusal is another device, or the
        // instrument refusing for a while; who answers tells.
        if (Modbus::LastQuery().status == stsErrorResponse)
            return identify();
        return Verdict::NoAnswer;
    }
    if (*serial != instrument_.serial) {
        identify();
        return Verdict::Other;
    }
    // The reply came, perhaps after a try that failed: what answered it is the instrument.
    mark();
    return Verdict::Same;
}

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
