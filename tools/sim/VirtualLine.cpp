/*
 * Simulates a serial port on the virtual clock. write() spends the wire time and hands the bytes
 * to the peer, whose answers queue by due time in due_ and move to rx_ once the clock has reached
 * them. While awaiting_ is set, arriving bytes are left for the waiting master; otherwise a look
 * scheduled on the clock offers them to the idle reader.
 */
#include "VirtualLine.h"

#include <algorithm>

namespace sim {

VirtualLine::VirtualLine(VirtualClock& clock) : clock_(clock) {}

VirtualLine::~VirtualLine() { *alive_ = false; }

bool VirtualLine::open(const QString& device, const platform::SerialSettings& settings,
                       platform::Handshake handshake)
{
    error_.clear();
    openFailure_ = OpenFailure::None;
    if (!pulledOut_.isEmpty()) {
        error_ = pulledOut_;
        openFailure_ = OpenFailure::NotThere;
        return false;
    }
    // Unlike pulledOut_, this failure is used up by one open; an open refused for a pulled adapter
    // leaves it pending.
    if (!openError_.isEmpty()) {
        error_ = openError_;
        openError_.clear();
        openFailure_ = OpenFailure::Other;
        return false;
    }
    device_ = device;
    settings_ = settings;
    handshake_ = handshake;
    open_ = true;
    rx_.clear();
    due_.clear();
    return true;
}

void VirtualLine::pullOut(const QString& error)
{
    // close() clears error_, so the reason has to be set after it.
    close();
    error_ = error;
    pulledOut_ = error;
}

void VirtualLine::close()
{
    open_ = false;
    awaiting_ = false;
    error_.clear();
    rx_.clear();
    due_.clear();
}

// At 38400 baud with 8 data bits, no parity and 1 stop bit, 8 bytes are 80 bits and take 2083 us.
qint64 VirtualLine::wireUs(qsizetype bytes) const
{
    // Start bit, data bits, parity, stop bits per character.
    const int bits = 1 + settings_.dataBits + (settings_.parity == 'N' ? 0 : 1) + settings_.stopBits;
    return bytes * bits * 1000000LL / std::max(1, settings_.baud);
}

bool VirtualLine::write(const QByteArray& bytes)
{
    error_.clear();
    if (!open_) {
        error_ = QStringLiteral("The serial port is not open");
        return false;
    }
    if (!writeError_.isEmpty()) {
        error_ = writeError_;
        return false;
    }
    written_.append(bytes);
    // Set before the clock moves, so an idle look falling due during transmission leaves the bytes
    // alone.
    awaiting_ = true;
    clock_.advanceUs(wireUs(bytes.size()));
    receive(bytes);
    return true;
}

// If the previous bytes arrive at 5000 and these take 2000 on the wire, a requested 4000 becomes
// 7000. With nothing queued, the requested time stands.
qint64 VirtualLine::arrive(qint64 atUs, const QByteArray& bytes)
{
    // One wire: bytes never overtake those sent before them, they follow them.
    if (lastInOrderUs_ >= 0 && !due_.empty())
        atUs = std::max(atUs, lastInOrderUs_ + wireUs(bytes.size()));
    lastInOrderUs_ = atUs;
    arriveApart(atUs, bytes);
    return atUs;
}

void VirtualLine::arriveApart(qint64 atUs, const QByteArray& bytes)
{
    // upper_bound places bytes after those already due at the same time, keeping their order.
    const auto at = std::upper_bound(due_.begin(), due_.end(), atUs, [](qint64 t, const Due& d) { return t < d.atUs; });
    due_.insert(at, Due{atUs, bytes});
    if (!awaiting_)
        watchIdle();
}

void VirtualLine::stopAwaiting()
{
    awaiting_ = false;
    watchIdle();
}

void VirtualLine::watchIdle()
{
    // One look is kept scheduled, at the next bytes due, while nobody awaits them: bytes that
    // arrive during a wait are the waiter's.
    if (!idleReader_ || !open_)
        return;
    const qint64 at = nextDueUs();
    if (at < 0 || (idleLookUs_ >= 0 && idleLookUs_ <= at))
        return;
    idleLookUs_ = at;
    // Work scheduled on the clock cannot be withdrawn, so the callback must check that the line
    // still exists before touching it.
    std::weak_ptr<bool> alive = alive_;
    clock_.atUs(at, [this, alive, at] {
        const auto live = alive.lock();
        if (!live || !*live)
            return;
        // A look overtaken by an earlier one still fires; the comparison keeps it from clearing
        // another look's mark.
        if (idleLookUs_ == at)
            idleLookUs_ = -1;
        offerIdleInput();
    });
}

void VirtualLine::offerIdleInput()
{
    if (!open_ || awaiting_ || !idleReader_)
        return;
    deliver();
    if (!rx_.isEmpty()) {
        const qsizetype before = rx_.size();
        idleReader_(*this);
        // What the reader takes counts as dropped: 8 bytes before and 3 left adds 5.
        dropped_ += std::max<qsizetype>(0, before - rx_.size());
    }
    stopAwaiting();
}

QByteArray VirtualLine::takeDue(qint64 nowUs)
{
    QByteArray out;
    while (!due_.empty() && due_.front().atUs <= nowUs) {
        out.append(due_.front().bytes);
        due_.pop_front();
    }
    return out;
}

qint64 VirtualLine::nextDueUs() const { return due_.empty() ? -1 : due_.front().atUs; }

void VirtualLine::deliver()
{
    const qint64 now = clock_.us();
    // Noted before takeDue() removes the chunk: bytes due at 3000 but fetched at 5000 still count
    // as arrived at 3000.
    const qint64 first = nextDueUs();
    const QByteArray due = takeDue(now);
    if (due.isEmpty())
        return;
    if (rx_.isEmpty())
        rxSinceUs_ = first >= 0 && first <= now ? first : now;
    rx_.append(due);
}

qint64 VirtualLine::arrivedUs()
{
    deliver();
    return rx_.isEmpty() ? -1 : rxSinceUs_;
}

qint64 VirtualLine::bytesAvailable()
{
    deliver();
    return rx_.size();
}

QByteArray VirtualLine::readAll()
{
    deliver();
    QByteArray out = rx_;
    rx_.clear();
    // When the idle reader itself calls this, awaiting_ is already false, and offerIdleInput()
    // schedules the next look afterwards.
    if (awaiting_)
        stopAwaiting();
    return out;
}

bool VirtualLine::waitForReadyRead(int ms)
{
    if (!open_)
        return false;
    awaiting_ = true;  // whoever waits wants what comes
    if (!readError_.isEmpty()) {
        error_ = readError_;
        // Time still moves, so a caller retrying until a deadline on this clock gets there.
        clock_.advanceUs(1000);
        return false;
    }
    deliver();
    const qint64 limit = clock_.us() + qint64(std::max(ms, 0)) * 1000;
    const qint64 next = nextDueUs();
    // At 1000 us, a 20 ms wait ends at 21000; bytes due at 6000 advance the clock by just 5000.
    // Bytes already in rx_ do not make the wait succeed.
    if (next >= 0 && next <= limit) {
        clock_.advanceUs(next - clock_.us());
        deliver();
        return true;
    }
    clock_.advanceUs(limit - clock_.us());
    return false;
}

}  // namespace sim
