// Session > New by keys, one phase, started (Alt+S) on a line that loses one reply in twenty and
// holds one reply of the logger back 300 or 700 ms (the replies that come meanwhile queued behind
// it, lost, or the next one lost): a status read after the start command never passes the state
// from before the start for the state after it, so when the program says nothing went wrong the
// logger holds the new session, once, and a failure is told as one.

#include "KeyboardUser.h"

#include "Flash.h"
#include "LineFaults.h"

#include "sessions/frmSession.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace apptest;

TEST(SessionStartOnALossyLine, TheLoggerIsStartedOnceAndHoldsTheSessionWhenNoBoxSaysOtherwise)
{
    using Meanwhile = sim::ReplyDelay::Meanwhile;
    struct Case {
        int reg;   // the first request from Session > New on that reads or writes there is held
        int skip;  // after this many such requests
        int ms;
        Meanwhile meanwhile;
    };
    // The start command's reply (the second command after the end of the running session), 300
    // or 700 ms late; the end command's, 700 ms late; a status read's reply (before the start, or
    // the one after it) 700 ms late.
    std::vector<Case> cases;
    for (const Meanwhile m : {Meanwhile::Queued, Meanwhile::Lost, Meanwhile::NextLost}) {
        for (const int ms : {300, 700})
            cases.push_back({0xFA00, 1, ms, m});
        // The end of the running session's reply, 700 ms late.
        cases.push_back({0xFA00, 0, 700, m});
        for (const int skip : {0, 1, 2})
            cases.push_back({0xFF00, skip, 700, m});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 after %2, %3 ms, meanwhile %4").arg(c.reg, 0, 16).arg(c.skip).arg(c.ms).arg(int(c.meanwhile)).toStdString());
        KeyboardProgram p;
        shelltest::ShellEnv& env = p.program.env;
        auto& logger = dynamic_cast<sim::LoggingInstrument&>(*env.bus.find(1));
        const std::size_t before = logger.sessionAddresses().size();
        sim::setErrorRate(env.bus, 5);
        sim::delayOneReply(env.bus, sim::ReplyDelay{c.ms, 0, c.reg, c.skip, c.meanwhile});
        env.prompts.shown.clear();
        env.bus.clearRequests();
        p.keys.press({Qt::ALT | Qt::Key_S, Qt::Key_N});
        ASSERT_TRUE(frmSession::Loaded());
        p.keys.type(QStringLiteral("Pump 7"));
        p.keys.press(Qt::ALT | Qt::Key_S);
        MenuProgram::settle();
        int starts = 0;
        for (const auto& r : env.bus.requests())
            if (r.frame.startsWith(QByteArray::fromHex("0110FA0000010200")))
                ++starts;
        // (The logger's clock is off from the PC's: the question about it is answered as it comes.)
        const QStringList told =
            env.prompts.texts().filter(QRegularExpression(QStringLiteral("^(?!Sensor clock is more)")));
        const std::size_t after = logger.sessionAddresses().size();
        EXPECT_LE(after, before + 1);
        if (told.isEmpty()) {
            EXPECT_EQ(after, before + 1);
            EXPECT_GE(starts, 1);
        } else {
            // A failure is told once, with a reason, and the start is not claimed: a command whose
            // reply did not come as one the sensor may or may not have taken.
            EXPECT_EQ(told.size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
            EXPECT_TRUE(told[0].startsWith(QStringLiteral("** Communications Failure **")) ||
                        told[0].contains(QStringLiteral("may or may not")))
                << told[0].toStdString();
        }
        if (frmSession::Loaded())
            p.keys.press(Qt::Key_Escape);
    }
}
