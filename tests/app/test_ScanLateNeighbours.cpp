// Rescan Sensors (F5) on the simulated field line while the instrument at 3 answers 350 ms after
// its 125 ms time-out, run by keys in the program's real windows, beside the case of the box that
// names a missed late instrument: the box names the instrument missed and no other, and comes only
// when the walk ran to its end on a line that stayed, or names the one missed when the user
// stopped it.

#include "KeyboardUser.h"

#include "link/Globals.h"
#include "sensorwindow/frmSensor.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

QString treeText() { return treeTexts().join(QStringLiteral(", ")); }

}  // namespace

TEST(ScanLateNeighbours, TheBoxNamesTheLateInstrumentMissedOnlyWhenTheWalkEndsOnALiveLine)
{
    enum class Then { Nothing, FiveLateOnce, StopAtSeven, PortLostAtSeven };
    const QString advice = QStringLiteral("The sensor at address 3 answered, but ");
    struct Case {
        const char* name;
        Then then;
        const char* tree;
        int boxes;            // boxes after the walk
        const char* firstBox;  // how the first one starts
    } cases[] = {
        {"3 missed alone", Then::Nothing, "Pelagix: Sensor 1, KP40: Sensor 5, KXR: Sensor 7, KXR: Sensor 8, MVQE: Sensor 9",
         1, "The sensor at address 3 answered, but "},
        // 5 late once, 200 ms, later in the walk; its retry finds it.
        {"5 late once, found by its retry", Then::FiveLateOnce,
         "Pelagix: Sensor 1, KP40: Sensor 5, KXR: Sensor 7, KXR: Sensor 8, MVQE: Sensor 9", 1,
         "The sensor at address 3 answered, but "},
        // Ctrl+Alt held as 7 is identified: its read asks "Abort operation?", Yes: the walk stops
        // there, with 1 and 5 found and no node for 7.
        {"stopped at 7", Then::StopAtSeven, "Pelagix: Sensor 1, KP40: Sensor 5", 2, "Abort operation?"},
        // The port pulled out as 7 is asked: the loss's box alone.
        {"port lost at 7", Then::PortLostAtSeven, "", 1, "The communications port "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardProgram p;
        shelltest::ShellEnv& env = p.program.env;
        int fiveLate = c.then == Then::FiveLateOnce ? 1 : 0;
        bool sevenSeen = false;
        env.bus.addReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
            int lateMs = 0;
            if (request.startsWith('\x03'))
                lateMs = 350;
            else if (request.startsWith('\x05') && fiveLate > 0) {
                --fiveLate;
                lateMs = 200;
            } else if (request.startsWith('\x07') && !sevenSeen) {
                sevenSeen = true;
                if (c.then == Then::StopAtSeven)
                    env.desktop.ctrl = env.desktop.alt = true;
                else if (c.then == Then::PortLostAtSeven)
                    env.line.pullOut(QStringLiteral("the adapter was pulled out"));
            }
            for (sim::ReplyPart& part : reply)
                part.delayUs += lateMs * 1000;
            return reply;
        });
        env.prompts.onShow = [&](const auto&) { env.desktop.ctrl = env.desktop.alt = false; };
        env.prompts.answer(platform::Answer::Yes);
        env.prompts.shown.clear();
        env.clock.advanceMs(61000);
        p.keys.press(Qt::Key_F5);
        p.nodeReadTick();
        EXPECT_EQ(fiveLate, 0);
        if (c.then != Then::PortLostAtSeven)
            EXPECT_EQ(treeText(), QString::fromUtf8(c.tree));
        const QStringList shown = env.prompts.texts();
        ASSERT_EQ(shown.size(), c.boxes) << shown.join('\n').toStdString();
        EXPECT_TRUE(shown[0].startsWith(QString::fromUtf8(c.firstBox))) << shown[0].toStdString();
        if (c.boxes > 1)
            EXPECT_TRUE(shown[1].startsWith(advice)) << shown[1].toStdString();
        if (c.then == Then::PortLostAtSeven)
            EXPECT_FALSE(shown.join('\n').contains(QStringLiteral("TimeOut Level"))) << shown.join('\n').toStdString();
    }
}

// On the radio line, the remote at 3 answering 500 ms late holds back the host's replies queued
// behind its own, so the host too is heard late, and then reached: the box still names 3.
TEST(ScanLateNeighbours, OnTheRadioLineTheRemoteMissedIsNamedThoughTheHostWasLateToo)
{
    MenuProgram program(Line::Radio);
    KeyboardUser keys(program.main.get());
    shelltest::ShellEnv& env = program.env;
    env.bus.addReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        if (request.startsWith('\x03'))
            for (sim::ReplyPart& part : reply)
                part.delayUs += 500 * 1000;
        return reply;
    });
    env.prompts.shown.clear();
    env.clock.advanceMs(61000);
    keys.press(Qt::Key_F5);
    EXPECT_EQ(treeText(), QStringLiteral("Halcyne: Sensor 1"));
    const QStringList shown = env.prompts.texts();
    ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("The sensor at address 3 answered, but at least "))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral("Raise the TimeOut Level under Options > Communication... and try again.")))
        << shown[0].toStdString();
}

// The walk ends on the late instrument (the last address scanned): its reply comes only after the
// walk, while the first node found is read, and is told then, in a box of its own under the
// walk's title, once that read has ended.
TEST(ScanLateNeighbours, ALateInstrumentAtTheEndOfTheWalkIsNamedWhenItsReplyComes)
{
    KeyboardProgram p;
    shelltest::ShellEnv& env = p.program.env;
    env.bus.addReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        if (request.startsWith('\x03'))
            for (sim::ReplyPart& part : reply)
                part.delayUs += 350 * 1000;
        return reply;
    });
    gComm.giMaxAddress = 3;
    env.prompts.shown.clear();
    env.clock.advanceMs(61000);
    p.keys.press(Qt::Key_F5);
    EXPECT_EQ(treeText(), QStringLiteral("Pelagix: Sensor 1"));
    EXPECT_EQ(env.prompts.texts(), QStringList{});
    p.nodeReadTick();
    env.clock.advanceMs(500);
    env.clock.processEvents();
    const QStringList shown = env.prompts.texts();
    ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("The sensor at address 3 answered, but "))) << shown[0].toStdString();
    EXPECT_TRUE(env.prompts.shown[0].title.endsWith(QStringLiteral(" - Sensor Discovery")));
}
