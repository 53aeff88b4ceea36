// What the user's input does while a request waits 20 s for a reply that does not come: it goes
// only where the user aimed it, now or never. A click on the tree, a second press of a dialog's
// OK, Enter and Esc on it are refused with the busy beep at once, and nothing of them runs after
// the wait; a window closed meanwhile (its close button, Alt+F4) says at once in the status bar
// that it closes when the request under way ends, and closes then, after the box that tells the
// request's failure. A dialog that wrote nothing reads nothing when it closes.

#include "MenuProgram.h"

#include "ModelCodes.h"
#include "ShellEnv.h"

#include "Flash.h"
#include "Profiles.h"

#include "link/Globals.h"
#include "platform/widgets/WaitGate.h"
#include "sensorwindow/frmSensor.h"
#include "shell/Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Lets real time pass with the event loop running (the program's own event loop, not a turn its
// code lets run), as while the user looks at the window.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The close button of Window's frame (or Alt+F4): the window system asks the window to close.
void closeFromTheFrame(QWidget* window)
{
    ASSERT_NE(window->windowHandle(), nullptr);
    QCloseEvent close;
    QCoreApplication::sendEvent(window->windowHandle(), &close);
}

class InputDuringAWait : public ::testing::Test {
protected:
    shelltest::ShellEnv env;
    std::unique_ptr<Main> main;

    void SetUp() override
    {
        env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
        env.ports.openable << QStringLiteral("/dev/simport3");
        // Loggers without sessions.
        sim::addLogger(env.bus, 1, ModelCode::Pelagix, 0, 0);
        sim::addLogger(env.bus, 3, ModelCode::KC40, 0, 0);
        main = apptest::startProgram(env);
        gComm.giTimeout = 20000;
        gComm.giRetries = 1;
        apptest::selectNode(QStringLiteral("P001"));
        // Long enough since the scan that the first request wakes the line up.
        env.clock.advanceMs(61000);
    }
    void TearDown() override
    {
        env.bus.setReplyFilter({});
        if (main)
            apptest::closeProgram(main);
    }

    // Runs Act at the next turn of events after virtual time At: inside the wait under way, as
    // the user's input comes.
    void atTurn(qint64 at, std::function<void()> act)
    {
        env.clock.at(at, [act = std::move(act)] { QTimer::singleShot(0, act); });
    }
    // No reply to any request from now on.
    void silence()
    {
        env.bus.setReplyFilter([](const QByteArray&, std::vector<sim::ReplyPart>) { return std::vector<sim::ReplyPart>{}; });
    }
    // The requests of Function the line took (every address), since the last clearRequests.
    int requestsOf(int function) const
    {
        int n = 0;
        for (const sim::LoggedRequest& r : env.bus.requests())
            n += r.function() == function ? 1 : 0;
        return n;
    }
    QString statusText() const { return main->findChild<QLabel*>(QStringLiteral("STATUS"))->text(); }
};

// A Refresh of the instrument, silent now: a click on the other instrument's node and F5 during
// its tries are refused with the beep at once; after the tries end and the failure is told,
// nothing of them runs (no read of the other node, no scan), and the tree shows the node read.
TEST_F(InputDuringAWait, AClickOnTheTreeAndAKeyAreRefusedAtOnceAndNeverRunLater)
{
    frmSensor* w = frmSensor::Instance();
    ASSERT_NE(w, nullptr);
    auto* tree = w->findChild<QTreeWidget*>(QStringLiteral("Tree"));
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* other = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == QStringLiteral("P003"))
            other = *it;
    ASSERT_NE(other, nullptr);
    silence();
    env.bus.clearRequests();
    const qint64 start = env.clock.ms();
    int beepsAtClick = -1, beepsAtKey = -1;
    bool waitedAtClick = false;
    atTurn(start + 5000, [&] {
        waitedAtClick = platform::LineWaits();
        const int before = env.desktop.beeps;
        tree->scrollToItem(other);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(other).center());
        beepsAtClick = env.desktop.beeps - before;
    });
    atTurn(start + 8000, [&] {
        const int before = env.desktop.beeps;
        QTest::keyClick(main.get(), Qt::Key_F5);
        beepsAtKey = env.desktop.beeps - before;
    });
    env.prompts.shown.clear();
    w->cmdRefresh_Click();
    EXPECT_GE(env.clock.ms() - start, 40000);
    ASSERT_TRUE(waitedAtClick);
    EXPECT_EQ(beepsAtClick, 1);
    EXPECT_EQ(beepsAtKey, 1);
    // The Refresh's failure is told; then nothing the user did during it runs.
    EXPECT_EQ(env.prompts.shown.size(), 1u) << env.prompts.texts().join('\n').toStdString();
    const int beeps = env.desktop.beeps;
    const std::size_t requests = env.bus.requests().size();
    apptest::MenuProgram::settle();
    idle(100);
    apptest::MenuProgram::settle();
    EXPECT_EQ(env.bus.requests().size(), requests);
    EXPECT_EQ(env.desktop.beeps, beeps);
    for (const sim::LoggedRequest& r : env.bus.requests())
        EXPECT_TRUE(r.address() == 1 || r.function() == 64) << testsupport::hex(r.frame).toStdString();
    EXPECT_EQ(w->tree().selectedKey(), QStringLiteral("P001"));
    EXPECT_EQ(env.prompts.shown.size(), 1u);
}

// Set Sensor Name, whose write gets no reply: during the tries of its OK, a second click on OK,
// Enter and Esc are each refused with the beep; the name went out only in the tries of the one
// press, the failure is told once, and the dialog stays for the user, as after one press.
TEST_F(InputDuringAWait, OkPressedAgainEnterAndEscDuringItsOwnWaitAreRefused)
{
    env.bus.setReplyFilter([](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        return request.size() > 1 && request[1] == 16 ? std::vector<sim::ReplyPart>{} : reply;
    });
    int beeps = -1;
    bool stayed = false;
    std::size_t boxes = 0;
    int writes = -1;
    {
        apptest::ModalHandler rename("frmDescription", [&](QWidget* d) {
            d->findChild<QLineEdit*>(QStringLiteral("txtSensorName"))->setText(QStringLiteral("Pond"));
            auto* ok = d->findChild<QPushButton*>(QStringLiteral("cmdOK"));
            const qint64 at = env.clock.ms();
            const int before = env.desktop.beeps;
            atTurn(at + 2000, [=] { QTest::mouseClick(ok, Qt::LeftButton); });
            atTurn(at + 4000, [=] { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d, Qt::Key_Return); });
            atTurn(at + 6000, [=] { apptest::pressEscIn(d); });
            env.bus.clearRequests();
            env.prompts.shown.clear();
            QTest::mouseClick(ok, Qt::LeftButton);
            beeps = env.desktop.beeps - before;
            writes = requestsOf(16);
            idle(100);
            apptest::MenuProgram::settle();
            stayed = d->isVisible();
            boxes = env.prompts.shown.size();
            writes = requestsOf(16) == writes ? writes : -2;
            apptest::closeDialog(d);
        });
        main->item(QStringLiteral("mnuConfigDescription"))->trigger();
        ASSERT_EQ(rename.seen, QStringList{QStringLiteral("frmDescription")}) << env.prompts.texts().join('\n').toStdString();
    }
    EXPECT_EQ(beeps, 3);
    // One press: its tries (the retry included), no more.
    EXPECT_EQ(writes, gComm.giRetries + 1);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(boxes, 1u) << env.prompts.texts().join('\n').toStdString();
}

// Alt+F4 on Set Sensor Name during its OK's wait: the status bar says at once that it closes when
// the request under way ends; the failure box comes first, and then the dialog closes.
TEST_F(InputDuringAWait, ADialogClosedDuringItsWaitSaysSoAtOnceAndClosesAfterItsFailureBox)
{
    env.bus.setReplyFilter([](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        return request.size() > 1 && request[1] == 16 ? std::vector<sim::ReplyPart>{} : reply;
    });
    QString toldAtOnce;
    bool openAtTheBox = false;
    bool closed = false;
    std::size_t boxes = 0;
    QPointer<QWidget> dialog;
    {
        apptest::ModalHandler rename("frmDescription", [&](QWidget* d) {
            dialog = d;
            d->findChild<QLineEdit*>(QStringLiteral("txtSensorName"))->setText(QStringLiteral("Pond"));
            const qint64 at = env.clock.ms();
            atTurn(at + 3000, [&, d] {
                closeFromTheFrame(d);
                toldAtOnce = statusText();
            });
            env.prompts.onShow = [&](const testsupport::ScriptedPrompts::Shown&) { openAtTheBox = dialog && dialog->isVisible(); };
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
            env.prompts.onShow = nullptr;
            boxes = env.prompts.shown.size();
        });
        env.prompts.shown.clear();
        main->item(QStringLiteral("mnuConfigDescription"))->trigger();
        closed = !dialog || !dialog->isVisible();
    }
    EXPECT_EQ(toldAtOnce, QStringLiteral("Set Sensor Name closes when the request under way ends."));
    EXPECT_TRUE(openAtTheBox);
    EXPECT_GE(boxes, 1u);
    EXPECT_TRUE(closed);
    EXPECT_NE(statusText(), toldAtOnce);
}

// Alt+F4 on the main window during a Refresh of a silent instrument: told at once in the status
// bar; the program ends only after the read's failure box was shown.
TEST_F(InputDuringAWait, TheMainWindowClosedDuringAReadSaysSoAndEndsAfterTheFailureBox)
{
    frmSensor* w = frmSensor::Instance();
    ASSERT_NE(w, nullptr);
    silence();
    bool ended = false;
    qint64 endedAt = -1, boxAt = -1;
    main->SetQuit([&] {
        ended = true;
        endedAt = env.clock.ms();
    });
    QString toldAtOnce;
    const qint64 start = env.clock.ms();
    atTurn(start + 3000, [&] {
        closeFromTheFrame(main.get());
        toldAtOnce = statusText();
    });
    env.prompts.onShow = [&](const testsupport::ScriptedPrompts::Shown&) {
        if (boxAt < 0)
            boxAt = env.clock.ms();
    };
    env.prompts.shown.clear();
    w->cmdRefresh_Click();
    env.prompts.onShow = nullptr;
    EXPECT_EQ(toldAtOnce, QStringLiteral("Quorvex closes when the request under way ends."));
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(main->isVisible());
    idle(200);
    EXPECT_TRUE(ended);
    EXPECT_GE(endedAt, boxAt);
    EXPECT_FALSE(main->isVisible());
    main->SetQuit({});
}

// Esc on Set Sensor Name and Cancel of Display Units, with nothing written: nothing is read (a
// silent line would have held the window for the read's tries); OK with a name still reads it back.
TEST_F(InputDuringAWait, ADialogThatWroteNothingReadsNothingWhenItCloses)
{
    silence();
    env.bus.clearRequests();
    const qint64 start = env.clock.ms();
    {
        apptest::ModalHandler rename("frmDescription", [](QWidget* d) { apptest::pressEscIn(d); });
        main->item(QStringLiteral("mnuConfigDescription"))->trigger();
        ASSERT_EQ(rename.seen, QStringList{QStringLiteral("frmDescription")});
    }
    {
        apptest::ModalHandler units("frmUnits", [](QWidget* d) { apptest::pressEscIn(d); });
        main->item(QStringLiteral("mnuOptionsUnits"))->trigger();
        ASSERT_EQ(units.seen, QStringList{QStringLiteral("frmUnits")});
    }
    EXPECT_EQ(env.bus.requests().size(), 0u);
    EXPECT_LT(env.clock.ms() - start, 1000);

    // A name written: read back (the line answers again).
    env.bus.setReplyFilter({});
    env.bus.clearRequests();
    {
        apptest::ModalHandler rename("frmDescription", [](QWidget* d) {
            d->findChild<QLineEdit*>(QStringLiteral("txtSensorName"))->setText(QStringLiteral("Pond"));
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        });
        main->item(QStringLiteral("mnuConfigDescription"))->trigger();
    }
    EXPECT_EQ(requestsOf(16), 1);
    EXPECT_GT(requestsOf(3), 2);
    EXPECT_EQ(frmSensor::Instance()->tree().selectedKey(), QStringLiteral("P001"));
}

}  // namespace
