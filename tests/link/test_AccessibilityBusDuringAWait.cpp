// A screen reader keeps reading the windows while a request waits 20 s for a reply that does not
// come: finding a window's Cancel through the accessibility bus (AT-SPI over D-Bus), a walk of
// some seventy questions from the program's root, each asked once the one before is answered,
// takes as a rule less than half a second, at every moment of the wait, on a real line (a
// pseudo-terminal nobody answers on, QSerialPort and the system clock). A wait that took its events only in turns
// every 100 ms answered one question a turn: such a walk then took seven seconds, a screen
// reader's walk of the whole program the whole wait.
//
// The bus needs a desktop: the test runs itself once more under bench/with-a11y-bus.sh (a virtual
// X display, a private session bus with the accessibility bus, Qt's bridge switched on); that run
// does the wait and asks the questions from a thread of its own, as a screen reader asks from its
// process.

#include "link/Globals.h"
#include "link/Modbus.h"
#include "platform/Platform.h"
#include "platform/QtSerialLine.h"

#include "PtyPair.h"
#include "TestEnv.h"
#include "TestPaths.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr char kChildVariable[] = "QUORVEX_A11Y_CHILD";
constexpr char kRoot[] = "/org/a11y/atspi/accessible/root";

// The name of the object at Path of Service on the accessibility bus; empty when it does not
// answer within Ms.
QString nameOf(QDBusConnection& bus, const QString& service, const QString& path, int ms)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("Name");
    const QDBusMessage reply = bus.call(get, QDBus::Block, ms);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toString();
}
QString rootName(QDBusConnection& bus, const QString& service, int ms) { return nameOf(bus, service, QLatin1String(kRoot), ms); }

// The paths of the children of the object at Path.
QStringList childrenOf(QDBusConnection& bus, const QString& service, const QString& path)
{
    const QDBusMessage reply = bus.call(
        QDBusMessage::createMethodCall(service, path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren")),
        QDBus::Block, 25000);
    QStringList out;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return out;
    const QDBusArgument children = reply.arguments().constFirst().value<QDBusArgument>();
    children.beginArray();
    while (!children.atEnd()) {
        QString owner;
        QDBusObjectPath child;
        children.beginStructure();
        children >> owner >> child;
        children.endStructure();
        out << child.path();
    }
    children.endArray();
    return out;
}

// Finds the object named Name under the root, depth first, as a screen reader walks to it: true
// when found; Questions counts the questions asked.
bool walkTo(QDBusConnection& bus, const QString& service, const QString& path, const QString& name, int& questions)
{
    ++questions;
    if (nameOf(bus, service, path, 25000) == name)
        return true;
    ++questions;
    for (const QString& child : childrenOf(bus, service, path))
        if (walkTo(bus, service, child, name, questions))
            return true;
    return false;
}

// The run under the accessibility bus.
TEST(AccessibilityBus, ChildAnswersEveryQuestionWithinHalfASecondDuringAWait)
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "runs under the accessibility bus only (AnswersDuringAWaitOnARealDesktop starts it)";
    // A window of thirty texts, then its Cancel.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    for (int i = 0; i < 30; ++i)
        column->addWidget(new QLabel(QStringLiteral("Record %1").arg(i), &window));
    column->addWidget(new QPushButton(QStringLiteral("Cancel"), &window));
    window.show();
    // The bridge comes up once it has reached the bus.
    for (int i = 0; i < 100 && !QAccessible::isActive(); ++i)
        QTest::qWait(100);
    ASSERT_TRUE(QAccessible::isActive());

    const QDBusMessage address = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    ASSERT_EQ(address.type(), QDBusMessage::ReplyMessage);
    QDBusConnection bus = QDBusConnection::connectToBus(address.arguments().value(0).toString(), QStringLiteral("probe"));
    ASSERT_TRUE(bus.isConnected());

    testsupport::RawPty pty;
    ASSERT_TRUE(pty.open());
    testsupport::SimEnv env;
    platform::QtSerialLine line;
    platform::SystemClock clock;
    platform::setSerial(&line);
    platform::setClock(&clock);
    ASSERT_TRUE(line.open(pty.path, platform::SerialSettings{}, platform::Handshake::None));
    gComm.giTimeout = 20000;
    gQuery.gbQueriedYet = true;
    gQuery.glLastQueryTime = clock.ms();

    // The walks come from a thread of their own, one after the other, as the wait goes on.
    std::atomic<bool> stop{false};
    std::atomic<bool> found{false};
    std::atomic<bool> readerDone{false};
    std::mutex lock;
    std::vector<std::pair<qint64, qint64>> asked;  // when a walk began (ms into the run), how long it took
    int questions = 0;  // in a walk
    QElapsedTimer run;
    run.start();
    std::thread reader([&] {
        QString service;
        while (!stop && service.isEmpty()) {
            const QDBusMessage names = bus.call(QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
                QStringLiteral("ListNames")));
            for (const QString& name : names.arguments().value(0).toStringList())
                if (name.startsWith(QLatin1Char(':')) && name != bus.baseService() &&
                    rootName(bus, name, 2000) == QCoreApplication::applicationName())
                    service = name;
        }
        found = !service.isEmpty();
        while (!stop) {
            QElapsedTimer one;
            one.start();
            const qint64 at = run.elapsed();
            int n = 0;
            const bool found = walkTo(bus, service, QLatin1String(kRoot), QStringLiteral("Cancel"), n);
            {
                const std::lock_guard<std::mutex> guard(lock);
                asked.emplace_back(at, found ? one.elapsed() : 25000);
                questions = n;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        readerDone = true;
    });
    // The reader has found the program (the program's events run meanwhile).
    for (int i = 0; i < 100 && !found; ++i)
        QTest::qWait(100);
    if (!found) {
        stop = true;
        while (!readerDone)
            QTest::qWait(10);
        reader.join();
        FAIL() << "the program was not found on the accessibility bus";
    }

    QByteArray reply;
    Modbus::BeginModbusOp(QStringLiteral("Refresh"));
    const qint64 start = run.elapsed();
    EXPECT_EQ(Modbus::QueryR(9, 17, {}, reply, 7, 100, 0, QStringLiteral("Identify"), false), stsCommFailure);
    const qint64 end = run.elapsed();
    Modbus::EndModbusOp();
    // The walk under way is answered by this thread's events, then the reader ends.
    stop = true;
    while (!readerDone)
        QTest::qWait(10);
    reader.join();
    line.close();
    platform::setSerial(&env.line);
    platform::setClock(&env.clock);

    EXPECT_GE(end - start, 19500);
    std::vector<qint64> walks;
    for (const auto& [at, took] : asked)
        if (at >= start && at + took <= end + 500)
            walks.push_back(took);
    std::sort(walks.begin(), walks.end());
    ASSERT_GE(walks.size(), 20u);
    const qint64 median = walks[walks.size() / 2];
    const qint64 longest = walks.back();
    // Walks all through the wait, each of dozens of questions: as a rule within half a second, and
    // none near the seconds a walk took when the wait answered a question a turn (a loaded machine
    // and the sanitizers may hold one walk a few hundred milliseconds more).
    EXPECT_GE(questions, 60);
    EXPECT_LT(median, 500);
    EXPECT_LT(longest, 2000);
    std::printf("walks to Cancel during the wait: %zu of %d questions each, median %lld ms, longest %lld ms\n",
                walks.size(), questions, static_cast<long long>(median), static_cast<long long>(longest));
}

// The test above, run where the accessibility bus is: it passes there.
TEST(AccessibilityBus, AnswersDuringAWaitOnARealDesktop)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "the run under the bus itself";
    const QString script = testpaths::SourceDir() + QStringLiteral("/bench/with-a11y-bus.sh");
    ASSERT_TRUE(QFileInfo(script).isExecutable());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kChildVariable), QStringLiteral("1"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("QUORVEX_TEST_SCREEN"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(script, {QCoreApplication::applicationFilePath(),
                         QStringLiteral("--gtest_filter=AccessibilityBus.ChildAnswersEveryQuestionWithinHalfASecondDuringAWait")});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(90000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The run really took place (not skipped) and its questions were answered.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("walks to Cancel during the wait:"))) << output.toStdString();
}

}  // namespace
