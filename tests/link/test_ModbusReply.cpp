// The judgement of a reply from its bytes alone, as a table: every way a reply can be wrong, in
// the order the checks run, with the status, the log's error line and the counters it moves.

#include "link/Modbus.h"
#include "link/ModbusReply.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

using testsupport::unhex;

namespace {

struct ReplyCase {
    const char* what;
    int replyLength;     // reply data bytes expected
    const char* got;     // the bytes that came back, without CRC when sealed is true
    bool sealed;         // a correct CRC is appended to got
    StatusCode status;
    const char* errorText;
    bool timeout, crcError, dataToCaller;
};

// Requests of function 3 to address 7 with a time-out of 125 ms.
const ReplyCase kCases[] = {
    {"two registers", 5, "07 03 04 12 34 AB CD", true, stsOK, "", false, false, true},
    {"no reply expected", 0, "", false, stsCommFailure, "", false, false, false},
    {"nothing came", 5, "", false, stsCommFailure, "  timeout > 125, received 0 of 5", true, false, false},
    {"three bytes", 5, "07 03 04", false, stsCommFailure, "  timeout > 125, received 3 of 5", true, false, false},
    {"one byte short", 5, "07 03 04 12 34 AB", true, stsTooFewBytes, "** Modbus returned too few bytes ** 4 of 5",
     false, false, true},
    {"one byte long", 5, "07 03 04 12 34 AB CD 00", true, stsTooManyBytes,
     "** Modbus returned too many bytes ** 6 of 5", false, false, true},
    {"another address", 5, "08 03 04 12 34 AB CD", true, stsUnmatchedResponse,
     "** Modbus Unmatched Address Response **", false, false, true},
    // An exception reply has 3 data bytes; it is judged as such only when that is the length
    // expected (otherwise its length tells first).
    {"exception reply", 1, "07 83 02", true, stsErrorResponse, "** Modbus Error Response **", false, false, true},
    {"exception of too few bytes", 5, "07 83 02", true, stsTooFewBytes, "** Modbus returned too few bytes ** 1 of 5",
     false, false, true},
    {"another function", 5, "07 04 04 12 34 AB CD", true, stsUnmatchedResponse, "  unknown modbus error ", false,
     false, true},
    {"address checked before function", 5, "09 10 04 12 34 AB CD", true, stsUnmatchedResponse,
     "** Modbus Unmatched Address Response **", false, false, true},
    {"bad CRC", 5, "07 03 04 12 34 AB CD 00 00", false, stsCRCError, "** Modbus CRC Error **", false, true, true},
};

TEST(ClassifyReply, EveryKindOfReply)
{
    Modbus::BuildCRCTables();
    for (const ReplyCase& c : kCases) {
        SCOPED_TRACE(c.what);
        QByteArray got = unhex(QString::fromLatin1(c.got));
        if (c.sealed)
            got = Modbus::AppendCRC(got);
        const Modbus::ReplyVerdict v = Modbus::ClassifyReply(7, 3, c.replyLength, 125, got);
        EXPECT_EQ(v.status, c.status);
        EXPECT_EQ(v.errorText, QString::fromLatin1(c.errorText));
        EXPECT_EQ(v.timeout, c.timeout);
        EXPECT_EQ(v.crcError, c.crcError);
        EXPECT_EQ(v.dataToCaller, c.dataToCaller);
    }
}

TEST(ClassifyReply, TheExceptionFlagBelongsToTheFunctionAsked)
{
    Modbus::BuildCRCTables();
    // An exception to a write of registers (16 | 0x80), and a flagged reply of another function.
    EXPECT_EQ(Modbus::ClassifyReply(7, 16, 1, 125, Modbus::AppendCRC(unhex("07 90 03"))).status, stsErrorResponse);
    EXPECT_EQ(Modbus::ClassifyReply(7, 16, 1, 125, Modbus::AppendCRC(unhex("07 83 03"))).status,
              stsUnmatchedResponse);
}

}  // namespace
