#pragma once

#include "RequestFramer.h"
#include "Simulator.h"
#include "VirtualClock.h"

#include "platform/SerialLine.h"

#include <deque>

namespace sim {

// The serial line wired in process to a simulated bus. Bytes take their time on the wire at
// the line's speed and replies arrive after the instruments' turnaround, all on the virtual
// clock: a test runs a whole scan in milliseconds of real time.
class SimLine : public platform::SerialLine {
public:
    SimLine(Bus& bus, VirtualClock& clock);

    bool open(const QString& device, const platform::SerialSettings& settings,
              platform::Handshake handshake) override;
    void close() override;
    bool isOpen() const override { return open_; }
    QString device() const override { return device_; }
    QString errorString() const override { return error_; }
    bool write(const QByteArray& bytes) override;
    qint64 bytesAvailable() override;
    QByteArray readAll() override;
    void clearInput() override;
    bool waitForReadyRead(int ms) override;

    // Failures on demand: the next open, or every write or every wait for bytes until cleared.
    // A failing wait returns at once (after a millisecond) with the error, as a port whose
    // adapter was pulled out does.
    void failOpen(const QString& error) { openError_ = error; }
    void failWrites(const QString& error) { writeError_ = error; }
    void failReads(const QString& error) { readError_ = error; }
    // Bytes that appear on the line now, as from a noisy cable.
    void inject(const QByteArray& bytes) { rx_.append(bytes); }

    const platform::SerialSettings& settings() const { return settings_; }
    // Everything the master wrote, in order.
    const QByteArray& written() const { return written_; }

private:
    qint64 wireUs(qsizetype bytes) const;
    void deliver();
    void schedule(const std::vector<ReplyPart>& parts);

    Bus& bus_;
    VirtualClock& clock_;
    RequestFramer framer_;
    bool open_ = false;
    QString device_;
    QString error_;
    QString openError_;
    QString writeError_;
    QString readError_;
    platform::SerialSettings settings_;
    QByteArray rx_;
    QByteArray written_;
    struct Pending {
        qint64 atUs;
        QByteArray bytes;
    };
    std::deque<Pending> pending_;
};

}  // namespace sim
