#include "platform/QtSerialLine.h"

#include "platform/Platform.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>

#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {
// When input began to arrive on each watched descriptor (CLOCK_MONOTONIC, nanoseconds; 0 none
// since it was last read), set by the signal the system sends as it comes.
constexpr int kWatchedDescriptors = 1024;
std::array<std::atomic<qint64>, kWatchedDescriptors> gArrivalNs{};
// A reply is awaited on the descriptor, whose wait sees its input come: no time is taken.
std::array<std::atomic<bool>, kWatchedDescriptors> gAwaited{};

qint64 monotonicNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void inputArrived(int, siginfo_t* info, void*)
{
    const int fd = info ? info->si_fd : -1;
    if (fd < 0 || fd >= kWatchedDescriptors || gAwaited[static_cast<std::size_t>(fd)].load(std::memory_order_relaxed))
        return;
    qint64 none = 0;
    gArrivalNs[static_cast<std::size_t>(fd)].compare_exchange_strong(none, monotonicNs());
}

bool watchable(int fd) { return fd >= 0 && fd < kWatchedDescriptors; }
}  // namespace

void QtSerialLine::watchArrivals(bool watch)
{
    const int fd = static_cast<int>(port_.handle());
    fd_ = watch ? fd : -1;
    if (!watchable(fd))
        return;
    gArrivalNs[static_cast<std::size_t>(fd)] = 0;
    gAwaited[static_cast<std::size_t>(fd)] = false;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return;
    if (!watch) {
        ::fcntl(fd, F_SETFL, flags & ~O_ASYNC);
        return;
    }
    static const bool handled = [] {
        struct sigaction action {};
        action.sa_sigaction = &inputArrived;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGIO, &action, nullptr) == 0;
    }();
    // The signal names the descriptor (F_SETSIG), so that several ports are told apart.
    if (handled && ::fcntl(fd, F_SETOWN, ::getpid()) == 0 && ::fcntl(fd, F_SETSIG, SIGIO) == 0)
        ::fcntl(fd, F_SETFL, flags | O_ASYNC);
}

void QtSerialLine::setAwaiting(bool awaiting)
{
    awaitingReply_ = awaiting;
    // A line of a known pace times its input even while a reply is awaited (ReplyBound).
    if (watchable(fd_) && !paced_)
        gAwaited[static_cast<std::size_t>(fd_)].store(awaiting, std::memory_order_relaxed);
}

void QtSerialLine::awaitInput() { setAwaiting(true); }

void QtSerialLine::forgetArrival()
{
    if (watchable(fd_))
        gArrivalNs[static_cast<std::size_t>(fd_)].store(0, std::memory_order_relaxed);
}

qint64 QtSerialLine::arrivedUs()
{
    if (!port_.isOpen())
        return -1;
    const qint64 at = watchable(fd_) ? gArrivalNs[static_cast<std::size_t>(fd_)].load() : 0;
    if (at == 0)
        return -1;
    Clock& clock = platform::clock();
    return clock.us() - std::max<qint64>(0, monotonicNs() - at) / 1000;
}

QtSerialLine::QtSerialLine()
{
    port_.setReadBufferSize(kReadBufferBytes);
    QObject::connect(&port_, &QSerialPort::readyRead, &port_, [this] {
        if (!awaitingReply_)
            dropIdleInput();
    });
    // A failure noticed by the event loop (the peer went away while nothing was sent) closes the
    // port once the port's own handling has unwound; the next request reports the reason.
    QObject::connect(
        &port_, &QSerialPort::errorOccurred, &port_,
        [this] {
            if (port_.isOpen() && IsPortFailure(port_.error()))
                failAndClose(port_.errorString());
        },
        Qt::QueuedConnection);
}

QtSerialLine::~QtSerialLine()
{
    if (port_.isOpen()) {
        watchArrivals(false);
        port_.close();
    }
}

bool QtSerialLine::IsPortFailure(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
    case QSerialPort::ResourceError:
    case QSerialPort::WriteError:
    case QSerialPort::ReadError:
        return true;
    default:
        // Time-outs, refused settings (a pseudo-terminal has no modem lines) and line noise
        // leave the port usable.
        return false;
    }
}

bool QtSerialLine::open(const QString& device, const SerialSettings& settings, Handshake handshake)
{
    if (port_.isOpen())
        close();
    error_.clear();
    openFailure_ = OpenFailure::None;
    setAwaiting(false);
    port_.setPortName(device);
    if (!port_.open(QIODevice::ReadWrite)) {
        error_ = port_.errorString();
        // No such device (ENOENT, ENODEV): its adapter is out, whatever words the system has.
        openFailure_ = port_.error() == QSerialPort::DeviceNotFoundError ? OpenFailure::NotThere : OpenFailure::Other;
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
    watchArrivals(true);
    settings_ = settings;
    // A port named without its folder ("ttyUSB0") is a device of /dev.
    paced_ = IsPacedDevice(device.contains(QLatin1Char('/')) ? device : QStringLiteral("/dev/") + device);
    return true;
}

void QtSerialLine::close()
{
    if (port_.isOpen()) {
        watchArrivals(false);
        // Output the device has not taken would otherwise keep the system trying (and may hold
        // the close up while a handshake line stays low).
        if (port_.bytesToWrite() > 0)
            port_.clear(QSerialPort::Output);
        port_.close();
    }
    port_.clearError();
    error_.clear();
    setAwaiting(false);
}

void QtSerialLine::failAndClose(const QString& reason)
{
    error_ = reason;
    setAwaiting(false);
    if (port_.isOpen()) {
        watchArrivals(false);
        port_.clear(QSerialPort::Output);
        port_.close();
    }
}

bool QtSerialLine::isOpen() const { return port_.isOpen(); }

QString QtSerialLine::device() const { return port_.portName(); }

QString QtSerialLine::errorString() const
{
    if (!error_.isEmpty())
        return error_;
    // A closed port keeps its last error; only an open one can be failing now.
    return port_.isOpen() && IsPortFailure(port_.error()) ? port_.errorString() : QString();
}

bool QtSerialLine::write(const QByteArray& bytes)
{
    if (!port_.isOpen()) {
        if (error_.isEmpty())
            error_ = QStringLiteral("The serial port is not open");
        return false;
    }
    error_.clear();
    // Clearing emits errorOccurred, which is connected queued: only when there is an error, so
    // that a request posts no event (a long run without the event loop would pile them up).
    if (port_.error() != QSerialPort::NoError)
        port_.clearError();
    setAwaiting(true);
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = port_.write(bytes.constData() + done, bytes.size() - done);
        if (n < 0) {
            failAndClose(port_.errorString());
            return false;
        }
        done += n;
    }
    // Hand the frame to the system now; what it cannot take at once goes out while the reply
    // is awaited (waitForReadyRead also serves the write side).
    port_.flush();
    if (IsPortFailure(port_.error())) {
        failAndClose(port_.errorString());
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

qint64 QtSerialLine::bytesWaiting()
{
    if (!port_.isOpen())
        return 0;
    int held = 0;
    // The descriptor is the one watched while the port is open (fd_), else asked of the port.
    if (::ioctl(fd_ >= 0 ? fd_ : static_cast<int>(port_.handle()), FIONREAD, &held) != 0)
        held = 0;
    return port_.bytesAvailable() + std::max(held, 0);
}

QByteArray QtSerialLine::takeBuffered()
{
    // Exactly what Qt's buffer holds, in an array of that size: QIODevice::readAll reads through
    // a chunk of the device's buffer size, allocated and shrunk again on every call. A read that
    // empties the buffer still lets the port take in more (QSerialPort::readData is called as by
    // readAll), so a port whose buffer was full reads on.
    const qint64 n = port_.bytesAvailable();
    if (n <= 0) {
        char none = 0;
        port_.read(&none, 0);
        return {};
    }
    QByteArray bytes(n, Qt::Uninitialized);
    const qint64 got = port_.read(bytes.data(), n);
    if (got != n)
        bytes.resize(std::max<qint64>(got, 0));
    return bytes;
}

QByteArray QtSerialLine::readAll()
{
    setAwaiting(false);
    if (!port_.isOpen())
        return {};
    forgetArrival();
    return takeBuffered();
}

void QtSerialLine::dropIdleInput()
{
    if (!port_.isOpen())
        return;
    if (idleReader_) {
        const qint64 before = port_.bytesAvailable();
        idleReader_(*this);
        setAwaiting(false);
        if (!port_.isOpen())
            return;
        dropped_ += std::max<qint64>(0, before - port_.bytesAvailable());
    }
    forgetArrival();
    dropped_ += takeBuffered().size();
}

bool QtSerialLine::IsPacedDevice(const QString& device)
{
    // A UART of the machine or a USB serial converter sends at the speed set. Anything else (a
    // pseudo-terminal, a USB modem-class device, a Bluetooth or network port) may carry the bytes
    // at a speed of its own, sooner than the speed set says: a reply could then seem to come
    // before its request was carried, and be refused.
    const QString path = QFileInfo(device).canonicalFilePath();
    static const char* const kPaced[] = {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyAMA", "/dev/ttymxc", "/dev/ttyO",
                                         "/dev/ttyTHS"};
    for (const char* prefix : kPaced) {
        const QLatin1String p(prefix);
        if (path.startsWith(p) && path.size() > p.size() && path.at(p.size()).isDigit())
            return true;
    }
    return false;
}

qint64 QtSerialLine::carryUs(qsizetype bytes) const
{
    if (!paced_)
        return 0;
    const int bits = 1 + settings_.dataBits + (settings_.parity == 'N' ? 0 : 1) + settings_.stopBits;
    return bytes * bits * 1000000LL / std::max(1, settings_.baud);
}

void QtSerialLine::clearInput()
{
    if (!port_.isOpen())
        return;
    forgetArrival();
    dropped_ += port_.bytesAvailable();
    port_.clear(QSerialPort::Input);
    takeBuffered();
}

bool QtSerialLine::waitForReadyRead(int ms)
{
    if (!port_.isOpen())
        return false;
    setAwaiting(true);  // whoever waits wants what comes
    const bool arrived = port_.waitForReadyRead(ms < 0 ? 0 : ms);
    if (!arrived && port_.isOpen() && IsPortFailure(port_.error()))
        failAndClose(port_.errorString());
    return arrived;
}

}  // namespace platform
