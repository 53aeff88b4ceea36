// The Sensor window on a real serial line (QSerialPort on a pseudo-terminal served by the
// simulator on a thread) whose other end goes away while live readings run: the port is closed,
// the user told once, the program idle; Rescan Sensors then connects again and finds the simulator
// restarted on a new pseudo-terminal.

#include "WindowFixture.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "platform/QtSerialLine.h"

#include "PtyServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTreeWidget>

#include <ctime>
#include <memory>

using namespace wintest;

namespace {

// CPU time of the whole process, in milliseconds.
double processCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// Runs the event loop for ms milliseconds of real time.
void runEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class LostLineTest : public WindowTest {
protected:
    platform::QtSerialLine line;
    platform::SystemClock clock;
    std::unique_ptr<sim::PtyServer> server;

    LostLineTest()
    {
        platform::setSerial(&line);
        platform::setClock(&clock);
        gComm.giMinAddress = 1;
        gComm.giMaxAddress = 2;
        gComm.giTimeout = 200;
    }
    ~LostLineTest() override
    {
        if (frmSensor* w = frmSensor::Instance()) {
            w->Timer1_Timer();
            w->CloseWindow();
        }
        settle();
        server.reset();
        line.close();
        platform::setSerial(&env.line);
        platform::setClock(&env.clock);
    }

    // The simulator on a new pseudo-terminal, which port "COM 3" names from now on.
    void serve()
    {
        server = env.serveOnCom3();
        ASSERT_TRUE(server);
    }
};

TEST_F(LostLineTest, APeerThatDiesMidReadingClosesTheLineWithOneMessage)
{
    add(1, 4);  // MVQ
    serve();
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    ASSERT_TRUE(gAccess.gbConnected);
    ASSERT_TRUE(line.isOpen());
    ASSERT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join(QStringLiteral(" | ")).toStdString();

    window().cmdStart_Click();
    window().timerRealTime_Timer();
    ASSERT_TRUE(window().ReadingsRunning());
    ASSERT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join(QStringLiteral(" | ")).toStdString();

    // The simulator goes away, with the port still open here.
    server.reset();
    runEvents(100);
    for (int i = 0; i < 3; ++i)
        window().timerRealTime_Timer();

    EXPECT_FALSE(line.isOpen());
    EXPECT_FALSE(gAccess.gbConnected);
    EXPECT_FALSE(window().ReadingsRunning());
    ASSERT_EQ(env.prompts.shown.size(), 1u) << env.prompts.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(env.prompts.shown[0].text.startsWith(QStringLiteral("The communications port COM 3 went away or stopped answering")))
        << env.prompts.shown[0].text.toStdString();

    // Idle: the dead device is not polled any more.
    const double before = processCpuMs();
    runEvents(600);
    const double used = processCpuMs() - before;
    EXPECT_LT(used, 300) << "ms of CPU in 600 ms of idle";
    EXPECT_EQ(env.prompts.shown.size(), 1u);

    // The simulator comes back on another pseudo-terminal: Rescan Sensors (F5) connects again
    // and finds it.
    serve();
    frmSensor::Display(0, 999);
    EXPECT_TRUE(gAccess.gbConnected);
    EXPECT_TRUE(line.isOpen());
    EXPECT_TRUE(server->path().endsWith(line.device())) << line.device().toStdString();
    const QTreeWidget* tree = control<QTreeWidget>(QStringLiteral("Tree"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(env.prompts.shown.size(), 1u) << env.prompts.texts().join(QStringLiteral(" | ")).toStdString();
}

}  // namespace

namespace {

TEST_F(WindowTest, RescanThisSensorAfterALostLineConnectsAgain)
{
    add(1, 4);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    requests();
    env.line.failWrites(QStringLiteral("Input/output error"));
    window().TakeReadings();
    EXPECT_FALSE(gAccess.gbConnected);
    EXPECT_FALSE(env.line.isOpen());
    ASSERT_EQ(env.prompts.shown.size(), 1u) << env.prompts.texts().join(QStringLiteral(" | ")).toStdString();

    env.line.failWrites(QString());
    frmSensor::Rescan(1, 1);
    EXPECT_TRUE(gAccess.gbConnected);
    EXPECT_TRUE(env.line.isOpen());
    EXPECT_FALSE(requests().isEmpty());
    EXPECT_EQ(env.prompts.shown.size(), 1u) << env.prompts.texts().join(QStringLiteral(" | ")).toStdString();
}

}  // namespace
