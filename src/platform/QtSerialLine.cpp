#include "platform/QtSerialLine.h"

namespace platform {

QtSerialLine::QtSerialLine() = default;

QtSerialLine::~QtSerialLine()
{
    if (port_.isOpen())
        port_.close();
}

bool QtSerialLine::open(const QString& device, const SerialSettings& settings, Handshake handshake)
{
    if (port_.isOpen())
        port_.close();
    error_.clear();
    port_.setPortName(device);
    if (!port_.open(QIODevice::ReadWrite)) {
        error_ = port_.errorString();
        return false;
    }
    // A pseudo-terminal refuses some of these (parity, modem lines); the speed and framing that
    // it accepts are what matter, and a refused modem-line call is not fatal.
    bool ok = port_.setBaudRate(settings.baud);
    switch (settings.parity) {
    case 'E': ok = port_.setParity(QSerialPort::EvenParity) && ok; break;
    case 'O': ok = port_.setParity(QSerialPort::OddParity) && ok; break;
    case 'M': ok = port_.setParity(QSerialPort::MarkParity) && ok; break;
    case 'S': ok = port_.setParity(QSerialPort::SpaceParity) && ok; break;
    default: ok = port_.setParity(QSerialPort::NoParity) && ok; break;
    }
    ok = port_.setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits)) && ok;
    ok = port_.setStopBits(settings.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) && ok;
    ok = port_.setFlowControl(handshake == Handshake::Rts ? QSerialPort::HardwareControl
                                                          : QSerialPort::NoFlowControl) && ok;
    if (!ok) {
        error_ = port_.errorString();
        port_.close();
        return false;
    }
    port_.clearError();
    port_.clear(QSerialPort::AllDirections);
    return true;
}

void QtSerialLine::close()
{
    if (port_.isOpen())
        port_.close();
}

bool QtSerialLine::isOpen() const { return port_.isOpen(); }

QString QtSerialLine::device() const { return port_.portName(); }

QString QtSerialLine::errorString() const
{
    if (!error_.isEmpty())
        return error_;
    // A wait that ran out of time is no failure of the port.
    const QSerialPort::SerialPortError error = port_.error();
    return error == QSerialPort::NoError || error == QSerialPort::TimeoutError ? QString() : port_.errorString();
}

bool QtSerialLine::write(const QByteArray& bytes)
{
    error_.clear();
    if (!port_.isOpen()) {
        error_ = QStringLiteral("The serial port is not open");
        return false;
    }
    port_.clearError();
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = port_.write(bytes.constData() + done, bytes.size() - done);
        if (n < 0) {
            error_ = port_.errorString();
            return false;
        }
        done += n;
    }
    // Hand the frame to the system now; what it cannot take at once goes out while the reply
    // is awaited (waitForReadyRead also serves the write side).
    port_.flush();
    if (port_.error() != QSerialPort::NoError && port_.error() != QSerialPort::TimeoutError) {
        error_ = port_.errorString();
        return false;
    }
    return true;
}

qint64 QtSerialLine::bytesAvailable()
{
    if (!port_.isOpen())
        return 0;
    return port_.bytesAvailable();
}

QByteArray QtSerialLine::readAll()
{
    error_.clear();
    if (!port_.isOpen())
        return {};
    return port_.readAll();
}

void QtSerialLine::clearInput()
{
    if (!port_.isOpen())
        return;
    port_.clear(QSerialPort::Input);
    port_.readAll();
}

bool QtSerialLine::waitForReadyRead(int ms)
{
    if (!port_.isOpen())
        return false;
    return port_.waitForReadyRead(ms < 0 ? 0 : ms);
}

}  // namespace platform
