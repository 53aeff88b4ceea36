// A dial-out through the quorvex-sim program's modem on a pseudo-terminal, then a scan through
// the connected modem: the real QSerialPort path with RTS handshaking and the modem's speed. And
// a modem whose pseudo-terminal goes away under the dialogue, as an adapter pulled out.

#include "TestPaths.h"
#include "QuietModemView.h"
#include "ScanFixture.h"

#include "link/Connections.h"
#include "link/Globals.h"
#include "platform/AppSettings.h"
#include "platform/QtSerialLine.h"
#include "sensorwindow/ModemDialer.h"
#include "shell/CommPorts.h"

#include "Modem.h"
#include "ModemPty.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// Real milliseconds for the link's time-outs, but a wall clock that runs twenty times fast, so
// the dialogue's one-second waits take 50 ms.
class FastWallClock : public platform::Clock {
public:
    FastWallClock() { timer_.start(); }
    qint64 ms() override { return timer_.elapsed(); }
    QDateTime now() override { return start_.addMSecs(timer_.elapsed() * 20); }
    void sleep(int ms) override { QThread::msleep(static_cast<unsigned long>(std::max(ms, 0))); }
    void processEvents() override { QCoreApplication::processEvents(); }

private:
    QElapsedTimer timer_;
    QDateTime start_ = QDateTime(QDate(2026, 3, 14), QTime(9, 0, 0));
};

TEST(ModemOnRealLine, DialsTheSimulatorsModemAndScansThroughIt)
{
    QProcess simulator;
    // The answer comes 0.6 s (twelve of the dialogue's seconds) after the dial.
    simulator.start(testpaths::Simulator(),
                    {QStringLiteral("--instrument"), QStringLiteral("1:3"), QStringLiteral("--instrument"),
                     QStringLiteral("3:6"), QStringLiteral("--modem"), QStringLiteral("connect:0.6")});
    ASSERT_TRUE(simulator.waitForStarted(5000));
    QStringList paths;
    QElapsedTimer waited;
    waited.start();
    while (paths.size() < 2 && waited.elapsed() < 5000) {
        if (!simulator.canReadLine())
            simulator.waitForReadyRead(100);
        while (simulator.canReadLine())
            paths << QString::fromLocal8Bit(simulator.readLine()).trimmed();
    }
    ASSERT_EQ(paths.size(), 2);

    testsupport::SimEnv env;  // settings, prompts and windows; the line and clock are real here
    platform::QtSerialLine line;
    FastWallClock clock;
    platform::setSerial(&line);
    platform::setClock(&clock);
    AppSettings::SaveText(QStringLiteral("COM"), QStringLiteral("Device4"), paths[1]);
    AppSettings::SaveText(QStringLiteral("COM"), QStringLiteral("ModemPort"), QStringLiteral(" 4"));
    gtConnections.Clear();
    gtConnections.Append({QStringLiteral("Site"), QStringLiteral("5551234"), 150, 0, 4, QString()});

    QuietModemView view;
    CommControl port;
    ModemDialer dialer(view, port);
    EXPECT_EQ(dialer.DialConnection(1), ModemDialer::Outcome::Connected) << dialer.PortError().toStdString();
    EXPECT_TRUE(gAccess.gbConnected);
    EXPECT_TRUE(view.log.contains(QStringLiteral("CONNECT 14400")));
    EXPECT_TRUE(env.prompts.shown.empty());

    // The chooser's choice of the connection: its time-out, retries and highest address.
    gComm.giTimeout = 150;
    gComm.giRetries = 0;
    gComm.giMinAddress = 1;
    gComm.giMaxAddress = 4;
    CSensor sensor;
    SensorTree tree;
    scantest::RecordingView scanView;
    BusScan scan(sensor, tree, scanView);
    EXPECT_EQ(scan.FindSensors(0, 999), stsOK);
    EXPECT_EQ(scantest::keys(tree), (QStringList{"P001", "P003"}));

    port.Close();
    platform::setSerial(&env.line);
    platform::setClock(&env.clock);
    gtConnections.Clear();
    simulator.terminate();
    EXPECT_TRUE(simulator.waitForFinished(5000));
}

// The modem's device goes away once the dialogue has sent its third command: the port is closed
// and the user told as on every other path that loses the line, and no command follows.
TEST(ModemOnRealLine, AModemPulledOutMidDialIsToldAtOnce)
{
    testsupport::SimEnv env;
    sim::Modem modem(env.bus);
    auto pty = std::make_unique<sim::ModemPty>(modem);
    QString error;
    ASSERT_TRUE(pty->open(&error)) << error.toStdString();
    pty->startThread();
    platform::QtSerialLine line;
    FastWallClock clock;
    platform::setSerial(&line);
    platform::setClock(&clock);
    AppSettings::SaveText(QStringLiteral("COM"), QStringLiteral("Device4"), pty->path());
    AppSettings::SaveText(QStringLiteral("COM"), QStringLiteral("ModemPort"), QStringLiteral(" 4"));
    gtConnections.Clear();
    gtConnections.Append({QStringLiteral("Site"), QStringLiteral("5551234"), 150, 0, 4, QString()});

    struct PullingView : QuietModemView {
        std::function<void()> pull;
        QStringList commands;
        int commandsAfterPull = -1;
        void AppendModemLog(std::uint32_t color, const QString& text) override
        {
            QuietModemView::AppendModemLog(color, text);
            if (!text.startsWith(QStringLiteral("\r\n>")))
                return;
            commands << text.trimmed();
            if (commandsAfterPull >= 0)
                ++commandsAfterPull;
            else if (commands.size() == 3) {
                pull();
                commandsAfterPull = 0;
            }
        }
    } view;
    view.pull = [&pty] { pty.reset(); };
    CommControl port;
    ModemDialer dialer(view, port);
    EXPECT_EQ(dialer.DialConnection(1), ModemDialer::Outcome::LineLost);

    EXPECT_EQ(view.commands, (QStringList{">AT", ">AT", ">ATI3"}));
    EXPECT_EQ(view.commandsAfterPull, 0);
    ASSERT_EQ(env.prompts.texts().size(), 1) << env.prompts.texts().join(QLatin1Char('\n')).toStdString();
    const QString told = env.prompts.texts().constFirst();
    EXPECT_TRUE(told.startsWith(QStringLiteral("The communications port ")) &&
                told.contains(QStringLiteral(" went away or stopped answering, and the program closed it.\r\n")))
        << told.toStdString();
    EXPECT_TRUE(told.endsWith(QStringLiteral("\r\n\r\nRescan Sensors (F5) opens the port again."))) << told.toStdString();
    EXPECT_FALSE(line.isOpen());
    EXPECT_FALSE(gAccess.gbConnected);

    platform::setSerial(&env.line);
    platform::setClock(&env.clock);
    gtConnections.Clear();
}

}  // namespace
