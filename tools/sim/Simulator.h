#pragma once

// The instrument simulator: Modbus RTU slaves on one bus, answering the program as the field
// instruments do, with a log of every request and faults injected on demand.

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace sim {

// A fault played on the next request(s) to one address.
struct Fault {
    enum Kind {
        NoReply,        // nothing comes back
        ThreeBytes,     // the first three bytes of the reply only
        ShortData,      // one data byte too few (CRC made good)
        LongData,       // one data byte too many (CRC made good)
        OtherAddress,   // a correct reply from address + 1
        Exception,      // an exception reply; param is the exception code (default 4)
        WrongFunction,  // the reply carries function code + 1
        BadCrc,         // the last CRC byte inverted
        Delay,          // the correct reply, param ms late
        Split,          // the reply in two halves, the second param ms after the first
        Noise,          // the correct reply, then param stray bytes on the line
        Raw,            // exactly the bytes of raw, whatever was asked; with param > 0 they come
                        // in two parts, cut at byte param, the second 150 ms later
    };
    Kind kind = NoReply;
    int param = 0;
    int times = 1;  // how many requests in a row it spoils
    QByteArray raw{};
    // With firstRegister >= 0 the fault waits for a read or write (function 3 or 16) that
    // touches a register from firstRegister to lastRegister; other requests pass untouched.
    int firstRegister = -1;
    int lastRegister = -1;
    // With function >= 0 the fault waits for a request of that function code (a write, say,
    // letting the reads of the same registers pass).
    int function = -1;

    // The same fault, only on requests that touch registers first to last.
    Fault onRegisters(int first, int last) const
    {
        Fault f = *this;
        f.firstRegister = first;
        f.lastRegister = last;
        return f;
    }
    // The same fault, only on requests of function code Function.
    Fault onFunction(int function) const
    {
        Fault f = *this;
        f.function = function;
        return f;
    }
};

// One slave: an address, a model code and a register image.
class Instrument {
public:
    Instrument(int address, int model);
    virtual ~Instrument() = default;

    int address() const { return address_; }
    void setAddress(int address) { address_ = address; }
    int model() const { return model_; }
    void setModel(int model) { model_ = model; }

    // Identity words of the function-17 reply; tests change them to model a foreign device.
    std::array<std::uint16_t, 2> identity;

    // The serial speed it listens and answers at (see Bus::checkSpeed).
    int baud = 38400;

    std::uint16_t reg(int r) const { return regs_[static_cast<std::size_t>(r & 0xFFFF)]; }
    void setReg(int r, std::uint16_t value) { regs_[static_cast<std::size_t>(r & 0xFFFF)] = value; }
    void setRegs(int start, const std::vector<std::uint16_t>& values);
    std::vector<std::uint16_t> regs(int start, int count) const;

    // A sleepy instrument answers only while awake: a function-64 broadcast wakes it, and it
    // falls asleep after sleepAfterMs without traffic to it.
    bool sleepy = false;
    qint64 sleepAfterMs = 10000;

    // Function 3 and function 16 on the register image. Return 0, or a Modbus exception code.
    // Models with registers that act (status, commands, flash windows) override these.
    virtual std::uint8_t read(int start, int count, std::vector<std::uint16_t>& out);
    virtual std::uint8_t write(int start, const std::vector<std::uint16_t>& values);

    // An instrument behind a radio host (see RadioHost) hears no function-64 broadcast: it
    // sleeps until the host is told to wake it, answers from atMs on and falls asleep again
    // sleepAfterMs after its last traffic.
    bool behindRadio = false;
    void radioWake(qint64 atMs);

    // Called for the function-64 broadcast.
    virtual void wake(qint64 nowMs);
    // Whether it answers a request now.
    virtual bool awake(qint64 nowMs) const;
    void touch(qint64 nowMs) { lastTrafficMs_ = nowMs; }
    // The time of the request being served (set just before read() and write() are called).
    qint64 lastTrafficMs() const { return lastTrafficMs_; }

private:
    int address_;
    int model_;
    std::vector<std::uint16_t> regs_;
    bool woken_ = false;
    qint64 lastTrafficMs_ = 0;
    qint64 radioAwakeFromMs_ = -1;
};

// A reply, or a piece of one, and when it arrives: delayUs after the end of the request.
struct ReplyPart {
    QByteArray bytes;
    qint64 delayUs = 0;
    // A copy a repeater passes on (LineFaults.h): when not negative, it arrives this long after
    // the reply before it has arrived (DelayUs is not used), keeps its own time whatever comes
    // meanwhile, and holds back nothing that comes after it.
    qint64 repeatGapUs = -1;
    // A copy a repeater slips in front of the reply (LineFaults.h): it arrives DelayUs after the
    // end of the request, keeps its own time and holds back nothing that comes after it.
    bool inFront = false;
};

struct LoggedRequest {
    qint64 timeMs = 0;
    QByteArray frame;  // exactly the bytes received, CRC included
    int address() const { return frame.size() > 0 ? static_cast<std::uint8_t>(frame.at(0)) : -1; }
    int function() const { return frame.size() > 1 ? static_cast<std::uint8_t>(frame.at(1)) : -1; }
};

// A device that holds the line outside Modbus framing, such as an instrument in its serial boot
// loader (BootLoader.h): while one is set, the lines hand it every byte as it comes instead of
// cutting requests.
class RawDevice {
public:
    virtual ~RawDevice() = default;
    virtual std::vector<ReplyPart> receive(const QByteArray& bytes, qint64 nowMs) = 0;
};

class Bus {
public:
    Bus();
    ~Bus();

    Instrument& add(int address, int model);
    Instrument& add(std::unique_ptr<Instrument> instrument);
    void remove(int address);
    // The lead moved: the master's port stays open, and Instrument answers at its address from
    // the next request on, in place of the one that answered there, which is kept aside (it
    // keeps its registers and sessions) until the lead moves back. Returns the instrument now on
    // the line.
    Instrument& moveLead(std::unique_ptr<Instrument> instrument);
    // The lead moved back: the instrument kept aside at Address answers there again, and the one
    // the lead had been moved to is kept aside in its place (so moving back again swaps them
    // once more). False, with nothing changed, when none is kept aside at Address.
    bool moveLeadBack(int address);
    // The lead taken off: nothing answers at Address from the next request on; the instrument
    // that answered there is kept aside (as by moveLead) until the lead is put on one again
    // (moveLead, moveLeadBack). False, with nothing changed, when nothing answers there.
    bool takeLeadOff(int address);
    Instrument* find(int address);
    std::vector<Instrument*> instruments();

    // Queues a fault for the next requests to address; faults play in the order queued.
    void pushFault(int address, const Fault& fault);
    void clearFaults();

    // The speed of the master's line (0: not known), told by the line that carries the requests.
    // With checkSpeed on, an instrument that listens at another speed hears only noise and
    // neither acts nor answers.
    void setLineBaud(int baud) { lineBaud_ = baud; }
    int lineBaud() const { return lineBaud_; }
    std::atomic<bool> checkSpeed{false};

    // An instrument's turnaround between the end of a request and the start of its reply.
    void setTurnaroundUs(qint64 us) { turnaroundUs_ = us; }

    // Serves one request frame received at nowMs; returns what goes back on the line.
    std::vector<ReplyPart> handle(const QByteArray& frame, qint64 nowMs);
    // Every reply passes this filter before it goes on the line (LineFaults.h); empty: none.
    using ReplyFilter = std::function<std::vector<ReplyPart>(const QByteArray& request, std::vector<ReplyPart> reply)>;
    void setReplyFilter(ReplyFilter filter);
    // Adds a filter after those already set (setReplyFilter replaces them all).
    void addReplyFilter(ReplyFilter filter);
    // The time of the request being served (or of the last one), for instruments that act on it.
    qint64 nowMs() const { return nowMs_; }

    std::vector<LoggedRequest> requests() const;
    // How many of the logged requests carried Function.
    int requestCount(int function) const;
    void clearRequests();

    // The device that holds the line now (nullptr: Modbus requests as usual).
    void setRawDevice(RawDevice* device);
    bool rawActive() const { return rawDevice_.load() != nullptr; }
    // Bytes for the raw device, and what it answers; nullopt when none holds the line.
    std::optional<std::vector<ReplyPart>> handleRaw(const QByteArray& bytes, qint64 nowMs);

private:
    std::vector<ReplyPart> serve(const QByteArray& frame, qint64 nowMs);
    std::vector<ReplyPart> answer(const QByteArray& frame, qint64 nowMs);
    bool hears(const Instrument& instrument) const
    {
        return !checkSpeed || lineBaud_ <= 0 || instrument.baud == lineBaud_;
    }
    std::vector<ReplyPart> spoil(const QByteArray& reply, const Fault& fault, int function);

    mutable std::recursive_mutex mutex_;
    std::vector<std::unique_ptr<Instrument>> instruments_;
    std::vector<std::unique_ptr<Instrument>> aside_;  // moveLead: off the line, one an address
    std::vector<std::pair<int, Fault>> faults_;
    std::vector<LoggedRequest> log_;
    qint64 turnaroundUs_ = 1000;
    std::atomic<int> lineBaud_{0};
    ReplyFilter replyFilter_;
    qint64 nowMs_ = 0;
    std::atomic<RawDevice*> rawDevice_{nullptr};
};

}  // namespace sim
