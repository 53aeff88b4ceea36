/*
 * Simulates instruments on a shared Modbus line. A request enters through Bus::handle, which holds
 * the lock while serve() logs it, checks its CRC, has answer() carry it out on the addressed
 * instrument and then lets a matching fault spoil the reply; a reply filter has the last word.
 * Instruments hold their registers and decide whether they are awake. Replies are returned as
 * timed parts, and an empty list means silence. Instruments taken off the line are kept aside by
 * address so that they can come back.
 */
#include "Simulator.h"

#include "Crc.h"

#include "link/FunctionCodes.h"
#include "sensor/RegisterMap.h"

#include <algorithm>

namespace sim {

namespace FC = Modbus::FC;

namespace {
// The cast matters where char is signed: 0x90 would otherwise come out negative.
std::uint8_t byteAt(const QByteArray& bytes, int i) { return static_cast<std::uint8_t>(bytes.at(i)); }
// High byte first: the bytes 0x02 0x10 give 528. The caller makes sure that i + 1 is inside the
// frame.
int wordAt(const QByteArray& bytes, int i) { return byteAt(bytes, i) * 256 + byteAt(bytes, i + 1); }

void appendWord(QByteArray& bytes, int word)
{
    bytes.append(static_cast<char>((word >> 8) & 0xFF));
    bytes.append(static_cast<char>(word & 0xFF));
}

QByteArray exceptionReply(int address, int function, int code)
{
    QByteArray reply;
    reply.append(static_cast<char>(address));
    // The flag marks the function as failed: a refused function 3 comes back as 0x83.
    reply.append(static_cast<char>((function | FC::ExceptionFlag) & 0xFF));
    reply.append(static_cast<char>(code));
    return withCrc(reply);
}
}  // namespace

Instrument::Instrument(int address, int model)
    : identity{RegisterMap::IdentityWord0, RegisterMap::IdentityWord1},
      address_(address),
      model_(model),
      regs_(65536, 0)
{
}

void Instrument::setRegs(int start, const std::vector<std::uint16_t>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        setReg(start + static_cast<int>(i), values[i]);
}

std::vector<std::uint16_t> Instrument::regs(int start, int count) const
{
    std::vector<std::uint16_t> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out.push_back(reg(start + i));
    return out;
}

std::uint8_t Instrument::read(int start, int count, std::vector<std::uint16_t>& out)
{
    // Six registers from 65530 just fit, seven are refused with code 2; out is then left as it
    // was.
    if (start + count > 65536)
        return 2;
    out = regs(start, count);
    return 0;
}

std::uint8_t Instrument::write(int start, const std::vector<std::uint16_t>& values)
{
    // Checked before anything is stored, so a refused write changes no register.
    if (start + static_cast<int>(values.size()) > 65536)
        return 2;
    setRegs(start, values);
    return 0;
}

void Instrument::wake(qint64 nowMs)
{
    if (behindRadio)
        return;  // the broadcast does not travel over the radio
    woken_ = true;
    lastTrafficMs_ = nowMs;
}

// The time may lie in the future; the instrument stays silent until then.
void Instrument::radioWake(qint64 atMs) { radioAwakeFromMs_ = atMs; }

bool Instrument::awake(qint64 nowMs) const
{
    // The sleep countdown runs from the later of the call and the last traffic. Called for 1000
    // with traffic last at 400 and a sleepAfterMs of 5000, it is awake from 1000 to 5999; counting
    // from the old traffic would end that at 5399.
    if (behindRadio)
        return radioAwakeFromMs_ >= 0 && nowMs >= radioAwakeFromMs_ &&
               nowMs - std::max(lastTrafficMs_, radioAwakeFromMs_) < sleepAfterMs;
    if (!sleepy)
        return true;
    // A sleepy instrument answers nothing before its first wake-up broadcast.
    return woken_ && nowMs - lastTrafficMs_ < sleepAfterMs;
}

Bus::Bus() = default;
Bus::~Bus() = default;

Instrument& Bus::add(int address, int model)
{
    return add(std::make_unique<Instrument>(address, model));
}

Instrument& Bus::add(std::unique_ptr<Instrument> instrument)
{
    std::lock_guard lock(mutex_);
    // The instrument already at this address is destroyed, so pointers to it from find() or
    // instruments() end here. remove() locks again in the same thread, which is why mutex_ has to
    // be recursive.
    remove(instrument->address());
    instruments_.push_back(std::move(instrument));
    return *instruments_.back();
}

void Bus::remove(int address)
{
    std::lock_guard lock(mutex_);
    instruments_.erase(std::remove_if(instruments_.begin(), instruments_.end(),
                                      [address](const auto& i) { return i->address() == address; }),
                       instruments_.end());
}

Instrument& Bus::moveLead(std::unique_ptr<Instrument> instrument)
{
    std::lock_guard lock(mutex_);
    const int address = instrument->address();
    const auto on = std::find_if(instruments_.begin(), instruments_.end(),
                                 [address](const auto& i) { return i->address() == address; });
    // With nobody at the address there is nothing to put aside, and an instrument kept from
    // earlier stays kept.
    if (on == instruments_.end()) {
        instruments_.push_back(std::move(instrument));
        return *instruments_.back();
    }
    // An instrument behind a radio host stays behind it: the lead is the host's.
    instrument->behindRadio = (*on)->behindRadio;
    // One instrument is kept per address; the one kept before is destroyed.
    aside_.erase(std::remove_if(aside_.begin(), aside_.end(), [address](const auto& i) { return i->address() == address; }),
                 aside_.end());
    aside_.push_back(std::move(*on));
    *on = std::move(instrument);
    return **on;
}

bool Bus::moveLeadBack(int address)
{
    std::lock_guard lock(mutex_);
    const auto kept = std::find_if(aside_.begin(), aside_.end(), [address](const auto& i) { return i->address() == address; });
    if (kept == aside_.end())
        return false;
    const auto on = std::find_if(instruments_.begin(), instruments_.end(),
                                 [address](const auto& i) { return i->address() == address; });
    // The address is empty, as after takeLeadOff: the kept instrument returns and nothing stays
    // aside for it.
    if (on == instruments_.end()) {
        instruments_.push_back(std::move(*kept));
        aside_.erase(kept);
    } else {
        // The two change places, so a second call undoes the first.
        std::swap(*on, *kept);
    }
    return true;
}

bool Bus::takeLeadOff(int address)
{
    std::lock_guard lock(mutex_);
    const auto on = std::find_if(instruments_.begin(), instruments_.end(),
                                 [address](const auto& i) { return i->address() == address; });
    if (on == instruments_.end())
        return false;
    aside_.erase(std::remove_if(aside_.begin(), aside_.end(), [address](const auto& i) { return i->address() == address; }),
                 aside_.end());
    // Moved out before the erase, which then removes only an empty pointer and not the instrument.
    aside_.push_back(std::move(*on));
    instruments_.erase(on);
    return true;
}

Instrument* Bus::find(int address)
{
    std::lock_guard lock(mutex_);
    for (auto& i : instruments_)
        if (i->address() == address)
            return i.get();
    return nullptr;
}

std::vector<Instrument*> Bus::instruments()
{
    std::lock_guard lock(mutex_);
    // A copy of the list, so the caller may loop over it without the lock; the pointers hold only
    // as long as the bus keeps the instruments.
    std::vector<Instrument*> out;
    for (auto& i : instruments_)
        out.push_back(i.get());
    return out;
}

void Bus::pushFault(int address, const Fault& fault)
{
    std::lock_guard lock(mutex_);
    faults_.emplace_back(address, fault);
}

void Bus::clearFaults()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::vector<LoggedRequest> Bus::requests() const
{
    std::lock_guard lock(mutex_);
    return log_;
}

int Bus::requestCount(int function) const
{
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const LoggedRequest& r : log_)
        n += r.function() == function;
    return n;
}

void Bus::clearRequests()
{
    std::lock_guard lock(mutex_);
    log_.clear();
}

void Bus::setReplyFilter(ReplyFilter filter)
{
    std::lock_guard lock(mutex_);
    replyFilter_ = std::move(filter);
}

void Bus::addReplyFilter(ReplyFilter filter)
{
    std::lock_guard lock(mutex_);
    if (!replyFilter_) {
        replyFilter_ = std::move(filter);
        return;
    }
    // Filters run in the order they were added, each getting the reply the one before returned.
    // The old filter is moved into the lambda, so the new one does not call itself.
    replyFilter_ = [first = std::move(replyFilter_), then = std::move(filter)](const QByteArray& request,
                                                                                std::vector<ReplyPart> reply) {
        return then(request, first(request, std::move(reply)));
    };
}

void Bus::setRawDevice(RawDevice* device)
{
    std::lock_guard lock(mutex_);
    // The bus does not own the device; it has to live until another one or null is set.
    rawDevice_ = device;
}

std::optional<std::vector<ReplyPart>> Bus::handleRaw(const QByteArray& bytes, qint64 nowMs)
{
    std::lock_guard lock(mutex_);
    RawDevice* device = rawDevice_.load();
    if (!device)
        return std::nullopt;
    nowMs_ = nowMs;
    return device->receive(bytes, nowMs);
}

std::vector<ReplyPart> Bus::handle(const QByteArray& frame, qint64 nowMs)
{
    std::lock_guard lock(mutex_);
    std::vector<ReplyPart> reply = serve(frame, nowMs);
    // The filter also runs when the reply is empty, so it can answer where the bus would be
    // silent.
    return replyFilter_ ? replyFilter_(frame, std::move(reply)) : reply;
}

std::vector<ReplyPart> Bus::serve(const QByteArray& frame, qint64 nowMs)
{
    // Set before the request is carried out, because an instrument may ask the bus for the time,
    // as RadioHost::write does.
    nowMs_ = nowMs;
    // Logged before the checks, so requests() shows damaged and unanswered frames as well.
    log_.push_back(LoggedRequest{nowMs, frame});
    if (frame.size() < 4 || !crcOk(frame))
        return {};  // a slave ignores a frame it cannot trust
    const int address = byteAt(frame, 0);
    const int function = byteAt(frame, 1);

    // The request is carried out before faults are looked up: a write whose reply is then lost has
    // still changed the registers.
    std::vector<ReplyPart> reply = answer(frame, nowMs);
    if (address == 0)
        return {};

    // The registers a read or write touches, for faults bound to a register range.
    int first = -1;
    int last = -1;
    if ((function == FC::ReadHoldingRegisters || function == FC::WriteMultipleRegisters) && frame.size() >= 8) {
        first = wordAt(frame, 2);
        // Start 100 with count 4 covers 100 to 103; a count of 0 is treated as one register.
        last = first + std::max(wordAt(frame, 4), 1) - 1;
    }
    // The first match in the order of pushing wins. A negative function or firstRegister matches
    // whatever the request has.
    auto it = std::find_if(faults_.begin(), faults_.end(), [&](const auto& f) {
        if (f.first != address)
            return false;
        if (f.second.function >= 0 && f.second.function != function)
            return false;
        if (f.second.firstRegister < 0)
            return true;
        // The ranges need only overlap: a fault on 103 to 110 catches a read of 100 to 103. A
        // request without a known range does not match.
        return first >= 0 && first <= f.second.lastRegister && last >= f.second.firstRegister;
    });
    if (it == faults_.end())
        return reply;
    // Copied because the erase below may destroy the entry.
    Fault fault = it->second;
    if (--it->second.times <= 0)
        faults_.erase(it);
    // Raw bytes are sent even if no instrument answered; the other kinds need a reply to spoil,
    // and without one the fault is still used up.
    if (fault.kind == Fault::Raw) {
        // With param 3 and ten raw bytes, three arrive first and the other seven are due 150 ms
        // later.
        if (fault.param > 0 && fault.param < fault.raw.size())
            return {ReplyPart{fault.raw.left(fault.param), turnaroundUs_},
                    ReplyPart{fault.raw.mid(fault.param), turnaroundUs_ + 150000}};
        return {ReplyPart{fault.raw, turnaroundUs_}};
    }
    if (reply.empty())
        return {};
    return spoil(reply.front().bytes, fault, function);
}

std::vector<ReplyPart> Bus::answer(const QByteArray& frame, qint64 nowMs)
{
    const int address = byteAt(frame, 0);
    const int function = byteAt(frame, 1);

    if (address == 0) {
        // Broadcasts are carried out by everybody and answered by nobody.
        for (auto& i : instruments_) {
            // awake() is not asked here, since a wake-up has to reach instruments that sleep.
            if (!hears(*i))
                continue;
            if (function == FC::WakeUp)
                i->wake(nowMs);
            else if (function == FC::WriteMultipleRegisters && frame.size() >= 9) {
                const int start = wordAt(frame, 2);
                const int count = wordAt(frame, 4);
                std::vector<std::uint16_t> values;
                // The last two bytes are the CRC and must not become a value: a 13-byte frame
                // yields two words whatever its count says.
                for (int k = 0; k < count && 7 + 2 * k + 1 < frame.size() - 2; ++k)
                    values.push_back(static_cast<std::uint16_t>(wordAt(frame, 7 + 2 * k)));
                // The code is dropped because a broadcast has no reply to carry it.
                i->write(start, values);
            }
        }
        return {};
    }

    Instrument* instrument = find(address);
    // An absent or sleeping instrument gives silence, not an exception, so the master sees a
    // time-out.
    if (!instrument || !instrument->awake(nowMs) || !hears(*instrument))
        return {};
    instrument->touch(nowMs);

    QByteArray reply;
    reply.append(static_cast<char>(address));
    reply.append(static_cast<char>(function));
    switch (function) {
    case FC::ReadHoldingRegisters: {
        if (frame.size() != 8)
            return {ReplyPart{exceptionReply(address, function, Modbus::Exception::IllegalDataValue), turnaroundUs_}};
        const int start = wordAt(frame, 2);
        const int count = wordAt(frame, 4);
        // 125 registers are 250 bytes, which still fits the reply's one-byte count.
        if (count < 1 || count > 125)
            return {ReplyPart{exceptionReply(address, function, Modbus::Exception::IllegalDataValue), turnaroundUs_}};
        std::vector<std::uint16_t> words;
        if (const std::uint8_t code = instrument->read(start, count, words))
            return {ReplyPart{exceptionReply(address, function, code), turnaroundUs_}};
        reply.append(static_cast<char>(2 * count));
        for (const std::uint16_t w : words)
            appendWord(reply, w);
        break;
    }
    case FC::WriteMultipleRegisters: {
        if (frame.size() < 9)
            return {ReplyPart{exceptionReply(address, function, Modbus::Exception::IllegalDataValue), turnaroundUs_}};
        const int start = wordAt(frame, 2);
        const int count = wordAt(frame, 4);
        const int byteCount = byteAt(frame, 6);
        // A write of no registers is a command of its own, taken only by the firmware reload.
        const int least = start == RegisterMap::FirmwareReload::Register ? 0 : 1;
        // Two registers need a byte count of 4 and a frame of 13 bytes. The loop below relies on
        // this check to stay inside the frame.
        if (count < least || count > 123 || byteCount != 2 * count || frame.size() != 9 + byteCount)
            return {ReplyPart{exceptionReply(address, function, Modbus::Exception::IllegalDataValue), turnaroundUs_}};
        std::vector<std::uint16_t> values;
        for (int k = 0; k < count; ++k)
            values.push_back(static_cast<std::uint16_t>(wordAt(frame, 7 + 2 * k)));
        if (const std::uint8_t code = instrument->write(start, values))
            return {ReplyPart{exceptionReply(address, function, code), turnaroundUs_}};
        // The instrument may have taken a new address; it answers from the one it was asked on.
        appendWord(reply, start);
        appendWord(reply, count);
        break;
    }
    case FC::ReportSlaveId:
        // Six bytes follow: two identity words and the model.
        reply.append(static_cast<char>(6));
        appendWord(reply, instrument->identity[0]);
        appendWord(reply, instrument->identity[1]);
        appendWord(reply, instrument->model());
        break;
    default:
        return {ReplyPart{exceptionReply(address, function, Modbus::Exception::IllegalFunction), turnaroundUs_}};
    }
    return {ReplyPart{withCrc(reply), turnaroundUs_}};
}

// Turns a good reply into the faulty one asked for. Most changed replies get a fresh CRC, so the
// master has to notice the fault by its content or length.
std::vector<ReplyPart> Bus::spoil(const QByteArray& reply, const Fault& fault, int function)
{
    const qint64 t = turnaroundUs_;
    // The reply without its CRC, to be changed and sealed again.
    QByteArray body = reply.left(reply.size() - 2);
    switch (fault.kind) {
    case Fault::NoReply:
        return {};
    case Fault::ThreeBytes:
        return {ReplyPart{reply.left(3), t}};
    case Fault::ShortData:
        // The byte count inside stays as it was: a read of two registers still says 4 but carries
        // three data bytes.
        body.chop(1);
        return {ReplyPart{withCrc(body), t}};
    case Fault::LongData:
        body.append(static_cast<char>(0x5A));
        return {ReplyPart{withCrc(body), t}};
    case Fault::OtherAddress:
        // Address 255 wraps round to 0.
        body[0] = static_cast<char>((byteAt(body, 0) + 1) & 0xFF);
        return {ReplyPart{withCrc(body), t}};
    case Fault::Exception:
        return {ReplyPart{exceptionReply(byteAt(body, 0), function, fault.param ? fault.param : Modbus::Exception::SlaveDeviceFailure), t}};
    case Fault::WrongFunction:
        body[1] = static_cast<char>((function + 1) & 0xFF);
        return {ReplyPart{withCrc(body), t}};
    case Fault::BadCrc: {
        QByteArray bad = reply;
        // Flipping all bits of the last byte makes sure that the CRC differs.
        bad[bad.size() - 1] = static_cast<char>(bad.at(bad.size() - 1) ^ 0xFF);
        return {ReplyPart{bad, t}};
    }
    case Fault::Delay:
        // The parameter is in milliseconds and comes on top of the turnaround.
        return {ReplyPart{reply, t + qint64(fault.param) * 1000}};
    case Fault::Split: {
        // An odd length puts the extra byte in the second part: nine bytes split into four and
        // five.
        const qsizetype half = reply.size() / 2;
        return {ReplyPart{reply.left(half), t}, ReplyPart{reply.mid(half), t + qint64(fault.param) * 1000}};
    }
    case Fault::Noise: {
        QByteArray noise;
        // Without a parameter three bytes follow: A5, A4, A7.
        for (int i = 0; i < (fault.param ? fault.param : 3); ++i)
            noise.append(static_cast<char>(0xA5 ^ i));
        return {ReplyPart{reply, t}, ReplyPart{noise, t + 2000}};
    }
    case Fault::Raw:
        return {ReplyPart{fault.raw, t}};
    }
    return {ReplyPart{reply, t}};
}

}  // namespace sim
