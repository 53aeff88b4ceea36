/*
 * Checks the register functions of Modbus: how reads and writes are cut into frames, what the
 * caller's buffers hold after success and failure, and how words are turned into bytes, longs and
 * dates. The chunk tests make a call on a simulated instrument, then compare the start and count
 * of each request the bus received with a list. Writes are also checked in the instrument's
 * registers, because a frame can be carried out even when its reply is lost. The conversion tests
 * need no bus; they prefill arrays with odd values so that a touched neighbour shows.
 */
#include "WritePermitForTests.h"
#include "link/Colors.h"
#include "link/DateTime.h"
#include "link/Globals.h"
#include "link/Modbus.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

using testsupport::hex;
using testsupport::unhex;

namespace {

struct Chunk {
    int start;
    int count;
    bool operator==(const Chunk&) const = default;
};

void PrintTo(const Chunk& c, std::ostream* os) { *os << "{" << c.start << ", " << c.count << "}"; }

// The register chunks of the function-3 or function-16 requests the bus received.
std::vector<Chunk> chunks(const sim::Bus& bus, int function)
{
    std::vector<Chunk> out;
    // Repeated tries are in the list too, so a chunk that was retried shows up again.
    for (const auto& r : bus.requests()) {
        if (r.function() != function)
            continue;
        // The start and count follow address and function, high byte first: 07 03 10 60 00 60
        // reads as start 0x1060, count 96. The cast matters because char may be signed, and bytes
        // from 0x80 on would then come out negative.
        const auto b = [&](int i) { return static_cast<std::uint8_t>(r.frame.at(i)); };
        out.push_back({b(2) * 256 + b(3), b(4) * 256 + b(5)});
    }
    return out;
}

// Gives n chunks of equal size whose starts lie step apart: repeat(8, {0x1000, 24}, 24) covers 192
// registers.
std::vector<Chunk> repeat(int n, Chunk first, int step)
{
    std::vector<Chunk> out;
    for (int i = 0; i < n; ++i)
        out.push_back({first.start + i * step, first.count});
    return out;
}

std::vector<Chunk> operator+(std::vector<Chunk> a, const std::vector<Chunk>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An instrument at 7 whose registers from 0x1000 on hold their own offsets.
sim::Instrument& countingInstrument(testsupport::SimEnv& env)
{
    auto& instrument = env.bus.add(7, 3);
    // The added 0x0100 keeps the high byte from being zero, so swapped bytes are noticed: register
    // 0x1005 holds 0x0105, not 0x0501.
    for (int i = 0; i < 512; ++i)
        instrument.setReg(0x1000 + i, static_cast<std::uint16_t>(0x0100 + i));
    return instrument;
}

// Builds the bytes those registers give when read in order, high byte first: two words are 01 00
// 01 01. It has to match countingInstrument.
QByteArray expectedBytes(int words)
{
    QByteArray out;
    for (int i = 0; i < words; ++i) {
        out.append(static_cast<char>((0x0100 + i) >> 8));
        out.append(static_cast<char>((0x0100 + i) & 0xFF));
    }
    return out;
}

TEST(ReadBytes, ChunksOf96RegistersOr24WithARepeater)
{
    for (const bool repeater : {false, true}) {
        testsupport::SimEnv env;
        countingInstrument(env);
        gComm.gbRepeater = repeater;
        QByteArray data = "old";
        // 400 bytes are 200 registers: 96 + 96 + 8, or with a repeater 8 x 24 + 8.
        ASSERT_EQ(Modbus::ReadBytes(7, 0x1000, 400, data, QStringLiteral("Data")), stsOK);
        EXPECT_EQ(data, expectedBytes(200));
        const auto expected = repeater ? repeat(8, {0x1000, 24}, 24) + std::vector<Chunk>{{0x1000 + 192, 8}}
                                       : std::vector<Chunk>{{0x1000, 96}, {0x1000 + 96, 96}, {0x1000 + 192, 8}};
        EXPECT_EQ(chunks(env.bus, 3), expected);
    }
}

TEST(ReadBytes, OddCountAndNothingToRead)
{
    testsupport::SimEnv env;
    countingInstrument(env);
    QByteArray data;
    ASSERT_EQ(Modbus::ReadBytes(7, 0x1000, 5, data, QStringLiteral("Name")), stsOK);
    EXPECT_EQ(chunks(env.bus, 3), (std::vector<Chunk>{{0x1000, 3}}));
    EXPECT_EQ(data, expectedBytes(3).left(5));

    env.bus.clearRequests();
    data = "old";
    EXPECT_EQ(Modbus::ReadBytes(7, 0x1000, 0, data, QStringLiteral("Name")), stsOK);
    EXPECT_TRUE(data.isEmpty());
    EXPECT_TRUE(env.bus.requests().empty());
}

TEST(ReadBytes, FailedChunkEndsTheReadKeepingWhatCameBefore)
{
    testsupport::SimEnv env;
    countingInstrument(env);
    gComm.giRetries = 1;
    // The first chunk's reply, then two silent tries of the second chunk.
    env.bus.pushFault(7, sim::Fault{sim::Fault::Delay, 0, 1, {}});
    // The delay above takes the first request, so these two meet the second chunk: one try and,
    // with giRetries 1, one repeat.
    env.bus.pushFault(7, sim::Fault{sim::Fault::NoReply, 0, 2, {}});
    QByteArray data;
    EXPECT_EQ(Modbus::ReadBytes(7, 0x1000, 400, data, QStringLiteral("Data")), stsCommFailure);
    EXPECT_EQ(data, expectedBytes(96));
    EXPECT_EQ(chunks(env.bus, 3), (std::vector<Chunk>{{0x1000, 96}, {0x1000 + 96, 96}, {0x1000 + 96, 96}}));
}

TEST(ReadRegisters, WordsOnSuccessOnly)
{
    testsupport::SimEnv env;
    countingInstrument(env).setReg(0x1001, 0xFFFF);
    // One element more than is read, to show that the fourth keeps its -7.
    RegisterWords words(4, -7);
    ASSERT_EQ(Modbus::ReadRegisters(7, 0x1000, 3, words, QStringLiteral("Header")), stsOK);
    EXPECT_EQ(words, (RegisterWords{0x0100, 0xFFFF, 0x0102, -7}));

    // Enough silent requests for all tries; clearFaults below drops any that are left.
    env.bus.pushFault(7, sim::Fault{sim::Fault::NoReply, 0, 5, {}});
    RegisterWords untouched(3, 42);
    EXPECT_EQ(Modbus::ReadRegisters(7, 0x1000, 3, untouched, QStringLiteral("Header")), stsCommFailure);
    EXPECT_EQ(untouched, RegisterWords(3, 42));

    // An array too small for the count is refused before anything is sent.
    env.bus.clearFaults();
    env.bus.clearRequests();
    RegisterWords small(2);
    EXPECT_EQ(Modbus::ReadRegisters(7, 0x1000, 3, small, QStringLiteral("Header")), stsException);
    EXPECT_TRUE(env.bus.requests().empty());
}

TEST(WriteBlock, PadsAnOddTextWithABlank)
{
    testsupport::SimEnv env;
    auto& instrument = env.bus.add(7, 3);
    QByteArray data = "ABCDEFG";
    int count = 7;
    ASSERT_EQ(Modbus::WriteBlock(WritePermitForTests::At(7), 0x0200, data, count, QStringLiteral("Name"), false), stsOK);
    const QStringList frames = env.takeRequests();
    ASSERT_EQ(frames.size(), 2);  // the wake-up broadcast, then the write
    EXPECT_EQ(frames[1], hex(Modbus::AppendCRC(unhex("0710020000040841424344454647") + QByteArray(" "))));
    EXPECT_EQ(instrument.regs(0x0200, 4), (std::vector<std::uint16_t>{0x4142, 0x4344, 0x4546, 0x4720}));
    // The caller's variables were used up.
    EXPECT_EQ(count, 0);
    // Bytes already sent are not cut off after the last frame, and the added blank is in the
    // caller's array. Only the count tells that nothing is left.
    EXPECT_EQ(data, QByteArray("ABCDEFG "));
}

TEST(WriteBlock, FramesNeverExceedTheMaximumPacket)
{
    // A frame has 9 bytes besides the data: address, function, start, count, byte count and CRC.
    // So 201 allows (201 - 9) / 2 = 96 registers and 57 allows 24. The upper end is 123 registers,
    // 9 + 246 = 255 bytes, and 10 would give 0 registers, which is raised to 1.
    struct {
        int maxPacket;
        std::vector<Chunk> expected;
    } cases[] = {
        {201, {{0x1000, 96}, {0x1000 + 96, 96}, {0x1000 + 192, 8}}},
        {57, repeat(8, {0x1000, 24}, 24) + std::vector<Chunk>{{0x1000 + 192, 8}}},
        // Larger settings are kept to what one frame can carry; tiny ones to one register.
        {300, {{0x1000, 123}, {0x1000 + 123, 77}}},
        {255, {{0x1000, 123}, {0x1000 + 123, 77}}},
        {10, repeat(200, {0x1000, 1}, 1)},
        {0, repeat(200, {0x1000, 1}, 1)},
    };
    for (const auto& c : cases) {
        testsupport::SimEnv env;
        auto& instrument = env.bus.add(7, 3);
        gComm.giMaxPacket = c.maxPacket;
        QByteArray data = expectedBytes(200);
        int count = 400;
        ASSERT_EQ(Modbus::WriteBlock(WritePermitForTests::At(7), 0x1000, data, count, QStringLiteral("Block"), false), stsOK) << c.maxPacket;
        EXPECT_EQ(chunks(env.bus, 16), c.expected) << c.maxPacket;
        // One register needs 9 + 2 = 11 bytes, so the two smallest settings are exceeded by their
        // frames.
        for (const auto& r : env.bus.requests())
            EXPECT_LE(r.frame.size(), std::max(c.maxPacket, 11));
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(instrument.reg(0x1000 + i), 0x0100 + i) << c.maxPacket << " register " << i;
    }
}

TEST(WriteBlock, FailureStopsShowsTheMessageAndLeavesTheRest)
{
    testsupport::SimEnv env;
    auto& instrument = env.bus.add(7, 3);
    gComm.giRetries = 0;
    env.bus.pushFault(7, sim::Fault{sim::Fault::Delay, 0, 1, {}});
    env.bus.pushFault(7, sim::Fault{sim::Fault::NoReply, 0, 1, {}});
    QByteArray data = expectedBytes(200);
    int count = 400;
    EXPECT_EQ(Modbus::WriteBlock(WritePermitForTests::At(7), 0x1000, data, count, QStringLiteral("Block"), false), stsCommFailure);
    // The first frame stays written (the second too: only its reply was lost), the third was
    // never sent; the caller's variables hold what is left.
    EXPECT_EQ(instrument.reg(0x1000 + 95), 0x0100 + 95);
    EXPECT_EQ(instrument.reg(0x1000 + 192), 0);
    EXPECT_EQ(chunks(env.bus, 16), (std::vector<Chunk>{{0x1000, 96}, {0x1000 + 96, 96}}));
    // Only the confirmed frame is counted off, 400 - 192 = 208. The rest starts with the second
    // frame's bytes, although the instrument has them already, so going on from here writes them
    // once more.
    EXPECT_EQ(count, 208);
    EXPECT_EQ(data, expectedBytes(200).mid(192));
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].title, platform::appTitle() + QStringLiteral(" - Error writing Block to sensor!"));
    EXPECT_EQ(env.prompts.shown[0].text, QStringLiteral("** Communications Failure **"));
    EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Warning);

    // Silent: the same status, no message.
    env.prompts.shown.clear();
    env.bus.pushFault(7, sim::Fault{sim::Fault::NoReply, 0, 1, {}});
    data = "ABCD";
    count = 4;
    EXPECT_EQ(Modbus::WriteBlock(WritePermitForTests::At(7), 0x1000, data, count, QStringLiteral("Block"), true), stsCommFailure);
    EXPECT_TRUE(env.prompts.shown.empty());
}

TEST(WriteRegisters, OneFrameOfLow16Bits)
{
    testsupport::SimEnv env;
    auto& instrument = env.bus.add(7, 3);
    // Values are rounded half to even and cut to 16 bits: 1.5 and 2.5 both give 2, -1 gives
    // 0xFFFF, 65539 gives 3.
    ASSERT_EQ(Modbus::WriteRegisters(WritePermitForTests::At(7), 0x0300, QStringLiteral("Rate"), {1.5, 2.5, -1, 65536 + 3, 300.4}), stsOK);
    EXPECT_EQ(instrument.regs(0x0300, 5), (std::vector<std::uint16_t>{2, 2, 0xFFFF, 3, 300}));
    EXPECT_EQ(env.takeRequests().value(1),
              hex(Modbus::AppendCRC(unhex("0710030000050A00020002FFFF0003012C"))));
}

TEST(WriteRegisters, OversizedWrites)
{
    // 123 registers make the largest frame, 9 + 246 = 255 bytes. Beyond that nothing is sent and
    // the write is not split, unlike in WriteBlock. The refusal has two statuses,
    // stsRequestTooLarge at 124 and 202 and stsException at 203, so a caller must not test for one
    // alone.
    struct {
        int values;
        StatusCode status;
        int framesSent;
    } cases[] = {{123, stsOK, 1}, {124, stsRequestTooLarge, 0}, {202, stsRequestTooLarge, 0}, {203, stsException, 0}};
    for (const auto& c : cases) {
        testsupport::SimEnv env;
        env.bus.add(7, 3);
        gComm.giRetries = 0;
        EXPECT_EQ(Modbus::WriteRegisters(WritePermitForTests::At(7), 0, QStringLiteral("Big"), std::vector<double>(c.values, 1.0)), c.status)
            << c.values;
        EXPECT_EQ(static_cast<int>(chunks(env.bus, 16).size()), c.framesSent) << c.values;
    }
    // Values that are no 32-bit integer.
    testsupport::SimEnv env;
    // One bad value refuses the whole write; the 1 in front of it is not sent either.
    EXPECT_EQ(Modbus::WriteRegisters(WritePermitForTests::At(7), 0, QStringLiteral("Bad"), {1, 3e10}), stsException);
    EXPECT_EQ(Modbus::WriteRegisters(WritePermitForTests::At(7), 0, QStringLiteral("Bad"), {std::nan("")}), stsException);
    EXPECT_TRUE(env.line.written().isEmpty());
}

TEST(WriteRegistersOp, BracketPointerAndMessage)
{
    testsupport::SimEnv env;
    env.bus.add(7, 3);
    gLogging.gbLogToWindow = true;
    env.desktop.setPointer(platform::Pointer::Default);
    env.desktop.pointerHistory.clear();
    ASSERT_EQ(Modbus::WriteRegistersOp(WritePermitForTests::At(7), 0x0300, QStringLiteral("Cont Rate"), {5}), stsOK);
    EXPECT_EQ(env.log.texts(Colors::LogMagenta),
              (QStringList{QStringLiteral("<<<<< Cont Rate <<<<<"), QStringLiteral(">>>>> Cont Rate >>>>>")}));
    EXPECT_EQ(env.desktop.pointerHistory,
              (std::vector<platform::Pointer>{platform::Pointer::Hourglass, platform::Pointer::Default}));
    EXPECT_TRUE(env.prompts.shown.empty());
    EXPECT_FALSE(gBusy.gbModbusOpActive);

    gComm.giRetries = 0;
    env.bus.pushFault(7, sim::Fault{sim::Fault::NoReply, 0, 1, {}});
    EXPECT_EQ(Modbus::WriteRegistersOp(WritePermitForTests::At(7), 0x0300, QStringLiteral("Cont Rate"), {5}), stsCommFailure);
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].title, platform::appTitle() + QStringLiteral(" - Cont Rate"));
    EXPECT_EQ(env.prompts.shown[0].text, QStringLiteral("** Communications Failure **"));
    // The bracket is closed after a failure as well; a flag left set would make later waits run to
    // their limit.
    EXPECT_FALSE(gBusy.gbModbusOpActive);
}

TEST(WriteWords, SendsLow16BitsOfACopy)
{
    testsupport::SimEnv env;
    auto& instrument = env.bus.add(7, 3);
    const RegisterWords words{-1, 0x12345, 7};
    ASSERT_EQ(Modbus::WriteWords(WritePermitForTests::At(7), 0x0400, 3, words, QStringLiteral("Gains"), false), stsOK);
    EXPECT_EQ(instrument.regs(0x0400, 3), (std::vector<std::uint16_t>{0xFFFF, 0x2345, 7}));
    // The caller's words stay as they were, whereas WordsToBytes reduces its argument in place.
    EXPECT_EQ(words, (RegisterWords{-1, 0x12345, 7}));
    EXPECT_EQ(chunks(env.bus, 16), (std::vector<Chunk>{{0x0400, 3}}));

    // A count beyond the array sends nothing (not blanks).
    env.bus.clearRequests();
    EXPECT_EQ(Modbus::WriteWords(WritePermitForTests::At(7), 0x0400, 4, words, QStringLiteral("Gains"), true), stsException);
    EXPECT_TRUE(env.bus.requests().empty());
}

TEST(RegisterConversions, BytesAndWords)
{
    RegisterWords words{-1, 70000, 5};
    // 70000 - 65536 = 4464, which is the 11 70 in the bytes.
    EXPECT_EQ(hex(Modbus::WordsToBytes(2, words)), QStringLiteral("FF FF 11 70"));
    EXPECT_EQ(words, (RegisterWords{65535, 4464, 5}));  // reduced in place; the third untouched
    // A count beyond the array and a count of zero both give no bytes, so an empty result does not
    // tell them apart.
    EXPECT_TRUE(Modbus::WordsToBytes(4, words).isEmpty());
    EXPECT_TRUE(Modbus::WordsToBytes(0, words).isEmpty());

    RegisterWords out(3, -5);
    Modbus::BytesToWords(unhex("0102FFFE07"), out);  // the odd last byte is ignored
    EXPECT_EQ(out, (RegisterWords{0x0102, 0xFFFE, -5}));
    RegisterWords one(1);
    Modbus::BytesToWords(unhex("01020304"), one);  // never resized
    EXPECT_EQ(one, RegisterWords{0x0102});
}

TEST(RegisterConversions, RegisterLong)
{
    // The low word comes first: 123456789 is 0x075BCD15, so 0xCD15 = 52501 goes to the first
    // register and 0x075B = 1883 to the next. Negative values use two's complement, so -1 fills
    // both words.
    struct {
        qint64 value;
        qint32 low, high;
        qint32 readBack;
    } cases[] = {
        {-1, 65535, 65535, -1},
        {0, 0, 0, 0},
        {65536, 0, 1, 65536},
        {-2147483648LL, 0, 32768, -2147483647 - 1},
        {2147483647, 65535, 32767, 2147483647},
        {-65537, 65535, 65534, -65537},
        {123456789, 52501, 1883, 123456789},
    };
    for (const auto& c : cases) {
        RegisterWords words(3, 9);
        Modbus::LongToRegisters(words, 1, c.value);
        EXPECT_EQ(words, (RegisterWords{9, c.low, c.high})) << c.value;
        EXPECT_EQ(Modbus::RegistersToLong(words, 1), c.readBack) << c.value;
    }
}

TEST(RegisterConversions, PackedDateTime)
{
    // The first word is second + 64 x minute + 4096 x (hour mod 16). The second is hour / 16 + 2 x
    // day + 64 x month + 1024 x (year - 2000), so hour 17 puts 1 in the hour part of each word. 1
    // January 2010 gives 2 + 64 + 10240 = 10306. Six bits for the year reach from 2000 to 2063.
    struct {
        const char* name;
        double value;
        qint32 first, second;
    } cases[] = {
        {"before 1990", DateTime::FromParts(1989, 12, 31, 23, 59, 59), 0, 0},
        {"1 Jan 2010", DateTime::FromParts(2010, 1, 1), 0, 10306},
        {"14 Mar 2026 09:26:53", DateTime::FromParts(2026, 3, 14, 9, 26, 53), 53 + 64 * 26 + 4096 * 9,
         2 * 14 + 64 * 3 + 1024 * 26},
        {"hour 17", DateTime::FromParts(2001, 2, 3, 17, 0, 0), 4096 * 1, 1 + 2 * 3 + 64 * 2 + 1024 * 1},
        {"last second of 2063", DateTime::FromParts(2063, 12, 31, 23, 59, 59), 59 + 64 * 59 + 4096 * 7,
         1 + 2 * 31 + 64 * 12 + 1024 * 63},
        // Years the two words cannot hold are the empty date, never a wrapped year.
        {"1995", DateTime::FromParts(1995, 6, 1), 0, 0},
        {"2064", DateTime::FromParts(2064, 1, 1), 0, 0},
        {"empty", 0, 0, 0},
        // Rounded to the second.
        {"half second", DateTime::FromParts(2010, 1, 1) + 0.6 / 86400, 1, 10306},
    };
    for (const auto& c : cases) {
        // Filled with 77, so a refused date has to write its two zeros.
        RegisterWords words(2, 77);
        Modbus::DateToRegisters(words, 0, c.value);
        EXPECT_EQ(words, (RegisterWords{c.first, c.second})) << c.name;
        // A zero pair no longer holds the date it came from, so it is not converted back.
        if (c.first || c.second) {
            // Dates count in days, so the tolerance is 0.6 of a second; the half second case is
            // stored 0.4 seconds late.
            EXPECT_NEAR(Modbus::RegistersToDate(words, 0), c.value, 0.6 / 86400) << c.name;
        }
    }
}

TEST(RegisterConversions, PackedDateTimeDecodesLeniently)
{
    const auto decode = [](int first, int second) {
        return Modbus::RegistersToDate(RegisterWords{first, second}, 0);
    };
    // Only the hour's fifth bit goes into this word; the caller puts the lower four into the first
    // one as 4096 x (hour mod 16).
    const auto packed = [](int year, int month, int day, int hour) {
        return (hour / 16) + 2 * day + 64 * month + 1024 * (year - 2000);
    };
    EXPECT_EQ(decode(0, 0), 0);
    EXPECT_EQ(decode(0, packed(2045, 7, 4, 0)), DateTime::FromParts(2045, 7, 4));
    // Month 0 is December of the year before, month 13 January of the next.
    EXPECT_EQ(decode(0, packed(2010, 0, 5, 0)), DateTime::FromParts(2009, 12, 5));
    EXPECT_EQ(decode(0, packed(2010, 13, 5, 0)), DateTime::FromParts(2011, 1, 5));
    // Day 0 is the last day of the month before; hours past 23 run into the next day.
    EXPECT_EQ(decode(0, packed(2010, 3, 0, 0)), DateTime::FromParts(2010, 2, 28));
    // Hour 30 is split into 16 here and 14 in the first word; 31 March plus 30 hours is 1 April,
    // 6:00.
    EXPECT_DOUBLE_EQ(decode(4096 * 14, packed(2010, 3, 31, 30)), DateTime::FromParts(2010, 4, 1, 6));
    // Minutes and seconds up to 63.
    EXPECT_DOUBLE_EQ(decode(63 + 64 * 63, packed(2010, 3, 1, 0)), DateTime::FromParts(2010, 3, 1, 1, 4, 3));
}

}  // namespace
