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

// ---- The replies each address owes ------------------------------------------------------------

namespace owedtest {

Modbus::OwedReply req(const char* frameWithoutCrc, int replyLength, qint64 sentMs = 0)
{
    Modbus::OwedReply r;
    r.frame = Modbus::AppendCRC(unhex(QString::fromLatin1(frameWithoutCrc)));
    r.replyLength = replyLength;
    r.sentMs = sentMs;
    r.timeoutMs = 125;
    return r;
}

QByteArray sealed(const char* bytes) { return Modbus::AppendCRC(unhex(QString::fromLatin1(bytes))); }

// Reads of 2 registers at 0x10 and 0x20 (5 data bytes), a write of one register at 0x30 and 0x40.
const char* const kReadA = "07 03 00 10 00 02";
const char* const kReadB = "07 03 00 20 00 02";
const char* const kWriteC = "07 10 00 30 00 01 02 11 11";
const char* const kWriteD = "07 10 00 40 00 01 02 22 22";

struct ScanCase {
    const char* what;
    std::vector<Modbus::OwedReply> owedBefore;  // asked before the request in hand
    Modbus::OwedReply request;
    QByteArray came;
    bool answered;
    const char* answer;   // hex of the frame taken, when answered
    int settledOthers;    // replies to other requests put aside
    int stillOwed;        // by address 7 afterwards
    const char* rest;     // bytes that were nobody's reply ("all": everything that came)
};

}  // namespace owedtest

// What comes while a request waits, read frame by frame: each whole reply settles the oldest owed
// request it can answer and everything asked before it; the request's reply is taken only when
// that oldest request is the request itself or an earlier copy of it.
TEST(OwedReplies, EachFrameAnswersTheOldestRequestItCanAnswer)
{
    using namespace owedtest;
    Modbus::BuildCRCTables();
    const QByteArray a = sealed("07 03 04 00 10 00 11");
    const QByteArray b = sealed("07 03 04 00 20 00 21");
    const QByteArray ex = sealed("07 83 02");
    const ScanCase cases[] = {
        {"nothing owed, its reply", {}, req(kReadB, 5), b, true, "07 03 04 00 20 00 21", 0, 0, ""},
        {"noise before it", {}, req(kReadB, 5), unhex("FF 00") + b, true, "07 03 04 00 20 00 21", 0, 0, "FF 00"},
        {"an exception is a whole reply", {}, req(kReadB, 5), ex, true, "07 83 02", 0, 0, ""},
        {"another read's late reply first: put aside, then its own", {req(kReadA, 5)}, req(kReadB, 5), a + b, true,
         "07 03 04 00 20 00 21", 1, 0, ""},
        // Read A's reply was lost: B's own reply is taken for A's, and B is still owed.
        {"a reply that may be another's is never taken", {req(kReadA, 5)}, req(kReadB, 5), b, false, "", 1, 1, ""},
        {"an earlier copy's reply is the same answer, the copy still owed", {req(kReadB, 5)}, req(kReadB, 5), b, true,
         "07 03 04 00 20 00 21", 0, 1, ""},
        {"both copies' replies: one answer, nothing owed", {req(kReadB, 5)}, req(kReadB, 5), b + b, true,
         "07 03 04 00 20 00 21", 0, 0, ""},
        {"a late echo of another write, then its own", {req(kWriteC, 4)}, req(kWriteD, 4),
         sealed("07 10 00 30 00 01") + sealed("07 10 00 40 00 01"), true, "07 10 00 40 00 01", 1, 0, ""},
        {"an echo of another write is not its own", {}, req(kWriteD, 4), sealed("07 10 00 30 00 01"), false, "", 0, 1,
         "all"},
        {"a read's reply with a wrong byte count is nobody's", {}, req(kReadB, 5), sealed("07 03 05 00 20 00 21"),
         false, "", 0, 1, "all"},
        {"half a reply is held back", {}, req(kReadB, 5), b.left(4), false, "", 0, 1, "07 03 04 00"},
        // A write asked between two copies may have changed the answer: the earlier copy's reply
        // is put aside, and the request waits for its own.
        {"an earlier copy's reply with a write asked between is another's", {req(kReadB, 5), req(kWriteC, 4)},
         req(kReadB, 5), b, false, "", 1, 2, ""},
        {"an earlier copy's reply with a read asked between is the same answer", {req(kReadB, 5), req(kReadA, 5)},
         req(kReadB, 5), b, true, "07 03 04 00 20 00 21", 0, 2, ""},
        // An exception names only its address and function.
        {"an exception another owed read may have sent is nobody's and settles nothing", {req(kReadA, 5)},
         req(kReadB, 5), ex, false, "", 0, 2, "all"},
        {"an exception of a function only the request was asked answers it", {req(kWriteC, 4)}, req(kReadB, 5), ex,
         true, "07 83 02", 0, 0, ""},
        {"an exception only an earlier write can have sent settles that write", {req(kWriteC, 4)}, req(kReadB, 5),
         sealed("07 90 02"), false, "", 1, 1, ""},
        {"an exception to an earlier copy is the same answer", {req(kReadB, 5)}, req(kReadB, 5), ex, true,
         "07 83 02", 0, 1, ""},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.what);
        Modbus::OwedReplies owed;
        for (const Modbus::OwedReply& r : c.owedBefore)
            owed.sent(r);
        owed.sent(c.request);
        Modbus::ReplyScanner scanner(owed, c.request);
        EXPECT_EQ(scanner.feed(c.came, 10), c.answered);
        if (c.answered) {
            EXPECT_EQ(testsupport::hex(scanner.answer()), testsupport::hex(sealed(c.answer)));
        }
        EXPECT_EQ(int(scanner.takeSettled().size()), c.settledOthers);
        EXPECT_EQ(int(owed.owed(7).size()), c.stillOwed);
        EXPECT_EQ(testsupport::hex(scanner.rest()),
                  QLatin1String(c.rest) == QLatin1String("all") ? testsupport::hex(c.came) : QString::fromLatin1(c.rest));
    }
}

// More requests owed than are kept in full: the reply of a form whose dropped requests were all
// copies of the request in hand (a poll asked again and again) answers it, with no line check
// before it; when another request of that form was dropped too, the reply may be that one's, and
// it is put aside and the request checked first.
TEST(OwedReplies, ARequestAskedMoreOftenThanIsKeptIsAnsweredByItsReply)
{
    using namespace owedtest;
    Modbus::BuildCRCTables();
    const QByteArray b = sealed("07 03 04 00 20 00 21");
    for (const bool mixed : {false, true}) {
        SCOPED_TRACE(mixed);
        Modbus::OwedReplies owed;
        if (mixed)
            owed.sent(req(kReadA, 5));
        for (int i = 0; i < Modbus::OwedReplies::MaxOwed + 10; ++i)
            owed.sent(req(kReadB, 5, i));
        ASSERT_EQ(owed.dropped(7).size(), 1u);
        const Modbus::OwedReply request = req(kReadB, 5, 1000);
        EXPECT_EQ(owed.needsLineCheck(request), mixed);
        owed.sent(request);
        Modbus::ReplyScanner scanner(owed, request);
        EXPECT_EQ(scanner.feed(b, 1010), !mixed);
        EXPECT_EQ(testsupport::hex(scanner.rest()), QString());
    }
}

// The check that brings an address into step: a request no owed one and not the request in hand
// can be answered like, of another function where that can be had; none at all for a copy.
TEST(OwedReplies, TheLineCheckIsAnsweredLikeNobodyElse)
{
    using namespace owedtest;
    Modbus::BuildCRCTables();
    const auto check = [](const std::vector<Modbus::OwedReply>& before, const Modbus::OwedReply& request) {
        Modbus::OwedReplies owed;
        for (const Modbus::OwedReply& r : before)
            owed.sent(r);
        if (!owed.needsLineCheck(request))
            return QStringLiteral("none");
        const QByteArray f = owed.lineCheckFor(request).frame;
        return testsupport::hex(f.left(f.size() - 2));
    };
    const Modbus::OwedReply id = req("07 11", 7);
    const Modbus::OwedReply status1 = req("07 03 FF 00 00 01", 3);
    EXPECT_EQ(check({}, req(kReadB, 5)), QStringLiteral("none"));
    EXPECT_EQ(check({req(kReadB, 5)}, req(kReadB, 5)), QStringLiteral("none"));  // a retry
    EXPECT_EQ(check({req(kWriteC, 4)}, req(kWriteD, 4)), QStringLiteral("none"));  // echoes differ
    EXPECT_EQ(check({req(kReadA, 5)}, req(kReadB, 5)), QStringLiteral("07 11"));
    // A failed check is asked again as it was.
    EXPECT_EQ(check({req(kReadA, 5), id}, req(kReadB, 5)), QStringLiteral("07 11"));
    // An identification asked before the read that is owed cannot show where the read stands.
    EXPECT_EQ(check({id, req(kReadA, 5)}, req(kReadB, 5)), QStringLiteral("07 03 FF 00 00 01"));
    // Not a read of a length owed, nor of the request's own.
    EXPECT_EQ(check({id, req(kReadA, 5), status1}, req(kReadB, 5)), QStringLiteral("07 03 FF 00 00 01"));
    EXPECT_EQ(check({id, status1, req(kReadA, 5)}, req(kReadB, 5)), QStringLiteral("07 03 FF 00 00 03"));
    EXPECT_EQ(check({id, req("07 03 FF 00 00 02", 5)}, req("07 11", 7)), QStringLiteral("none"));
}

// A late reply teaches the address's pace when it came within three time-outs: its answer time
// with a quarter to spare; a reply later than that is one held back, and teaches nothing.
TEST(OwedReplies, ALateReplyTeachesAPaceWithinThreeTimeOuts)
{
    const struct {
        qint64 replyMs;
        double base, factor;
    } cases[] = {{100, 125, 0}, {125, 125, 0}, {162, 125, 1.62}, {375, 125, 3.75}, {376, 125, 0}, {3000, 1500, 2.5}};
    for (const auto& c : cases)
        EXPECT_NEAR(Modbus::LateReplyFactor::Learned(c.replyMs, c.base), c.factor, 0.001) << c.replyMs;
}

// A good frame of the right length answers the request only when it carries what that request
// asks for: a write's echoed start and count, a read's byte count.
TEST(ClassifyReply, AReplyToAnotherRequestOfTheSameFormIsUnmatched)
{
    Modbus::BuildCRCTables();
    const QByteArray write = unhex("0040 0001 02 2222");
    EXPECT_EQ(Modbus::ClassifyReply(7, 16, 4, 250, Modbus::AppendCRC(unhex("07 10 00 40 00 01")), write).status, stsOK);
    const Modbus::ReplyVerdict other = Modbus::ClassifyReply(7, 16, 4, 250, Modbus::AppendCRC(unhex("07 10 00 30 00 01")), write);
    EXPECT_EQ(other.status, stsUnmatchedResponse);
    EXPECT_EQ(other.errorText, QStringLiteral("  unmatched reply: register 48, 1 registers; asked register 64, 1 registers"));
    const Modbus::ReplyVerdict count =
        Modbus::ClassifyReply(7, 3, 5, 125, Modbus::AppendCRC(unhex("07 03 03 00 20 00 21")), unhex("0020 0002"));
    EXPECT_EQ(count.status, stsUnmatchedResponse);
    EXPECT_EQ(count.errorText, QStringLiteral("  unmatched reply: 3 bytes counted of 4"));
}
