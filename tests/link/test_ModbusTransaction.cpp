/*
 * Runs whole Modbus exchanges against a simulated serial line, bus and clock, and checks what each
 * leaves behind: status, reply bytes, log lines, per-address counters, elapsed time and activity
 * lights. The CRC is checked first, because the framing of the exchanges rests on it. Each
 * exchange test builds its own SimEnv, adds an instrument where one should answer, queues a fault
 * for the coming request, and then calls ModbusTransaction. Results are read partly from the
 * globals gAddress and gQuery, so they must be examined before another exchange or environment
 * replaces them.
 */
#include "WritePermitForTests.h"
#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Modbus.h"

#include "Crc.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

using testsupport::hex;
using testsupport::unhex;

namespace {

TEST(ModbusCrc, CheckValueAndByteOrder)
{
    // No SimEnv is made in this test, so the tables are built here before the first CRC is taken.
    Modbus::BuildCRCTables();
    // The nine digits are the customary check input for CRC algorithms: the Modbus CRC of them is
    // 0x4B37, and it goes on the wire low byte first, hence 37 4B.
    const QByteArray framed = Modbus::AppendCRC(QByteArrayLiteral("123456789"));
    EXPECT_EQ(hex(framed.right(2)), QStringLiteral("37 4B"));
    // A read of two registers at 0 from address 7, as any Modbus master frames it.
    EXPECT_EQ(hex(Modbus::AppendCRC(unhex("070300000002"))), QStringLiteral("07 03 00 00 00 02 C4 6D"));
    // The tables agree with the bitwise definition over every byte value.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    EXPECT_EQ(Modbus::AppendCRC(all), sim::withCrc(all));
    // Every length a frame can have, and every start in a longer array, agree with it too (the
    // bytes are taken several at a time, the last few one by one).
    QByteArray bytes;
    // 151 is odd, so the sequence passes through all 256 byte values before it repeats: 7, 158, 53
    // and so on. Neighbouring bytes differ, so a byte skipped or taken in the wrong order changes
    // the CRC.
    for (int i = 0; i < 300; ++i)
        bytes.append(static_cast<char>((i * 151 + 7) & 0xFF));
    // Length 0 is included: the frame is then nothing but its CRC. The upper end goes past the 255
    // bytes of the longest frame a transaction sends.
    for (qsizetype length = 0; length <= 260; ++length) {
        const QByteArray framed = sim::withCrc(bytes.left(length));
        ASSERT_EQ(Modbus::AppendCRC(bytes.left(length)), framed) << length;
        // The start moves through offsets 0 to 4 as the length grows; length 7, for example,
        // starts at 2. With foreign bytes before and after the frame, CrcMatches passes only if it
        // keeps to the given start and size.
        const qsizetype at = length % 5;
        const QByteArray inside = bytes.left(at) + framed + bytes.left(3);
        EXPECT_TRUE(Modbus::CrcMatches(inside, at, framed.size())) << length;
        // An empty frame has no byte before its CRC to damage; at length 0 the index below would
        // be -1.
        if (length == 0)
            continue;
        // One bit of the last byte before the CRC changed.
        QByteArray broken = inside;
        // A CRC detects every single-bit error, so this mismatch is certain and not merely likely.
        broken[at + length - 1] = static_cast<char>(broken[at + length - 1] ^ 0x01);
        EXPECT_FALSE(Modbus::CrcMatches(broken, at, framed.size())) << length;
    }
}

// A read of two registers at 0x0010 from address 7: 5 reply data bytes (count + 4).
const QByteArray kRead2 = unhex("00100002");

// One fault and all that it should cause. replyLength leaves out address, function and CRC, so 5
// stands for a frame of 9 bytes. replyWritten tells whether the caller's buffer is changed, which
// also happens for many replies that are judged bad.
struct FaultCase {
    const char* name;
    sim::Fault fault;
    int replyLength;
    StatusCode status;
    const char* errorText;  // the error line, empty for none
    double timeouts, crcErrors;
    bool replyWritten;
};

class TransactionFaults : public ::testing::TestWithParam<FaultCase> {};

// The reply buffer starts with a marker text, so a buffer left alone can be told from one that was
// filled. Whatever the fault, one call counts one packet and no retry, and any status but stsOK
// counts exactly one error; time-outs and CRC errors are counted besides that.
TEST_P(TransactionFaults, StatusTextCountersAndReply)
{
    const FaultCase& c = GetParam();
    testsupport::SimEnv env;
    auto& instrument = env.bus.add(7, 3);
    instrument.setRegs(0x10, {0x1234, 0xABCD});
    env.bus.pushFault(7, c.fault);

    QByteArray reply = QByteArrayLiteral("untouched");
    const StatusCode status = Modbus::ModbusTransaction(7, 3, kRead2, reply, c.replyLength, 125);

    EXPECT_EQ(status, c.status);
    const QStringList errors = env.log.texts(Colors::LogRed);
    // An empty text means that no red line at all may appear, not that an empty one is logged.
    if (*c.errorText) {
        ASSERT_EQ(errors.size(), 1) << errors.join('|').toStdString();
        EXPECT_EQ(errors[0], QString::fromLatin1(c.errorText));
    } else {
        EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    }
    const ModbusStats& s = gAddress.gtModbusStats[7];
    EXPECT_EQ(s.Packets, 1);
    EXPECT_EQ(s.Errors, status == stsOK ? 0 : 1);
    EXPECT_EQ(s.Timeouts, c.timeouts);
    EXPECT_EQ(s.CrcErrors, c.crcErrors);
    EXPECT_EQ(s.Retries, 0);
    EXPECT_EQ(reply != QByteArrayLiteral("untouched"), c.replyWritten);
    if (status == stsOK) {
        // The caller gets the data without address, function and CRC: the byte count 04, then both
        // registers, high byte first.
        EXPECT_EQ(hex(reply), QStringLiteral("04 12 34 AB CD"));
    }
}

// The meaning of param depends on the kind: for Delay and Split it is a time in milliseconds.
// Fields not set here keep the defaults of sim::Fault.
sim::Fault fault(sim::Fault::Kind kind, int param = 0)
{
    sim::Fault f;
    f.kind = kind;
    f.param = param;
    return f;
}

// Two ways of counting appear in the texts. A time-out line gives the raw bytes received, while
// the too few and too many lines give data bytes, which is the frame less 4. So three raw bytes
// are a time-out with "3 of 5", but four make a frame without data, "0 of 5", and move no time-out
// counter.
const FaultCase kFaultCases[] = {
    {"NoFault", fault(sim::Fault::Delay, 0), 5, stsOK, "", 0, 0, true},
    {"NoReply", fault(sim::Fault::NoReply), 5, stsCommFailure, "  timeout > 125, received 0 of 5", 1, 0, false},
    {"ThreeBytes", fault(sim::Fault::ThreeBytes), 5, stsCommFailure, "  timeout > 125, received 3 of 5", 1, 0, false},
    {"ShortData", fault(sim::Fault::ShortData), 5, stsTooFewBytes, "** Modbus returned too few bytes ** 4 of 5", 0, 0, true},
    {"LongData", fault(sim::Fault::LongData), 5, stsTooManyBytes, "** Modbus returned too many bytes ** 6 of 5", 0, 0, true},
    {"OtherAddress", fault(sim::Fault::OtherAddress), 5, stsUnmatchedResponse, "** Modbus Unmatched Address Response **", 0, 0, true},
    // An exception reply carries one data byte: to a longer read it is "too few bytes".
    {"ExceptionToLongerRead", fault(sim::Fault::Exception, 2), 5, stsTooFewBytes, "** Modbus returned too few bytes ** 1 of 5", 0, 0, true},
    {"ExceptionOfOneByte", fault(sim::Fault::Exception, 2), 1, stsErrorResponse, "** Modbus Error Response **", 0, 0, true},
    {"WrongFunction", fault(sim::Fault::WrongFunction), 5, stsUnmatchedResponse, "  unknown modbus error ", 0, 0, true},
    {"BadCrc", fault(sim::Fault::BadCrc), 5, stsCRCError, "** Modbus CRC Error **", 0, 1, true},
    {"LateButInTime", fault(sim::Fault::Delay, 100), 5, stsOK, "", 0, 0, true},
    {"TooLate", fault(sim::Fault::Delay, 200), 5, stsCommFailure, "  timeout > 125, received 0 of 5", 1, 0, false},
    // Reply of exactly 4 bytes (address, function, CRC) to a request expecting 5 data bytes.
    {"FourBytes", sim::Fault{sim::Fault::Raw, 0, 1, sim::withCrc(unhex("0703"))}, 5, stsTooFewBytes, "** Modbus returned too few bytes ** 0 of 5", 0, 0, true},
};

// The name of each case becomes part of the test's name, so it must be unique and made of letters
// and digits only, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Modbus, TransactionFaults, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A read of 4 registers: a 13-byte reply, whose first half (6 bytes) is enough to lengthen the
// deadline once by half the time-out (125 -> 187.5, rounded to 188 ms... 125 + 62).
TEST(ModbusTransaction, SplitReplyLengthensTheDeadlineOnce)
{
    // The second half at 150 ms falls between the first deadline of 125 and the lengthened one of
    // 187, so it is accepted; at 250 ms it misses both.
    struct {
        int secondHalfMs;
        StatusCode status;
    } cases[] = {{150, stsOK}, {250, stsTooFewBytes}};
    for (const auto& c : cases) {
        testsupport::SimEnv env;
        env.bus.add(7, 3);
        env.bus.pushFault(7, fault(sim::Fault::Split, c.secondHalfMs));
        QByteArray reply;
        EXPECT_EQ(Modbus::ModbusTransaction(7, 3, unhex("00000004"), reply, 9, 125), c.status);
        if (c.status == stsOK) {
            // A time above 125 proves that the reply was completed only thanks to the longer
            // deadline.
            EXPECT_GT(gQuery.glLastReplyMs, 125);
            EXPECT_LT(gQuery.glLastReplyMs, 187);
        } else {
            // The wait ended at the lengthened deadline: 125 + 62 ms.
            EXPECT_EQ(gQuery.glLastReplyMs, 187);
            // Six bytes had come; less address, function and CRC that leaves 2 of the 9 expected.
            EXPECT_EQ(env.log.texts(Colors::LogRed).value(0),
                      QStringLiteral("** Modbus returned too few bytes ** 2 of 9"));
        }
    }
}

// Four bytes, unlike the six of the split reply, do not lengthen the deadline. The status would be
// the same either way, so the wait of exactly 125 ms is what shows it.
TEST(ModbusTransaction, ShortReplyUnderFiveBytesIsNotWaitedFor)
{
    testsupport::SimEnv env;
    env.bus.add(7, 3);
    env.bus.pushFault(7, sim::Fault{sim::Fault::Raw, 0, 1, unhex("07 03 08 00")});
    QByteArray reply;
    EXPECT_EQ(Modbus::ModbusTransaction(7, 3, unhex("00000004"), reply, 9, 125), stsTooFewBytes);
    EXPECT_EQ(gQuery.glLastReplyMs, 125);
}

TEST(ModbusTransaction, StrayBytesBeforeARequestAreDiscarded)
{
    testsupport::SimEnv env;
    env.bus.add(7, 3).setRegs(0x10, {1, 2});
    env.bus.pushFault(7, fault(sim::Fault::Noise, 5));
    QByteArray reply;
    ASSERT_EQ(Modbus::ModbusTransaction(7, 3, kRead2, reply, 5, 125), stsOK);
    // The clock must move on so that the noise is already waiting on the line when the second
    // request starts.
    env.clock.advanceMs(50);  // the stray bytes arrive after the reply
    env.line.inject(unhex("FF FE"));
    ASSERT_EQ(Modbus::ModbusTransaction(7, 3, kRead2, reply, 5, 125), stsOK);
    // Had the stray bytes been kept, the second reply would begin with one of them instead of
    // address 7 and could not be stsOK.
    EXPECT_EQ(hex(reply), QStringLiteral("04 00 01 00 02"));
}

// Nobody answers address 0, so stsCommFailure is the normal outcome here: no error is counted,
// nothing is logged in red, and the reply buffer stays as it was. The wait still has to last its
// full 82 ms.
TEST(ModbusTransaction, BroadcastWaitsTheFullTimeAndCountsNoError)
{
    testsupport::SimEnv env;
    env.bus.add(7, 3);
    QByteArray reply = QByteArrayLiteral("x");
    const qint64 before = env.clock.ms();
    EXPECT_EQ(Modbus::ModbusTransaction(0, 64, {}, reply, 0, 82), stsCommFailure);
    EXPECT_GE(env.clock.ms() - before, 82);
    EXPECT_EQ(gQuery.glLastReplyMs, 82);
    EXPECT_EQ(gAddress.gtModbusStats[0].Packets, 1);
    EXPECT_EQ(gAddress.gtModbusStats[0].Errors, 0);
    EXPECT_TRUE(env.log.texts(Colors::LogRed).isEmpty());
    EXPECT_EQ(reply, QByteArrayLiteral("x"));
    EXPECT_EQ(env.takeRequests(), QStringList{hex(Modbus::AppendCRC(unhex("0040")))});
}

TEST(ModbusTransaction, OversizedFramesAreRefusedBeforeSending)
{
    // The first pair makes the request too long, 252 + 4 = 256 bytes; in the second the request is
    // short but the reply expected would be too long. Both are refused with nothing written, yet
    // they count as a packet and an error.
    for (const auto& [dataLength, replyLength] : {std::pair{252, 5}, std::pair{4, 252}}) {
        testsupport::SimEnv env;
        env.bus.add(7, 3);
        QByteArray reply;
        EXPECT_EQ(Modbus::ModbusTransaction(WritePermitForTests::At(7), 16, QByteArray(dataLength, '\0'), reply, replyLength, 125),
                  stsRequestTooLarge);
        EXPECT_TRUE(env.line.written().isEmpty());
        EXPECT_EQ(gAddress.gtModbusStats[7].Packets, 1);
        EXPECT_EQ(gAddress.gtModbusStats[7].Errors, 1);
        EXPECT_EQ(env.log.texts(Colors::LogRed), QStringList{QStringLiteral("Modbus Request Too Large")});
    }
    // The largest frames that fit: 251 data bytes (255 with address, function and CRC).
    testsupport::SimEnv env;
    QByteArray reply;
    // No instrument is on this bus, so the call ends in a time-out. That status, and not
    // stsRequestTooLarge, shows that 251 passes the size check for both request and reply.
    EXPECT_EQ(Modbus::ModbusTransaction(WritePermitForTests::At(7), 16, QByteArray(251, '\0'), reply, 251, 10), stsCommFailure);
    EXPECT_EQ(env.line.written().size(), 255);
}

TEST(ModbusTransaction, PortFailuresAreExceptionsWithTheirOwnText)
{
    {
        testsupport::SimEnv env;
        env.line.close();
        QByteArray reply;
        EXPECT_EQ(Modbus::ModbusTransaction(7, 3, kRead2, reply, 5, 125), stsException);
        EXPECT_EQ(env.log.texts(Colors::LogRed), QStringList{QStringLiteral("The serial port is not open")});
        EXPECT_EQ(gAddress.gtModbusStats[7].Errors, 1);
    }
    {
        testsupport::SimEnv env;
        env.line.failWrites(QStringLiteral("Input/output error"));
        QByteArray reply;
        EXPECT_EQ(Modbus::ModbusTransaction(7, 3, kRead2, reply, 5, 125), stsException);
        EXPECT_EQ(env.log.texts(Colors::LogRed), QStringList{QStringLiteral("Input/output error")});
        EXPECT_EQ(gAddress.gtModbusStats[7].Errors, 1);
    }
    {
        // The port fails while the reply is awaited (its adapter pulled out): the failure with its
        // own text, at once, and no time-out.
        testsupport::SimEnv env;
        env.bus.add(7, 3);
        // The instrument stays silent, so only the failing read can end the wait before the
        // deadline.
        env.bus.pushFault(7, fault(sim::Fault::NoReply));
        env.line.failReads(QStringLiteral("No such device"));
        QByteArray reply = QByteArrayLiteral("untouched");
        EXPECT_EQ(Modbus::ModbusTransaction(7, 3, kRead2, reply, 5, 125), stsException);
        EXPECT_EQ(env.log.texts(Colors::LogRed), QStringList{QStringLiteral("No such device")});
        EXPECT_EQ(gAddress.gtModbusStats[7].Errors, 1);
        EXPECT_EQ(gAddress.gtModbusStats[7].Timeouts, 0);
        EXPECT_EQ(reply, QByteArrayLiteral("untouched"));
        EXPECT_LT(env.clock.ms(), 125);
    }
    {
        testsupport::SimEnv env;
        QByteArray reply;
        // 256 does not fit the single address byte of a frame, so the call fails before anything
        // is written.
        EXPECT_EQ(Modbus::ModbusTransaction(256, 3, kRead2, reply, 5, 125), stsException);
        EXPECT_TRUE(env.line.written().isEmpty());
    }
}

TEST(ModbusTransaction, LogsSentAndGotLinesInHex)
{
    testsupport::SimEnv env;
    gLogging.gbLogToWindow = true;
    env.bus.add(7, 3).setRegs(0x10, {0x0A00, 0x00FF});
    QByteArray reply;
    ASSERT_EQ(Modbus::ModbusTransaction(7, 3, kRead2, reply, 5, 125), stsOK);
    const QStringList lines = env.log.texts(Colors::LogDarkGreen);
    ASSERT_EQ(lines.size(), 2);
    // Bytes are logged in hex without leading zeros, each followed by a space. The 8 counts the
    // six request bytes and the CRC.
    EXPECT_EQ(lines[0], QStringLiteral("  sent 8: 7 3 0 10 0 2 C5 A8 "));
    // The milliseconds in the middle of the line are not fixed by the test, so only its start and
    // its end are compared.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("  got  9 of 9 in "))) << lines[1].toStdString();
    const QByteArray expected = Modbus::AppendCRC(unhex("0703040A0000FF"));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" ms:") + Modbus::HexDump(expected))) << lines[1].toStdString();
    EXPECT_TRUE(Modbus::HexDump(expected).startsWith(QStringLiteral("7 3 4 A 0 0 FF ")));
    // Window logging off: nothing but errors.
    gLogging.gbLogToWindow = false;
    env.log.clear();
    ASSERT_EQ(Modbus::ModbusTransaction(7, 3, kRead2, reply, 5, 125), stsOK);
    EXPECT_TRUE(env.log.lines.empty());
}

TEST(ModbusTransaction, ActivityLights)
{
    using Led = testsupport::RecordingMainWindow::Led;
    testsupport::SimEnv env;
    env.bus.add(7, 3);
    QByteArray reply;
    ASSERT_EQ(Modbus::ModbusTransaction(7, 3, kRead2, reply, 5, 125), stsOK);
    // The list is compared whole and in order: transmit light on, transmit light off, then the
    // other light green for the reply.
    EXPECT_EQ(env.main.leds, (std::vector<Led>{{0, 1, Colors::RGB(255, 192, 128)},
                                               {0, 1, Colors::ButtonFace},
                                               {1, 2, Colors::RGB(0, 255, 0)}}));
    // A silent instrument: the transmit light goes off after 150 ms, and again at the end.
    env.main.leds.clear();
    env.bus.pushFault(7, fault(sim::Fault::NoReply));
    // The time-out of 300 ms is longer than the 150 ms after which the light goes off, so both
    // switch-offs can be seen separately.
    ASSERT_EQ(Modbus::ModbusTransaction(7, 3, kRead2, reply, 5, 300), stsCommFailure);
    EXPECT_EQ(env.main.leds, (std::vector<Led>{{0, 1, Colors::RGB(255, 192, 128)},
                                               {0, 1, Colors::ButtonFace},
                                               {0, 1, Colors::ButtonFace}}));
}

}  // namespace
