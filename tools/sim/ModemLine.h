#pragma once

#include "Modem.h"
#include "VirtualClock.h"

#include "platform/SerialLine.h"

namespace sim {

// The serial line wired in process to a modem (and, once it is connected, through it to its
// bus), on the virtual clock: a 45-second wait for an answer costs no real time.
class ModemLine : public platform::SerialLine {
public:
    ModemLine(Modem& modem, VirtualClock& clock);

    bool open(const QString& device, const platform::SerialSettings& settings,
              platform::Handshake handshake) override;
    void close() override;
    bool isOpen() const override { return open_; }
    QString device() const override { return device_; }
    QString errorString() const override { return error_; }
    bool write(const QByteArray& bytes) override;
    qint64 bytesAvailable() override;
    QByteArray readAll() override;
    bool waitForReadyRead(int ms) override;

    // The next open fails with this text (a port in use, a speed the port refuses).
    void failOpen(const QString& error) { openError_ = error; }

    const platform::SerialSettings& settings() const { return settings_; }
    platform::Handshake handshake() const { return handshake_; }
    // Everything the computer wrote, in order.
    const QByteArray& written() const { return written_; }

private:
    void deliver();

    Modem& modem_;
    VirtualClock& clock_;
    bool open_ = false;
    QString device_;
    QString error_;
    QString openError_;
    platform::SerialSettings settings_;
    platform::Handshake handshake_ = platform::Handshake::None;
    QByteArray rx_;
    QByteArray written_;
};

}  // namespace sim
