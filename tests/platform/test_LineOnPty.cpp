// The serial line over a real pseudo-terminal: against a peer that floods it with bytes the input
// held stays within the line's bound, and what arrives between requests is dropped and counted;
// request after request without the event loop leaves no event waiting for it.

#include "platform/QtSerialLine.h"

#include "PtyPair.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSerialPort>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace {

void runEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

using testsupport::RawPty;

// Counts the events delivered to serial ports while it exists.
class PortEventCounter : public QObject {
public:
    PortEventCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~PortEventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* receiver, QEvent*) override
    {
        if (qobject_cast<QSerialPort*>(receiver))
            ++count;
        return false;
    }
};

TEST(LineOnPty, AFloodingPeerIsHeldToTheBound)
{
    RawPty pty;
    ASSERT_TRUE(pty.open(true));
    const int master = pty.master;

    platform::QtSerialLine line;
    ASSERT_TRUE(line.open(pty.path, platform::SerialSettings{}, platform::Handshake::None))
        << line.errorString().toStdString();

    std::atomic<bool> stop{false};
    std::atomic<long long> sent{0};
    std::thread flood([&] {
        char junk[1024];
        for (std::size_t i = 0; i < sizeof junk; ++i)
            junk[i] = static_cast<char>(i * 7 + 1);
        while (!stop) {
            const ssize_t n = ::write(master, junk, sizeof junk);
            if (n > 0)
                sent += n;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    // Between requests: the flood is read and dropped as it comes.
    runEvents(300);
    EXPECT_LE(line.bytesAvailable(), platform::QtSerialLine::kReadBufferBytes);
    EXPECT_GT(line.droppedBytes(), platform::QtSerialLine::kReadBufferBytes);

    // While a reply is awaited, the line holds no more than its bound however long it waits.
    ASSERT_TRUE(line.write(QByteArray::fromHex("0703001000024402")));
    for (int i = 0; i < 20; ++i) {
        line.waitForReadyRead(10);
        ASSERT_LE(line.bytesAvailable(), platform::QtSerialLine::kReadBufferBytes);
    }
    EXPECT_GT(line.readAll().size(), 0);
    EXPECT_TRUE(line.isOpen());
    EXPECT_TRUE(line.errorString().isEmpty());

    stop = true;
    flood.join();
    EXPECT_GT(sent.load(), 2 * platform::QtSerialLine::kReadBufferBytes);
    line.close();
}

TEST(LineOnPty, RequestsWithoutTheEventLoopPostNothing)
{
    // An upload or a scan sends request after request and reads each reply without returning to
    // the event loop: whatever the line posts for itself waits meanwhile, one more per request.
    RawPty pty;
    ASSERT_TRUE(pty.open(true));
    platform::QtSerialLine line;
    ASSERT_TRUE(line.open(pty.path, platform::SerialSettings{}, platform::Handshake::None))
        << line.errorString().toStdString();
    QCoreApplication::sendPostedEvents();  // what opening the port posted

    const QByteArray request = QByteArray::fromHex("0703001000024402");
    const QByteArray reply = QByteArray::fromHex("070304000100022A31");
    constexpr int kRequests = 500;
    for (int i = 0; i < kRequests; ++i) {
        ASSERT_TRUE(line.write(request));
        QByteArray heard;
        while (heard.size() < request.size()) {
            pollfd p{pty.master, POLLIN, 0};
            ASSERT_GT(::poll(&p, 1, 2000), 0) << "request " << i << " never arrived";
            char buf[64];
            const ssize_t n = ::read(pty.master, buf, sizeof buf);
            if (n > 0)
                heard.append(buf, n);
        }
        ASSERT_EQ(heard, request);
        ASSERT_EQ(::write(pty.master, reply.constData(), size_t(reply.size())), reply.size());
        QByteArray got;
        while (got.size() < reply.size() && line.waitForReadyRead(2000))
            got += line.readAll();
        ASSERT_EQ(got, reply) << "request " << i;
    }

    PortEventCounter counter;
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(counter.count, 0) << "events waiting for the port after " << kRequests << " requests";
    EXPECT_TRUE(line.isOpen());
    EXPECT_TRUE(line.errorString().isEmpty());
}

}  // namespace
