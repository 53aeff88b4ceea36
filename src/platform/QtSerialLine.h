#pragma once

#include "platform/SerialLine.h"

#include <QSerialPort>

namespace platform {

// The serial line on a real port (or a pseudo-terminal named by its path), through QSerialPort.
class QtSerialLine : public SerialLine {
public:
    QtSerialLine();
    ~QtSerialLine() override;

    bool open(const QString& device, const SerialSettings& settings, Handshake handshake) override;
    void close() override;
    bool isOpen() const override;
    QString device() const override;
    QString errorString() const override;
    bool write(const QByteArray& bytes) override;
    qint64 bytesAvailable() override;
    QByteArray readAll() override;
    void clearInput() override;
    bool waitForReadyRead(int ms) override;

private:
    QSerialPort port_;
    QString error_;
};

}  // namespace platform
