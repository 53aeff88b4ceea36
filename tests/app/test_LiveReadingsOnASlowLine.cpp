// Live readings (the Sensor window's Start, Alt+T) of an instrument 1.3 times slower than the
// 125 ms time-out, run by keys in the program's real windows: once Start's first reading has
// taught the link the instrument's pace, each reading a second later asks the line no more than on
// a line without delay (no retry), and every reading reaches the grid.

#include "KeyboardUser.h"

#include "sensorwindow/frmSensor.h"

#include <gtest/gtest.h>

using namespace apptest;

TEST(LiveReadingsOnASlowLine, AfterStartsReadingEachCostsTheRequestsOfAQuickLine)
{
    // Requests per reading, a reading a tick, on a quick line and on one 1.3 time-outs slow.
    const auto perReading = [](int lateMs) {
        KeyboardProgram p;
        shelltest::ShellEnv& env = p.program.env;
        env.bus.addReplyFilter([lateMs](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
            if (request.startsWith('\x01'))
                for (sim::ReplyPart& part : reply)
                    part.delayUs += lateMs * 1000;
            return reply;
        });
        env.clock.advanceMs(61000);
        p.keys.press(Qt::ALT | Qt::Key_T);
        EXPECT_TRUE(frmSensor::Instance()->ReadingsRunning());
        std::vector<std::size_t> counts;
        for (int i = 0; i < 6; ++i) {
            env.bus.clearRequests();
            env.clock.advanceMs(1000);
            p.readingTicks(1);
            counts.push_back(env.bus.requests().size());
        }
        EXPECT_EQ(p.readingRows(), 4);  // the first two readings dropped, as set
        p.keys.press(Qt::ALT | Qt::Key_P);
        return counts;
    };
    const std::vector<std::size_t> quick = perReading(0);
    const std::vector<std::size_t> slow = perReading(162);
    ASSERT_EQ(quick.size(), slow.size());
    for (std::size_t i = 0; i < slow.size(); ++i)
        EXPECT_EQ(slow[i], quick[i]) << "reading " << i;
}
