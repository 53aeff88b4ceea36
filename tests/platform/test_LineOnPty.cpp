// The serial line against a peer that floods it with bytes, over a real pseudo-terminal: the
// input held stays within the line's bound, and what arrives between requests is dropped and
// counted.

#include "platform/QtSerialLine.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

void runEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(LineOnPty, AFloodingPeerIsHeldToTheBound)
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    platform::QtSerialLine line;
    ASSERT_TRUE(line.open(QString::fromLocal8Bit(name), platform::SerialSettings{}, platform::Handshake::None))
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
    ::close(master);
    ::close(slave);
}

}  // namespace
