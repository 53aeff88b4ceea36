// The next steps the link's messages name, taken by keys alone (KeyboardUser) in the program's
// real windows on the simulated field line: each step must bring the user where the message says.
// - An instrument that answers later than the time-out, at a pace the link learns or later still:
//   the Refresh fails with a box that says to raise the TimeOut Level under Options >
//   Communication...; a minute later (the pace the link learned is forgotten by then) Rescan
//   Sensors (F5) finds the others and says the same of it; the level is raised there, and F5
//   finds it too.
// - A new name whose write is answered by an echo of other registers: the box says that what the
//   instrument did with it is not known and that Rescan Sensors (F5) shows what it holds; Esc
//   leaves the dialog, F5 rescans and the tree shows the name the instrument holds, the new one
//   when it took the write, the old one when it did not.

#include "KeyboardUser.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "sensorwindow/frmSensor.h"

#include <QLabel>
#include <QRegularExpression>
#include <QSlider>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

// Whether the tree shows a node of that text (the tree listed when it does not).
::testing::AssertionResult treeShows(const QString& text)
{
    const QStringList texts = treeTexts();
    if (texts.contains(text))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the tree shows " << texts.join(QStringLiteral(", ")).toStdString();
}

// The texts of the boxes shown since the last call.
QStringList boxes(testsupport::ScriptedPrompts& prompts)
{
    const QStringList texts = prompts.texts();
    prompts.shown.clear();
    return texts;
}

}  // namespace

TEST(NextStepsOfTheLink, AnInstrumentLaterThanTheTimeOutIsFoundOnceTheTimeOutLevelIsRaised)
{
    // How late the instrument at 3 answers, the Refreshes until a box advises (a second apart),
    // the advice, and the pages the TimeOut Level is raised by (500 ms each, from 125 ms).
    struct Case {
        int lateMs;
        int refreshes;
        const char* advice;
        int pages;
        const char* level;
    } cases[] = {
        // 2.8 time-outs: a pace the link learns for a minute, heard out by the failed Refresh.
        {350, 1, "if it always answers that late, raise the TimeOut Level under Options > Communication...", 1,
         "625 ms"},
        // 8 time-outs: later than the link learns or waits for; the next Refresh finds the reply.
        {1000, 2, "Raise the TimeOut Level under Options > Communication... and try again.", 2, "1125 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lateMs);
        KeyboardProgram p;
        KeyboardUser& keys = p.keys;
        shelltest::ShellEnv& env = p.program.env;
        const QString kc40 = QStringLiteral("KC40: Sensor 3");
        ASSERT_EQ(gComm.giTimeout, 125);
        p.program.select(QStringLiteral("P003"));
        p.nodeReadTick();

        env.bus.addReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
            if (request.startsWith('\x03'))
                for (sim::ReplyPart& part : reply)
                    part.delayUs += c.lateMs * 1000;
            return reply;
        });
        boxes(env.prompts);

        // Refresh Selected Sensor fails; its box names the step.
        QStringList shown;
        for (int i = 0; i < c.refreshes; ++i) {
            env.clock.advanceMs(1000);
            ASSERT_TRUE(tabTo(keys, QStringLiteral("cmdRefresh")));
            keys.press(Qt::Key_Space);
            // The failure is told at once, the late reply in a box of its own when it comes.
            env.clock.advanceMs(c.lateMs + 300);
            env.clock.processEvents();
            shown = boxes(env.prompts);
        }
        ASSERT_EQ(shown.size(), 2);
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("** Communications Failure **"))) << shown[0].toStdString();
        EXPECT_TRUE(shown[1].startsWith(QStringLiteral("The sensor at address 3 answered, but "))) << shown[1].toStdString();
        EXPECT_TRUE(shown[1].contains(QString::fromUtf8(c.advice))) << shown[1].toStdString();

        // A minute later the link has forgotten the instrument's pace: a rescan alone misses it,
        // and though it finds the others, says which one answered late and where to raise it.
        env.clock.advanceMs(61000);
        keys.press(Qt::Key_F5);
        p.nodeReadTick();
        EXPECT_FALSE(treeShows(kc40));
        shown = boxes(env.prompts);
        ASSERT_EQ(shown.size(), 1);
        // (A reply 8 time-outs late holds back the replies queued behind it on the simulated line,
        // so the address named late then may be the next one missed.)
        EXPECT_TRUE(shown[0].startsWith(c.lateMs == 350 ? QStringLiteral("The sensor at address 3 answered, but ")
                                                        : QStringLiteral("The sensor at address ")))
            << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(QStringLiteral("TimeOut Level under Options > Communication...")))
            << shown[0].toStdString();
        env.clock.advanceMs(61000);

        // Options > Communication... (Alt+O, M); TimeOut Level (Alt+T) raised by PageUp; Enter.
        bool seen = false;
        keys.whenOpen(QStringLiteral("frmModbusConfig"), [&](QWidget* dialog) {
            seen = true;
            keys.press(Qt::ALT | Qt::Key_T);
            ASSERT_EQ(keys.focusName(), QStringLiteral("sldTimeout"));
            for (int i = 0; i < c.pages; ++i)
                keys.press(Qt::Key_PageUp);
            EXPECT_EQ(p.control<QLabel>(dialog, QStringLiteral("lblTimeoutValue"))->text(), QString::fromUtf8(c.level));
            keys.press(Qt::Key_Return);
        });
        keys.press({Qt::ALT | Qt::Key_O, Qt::Key_M});
        ASSERT_TRUE(seen);
        const QString level = QString::fromUtf8(c.level).chopped(3);
        EXPECT_EQ(gComm.giTimeout, level.toInt());
        EXPECT_EQ(env.setting(QStringLiteral("Modbus"), QStringLiteral("Timeout2")), level);

        // F5: the instrument is found, and shown.
        keys.press(Qt::Key_F5);
        p.nodeReadTick();
        EXPECT_TRUE(treeShows(kc40));
        EXPECT_EQ(boxes(env.prompts), QStringList{});
        EXPECT_EQ(keys.unopened(), QStringList{});
    }
}

TEST(NextStepsOfTheLink, AfterAWriteAnsweredByAnotherEchoRescanSensorsShowsTheNameTheInstrumentHolds)
{
    for (const bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "the instrument took the name" : "the instrument did not take the name");
        KeyboardProgram p;
        KeyboardUser& keys = p.keys;
        shelltest::ShellEnv& env = p.program.env;
        // The name area the instrument names at its register 21: 16 words.
        sim::Instrument& kc40 = *env.bus.find(3);
        const int area = 0x8000 + kc40.reg(0x8000 + 21);
        ASSERT_EQ(area, 0x8030);
        const std::vector<std::uint16_t> before = kc40.regs(area, 16);
        p.program.select(QStringLiteral("P003"));
        p.nodeReadTick();
        boxes(env.prompts);
        env.takeRequests();

        // Configure > Sensor Description... (Alt+C, D): a new name, OK; the write is answered
        // by the echo of a write of 12 registers from register 32.
        QStringList box;
        keys.whenOpen(QStringLiteral("frmDescription"), [&](QWidget*) {
            keys.type(QStringLiteral("Well 9"));
            env.bus.pushFault(3, sim::Fault{sim::Fault::Raw, 0, gComm.giRetries + 1,
                                            Modbus::AppendCRC(QByteArray::fromHex("03100020000C"))}
                                     .onFunction(16));
            ASSERT_TRUE(tabTo(keys, QStringLiteral("cmdOK")));
            keys.press(Qt::Key_Space);
            box = boxes(env.prompts);
            ASSERT_TRUE(shownWindow(QStringLiteral("frmDescription")));
            keys.press(Qt::Key_Escape);
        });
        keys.press({Qt::ALT | Qt::Key_C, Qt::Key_D});
        EXPECT_EQ(keys.unopened(), QStringList{});
        EXPECT_EQ(shownWindow(QStringLiteral("frmDescription")), nullptr);
        ASSERT_EQ(box.size(), 1);
        EXPECT_TRUE(box[0].startsWith(QStringLiteral("** Modbus Unmatched Response **"))) << box[0].toStdString();
        EXPECT_TRUE(box[0].endsWith(QStringLiteral("What it did with the write is not known: Rescan Sensors (F5) "
                                                   "shows what it holds.")))
            << box[0].toStdString();
        // The write, sent twice (neither try is answered by its own echo): "Well 9" and blanks to
        // the 16 words of the name area.
        const QString write = testsupport::hex(Modbus::AppendCRC(
            QByteArray::fromHex("031080300010" "20") + QByteArray("Well 9") + QByteArray(26, ' ')));
        EXPECT_EQ(env.takeQueries().filter(QRegularExpression(QStringLiteral("^03 10 "))), QStringList({write, write}));
        // The program shows the name it sent, which the instrument may hold.
        EXPECT_TRUE(treeShows(QStringLiteral("KC40: Well 9")));
        // An instrument that did not take it holds the name area as it was.
        if (!taken)
            kc40.setRegs(area, before);

        keys.press(Qt::Key_F5);
        p.nodeReadTick();
        EXPECT_TRUE(treeShows(taken ? QStringLiteral("KC40: Well 9") : QStringLiteral("KC40: Sensor 3")));
        EXPECT_EQ(boxes(env.prompts), QStringList{});
    }
}

// The case that advice must not meet: a rescan in which an instrument answers late once, within
// its retry's wait, and is found all the same shows no box and lists every instrument.
TEST(NextStepsOfTheLink, ARescanThatFindsTheInstrumentThatWasLateOnceSaysNothing)
{
    KeyboardProgram p;
    shelltest::ShellEnv& env = p.program.env;
    const QStringList before = treeTexts();
    ASSERT_TRUE(before.contains(QStringLiteral("KC40: Sensor 3")));
    int late = 1;  // the first request to 3 from now on
    env.bus.addReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        if (request.startsWith('\x03') && late > 0) {
            --late;
            for (sim::ReplyPart& part : reply)
                part.delayUs += 150 * 1000;
        }
        return reply;
    });
    boxes(env.prompts);
    env.clock.advanceMs(61000);
    p.keys.press(Qt::Key_F5);
    p.nodeReadTick();
    EXPECT_EQ(late, 0);
    EXPECT_EQ(treeTexts(), before);
    EXPECT_EQ(boxes(env.prompts), QStringList{});
}
