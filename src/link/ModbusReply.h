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
//   length and, for a write, the start and count it echoes.
// - A reply that has not come is still owed: a lost reply and a late one cannot be told apart
//   until a later reply of the same slave shows where the line stands. Everything a slave was
//   asked before the request that a reply answers has then been answered or will never be.
// So a request's reply is taken only when no earlier request of that slave that is still owed
// could have sent a frame of the same form; a reply of the same form to an earlier copy of the
// very same request is the same answer.

#include "link/STS.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <deque>
#include <map>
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
};

// Got is everything that came back to a request of FunctionCode to Address that expects
// ReplyLength data bytes (0: no reply expected) within TimeoutMs. Checked in this order: a
// reply expected at all, at least 4 bytes, the data length, the address, the exception flag, the
// function, the CRC; then, when Request (the request data after the function code) is given, that
// the reply is the one that request asks for: a read's byte count, a write's echoed start
// register and count.
ReplyVerdict ClassifyReply(int address, int functionCode, int replyLength, qint32 timeoutMs, const QByteArray& got,
                           const QByteArray& request = {});

// One request as sent, whose reply is owed until a frame that answers it has come (or a later
// reply of its slave shows it never will).
struct OwedReply {
    QByteArray frame;       // address, function, data, CRC
    int replyLength = 0;    // reply data bytes expected
    qint64 sentMs = 0;      // the start of its wait for the reply
    qint32 timeoutMs = 0;   // the time-out it was given
    double factor = 1;      // the share of that time-out that was learned (see LateReplyFactor)

    int address() const;
    int function() const;
};

// Whether the whole frame at Bytes[At] can be the reply to Request: 1 a normal reply (address,
// function, length, CRC, a read's byte count, a write's echo), 2 an exception reply (address,
// function + 128, one byte, CRC), -1 not yet whole but could still become one of them, 0 not.
int MatchReply(const QByteArray& bytes, qsizetype at, const OwedReply& request);
// Two requests whose normal replies cannot be told apart.
bool SameReplyForm(const OwedReply& a, const OwedReply& b);

// The requests each address still owes a reply to, oldest first, and what the replies that came
// late have taught about each address's answer time.
class OwedReplies {
public:
    // An address that owes more than this many replies keeps the newest in full; of the older
    // ones it keeps their forms alone (Dropped), still owed in that form, until a reply of
    // another form shows that they have all come or never will, or until DroppedForgetMs have
    // passed since the last one was dropped (longer than any line holds a reply back).
    static constexpr int MaxOwed = 256;
    static constexpr qint64 DroppedForgetMs = 60000;

    // Request went out and its wait starts: its reply is owed. Broadcasts and requests that expect
    // no reply owe nothing.
    void sent(const OwedReply& request);
    bool owes(int address) const;
    const std::deque<OwedReply>& owed(int address) const;
    // The forms of the owed replies no longer kept in full (one request of each).
    const std::vector<OwedReply>& dropped(int address) const;
    // Whether every request dropped in the form of Dropped(Address)[Index] was a copy of that
    // one request (the same frame asked again, as a poll is): its reply is then the answer to
    // that request whichever copy it answers.
    bool droppedCopiesOnly(int address, std::size_t index) const;
    // Whether an address other than Address owes a reply to a request sent at SinceMs or later:
    // a late reply of it may still come while Address is asked.
    bool othersOweSince(int address, qint64 sinceMs) const;
    // Forgets the dropped forms of every address whose last one was dropped DroppedForgetMs ago.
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
    void forget(int address);
    void clear();

    // The learned time-out factor of Address (1 until a late reply taught another).
    double factor(int address) const;
    void setFactor(int address, double factor);
    void forgetFactors();
    // The quickest answer of Address to a request of ReplyLength seen in step (-1: none yet): a
    // reply to a retry that comes sooner than that is the earlier try's, late.
    void noteAnswerTime(int address, int replyLength, qint64 ms);
    qint64 quickestAnswer(int address, int replyLength) const;

private:
    std::array<std::deque<OwedReply>, 256> owed_{};
    std::array<std::vector<OwedReply>, 256> dropped_{};
    std::array<std::vector<bool>, 256> droppedMixed_{};  // per dropped form: other frames too
    std::array<qint64, 256> droppedMs_{};
    std::array<double, 256> factor_{};
    std::map<std::pair<int, int>, qint64> quickest_;
};

// Reads what comes back while one request waits, frame by frame: the whole replies to owed
// requests settle them (each taken as the reply to the oldest owed request it can answer); the
// reply to the request in hand is the first whole frame whose oldest owed request is that very
// request or an earlier copy of it. Bytes that form no reply anybody is owed are kept apart, as
// the line gave them, to be judged as the request's reply when nothing better came.
class ReplyScanner {
public:
    // Request (appended to Owed when it was sent) is the request in hand; a broadcast or a request
    // that expects no reply has none, and then only the owed replies are looked for.
    ReplyScanner(OwedReplies& owed, const OwedReply& request);

    // A reply to an owed request other than the one in hand, as it came.
    struct Settled {
        OwedReply request;
        qint64 arrivedMs = 0;
    };

    // Reads Bytes that came by NowMs; true once the reply to the request in hand has come.
    bool feed(const QByteArray& bytes, qint64 nowMs);
    bool answered() const { return answered_; }
    QByteArray answer() const { return answer_; }
    // The copy of the request in hand the answer was taken for: the oldest it can answer.
    const OwedReply& answeredCopy() const { return answeredCopy_; }
    // Whole replies to owed requests other than the one in hand (and its copies), since the last
    // call.
    std::vector<Settled> takeSettled();
    // Everything fed, and the bytes that formed no owed reply (the rest of a frame still coming
    // included).
    const QByteArray& all() const { return all_; }
    QByteArray rest() const;
    // Bytes held back because they may still become a whole reply.
    qsizetype pending() const { return all_.size() - pos_; }

private:
    OwedReplies& owed_;
    OwedReply request_;
    QByteArray all_;
    QByteArray rest_;
    qsizetype pos_ = 0;
    bool answered_ = false;
    QByteArray answer_;
    OwedReply answeredCopy_;
    std::vector<Settled> settled_;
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
// ModbusTransaction for a request whose time-out already carries the learned Factor of its
// address (QueryR), so that a late reply to it teaches in the right measure.
StatusCode Transaction(int address, int functionCode, const QByteArray& data, QByteArray& reply, int replyLength,
                       qint32 timeoutMs, double factor);

}  // namespace Modbus
