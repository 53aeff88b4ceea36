#pragma once

#include "VirtualClock.h"

#include "platform/SerialLine.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <memory>

namespace sim {

// A serial line wired in process to a simulated peer, on the virtual clock: the master's bytes
// take their time on the wire at the line's speed, and the peer's bytes arrive when they are
// due, so waiting for them costs no real time. A peer takes the master's bytes in receive() and
// schedules its own with arrive(), or keeps its own queue behind takeDue() and nextDueUs().
class VirtualLine : public platform::SerialLine {
public:
    bool open(const QString& device, const platform::SerialSettings& settings,
              platform::Handshake handshake) override;
    void close() override;
    bool isOpen() const override { return open_; }
    QString device() const override { return device_; }
    QString errorString() const override { return error_; }
    // An adapter pulled out is not there; any other refused open is another failure.
    OpenFailure openFailure() const override { return openFailure_; }
    bool write(const QByteArray& bytes) override;
    qint64 bytesAvailable() override;
    QByteArray readAll() override;
    // When the first chunk of the bytes not read yet became due.
    qint64 arrivedUs() override;
    bool waitForReadyRead(int ms) override;
    void awaitInput() override { awaiting_ = true; }
    qint64 droppedBytes() const override { return dropped_; }
    void clearDroppedBytes() override { dropped_ = 0; }
    // The reader is called at the moment the peer's bytes arrive while no reply is awaited (after
    // the master read its input and before it writes again); what it leaves waits to be read.
    void setIdleReader(IdleReader reader) override { idleReader_ = reader; }
    ~VirtualLine() override;

    // Failures on demand: the next open (a port in use, a speed the port refuses), or every write
    // or every wait for bytes until cleared. A failing wait returns at once (after a millisecond)
    // with the error, as a port whose adapter was pulled out does.
    void failOpen(const QString& error) { openError_ = error; }
    void failWrites(const QString& error) { writeError_ = error; }
    void failReads(const QString& error) { readError_ = error; }
    // The adapter pulled out while nothing is sent: the port closes itself keeping Error as its
    // reason, as a real port does when its device goes away, and every open fails with Error
    // until the adapter is plugged in again (the same device).
    void pullOut(const QString& error);
    void plugIn() { pulledOut_.clear(); }
    // Bytes that appear on the line now, as from a noisy cable.
    void inject(const QByteArray& bytes)
    {
        if (rx_.isEmpty())
            rxSinceUs_ = clock_.us();
        rx_.append(bytes);
    }

    const platform::SerialSettings& settings() const { return settings_; }
    platform::Handshake handshake() const { return handshake_; }
    // Everything the master wrote, in order.
    const QByteArray& written() const { return written_; }

protected:
    explicit VirtualLine(VirtualClock& clock);

    // The master's bytes reach the peer; the clock already stands after their time on the wire.
    virtual void receive(const QByteArray& bytes) = 0;
    // The peer's bytes due by nowUs, taken from it: by default those scheduled with arrive().
    virtual QByteArray takeDue(qint64 nowUs);
    // When the peer's next bytes are due, -1 when none are waiting.
    virtual qint64 nextDueUs() const;

    // Schedules bytes of the peer to arrive at atUs, or later: after those scheduled before them,
    // as on a wire, whatever their own time. Returns when they arrive.
    qint64 arrive(qint64 atUs, const QByteArray& bytes);
    // Schedules bytes that arrive at atUs whatever else is due, and hold nothing back (a
    // repeater's copy of a reply).
    void arriveApart(qint64 atUs, const QByteArray& bytes);
    // The time Bytes characters take on the wire at the line's settings.
    qint64 wireUs(qsizetype bytes) const;

    VirtualClock& clock_;
    QByteArray written_;

private:
    void deliver();
    // Nobody awaits the peer's bytes any more: the idle reader is offered them as they come.
    void stopAwaiting();
    void watchIdle();
    void offerIdleInput();

    bool open_ = false;
    QString device_;
    QString error_;
    QString openError_;
    OpenFailure openFailure_ = OpenFailure::None;
    QString writeError_;
    QString readError_;
    QString pulledOut_;
    platform::SerialSettings settings_;
    platform::Handshake handshake_ = platform::Handshake::None;
    QByteArray rx_;
    qint64 rxSinceUs_ = -1;
    struct Due {
        qint64 atUs;
        QByteArray bytes;
    };
    std::deque<Due> due_;  // by time
    qint64 lastInOrderUs_ = -1;  // when the last bytes scheduled by arrive() arrive
    bool awaiting_ = false;
    qint64 dropped_ = 0;
    IdleReader idleReader_ = nullptr;
    qint64 idleLookUs_ = -1;  // the idle look scheduled, -1 none
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sim
