#pragma once

// What came back to a request, judged from its bytes alone: the second half of a Modbus
// transaction (the first is waiting for the bytes), and the account of the replies each address
// still owes. Pure, so every kind of reply and every order of arrival is checked as a table
// without a line.
//
// The model of the line this rests on:
// - A slave answers the requests it hears in the order it heard them, at most once each; a reply
//   never overtakes an earlier one of the same slave (a radio link or a modem that holds a frame
//   back holds the frames behind it too).
// - A reply carries nothing that ties it to its request: only its address, its function, its
//   length and, for a write, the start and count it echoes. An exception reply carries only its
//   address and function.
// - A reply that has not come is still owed: a lost reply and a late one cannot be told apart
//   until a later reply of the same slave shows where the line stands. Everything a slave was
//   asked before the request that a reply answers has then been answered or will never be.
// - No line holds a reply back for a minute (DroppedForgetMs): what has not come by then never
//   will.
// So a request's reply is taken only when no earlier request of that slave that is still owed
// could have sent a frame of the same form. A reply of the same form to an earlier copy of the
// very same request is the same answer, as long as nothing but reads was asked of that slave
// between the two copies (a write, or any other request, may have changed what it answers; a
// broadcast counts for every slave, except the wake-up, which changes nothing a slave answers).
// - A reply begins only after its request has been carried to the slave: a frame that began
//   arriving before that is not its reply (a repeater passing a frame on twice, an echo).
// What a frame teaches about a slave's pace is learned only when the frame can be told to be the
// reply of one request: while a later owed request of the slave could have sent it too, it
// teaches no more than the lateness it has even when counted from that later one, until frames
// for all those later requests have come (the slave answering in turn, it was then the earlier
// one's). An exception reply, which any request of its function may have sent, teaches nothing.

#include "link/STS.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

namespace Modbus {

struct ReplyVerdict {
    StatusCode status = stsOK;
    // The log's error line; empty when nothing is logged (success, or no reply expected).
    // A transaction with an error line counts as failed.
    QString errorText;
    bool timeout = false;   // fewer than 4 bytes came back
    bool crcError = false;  // a reply of the right form with a wrong CRC
    // The reply data (the bytes without address, function and CRC) reach the caller: whenever at
    // least 4 bytes came back and a reply was expected.
    bool dataToCaller = false;
    // A whole reply of the request's address and function, with a good CRC, that answers another
    // request: a write's echo of another start or count, a read's other byte count. Unmatched
    // says what it names ("register 32, 1 registers; asked register 16, 1 registers").
    bool otherRequestsReply = false;
    QString unmatched;
};

// Got is everything that came back to a request of FunctionCode to Address that expects
// ReplyLength data bytes (0: no reply expected) within TimeoutMs. Checked in this order: a
// reply expected at all, at least 4 bytes, the data length, the address, the exception flag, the
// function, the CRC; then, when Request (the request data after the function code) is given, that
// the reply is the one that request asks for: a read's byte count, a write's echoed start
// register and count. CrcChecked: Got is a frame whose CRC was found good already.
ReplyVerdict ClassifyReply(int address, int functionCode, int replyLength, qint32 timeoutMs, const QByteArray& got,
                           const QByteArray& request = {}, bool crcChecked = false);

// One request as sent, whose reply is owed until a frame that answers it has come (or a later
// reply of its slave shows it never will).
struct OwedReply {
    QByteArray frame;       // address, function, data, CRC
    int replyLength = 0;    // reply data bytes expected
    qint64 sentMs = 0;      // the start of its wait for the reply
    qint32 timeoutMs = 0;   // the time-out it was given
    double factor = 1;      // the share of that time-out that was learned (see LateReplyFactor)
    // Given by OwedReplies::sent: the order of sending (from 1), and the newest request sent
    // before it that may have changed what its slave answers (a write, anything but a read, that
    // is not a copy of it; a broadcast other than the wake-up counts for every slave), 0 when
    // none.
    quint64 seq = 0;
    quint64 changeBefore = 0;
    // The operation (numbered by the program's line) the request was sent in.
    quint64 op = 0;

    int address() const;
    int function() const;
    // A read of registers or of the slave's identity: asking it changes nothing.
    bool plainRead() const;
};

// Whether the whole frame at Bytes[At] can be the reply to Request: 1 a normal reply (address,
// function, length, CRC, a read's byte count, a write's echo), 2 an exception reply (address,
// function + 128, one byte, CRC), -1 not yet whole but could still become one of them, 0 not.
int MatchReply(const QByteArray& bytes, qsizetype at, const OwedReply& request);
// The length of the reply frame that begins at Bytes[At], told by its function code as a slave
// answers it: a read's or an identification's byte count and 5 bytes more, a write's 8, an
// exception's 5. 0 for any other function, -1 when Bytes end before it can be told.
int ReplyFrameLength(const QByteArray& bytes, qsizetype at);
// Whether Bytes (not empty) are nothing but whole replies (ReplyFrameLength) with good CRCs, none
// of them of Request's reply form (MatchReply): replies to other requests, such as a repeater's
// copies of replies the line carried before, however old. Around a reply of Request's form they
// are no part of it, and are put aside. One of Request's form could be its answer as well as the
// one found, so it is not.
bool OnlyOtherReplies(const QByteArray& bytes, const OwedReply& request);
// Two requests whose normal replies cannot be told apart.
bool SameReplyForm(const OwedReply& a, const OwedReply& b);
// Whether Earlier's reply is the answer to Later: the same request asked again with nothing but
// reads and copies of it asked of its slave in between (a write asked again asks the same).
bool SameAnswer(const OwedReply& earlier, const OwedReply& later);

// What a frame that came late teaches: the request it answers and when it came (a reply's
// lateness is ArrivedMs - Request.sentMs).
struct LateReply {
    OwedReply request;
    qint64 arrivedMs = 0;
    bool atLeast = false;  // it came at ArrivedMs or later (found waiting, or counted from a later request)
};

// The requests each address still owes a reply to, oldest first, and what the replies that came
// late have taught about each address's answer time. A clean exchange (the address and the line
// owing nothing) reads and changes what is owed in constant time: only the addresses that owe
// something are ever walked.
class OwedReplies {
public:
    // An address that owes more than this many replies keeps the newest in full; of the older
    // ones it keeps their forms alone (Dropped), still owed in that form, until a reply of
    // another form shows that they have all come or never will. Whatever is owed is forgotten
    // DroppedForgetMs after it was asked (longer than any line holds a reply back).
    static constexpr int MaxOwed = 256;
    static constexpr qint64 DroppedForgetMs = 60000;
    // A learned time-out factor lapses this long after the last reply that needed it.
    static constexpr qint64 FactorKeptMs = 60000;

    // Request went out and its wait starts: its reply is owed. Broadcasts and requests that expect
    // no reply owe nothing. Returns Request as sent, with its order (seq) and the change before
    // it.
    OwedReply sent(const OwedReply& request);
    bool owes(int address) const;
    // Whether any address owes anything.
    bool anyOwed() const { return owingCount_ > 0; }
    const std::deque<OwedReply>& owed(int address) const;
    // The forms of the owed replies no longer kept in full (one request of each, the oldest).
    const std::vector<OwedReply>& dropped(int address) const;
    // Whether every request dropped in the form of Dropped(Address)[Index] was a copy of that
    // one request (the same frame asked again, as a poll is): its reply is then the answer to
    // that request whichever copy it answers, unless something other than a read was asked
    // after the first of them.
    bool droppedCopiesOnly(int address, std::size_t index) const;
    // Whether an address other than Address owes a reply to a request sent at SinceMs or later:
    // a late reply of it may still come while Address is asked.
    bool othersOweSince(int address, qint64 sinceMs) const;
    // Forgets whatever was asked DroppedForgetMs before NowMs or earlier (owed requests and the
    // forms of dropped ones), and the lessons still waiting on them.
    void expire(qint64 nowMs);
    // Whether a reply owed to another request could be taken for the reply to Request, so that the
    // line must be brought into step first (LineCheckFor).
    bool needsLineCheck(const OwedReply& request) const;
    // The short request that brings Address into step before Request: one whose normal reply no
    // owed request and not Request can send (function 17, else a read of the status block of a
    // length nobody asked), of another function than all of them where that can be had. An owed
    // check is asked again as it was: its reply, whichever copy it answers, is the same answer.
    OwedReply lineCheckFor(const OwedReply& request) const;
    // A whole frame answering Owed(Address)[Index] came: it and everything asked of the address
    // before it are settled.
    void settle(int address, std::size_t index);
    // A whole frame came that one of Owed(Address)[Index] and the later ones sent: everything
    // asked before Index is settled.
    void settleBefore(int address, std::size_t index);
    void forget(int address);
    void clear();

    // The learned time-out factor of Address at NowMs (1 until a late reply taught another, and
    // again FactorKeptMs after the last reply that needed it).
    double factor(int address, qint64 nowMs) const;
    void setFactor(int address, double factor, qint64 nowMs);
    // A reply of Address that came later than its time-out without the factor: the factor is
    // still needed.
    void renewFactor(int address, qint64 nowMs);
    void forgetFactors();
    // The quickest answer of Address to a request of ReplyLength seen in step (-1: none yet): a
    // reply to a retry that comes sooner than that is the earlier try's, late.
    // Returns the quickest answer before this one (-1: none).
    qint64 noteAnswerTime(int address, int replyLength, qint64 ms);
    qint64 quickestAnswer(int address, int replyLength) const;

    // A frame credited to Credited came at ArrivedMs while the later owed requests Others (their
    // seq) could have sent it as well: once each of them has had a frame of its own (Credit), it
    // was Credited's, and its lateness is known.
    void awaitOthers(const OwedReply& credited, qint64 arrivedMs, std::vector<quint64> others, bool atLeast = false);
    // A frame was credited to the request Seq of Address.
    void credit(int address, quint64 seq);
    // The lateness now known (see AwaitOthers), since the last call.
    std::vector<LateReply> takeConfirmed();

private:
    struct Pending {
        LateReply reply;
        std::vector<quint64> others;
    };
    void noteOwing(std::size_t a);
    template <typename F>
    void forEachOwing(F&& f) const;
    void dropPendingFor(const OwedReply& request);
    // The newest request to Request's slave, before it is sent, that may change what it answers.
    quint64 changeBefore(const OwedReply& request) const;

    std::array<std::deque<OwedReply>, 256> owed_{};
    std::array<std::vector<OwedReply>, 256> dropped_{};
    std::array<std::vector<bool>, 256> droppedMixed_{};  // per dropped form: other frames too
    std::array<qint64, 256> droppedMs_{};
    // The addresses that owe something (owed or dropped), one bit each.
    std::array<std::uint64_t, 4> owing_{};
    int owingCount_ = 0;
    quint64 nextSeq_ = 0;
    // Per address, the newest request that may change what it answers, its frame, and the newest
    // such request that is not a copy of it.
    struct Changes {
        quint64 last = 0;
        QByteArray lastFrame;
        quint64 lastOther = 0;
    };
    std::array<Changes, 256> changes_{};
    quint64 lastBroadcastChange_ = 0;
    std::array<double, 256> factor_{};
    std::array<qint64, 256> factorNeededMs_{};
    // Per address: (reply length, quickest answer) in step.
    std::array<std::vector<std::pair<int, qint64>>, 256> quickest_{};
    std::vector<Pending> pending_;
    std::vector<LateReply> confirmed_;
};

// Reads what comes back while one request waits, frame by frame: the whole replies to owed
// requests settle them (each taken as the reply to the oldest owed request it can answer); the
// reply to the request in hand is the first whole frame whose oldest owed request is that very
// request or an earlier copy of it with the same answer (SameAnswer). An exception reply is the
// request's answer only when no other owed request of its address and function could have sent
// it; one that another could have sent settles only what was asked before all of them. Bytes
// that form no reply anybody is owed are kept apart, as the line gave them, to be judged as the
// request's reply when nothing better came.
class ReplyScanner {
public:
    // Request (appended to Owed when it was sent, as Sent returned it) is the request in hand; a
    // broadcast or a request that expects no reply has none, and then only the owed replies are
    // looked for.
    // ArrivalNotSeen: the bytes fed were found waiting, and came at the time given or later.
    ReplyScanner(OwedReplies& owed, const OwedReply& request, bool arrivalNotSeen = false);

    // A reply to an owed request other than the one in hand, as it came. Newest, when set, is the
    // newest later owed request that could have sent it as well.
    struct Settled {
        OwedReply request;
        qint64 arrivedMs = 0;
        bool exception = false;
        std::optional<OwedReply> newest;
        QByteArray frame;  // the reply as it came
    };

    // Reads Bytes that came by NowMs; true once the reply to the request in hand has come.
    bool feed(const QByteArray& bytes, qint64 nowMs);
    // The same, where everything fed up to EarlyUpTo bytes (counted from the first byte ever fed)
    // began arriving before the request in hand could have been carried (see FeedEarly).
    bool feed(const QByteArray& bytes, qint64 nowMs, qsizetype earlyUpTo);
    // The same for bytes that began arriving before the request in hand could have been carried
    // to its slave: a frame that begins among them is never its reply (it may still be an
    // earlier request's).
    bool feedEarly(const QByteArray& bytes, qint64 nowMs);
    bool answered() const { return answered_; }
    const QByteArray& answer() const { return answer_; }
    // The answer is an exception reply.
    bool answerIsException() const { return answerIsException_; }
    // The copy of the request in hand the answer was taken for: the oldest it can answer.
    const OwedReply& answeredCopy() const { return answeredCopy_; }
    // A whole exception reply came that the request in hand may have sent, but another owed
    // request of its function may have sent it as well: it is among the rest.
    bool exceptionOfUnknownRequest() const { return unknownException_; }
    // Whole replies to owed requests other than the one in hand (and its copies), since the last
    // call.
    std::vector<Settled> takeSettled();
    // Everything fed, and the bytes that formed no owed reply (the rest of a frame still coming
    // included).
    const QByteArray& all() const { return all_; }
    QByteArray rest() const;
    // Of those, the bytes that form no owed reply, and those held back because they may still
    // become a whole reply.
    const QByteArray& stray() const { return rest_; }
    QByteArray held() const { return all_.mid(pos_); }
    qsizetype pending() const { return all_.size() - pos_; }
    // The bytes that came after the answer and formed no owed reply, the rest of a frame still
    // coming included (empty before an answer).
    QByteArray strayAfterAnswer() const;
    qsizetype strayAfterAnswerCount() const { return answered_ ? rest_.size() - strayAtAnswer_ + all_.size() - pos_ : 0; }
    // Those that came before it (all of them before an answer).
    QByteArray strayBeforeAnswer() const { return answered_ ? rest_.left(strayAtAnswer_) : rest_; }

private:
    // The owed requests after Owed(Address)[Index] that could have sent the frame credited to it.
    std::vector<quint64> laterSenders(int address, std::size_t index, bool exception, std::optional<OwedReply>* newest) const;
    bool exceptionAt(int address, std::size_t index, qint64 nowMs);

    OwedReplies* owed_;
    OwedReply request_;
    bool arrivalNotSeen_ = false;
    QByteArray all_;
    QByteArray rest_;
    qsizetype pos_ = 0;
    qsizetype early_ = 0;  // the bytes before this began arriving too early to answer the request in hand
    bool answered_ = false;
    bool answerIsException_ = false;
    bool unknownException_ = false;
    QByteArray answer_;
    OwedReply answeredCopy_;
    qsizetype strayAtAnswer_ = 0;  // the stray bytes when the answer was taken
    std::vector<Settled> settled_;
};

// The replies taken lately (and those that settled a request late), to know a copy of one when it
// comes again: a repeater that passes every frame on twice, a radio link that sends a frame again,
// give the slave's reply once more, byte for byte, some time after it (its gap). A copy looks like
// a reply in every other way, and may land while a request of the same form waits; only its bytes
// tell it, and only as far as they are those of a reply taken for another request. Two requests
// can have equal replies as well (two erased flash blocks, a status read twice), so an equal reply
// is a suspicion only, which the transaction settles by listening until the line is quiet and, if
// need be, asking again (Transaction in Modbus.cpp).
// What is kept lasts a window: WindowFloorUs, or twice the longest gap seen within the last
// GapKeptUs and GapMarginUs more when that is longer; the last KeptAlways replies are kept however
// old they are (a repeater that holds a frame passes it on when the next request comes, which may
// be long after: a copy of the reply before last, glued to the front of an answer after the user
// paused). A lookup of a reply none of the kept ones can equal (told by its CRC) costs a table read.
class RecentReplies {
public:
    static constexpr std::size_t KeptAlways = 4;
    static constexpr qint64 WindowFloorUs = 1000000;
    static constexpr qint64 GapMarginUs = 10000;
    static constexpr qint64 GapKeptUs = 60000000;
    static constexpr std::size_t MaxKept = 2048;

    struct Taken {
        QByteArray reply;
        QByteArray frame;  // the request it answered, as sent (OwedReply::frame), and its order
        quint64 seq = 0;
        qint64 atUs = 0;
        std::uint16_t key = 0;  // the reply's CRC
    };

    // Reply came at AtUs as the answer to Request (or as the late reply that settled it).
    void taken(const QByteArray& reply, const OwedReply& request, qint64 atUs);
    // The answer to Request is the newest kept, as EarlierOf found it, now taken again at AtUs:
    // renewed in place (false when EarlierOf found no such thing).
    bool renewNewest(const OwedReply& request, qint64 atUs)
    {
        if (sameAsNewest_ != request.seq || request.seq == 0 || kept_.count == 0)
            return false;
        Taken& last = kept_.newest();
        last.seq = request.seq;
        last.atUs = std::max(atUs, last.atUs);
        return true;
    }
    // The reply taken lately for a request whose answer Request's is not (another request, else
    // the same one asked again after something that may have changed its answer) whose bytes are
    // Reply's; null when none, or when Request's own earlier answer (nothing that may change it
    // asked since) has those bytes too.
    const Taken* earlierOf(const QByteArray& reply, const OwedReply& request, qint64 nowUs);
    // Whether Reply's bytes are those of any reply kept (a copy of it, or of a reply to the same
    // request).
    bool kept(const QByteArray& reply, qint64 nowUs);
    // Reads Bytes (nobody's reply) for copies of replies kept: each one found is a copy seen, and
    // teaches its gap. Returns how many were found.
    int copiesIn(const QByteArray& bytes, qint64 nowUs);
    // Whether Bytes are nothing but copies: of Answer or of replies kept, the last one perhaps
    // still coming (cut short by the end of Bytes) when LastCut.
    bool onlyCopies(const QByteArray& bytes, const QByteArray& answer, qint64 nowUs, bool lastCut);
    // Whether a copy was seen within the last GapKeptUs: the line repeats its replies.
    bool repeats(qint64 nowUs) const;
    // The longest gap between a reply and its copy seen within the last GapKeptUs (0: none).
    qint64 longestGapUs(qint64 nowUs) const;
    qint64 windowUs(qint64 nowUs) const;
    bool empty() const { return kept_.count == 0; }
    // Whether a reply with Reply's CRC (and so perhaps its bytes) is kept: a table read.
    bool mayHold(const QByteArray& reply) const { return reply.size() >= 4 && byCrc_[keyOf(reply)] != 0; }
    // The common case of a poll, told quickly: the newest kept is Request's own earlier answer
    // (nothing that may change it asked since), with Reply's bytes, and no other kept reply even
    // ends in the same CRC. EarlierOf would find nothing; RenewNewest then takes Reply.
    bool ownNewest(const QByteArray& reply, const OwedReply& request)
    {
        if (kept_.count == 0 || reply.size() < 4)
            return false;
        const std::uint16_t key = keyOf(reply);
        const Taken& last = kept_.newest();
        if (byCrc_[key] != 1 || last.key != key || request.changeBefore > last.seq || !sameBytes(last.reply, reply) ||
            !sameBytes(last.frame, request.frame))
            return false;
        sameAsNewest_ = request.seq;
        return true;
    }
    void clear();

private:
    static constexpr qsizetype kMaxFrame = 260;
    // The same bytes (copies of one array share them).
    static bool sameBytes(const QByteArray& a, const QByteArray& b)
    {
        return a.size() == b.size() &&
               (a.constData() == b.constData() || std::memcmp(a.constData(), b.constData(), std::size_t(a.size())) == 0);
    }
    static std::uint16_t keyOf(const QByteArray& frame)
    {
        const qsizetype n = frame.size();
        if (n < 2)
            return 0;
        const auto* end = reinterpret_cast<const std::uint8_t*>(frame.constData()) + n;
        return static_cast<std::uint16_t>(end[-2] | end[-1] << 8);
    }
    void count(const QByteArray& reply, int step);
    void expire(qint64 nowUs);
    void copySeen(const Taken& t, qint64 nowUs);
    // The newest kept reply whose bytes are those of Bytes from At on.
    Taken* keptAt(const QByteArray& bytes, qsizetype at);

    // The kept replies, the oldest first, in a ring of at most MaxKept cells that grows as it
    // fills (a line polled in a loop keeps one or two).
    struct Ring {
        std::vector<Taken> cells;
        std::size_t head = 0;
        std::size_t count = 0;
        // The Ith oldest (0: the oldest).
        Taken& at(std::size_t i) { return cells[(head + i) % cells.size()]; }
        Taken& newest(std::size_t i = 0) { return at(count - 1 - i); }
        // Room for one more when every cell is in use: the cells double, up to Max (false when
        // they are Max already), the kept ones moved in their order.
        bool grow(std::size_t max);
    } kept_;
    void popOldest();
    // How many of the kept replies end in each CRC, and are of each length.
    std::vector<std::uint16_t> byCrc_ = std::vector<std::uint16_t>(65536, 0);
    std::array<std::uint16_t, kMaxFrame + 1> byLength_{};
    std::vector<qsizetype> lengths_;
    qint64 lastCopyUs_ = -1;
    qint64 longestGapUs_ = 0;
    qint64 longestGapSeenUs_ = 0;
    // The request (seq) whose answer EarlierOf found to be the newest kept, as it was taken then.
    quint64 sameAsNewest_ = 0;
};

// How much longer than its time-out an address is waited for, once a reply owed by it came late:
// the answer time seen with a quarter to spare, never less than before, and learned only from an
// answer within LearnedRatio time-outs (a reply later than that is taken for one that was held
// back, not for the address's pace).
namespace LateReplyFactor {
constexpr double Margin = 1.25;
constexpr double LearnedRatio = 3.0;
constexpr double Max = LearnedRatio * Margin;
// The factor that a reply ReplyMs after a request with BaseTimeoutMs (before any factor) teaches;
// 0 when it teaches nothing (not late, or too late to be the address's pace).
double Learned(qint64 replyMs, double baseTimeoutMs);
}  // namespace LateReplyFactor

// ---- The program's line (Modbus.cpp) ----

// The replies owed on the line and the time-out factors learned.
OwedReplies& LineAccount();
// The replies taken lately on the line.
RecentReplies& RecentLineReplies();
// ModbusTransaction for a request whose time-out already carries the learned Factor of its
// address (QueryR), so that a late reply to it teaches in the right measure.
StatusCode Transaction(int address, int functionCode, const QByteArray& data, QByteArray& reply, int replyLength,
                       qint32 timeoutMs, double factor);

}  // namespace Modbus
