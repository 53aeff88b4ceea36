// The link utilities on a real port (a pseudo-terminal): the communication test's count of bytes
// that arrive while no run is active, from a chatty line served by the quorvex-sim program, and
// the line settings the utilities open their own port with. The in-process line keeps stray input
// for the next read; a real port drops it as it comes, which only a real port can show.

#include "TestPaths.h"
#include "QuietModemView.h"
#include "WindowFixture.h"

#include "link/Connections.h"
#include "link/Globals.h"
#include "platform/AppSettings.h"
#include "platform/QtSerialLine.h"
#include "sensorwindow/CommTest.h"
#include "sensorwindow/ModemDialer.h"
#include "sensorwindow/frmTestComm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Generous bounds: the tests run in parallel on loaded machines.
constexpr int kStartMs = 10000;
constexpr int kNoiseWaitMs = 20000;

void runEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(CommTestOnPty, CountsTheStrayBytesOfAChattyLine)
{
    // Three stray bytes every 40 ms while no request comes in.
    QProcess simulator;
    simulator.start(testpaths::Simulator(), {QStringLiteral("--instrument"), QStringLiteral("7:5"),
                                                       QStringLiteral("--idle-noise"), QStringLiteral("40")});
    ASSERT_TRUE(simulator.waitForStarted(kStartMs));
    QString path;
    QElapsedTimer waited;
    waited.start();
    while (path.isEmpty() && waited.elapsed() < kStartMs) {
        if (!simulator.canReadLine())
            simulator.waitForReadyRead(100);
        if (simulator.canReadLine())
            path = QString::fromLocal8Bit(simulator.readLine()).trimmed();
    }
    ASSERT_FALSE(path.isEmpty());

    testsupport::SimEnv env;  // settings, prompts and windows; the line and clock are real here
    platform::QtSerialLine line;
    platform::SystemClock clock;
    platform::setSerial(&line);
    platform::setClock(&clock);
    ASSERT_TRUE(line.open(path, platform::SerialSettings{}, platform::Handshake::None)) << line.errorString().toStdString();
    gComm.giRetries = 2;
    gComm.giTimeout = 1000;

    CommTester tester;
    tester.addressText = QStringLiteral("7");
    tester.rateText = QStringLiteral("120");
    ASSERT_EQ(tester.StartRun(), CommTester::Start::Started);
    for (int i = 0; i < 3; ++i) {
        runEvents(20);  // noise comes and is dropped between the tests: no idle bytes
        tester.Tick();
    }
    EXPECT_GT(tester.counters().tests - tester.counters().errors, 0);
    tester.StopRun();

    // Stopped: the window's timer ticks with events running between the ticks, as the port
    // drops what comes meanwhile.
    const qint64 droppedBefore = line.droppedBytes();
    const qint64 idleBefore = tester.idleBytes();
    waited.restart();
    while (tester.idleBytes() - idleBefore < 9 && waited.elapsed() < kNoiseWaitMs) {
        runEvents(50);
        tester.Tick();
    }
    const qint64 counted = tester.idleBytes() - idleBefore;
    EXPECT_GE(counted, 9);
    // Every counted byte is one the line dropped since the run stopped, and every one of those
    // is counted (nothing is left waiting to be read on a real port).
    EXPECT_EQ(counted, line.droppedBytes() - droppedBefore);
    EXPECT_EQ(tester.counters().tests, 3);  // no test ran while stopped

    line.close();
    platform::setSerial(&env.line);
    platform::setClock(&env.clock);
    simulator.terminate();
    EXPECT_TRUE(simulator.waitForFinished(kStartMs));
}

class OwnPortOnPty : public wintest::WindowTest {
protected:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
    platform::QtSerialLine line_;

    OwnPortOnPty()
    {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0)
            path_ = QString::fromLocal8Bit(name);
        // The chooser's "COM 3" is the pseudo-terminal now.
        env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), path_);
        platform::setSerial(&line_);
    }
    ~OwnPortOnPty() override
    {
        line_.close();
        platform::setSerial(&env.line);
        if (master_ >= 0)
            ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
    }

    // The line settings the communication test's window opened the port with, as the system
    // holds them for the device (read from the other end of the pair).
    termios settingsWhileTheTestIsOpen()
    {
        termios seen{};
        bool read = false;
        QTimer::singleShot(0, [&] {
            std::function<void()> look = [&] {
                frmTestComm* w = frmTestComm::Instance();
                if (!w || !w->isVisible()) {
                    QTimer::singleShot(0, look);
                    return;
                }
                EXPECT_TRUE(line_.isOpen());
                read = ::tcgetattr(master_, &seen) == 0;
                QTest::keyClick(w, Qt::Key_Escape);
            };
            look();
        });
        frmTestComm::Display(7);
        EXPECT_TRUE(read);
        EXPECT_FALSE(line_.isOpen());  // opened by the window, closed by it
        return seen;
    }
};

TEST_F(OwnPortOnPty, TheTestOpensTheInstrumentLineWithItsSettingsAndNoHandshaking)
{
    ASSERT_FALSE(path_.isEmpty());
    env.setSetting(QStringLiteral("COM"), QStringLiteral("PortSettings"), QStringLiteral("19200,n,8,1"));

    // A dial-out whose modem port cannot be opened leaves the control set for the modem.
    env.setSetting(QStringLiteral("COM"), QStringLiteral("ModemPort"), QStringLiteral(" 9"));
    env.setSetting(QStringLiteral("COM"), QStringLiteral("ModemSettings"), QStringLiteral("9600,n,8,1"));
    gtConnections.Clear();
    gtConnections.Append({QStringLiteral("Site"), QStringLiteral("5551234"), 150, 0, 4, QString()});
    QuietModemView view;  // the modem's port cannot be opened here, which is all this needs
    ModemDialer dialer(view, main->MSComm1);
    EXPECT_EQ(dialer.DialConnection(1), ModemDialer::Outcome::PortFailed);
    gtConnections.Clear();

    const auto expectInstrumentLine = [](const termios& t) {
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
        EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B19200));
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_cflag & PARENB, 0u);
        EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
    };
    {
        SCOPED_TRACE("after a failed modem open");
        expectInstrumentLine(settingsWhileTheTestIsOpen());
    }
    {
        // Whatever an earlier user left on the control, the instrument line gets its own settings.
        SCOPED_TRACE("after the control was left set for a modem");
        main->MSComm1.Handshaking = platform::Handshake::Rts;
        main->MSComm1.setSettings(QStringLiteral("9600,n,8,1"));
        expectInstrumentLine(settingsWhileTheTestIsOpen());
    }
}

}  // namespace
