// The background monitor's rules: where the limits sit in the block, the flag bits, the order
// check and the interval texts; and the block and the control line on an instrument.

#include "WritePermitForTests.h"
#include "ModelCodes.h"
#include "settings/MonitorSettings.h"

#include "SensorFixture.h"

#include "sensor/DomainCodes.h"

#include <gtest/gtest.h>

namespace {

// Three helpers must agree on one choice: the units text gives highFirst, and that same flag then
// decides both which word each limit box maps to and which flag bit stands for which pair.
TEST(MonitorRules, LimitOrderAndFlagsFollowTheUnits)
{
    struct Case {
        const char* units;
        bool highFirst;
    };
    // The listed casings of the temperature units all match, so case does not matter there. A bare
    // DEG and an empty text both take the low pair first.
    for (const Case& c : {Case{"pH", true}, Case{"DEGC", true}, Case{"degF", true}, Case{"DegK", true}, Case{"US/CM", false},
                          Case{"PSI", false}, Case{"", false}, Case{"DEG", false}})
        EXPECT_EQ(Monitor::HighPairFirst(QLatin1String(c.units)), c.highFirst) << c.units;

    Monitor::Block block;
    // Words are kept as unsigned 16-bit values in wider integers, while boxes are signed: 0xFFFF
    // must come out as -1 and 0x8000 as -32768.
    block.words = {0, 0, 0, 0, 100, 0xFFFF, 0x8000, 7};
    // pH and temperatures: High Outside is word 4; otherwise word 7.
    EXPECT_EQ(Monitor::BoxesFromWords(block, true), (std::array<qint16, 4>{100, -1, -32768, 7}));
    // Boxes run from High Outside down to Low Outside, so with the low pair first they are words 4
    // to 7 read backwards.
    EXPECT_EQ(Monitor::BoxesFromWords(block, false), (std::array<qint16, 4>{7, -32768, -1, 100}));

    Monitor::Block written;
    // Negative limits are stored as two's complement words: -10 becomes 0x10000 - 10 = 0xFFF6 and
    // -20 becomes 0xFFEC. The first four words belong to other settings and must stay as they are.
    Monitor::WordsFromBoxes(written, {40, 30, -20, -10}, false);
    EXPECT_EQ(written.words, (std::array<qint32, 8>{0, 0, 0, 0, 0xFFF6, 0xFFEC, 30, 40}));
    // The same block is reused, so this call has to replace all four limits left by the one
    // before.
    Monitor::WordsFromBoxes(written, {40, 30, -20, -10}, true);
    EXPECT_EQ(written.words, (std::array<qint32, 8>{0, 0, 0, 0, 40, 30, 0xFFEC, 0xFFF6}));

    // Bit 0 is the high pair for pH and temperatures, the low pair otherwise.
    for (const bool highFirst : {true, false}) {
        for (const qint32 flags : {0, 1, 2, 3}) {
            const Monitor::Pairs p = Monitor::PairsFromFlags(flags, highFirst);
            EXPECT_EQ(p.high, (flags & (highFirst ? 1 : 2)) != 0);
            EXPECT_EQ(p.low, (flags & (highFirst ? 2 : 1)) != 0);
            // Converting back must restore the same bits for each of the four combinations, or
            // saving unchanged settings would swap the monitored pairs.
            EXPECT_EQ(Monitor::FlagsFromPairs(p, highFirst), flags);
        }
    }
}

// Values are listed from High Outside to Low Outside and boxes are numbered from 1. Each failing
// box is the lower one of its comparison, and an offending box of 0 means the order holds.
TEST(MonitorRules, OrderCheckByMonitoredPairs)
{
    using V = std::array<std::optional<double>, 4>;
    struct Case {
        const char* what;
        V values;
        bool high, low;
        int offending;
        std::vector<int> failing;
    };
    // The step between the pairs counts only when both are monitored. In the last case box 3 holds
    // 5 and box 1 holds 4, yet nothing fails: the empty box 2 drops both of its comparisons, and
    // its neighbours are not compared across the gap.
    const std::vector<Case> cases = {
        {"strict order passes", V{4, 3, 2, 1}, true, true, 0, {}},
        {"equal neighbours fail", V{4, 4, 2, 1}, true, false, 2, {2}},
        {"only high: the low pair is not checked", V{4, 3, 1, 2}, true, false, 0, {}},
        {"only low: only Low Outside against Low Inside", V{1, 3, 1, 2}, false, true, 4, {4}},
        {"both: the step between the pairs", V{4, 3, 3, 1}, true, true, 3, {3}},
        {"several fail: the smallest is offending", V{1, 2, 3, 4}, true, true, 2, {2, 3, 4}},
        {"nothing monitored", V{1, 2, 3, 4}, false, false, 0, {}},
        {"a box without a number fails nothing", V{4, std::nullopt, 5, 1}, true, true, 0, {}},
    };
    for (const Case& c : cases) {
        const Monitor::Order o = Monitor::CheckOrder(c.values, {c.high, c.low});
        EXPECT_EQ(o.offending, c.offending) << c.what;
        for (int k = 1; k <= 4; ++k) {
            const bool fails = std::find(c.failing.begin(), c.failing.end(), k) != c.failing.end();
            // Messages are indexed by box number, and boxes that pass must have an empty one.
            EXPECT_EQ(!o.messages[static_cast<std::size_t>(k)].isEmpty(), fails) << c.what << " box " << k;
        }
    }
    const Monitor::Order all = Monitor::CheckOrder(V{1, 2, 3, 4}, {true, true});
    EXPECT_EQ(all.messages[2], QStringLiteral("High Inside must be less than High Outside!"));
    EXPECT_EQ(all.messages[3], QStringLiteral("Low Inside must be less than High Inside!"));
    EXPECT_EQ(all.messages[4], QStringLiteral("Low Outside must be less than Low Inside!"));
}

TEST(MonitorRules, IntervalTexts)
{
    struct Case {
        const char* text;
        qint64 seconds;
        const char* shown;
    };
    // Fields are seconds, minutes and hours counted from the right, but a fourth field is ignored:
    // 1:2:3:4 gives 3600 + 120 + 3 = 3723.
    for (const Case& c : {Case{"00:05", 5, "0:00:05"}, Case{"1:30", 90, "0:01:30"}, Case{"1:00:00", 3600, "1:00:00"},
                          Case{"0", 0, "0:00:00"}, Case{"12", 12, "0:00:12"}, Case{"2.6", 3, "0:00:03"},
                          Case{"abc", 0, "0:00:00"}, Case{"1:2:3:4", 3723, "1:02:03"}, Case{"18:12:15", 65535, "18:12:15"}}) {
        EXPECT_EQ(Monitor::ParseInterval(QLatin1String(c.text)), c.seconds) << c.text;
        EXPECT_EQ(Monitor::FormatInterval(c.seconds), QLatin1String(c.shown)) << c.text;
    }
    // The block holds 16 bits: longer or negative intervals are refused, not cut.
    EXPECT_EQ(Monitor::IntervalWord(65535), 65535);
    EXPECT_EQ(Monitor::IntervalWord(0), 0);
    EXPECT_FALSE(Monitor::IntervalWord(65536));
    // 18:12:16 is 64800 + 720 + 16 = 65536 seconds, one more than a word can hold.
    EXPECT_FALSE(Monitor::IntervalWord(Monitor::ParseInterval(QStringLiteral("18:12:16"))));
    EXPECT_FALSE(Monitor::IntervalWord(Monitor::ParseInterval(QStringLiteral("-5"))));
}

class MonitorRegisters : public sensortest::SensorTest {};

TEST_F(MonitorRegisters, TheBlockAndTheControlLineAsTheirWords)
{
    using sensortest::read;
    using sensortest::write;
    gComm.giRetries = 0;
    sim::ProfileOptions options;
    options.firmware = 0x0100;  // the digital output is fitted up to firmware 1.0
    sim::ModelInstrument& inst = add(4, ModelCode::Pelagix, options);
    // Interval, flags, channel position, sense, then the four limits (-200 as its 16-bit word).
    inst.setRegs(0xFC10, {5, 1, 2, 1, 100, 0xFF38, 300, 0xFFFF});

    Monitor::Block block;
    EXPECT_EQ(Monitor::ReadBlock(4, block), stsOK);
    EXPECT_EQ(block.words, (std::array<qint32, 8>{5, 1, 2, 1, 100, 0xFF38, 300, 0xFFFF}));
    block.words = {65535, 3, 0, 0, 0x8000, 1, 0x7FFF, 0xFFFE};
    // Writing takes a permit for the address, where reading takes the bare address.
    EXPECT_EQ(Monitor::WriteBlock(WritePermitForTests::At(4), block), stsOK);
    EXPECT_EQ(Monitor::WriteControlLine(WritePermitForTests::At(4), true), stsOK);
    EXPECT_TRUE(inst.state.digitalOut);
    EXPECT_EQ(Monitor::WriteControlLine(WritePermitForTests::At(4), false), stsOK);
    EXPECT_FALSE(inst.state.digitalOut);
    // The whole list is compared, so the block must go out as one write of eight words, and an
    // extra or reordered frame fails the test.
    EXPECT_EQ(sent(), (QStringList{read(4, 0xFC10, 8), write(4, 0xFC10, {0xFFFF, 3, 0, 0, 0x8000, 1, 0x7FFF, 0xFFFE}),
                                   write(4, 0xFC20, {1}), write(4, 0xFC20, {0})}));
    EXPECT_EQ(inst.regs(0xFC10, 8), (std::vector<std::uint16_t>{0xFFFF, 3, 0, 0, 0x8000, 1, 0x7FFF, 0xFFFE}));

    // A block that cannot be read hands out nothing.
    failRegisters(4, 0xFC17, 0xFC17);
    // A fault on the last of the eight registers alone is enough to fail the whole read.
    EXPECT_NE(Monitor::ReadBlock(4, block), stsOK);
    EXPECT_EQ(block.words[0], 65535);
    // The failure is reported by the status alone; showing a message is left to the caller.
    EXPECT_TRUE(env.prompts.shown.empty());
}

}  // namespace
