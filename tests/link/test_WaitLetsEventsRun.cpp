// A request that waits for its reply, up to a 20 s time-out and more, lets the window's events run:
// windows repaint and menus open within half a second at every moment of each try, while nothing
// that would talk on the line starts meanwhile (a click elsewhere, a menu's command, a shortcut,
// a nested request: refused with the busy beep, and never run later), and a window closed
// meanwhile closes once the wait and its operation are over. The Cancel of a window that takes
// input while the line waits ends the operation at the try under way. On the virtual line and on
// a pseudo-terminal through QSerialPort.

#include "link/Globals.h"
#include "link/Modbus.h"
#include "platform/Platform.h"
#include "platform/QtSerialLine.h"
#include "platform/widgets/WaitGate.h"

#include "PtyServer.h"
#include "TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

constexpr int kSilent = 9;  // nobody answers there

// A window with a menu bar (File > Run), a button, and a face that notes when it was painted.
class Window : public QMainWindow {
public:
    std::function<qint64()> now;
    std::vector<qint64> paints;
    int runs = 0, clicks = 0;
    QMenu* file = nullptr;
    QPushButton* button = nullptr;

    explicit Window(std::function<qint64()> clock) : now(std::move(clock))
    {
        file = menuBar()->addMenu(QStringLiteral("&File"));
        QAction* run = file->addAction(QStringLiteral("&Run"));
        run->setShortcut(QKeySequence(Qt::Key_F5));
        addAction(run);
        connect(run, &QAction::triggered, this, [this] { ++runs; });
        auto* face = new Face(this);
        button = new QPushButton(QStringLiteral("Go"), face);
        connect(button, &QPushButton::clicked, this, [this] { ++clicks; });
        setCentralWidget(face);
        resize(400, 300);
    }
    void repaintFace() { centralWidget()->update(); }

private:
    struct Face : QWidget {
        Window* w;
        explicit Face(Window* window) : QWidget(window), w(window) {}
        void paintEvent(QPaintEvent*) override
        {
            QPainter(this).fillRect(rect(), Qt::white);
            w->paints.push_back(w->now());
        }
    };
};

// A click posted to Widget at its Point (the centre when none): it comes with the next turn of
// events, as a user's does.
void postClick(QWidget* widget, QPoint at = {})
{
    if (at.isNull())
        at = widget->rect().center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(widget, new QMouseEvent(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                                                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                            Qt::NoModifier));
}

QPoint fileMenuAt(QMenuBar* bar) { return bar->actionGeometry(bar->actions().value(0)).center(); }

// One request to a silent address at a 20 s time-out with one retry (two tries, 40 s of virtual
// time): at many moments of each try the face is asked to repaint and is painted within 0.5 s;
// the File menu opens within 0.5 s of a click on it, and choosing its command is refused (a beep,
// nothing run), as is a request started meanwhile; a click on the window's button is refused with
// the beep and never comes later; a close of the window is put off until the wait is over; a
// window that takes input while the line waits takes its click at once.
TEST(WaitLetsEventsRun, EveryTryRepaintsOpensMenusAndStartsNothingOnTheVirtualLine)
{
    testsupport::SimEnv env;
    gComm.giTimeout = 20000;
    gQuery.gbQueriedYet = true;
    gQuery.glLastQueryTime = 0;
    Window window([&env] { return env.clock.ms(); });
    window.show();
    QPushButton taking(QStringLiteral("Cancel"));
    widgets::TakeInputWhileLineWaits(&taking);
    int takingClicks = 0;
    QObject::connect(&taking, &QPushButton::clicked, [&] { ++takingClicks; });
    taking.show();
    QCoreApplication::processEvents();

    std::vector<qint64> asked;  // when a repaint was asked
    for (qint64 t = 1000; t < 40000; t += 2300)
        env.clock.at(t, [&, t] {
            asked.push_back(t);
            window.repaintFace();
        });
    qint64 menuClickAt = -1, menuOpenAt = -1;
    QObject::connect(window.file, &QMenu::aboutToShow, [&] { menuOpenAt = env.clock.ms(); });
    env.clock.at(5000, [&] {
        menuClickAt = env.clock.ms();
        postClick(window.menuBar(), fileMenuAt(window.menuBar()));
    });
    // The menu's command chosen while it is open, then the menu closed by Esc.
    env.clock.at(5700, [&] {
        ASSERT_TRUE(window.file->isVisible());
        postClick(window.file, window.file->actionGeometry(window.file->actions().value(0)).center());
    });
    env.clock.at(6300, [&] {
        QCoreApplication::postEvent(window.file, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    env.clock.at(9000, [&] { postClick(window.button); });
    env.clock.at(9500, [&] { postClick(&taking); });
    const auto identifies = [&env] { return env.bus.requestCount(17); };
    StatusCode nested = stsOK;
    int identifiesAtNested = -1;
    env.clock.at(12000, [&] {
        QTimer::singleShot(0, [&] {
            identifiesAtNested = identifies();
            QByteArray reply;
            nested = Modbus::ModbusTransaction(kSilent, 17, {}, reply, 7, 100);
        });
    });
    env.clock.at(25000, [&] { QCoreApplication::postEvent(&window, new QCloseEvent); });
    const int beepsBefore = env.desktop.beeps;

    QByteArray reply;
    Modbus::BeginModbusOp(QStringLiteral("Refresh"));
    const qint64 start = env.clock.ms();
    EXPECT_EQ(Modbus::QueryR(kSilent, 17, {}, reply, 7, 100, 1, QStringLiteral("Identify"), false), stsCommFailure);
    const qint64 took = env.clock.ms() - start;
    Modbus::EndModbusOp();

    EXPECT_GE(took, 40000);
    EXPECT_LE(took, 42100);  // two tries and the wake-up broadcast before the second
    ASSERT_GE(asked.size(), 15u);
    for (const qint64 t : asked) {
        const auto painted = std::find_if(window.paints.begin(), window.paints.end(), [t](qint64 p) { return p >= t; });
        ASSERT_NE(painted, window.paints.end()) << "asked at " << t;
        EXPECT_LE(*painted - t, 500) << "asked at " << t;
    }
    ASSERT_GE(menuClickAt, 0);
    EXPECT_GE(menuOpenAt, menuClickAt);
    EXPECT_LE(menuOpenAt - menuClickAt, 500);
    EXPECT_FALSE(window.file->isVisible());
    EXPECT_EQ(window.runs, 0);
    EXPECT_EQ(window.clicks, 0);
    EXPECT_EQ(takingClicks, 1);
    // The command chosen in the menu and the click on the button, each refused with its beep.
    EXPECT_EQ(env.desktop.beeps - beepsBefore, 2);
    EXPECT_EQ(nested, stsException);
    EXPECT_EQ(identifiesAtNested, 1);
    EXPECT_EQ(identifies(), 2);  // the retry, and no request of the nested one
    // The close put off during the wait comes once it is over; the refused click never comes.
    EXPECT_TRUE(window.isVisible());
    QEventLoop idle;
    QTimer::singleShot(200, &idle, &QEventLoop::quit);
    idle.exec();
    EXPECT_EQ(window.clicks, 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.runs, 0);
}

// On a pseudo-terminal, through QSerialPort and the real clock: a timer's ticks never stop for
// half a second while a request waits 2 s with one retry, the menu opens within half a second,
// and Cancel pressed in the first try ends the operation there, without a retry.
TEST(WaitLetsEventsRun, OnAPseudoTerminalTimersRunMenusOpenAndCancelEndsTheTry)
{
    sim::Bus bus;
    sim::PtyServer server(bus);
    ASSERT_TRUE(server.open());
    server.startThread();
    testsupport::SimEnv env;
    platform::QtSerialLine line;
    platform::SystemClock clock;
    platform::setSerial(&line);
    platform::setClock(&clock);
    ASSERT_TRUE(line.open(server.path(), platform::SerialSettings{}, platform::Handshake::None));
    gComm.giTimeout = 2000;
    gQuery.gbQueriedYet = true;
    gQuery.glLastQueryTime = clock.ms();

    Window window([&clock] { return clock.ms(); });
    window.show();
    QPushButton cancel(QStringLiteral("Cancel"));
    widgets::TakeInputWhileLineWaits(&cancel);
    QObject::connect(&cancel, &QPushButton::clicked, [] { Modbus::CancelOperation(); });
    cancel.show();
    QCoreApplication::processEvents();

    std::vector<qint64> ticks;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticks.push_back(clock.ms()); });
    ticker.start(20);
    qint64 menuClickAt = -1, menuOpenAt = -1;
    QObject::connect(window.file, &QMenu::aboutToShow, [&] { menuOpenAt = clock.ms(); });
    QTimer::singleShot(700, [&] {
        menuClickAt = clock.ms();
        postClick(window.menuBar(), fileMenuAt(window.menuBar()));
    });
    QTimer::singleShot(1200, [&] { window.file->hide(); });

    QByteArray reply;
    Modbus::BeginModbusOp(QStringLiteral("Refresh"));
    qint64 start = clock.ms();
    EXPECT_EQ(Modbus::QueryR(kSilent, 17, {}, reply, 7, 100, 1, QStringLiteral("Identify"), false), stsCommFailure);
    const qint64 took = clock.ms() - start;
    Modbus::EndModbusOp();
    ticker.stop();
    EXPECT_GE(took, 4000);
    ASSERT_GE(ticks.size(), 2u);
    qint64 longest = ticks.front() - start;
    for (std::size_t i = 1; i < ticks.size(); ++i)
        longest = std::max(longest, ticks[i] - ticks[i - 1]);
    EXPECT_LT(longest, 500);
    ASSERT_GE(menuClickAt, 0);
    EXPECT_GE(menuOpenAt, menuClickAt);
    EXPECT_LT(menuOpenAt - menuClickAt, 500);

    // Cancel 0.6 s into the first try: the operation ends there, its request sent once.
    bus.clearRequests();
    QTimer::singleShot(600, [&] { postClick(&cancel); });
    Modbus::BeginModbusOp(QStringLiteral("Upload"));
    start = clock.ms();
    EXPECT_EQ(Modbus::QueryR(kSilent, 17, {}, reply, 7, 100, 3, QStringLiteral("Identify"), false), stsUserAbort);
    EXPECT_LT(clock.ms() - start, 1100);
    EXPECT_EQ(Modbus::QueryR(kSilent, 17, {}, reply, 7, 100, 3, QStringLiteral("Identify"), false), stsUserAbort);
    Modbus::EndModbusOp();
    EXPECT_EQ(bus.requests().size(), 1u);

    line.close();
    platform::setSerial(&env.line);
    platform::setClock(&env.clock);
    server.stopThread();
}

}  // namespace
