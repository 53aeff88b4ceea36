#pragma once

#include "platform/SerialLine.h"

#include <QSerialPort>

namespace platform {

// The serial line on a real port (or a pseudo-terminal named by its path), through QSerialPort.
//
// The line holds at most kReadBufferBytes of input: a flooding or noisy peer cannot grow the
// program's memory. Input that arrives while no reply is awaited (after a reply was read and
// before the next request is written) is read and dropped as it comes, and counted. A port that
// fails (a resource, read or write error, a device that vanished) is closed with its unsent
// output dropped, so that the system's dead device is not polled any more; the reason stays in
// errorString() until the line is closed or opened again.
class QtSerialLine : public SerialLine {
public:
    static constexpr qint64 kReadBufferBytes = 4096;

    QtSerialLine();
    ~QtSerialLine() override;

    bool open(const QString& device, const SerialSettings& settings, Handshake handshake) override;
    void close() override;
    bool isOpen() const override;
    QString device() const override;
    QString errorString() const override;
    OpenFailure openFailure() const override { return openFailure_; }
    bool write(const QByteArray& bytes) override;
    qint64 bytesAvailable() override;
    // Qt's buffer and the system's (FIONREAD on the port's descriptor).
    qint64 bytesWaiting() override;
    QByteArray readAll() override;
    // Seen by the system's signal of input on the port (O_ASYNC): the moment it came, not the
    // moment the program read it.
    qint64 arrivedUs() override;
    void clearInput() override;
    bool waitForReadyRead(int ms) override;
    void awaitInput() override;
    qint64 droppedBytes() const override { return dropped_; }
    void clearDroppedBytes() override { dropped_ = 0; }
    void setIdleReader(IdleReader reader) override { idleReader_ = reader; }
    // The bytes' time on the wire at the line's settings; 0 on a device not known to send at the
    // speed set (IsPacedDevice).
    qint64 carryUs(qsizetype bytes) const override;

    // Whether Device (a path, links followed) sends at the speed set: a machine's UART or a USB
    // serial converter (ttyS, ttyUSB, ttyAMA, ttymxc, ttyO, ttyTHS followed by a number).
    static bool IsPacedDevice(const QString& device);

    // The errors after which the port cannot go on: the device is gone or refuses all use.
    static bool IsPortFailure(QSerialPort::SerialPortError error);

private:
    void dropIdleInput();
    // Reads everything in Qt's buffer.
    QByteArray takeBuffered();
    // Input's arrival is signalled (watch) or no longer (before the port closes).
    void watchArrivals(bool watch);
    // The bytes waiting have been read: the next ones' arrival is told anew.
    void forgetArrival();
    void setAwaiting(bool awaiting);
    void failAndClose(const QString& reason);

    QSerialPort port_;
    QString error_;
    OpenFailure openFailure_ = OpenFailure::None;
    bool awaitingReply_ = false;
    qint64 dropped_ = 0;
    IdleReader idleReader_ = nullptr;
    SerialSettings settings_;
    bool paced_ = false;  // the device carries bytes at the speed set
    int fd_ = -1;         // the port's descriptor while its input's arrival is watched
};

}  // namespace platform
