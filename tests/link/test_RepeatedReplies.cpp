// A line that passes every reply on again, byte for byte, some time after it (a radio repeater, a
// link that sends each frame twice): a copy is never taken for another request's answer, whatever
// its gap; two requests whose replies are genuinely equal still get them, an instrument that
// answers quickly is never refused, and a write goes out once when its echo comes.

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/ModbusReply.h"

#include "LineFaults.h"
#include "TestEnv.h"
#include "WritePermitForTests.h"

#include <gtest/gtest.h>

using testsupport::hex;
using testsupport::unhex;

namespace {

constexpr int kAddress = 7;
constexpr int kWords = 4;

// Register r holds r (0x100 to 0x1FF hold 0: an erased stretch); Baud is the line's speed.
struct Line {
    testsupport::SimEnv env;
    sim::Instrument* instrument = nullptr;
    explicit Line(qint64 turnaroundUs = 1000, int baud = 38400)
    {
        instrument = &env.bus.add(kAddress, 3);
        for (int r = 0; r < 0x400; ++r)
            instrument->setReg(r, static_cast<std::uint16_t>(r >= 0x100 && r < 0x200 ? 0 : r));
        env.bus.setTurnaroundUs(turnaroundUs);
        if (baud != 38400) {
            platform::SerialSettings settings;
            settings.baud = baud;
            env.line.close();
            env.line.open(QStringLiteral("sim"), settings, platform::Handshake::None);
        }
        gQuery.gbQueriedYet = true;
        gQuery.glLastQueryTime = 0;
    }
    int sent(int function) const { return env.bus.requestCount(function); }
    QStringList log() const { return env.log.texts(Colors::LogDarkGreen); }
};

QByteArray readOf(int start, int words = kWords)
{
    return unhex(QStringLiteral("%1 %2 00 %3")
                     .arg(start >> 8, 2, 16, QLatin1Char('0'))
                     .arg(start & 0xFF, 2, 16, QLatin1Char('0'))
                     .arg(words, 2, 16, QLatin1Char('0')));
}

// What the instrument holds from Start on, as a read's reply data.
QByteArray held(const sim::Instrument& instrument, int start, int words = kWords)
{
    QByteArray data(1, char(2 * words));
    for (int w = 0; w < words; ++w) {
        const int v = instrument.reg(start + w);
        data.append(char(v >> 8));
        data.append(char(v & 0xFF));
    }
    return data;
}

StatusCode read(int start, QByteArray& reply, int words = kWords)
{
    return Modbus::QueryR(kAddress, 3, readOf(start, words), reply, 2 * words + 1, 100, 1, QStringLiteral("Read"), false);
}

StatusCode write(int reg, int value)
{
    QByteArray reply;
    const QByteArray data = unhex(QStringLiteral("%1 %2 00 01 02 %3 %4")
                                      .arg(reg >> 8, 2, 16, QLatin1Char('0'))
                                      .arg(reg & 0xFF, 2, 16, QLatin1Char('0'))
                                      .arg(value >> 8, 2, 16, QLatin1Char('0'))
                                      .arg(value & 0xFF, 2, 16, QLatin1Char('0')));
    return Modbus::QueryR(WritePermitForTests::At(kAddress), 16, data, reply, 4, 100, 1, QStringLiteral("Write"), false);
}

sim::ReplyRepeat repeat(std::initializer_list<sim::ReplyRepeat::Range> gaps, bool mixed = false)
{
    sim::ReplyRepeat r;
    r.gaps = gaps;
    r.mixed = mixed;
    return r;
}

// Reads of successive blocks (an upload's), a write now and then and a read of what it wrote, on a
// line that repeats every reply: each read gets its own registers, each write goes out once and
// is taken, at every gap, at 38400 and at 115200 (where a request is carried in 0.7 ms).
TEST(RepeatedReplies, NoCopyIsTakenForAnotherRequestsAnswerAtAnyGap)
{
    struct Case {
        const char* name;
        sim::ReplyRepeat repeat;
    } cases[] = {
        {"0.2-1.5 ms", repeat({{200, 1500}})},
        {"1 ms", repeat({{1000, 1000}})},
        {"5-50 ms", repeat({{5000, 50000}})},
        {"0.2-1.5 ms and 5-50 ms", repeat({{200, 1500}, {5000, 50000}})},
        {"mixed", repeat({{200, 1500}, {5000, 50000}}, true)},
        {"400 ms", repeat({{400000, 400000}})},
    };
    for (const int baud : {38400, 115200}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(baud));
            Line line(1000, baud);
            sim::repeatReplies(line.env.bus, c.repeat);
            int wrong = 0, failed = 0, writes = 0;
            constexpr int kBlocks = 120;
            for (int b = 0; b < kBlocks; ++b) {
                QByteArray reply;
                const int start = 0x200 + b * kWords;
                const StatusCode rc = read(start, reply);
                failed += rc != stsOK;
                wrong += rc == stsOK && reply != held(*line.instrument, start);
                if (b % 10 == 9) {
                    // The same register written again and again, each time with another value:
                    // every echo names the same register.
                    ++writes;
                    ASSERT_EQ(write(0x20, 0x1000 + b), stsOK);
                    ASSERT_EQ(line.instrument->reg(0x20), 0x1000 + b);
                    ASSERT_EQ(read(0x20, reply, 1), stsOK);
                    EXPECT_EQ(hex(reply), hex(held(*line.instrument, 0x20, 1)));
                }
            }
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(failed, 0);
            // Every write went out once.
            EXPECT_EQ(line.sent(16), writes);
            // The copies cost little: a read is seldom asked twice.
            EXPECT_LE(line.sent(3), (kBlocks + writes) * 5 / 4);
        }
    }
}

// Two different reads whose replies are equal (two erased blocks) both succeed with what the
// instrument holds: on a line that repeats nothing at once, without asking again; on one seen
// repeating its replies, the second once asked again (its reply could have been a copy). An
// instrument that answers 1.5 to 3 ms after a request is never refused nor asked twice, at any
// speed; two writes of different values to one register, and two equal writes, each go out once.
TEST(RepeatedReplies, EqualRepliesAndQuickInstrumentsAreTakenAndWritesGoOutOnce)
{
    for (const bool repeating : {false, true}) {
        SCOPED_TRACE(repeating);
        Line line;
        gLogging.gbLogToWindow = true;
        QByteArray first, second;
        if (repeating) {
            sim::repeatReplies(line.env.bus, repeat({{5000, 50000}}));
            for (int b = 0; b < 10; ++b)
                ASSERT_EQ(read(0x200 + b * kWords, first), stsOK);
            ASSERT_TRUE(Modbus::RecentLineReplies().repeats(line.env.clock.us()));
        }
        line.env.bus.clearRequests();
        ASSERT_EQ(read(0x100, first), stsOK);
        ASSERT_EQ(read(0x120, second), stsOK);
        EXPECT_EQ(hex(first), QStringLiteral("08 00 00 00 00 00 00 00 00"));
        EXPECT_EQ(second, first);
        EXPECT_EQ(line.sent(3), repeating ? 3 : 2);
        EXPECT_EQ(line.log().filter(QStringLiteral("asked again")).size(), repeating ? 1 : 0);
        // The same read again asks once: a reply to the same request is its own answer.
        ASSERT_EQ(read(0x120, second), stsOK);
        EXPECT_EQ(line.sent(3), repeating ? 4 : 3);
    }
    for (const int baud : {9600, 38400, 115200}) {
        for (const qint64 turnaroundUs : {1500, 3000}) {
            SCOPED_TRACE(std::to_string(baud) + " baud, " + std::to_string(turnaroundUs) + " us");
            Line line(turnaroundUs, baud);
            for (int b = 0; b < 40; ++b) {
                QByteArray reply;
                ASSERT_EQ(read(0x200 + b * kWords, reply), stsOK);
                ASSERT_EQ(reply, held(*line.instrument, 0x200 + b * kWords));
            }
            EXPECT_EQ(line.sent(3), 40);
            EXPECT_TRUE(line.env.log.texts(Colors::LogRed).isEmpty());
        }
    }
    {
        Line line;
        for (const int value : {5, 6, 6, 7}) {
            ASSERT_EQ(write(0x20, value), stsOK);
            ASSERT_EQ(line.instrument->reg(0x20), value);
        }
        EXPECT_EQ(line.sent(16), 4);
    }
}

// At 115200 an 8-byte read is carried in 0.7 ms: a copy of the last reply that began arriving
// while the next read was still being carried is refused by its time alone (to the microsecond),
// without asking again; the read takes its own reply.
TEST(RepeatedReplies, ACopyThatBeganBeforeTheRequestWasCarriedIsRefusedByItsTime)
{
    Line line(2000, 115200);
    gLogging.gbLogToWindow = true;
    // The copy of each reply starts 0.39 ms after it, and ends 0.3 ms after the next read is
    // carried (that read written at once, its 8 bytes take 694 us, the 7-byte copy 608 us).
    sim::repeatReplies(line.env.bus, repeat({{390, 390}}));
    QByteArray reply;
    ASSERT_EQ(read(0x209, reply, 1), stsOK);
    ASSERT_EQ(read(0x202, reply, 1), stsOK);
    EXPECT_EQ(hex(reply), QStringLiteral("02 02 02"));
    EXPECT_EQ(line.sent(3), 2);
    EXPECT_FALSE(line.log().filter(QStringLiteral("  dropped 7 ")).isEmpty()) << line.log().join('\n').toStdString();
    EXPECT_TRUE(line.log().filter(QStringLiteral("earlier request")).isEmpty());
}

// A retry's own late reply, and its copies, land in the next reads' windows, where the copies of
// every other reply land too: every read still gets its own registers.
TEST(RepeatedReplies, ARetrysLateReplyAndItsCopiesAreNobodysAnswer)
{
    for (const bool mixed : {false, true}) {
        SCOPED_TRACE(mixed);
        Line line;
        sim::ReplyDelay late;
        late.nth = 20;
        late.delayMs = 127;
        late.meanwhile = sim::ReplyDelay::Meanwhile::Queued;
        sim::delayOneReply(line.env.bus, late);
        sim::repeatReplies(line.env.bus, repeat({{200, 1500}, {5000, 50000}}, mixed));
        for (int b = 0; b < 60; ++b) {
            QByteArray reply;
            const int start = 0x200 + (b % 2) * 0x40 + b;  // two forms' registers in turn
            ASSERT_EQ(read(start, reply), stsOK) << b;
            ASSERT_EQ(reply, held(*line.instrument, start)) << b;
        }
    }
}

}  // namespace
