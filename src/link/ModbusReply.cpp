#include "link/ModbusReply.h"

#include "link/FunctionCodes.h"
#include "link/Modbus.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace Modbus {

namespace {
constexpr int kExceptionFrameBytes = 5;  // address, function + 128, exception code, CRC
// The line check's reads: the status block, which every model answers, one to ten words long.
constexpr int kCheckRegister = 0xFF00;
constexpr int kCheckMaxWords = 10;

std::uint8_t byteAt(const QByteArray& bytes, qsizetype i) { return static_cast<std::uint8_t>(bytes.at(i)); }

int wordAt(const QByteArray& bytes, qsizetype i) { return byteAt(bytes, i) * 256 + byteAt(bytes, i + 1); }

bool crcGood(const QByteArray& bytes, qsizetype at, qsizetype length) { return CrcMatches(bytes, at, length); }

// The bytes after address and function that a normal reply to Request must carry: a read's byte
// count, a write's echoed start and count (Count of them, at most 4, in Bytes).
struct FixedBytes {
    char bytes[4] = {};
    qsizetype count = 0;
    bool operator==(const FixedBytes& o) const
    {
        return count == o.count && std::equal(bytes, bytes + count, o.bytes);
    }
};

FixedBytes fixedReplyBytes(const OwedReply& request)
{
    FixedBytes f;
    if (request.function() == FC::ReadHoldingRegisters && request.replyLength >= 1) {
        f.bytes[0] = static_cast<char>((request.replyLength - 1) & 0xFF);
        f.count = 1;
    } else if (request.function() == FC::WriteMultipleRegisters && request.frame.size() >= 8) {
        std::copy_n(request.frame.constData() + 2, 4, f.bytes);
        f.count = 4;
    }
    return f;
}

OwedReply checkRequest(int address, int function, const QByteArray& data, int replyLength)
{
    QByteArray frame;
    frame.append(static_cast<char>(address));
    frame.append(static_cast<char>(function));
    frame.append(data);
    OwedReply r;
    r.frame = AppendCRC(frame);
    r.replyLength = replyLength;
    return r;
}

bool validAddress(int address) { return address >= 1 && address <= 255; }

QString registers(int count)
{
    return count == 1 ? QStringLiteral("1 register") : QStringLiteral("%1 registers").arg(count);
}

constexpr std::size_t kMaxPendingLessons = 64;
}  // namespace

ReplyVerdict ClassifyReply(int address, int functionCode, int replyLength, qint32 timeoutMs, const QByteArray& got,
                           const QByteArray& request, bool crcChecked)
{
    ReplyVerdict v;
    const auto failed = [&v](StatusCode code, QString text) {
        v.status = code;
        v.errorText = text.isEmpty() ? STS::StatusText(code) : std::move(text);
        return v;
    };

    if (replyLength == 0) {
        // A broadcast: nothing was to come back, and nothing is counted.
        v.status = stsCommFailure;
        return v;
    }
    const qsizetype length = got.size();
    if (length < 4) {
        v.timeout = true;
        return failed(stsCommFailure,
                      QStringLiteral("  timeout > %1, received %2 of %3").arg(timeoutMs).arg(length).arg(replyLength));
    }
    v.dataToCaller = true;
    const qsizetype dataLength = length - 4;
    if (dataLength < replyLength)
        return failed(stsTooFewBytes,
                      STS::StatusText(stsTooFewBytes) + QStringLiteral("%1 of %2").arg(dataLength).arg(replyLength));
    if (dataLength > replyLength)
        return failed(stsTooManyBytes,
                      STS::StatusText(stsTooManyBytes) + QStringLiteral("%1 of %2").arg(dataLength).arg(replyLength));
    const int gotAddress = byteAt(got, 0);
    const int gotFunction = byteAt(got, 1);
    if (gotAddress != address)
        return failed(stsUnmatchedResponse, {});
    if (gotFunction == (functionCode | FC::ExceptionFlag))
        return failed(stsErrorResponse, {});
    if (gotFunction != functionCode)
        return failed(stsUnmatchedResponse, QStringLiteral("  unknown modbus error "));
    if (!crcChecked && !CrcMatches(got, 0, length)) {
        v.crcError = true;
        return failed(stsCRCError, {});
    }
    // A good frame of the right length can still answer another request of the same function.
    if (functionCode == FC::WriteMultipleRegisters && request.size() >= 4 && dataLength >= 4 &&
        QByteArrayView(got).sliced(2, 4) != QByteArrayView(request).first(4)) {
        v.otherRequestsReply = true;
        v.unmatched = QStringLiteral("it names %1 from register %2, where %3 from register %4 were written")
                          .arg(registers(wordAt(got, 4)))
                          .arg(wordAt(got, 2))
                          .arg(registers(wordAt(request, 2)))
                          .arg(wordAt(request, 0));
        return failed(stsUnmatchedResponse, QStringLiteral("  unmatched reply: register %1, %2 registers; asked "
                                                           "register %3, %4 registers")
                                                .arg(wordAt(got, 2))
                                                .arg(wordAt(got, 4))
                                                .arg(wordAt(request, 0))
                                                .arg(wordAt(request, 2)));
    }
    if (functionCode == FC::ReadHoldingRegisters && !request.isEmpty() && byteAt(got, 2) != replyLength - 1) {
        v.otherRequestsReply = true;
        v.unmatched = QStringLiteral("it counts %1 bytes, where %2 were asked").arg(byteAt(got, 2)).arg(replyLength - 1);
        return failed(stsUnmatchedResponse,
                      QStringLiteral("  unmatched reply: %1 bytes counted of %2").arg(byteAt(got, 2)).arg(replyLength - 1));
    }
    return v;
}

int OwedReply::address() const { return frame.isEmpty() ? -1 : byteAt(frame, 0); }

int OwedReply::function() const { return frame.size() < 2 ? -1 : byteAt(frame, 1); }

bool OwedReply::plainRead() const
{
    const int f = function();
    return f == FC::ReadHoldingRegisters || f == FC::ReportSlaveId;
}

int MatchReply(const QByteArray& bytes, qsizetype at, const OwedReply& request)
{
    if (at >= bytes.size() || request.replyLength <= 0)
        return 0;
    const qsizetype have = bytes.size() - at;
    // Address first, then the function or its exception flag: most bytes are settled there.
    if (byteAt(bytes, at) != static_cast<std::uint8_t>(request.address()))
        return 0;
    if (have < 2)
        return -1;
    const int function = byteAt(bytes, at + 1);
    if (function == request.function()) {
        const FixedBytes fixed = fixedReplyBytes(request);
        const qsizetype compare = std::min(have - 2, fixed.count);
        for (qsizetype i = 0; i < compare; ++i)
            if (bytes.at(at + 2 + i) != fixed.bytes[i])
                return 0;
        const qsizetype length = request.replyLength + 4;
        if (have < length)
            return -1;
        return crcGood(bytes, at, length) ? 1 : 0;
    }
    if (function == ((request.function() | FC::ExceptionFlag) & 0xFF)) {
        if (have < kExceptionFrameBytes)
            return -1;
        return crcGood(bytes, at, kExceptionFrameBytes) ? 2 : 0;
    }
    return 0;
}

int ReplyFrameLength(const QByteArray& bytes, qsizetype at)
{
    const qsizetype have = bytes.size() - at;
    if (have < 2)
        return -1;
    const int function = byteAt(bytes, at + 1);
    if (function & FC::ExceptionFlag)
        return kExceptionFrameBytes;
    switch (function) {
    case FC::ReadHoldingRegisters:
    case FC::ReportSlaveId:
        return have < 3 ? -1 : byteAt(bytes, at + 2) + 5;
    case FC::WriteMultipleRegisters:
    case FC::WriteSingleRegister:
        return 8;
    default:
        return 0;
    }
}

bool OnlyOtherReplies(const QByteArray& bytes, const OwedReply& request)
{
    if (bytes.isEmpty())
        return false;
    for (qsizetype at = 0; at < bytes.size();) {
        const int length = ReplyFrameLength(bytes, at);
        if (length <= 0 || at + length > bytes.size() || !crcGood(bytes, at, length) || MatchReply(bytes, at, request) > 0)
            return false;
        at += length;
    }
    return true;
}

bool SameReplyForm(const OwedReply& a, const OwedReply& b)
{
    return a.address() == b.address() && a.function() == b.function() && a.replyLength == b.replyLength &&
           fixedReplyBytes(a) == fixedReplyBytes(b);
}

namespace {
bool sameFrame(const QByteArray& a, const QByteArray& b)
{
    // Copies of one request share their bytes.
    return a.constData() == b.constData() ? a.size() == b.size() : a == b;
}
}  // namespace

bool SameAnswer(const OwedReply& earlier, const OwedReply& later)
{
    return later.changeBefore <= earlier.seq && sameFrame(earlier.frame, later.frame);
}

// ---- OwedReplies ----

void OwedReplies::noteOwing(std::size_t a)
{
    const std::uint64_t bit = std::uint64_t(1) << (a % 64);
    std::uint64_t& word = owing_[a / 64];
    const bool was = (word & bit) != 0;
    const bool now = !owed_[a].empty() || !dropped_[a].empty();
    if (was == now)
        return;
    word ^= bit;
    owingCount_ += now ? 1 : -1;
}

template <typename F>
void OwedReplies::forEachOwing(F&& f) const
{
    for (std::size_t w = 0; w < owing_.size(); ++w)
        for (std::uint64_t bits = owing_[w]; bits != 0; bits &= bits - 1)
            f(static_cast<int>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
}

quint64 OwedReplies::changeBefore(const OwedReply& request) const
{
    const int address = request.address();
    if (!validAddress(address))
        return lastBroadcastChange_;
    const Changes& c = changes_[static_cast<std::size_t>(address)];
    return std::max(lastBroadcastChange_, c.lastFrame == request.frame ? c.lastOther : c.last);
}

OwedReply OwedReplies::sent(const OwedReply& request)
{
    OwedReply r = request;
    r.seq = ++nextSeq_;
    const int address = r.address();
    const bool valid = validAddress(address);
    const auto a = static_cast<std::size_t>(valid ? address : 0);
    r.changeBefore = changeBefore(r);
    if (!r.plainRead()) {
        if (address == 0) {
            // The wake-up only wakes: every slave answers after it as before it.
            if (r.function() != FC::WakeUp)
                lastBroadcastChange_ = r.seq;
        } else if (valid) {
            Changes& c = changes_[a];
            if (!sameFrame(c.lastFrame, r.frame)) {
                c.lastOther = c.last;
                c.lastFrame = r.frame;
            }
            c.last = r.seq;
        }
    }
    if (!pending_.empty())
        dropPendingFor(r);
    if (!valid || r.replyLength <= 0)
        return r;
    auto& list = owed_[a];
    list.push_back(r);
    noteOwing(a);
    if (list.size() <= static_cast<std::size_t>(MaxOwed))
        return r;
    const OwedReply oldest = list.front();
    list.pop_front();
    droppedMs_[a] = r.sentMs;
    auto& forms = dropped_[a];
    auto& mixed = droppedMixed_[a];
    for (std::size_t i = 0; i < forms.size(); ++i) {
        if (SameReplyForm(forms[i], oldest)) {
            if (forms[i].frame != oldest.frame)
                mixed[i] = true;
            return r;
        }
    }
    forms.push_back(oldest);
    mixed.push_back(false);
    return r;
}

bool OwedReplies::droppedCopiesOnly(int address, std::size_t index) const
{
    if (!validAddress(address))
        return false;
    const auto& mixed = droppedMixed_[static_cast<std::size_t>(address)];
    return index < mixed.size() && !mixed[index];
}

bool OwedReplies::othersOweSince(int address, qint64 sinceMs) const
{
    bool found = false;
    forEachOwing([&](int other) {
        if (other == address || found)
            return;
        const auto a = static_cast<std::size_t>(other);
        found = (!owed_[a].empty() && owed_[a].back().sentMs >= sinceMs) ||
                (!dropped_[a].empty() && droppedMs_[a] >= sinceMs);
    });
    return found;
}

bool OwedReplies::owes(int address) const
{
    return validAddress(address) && (owing_[static_cast<std::size_t>(address) / 64] >> (address % 64) & 1) != 0;
}

const std::deque<OwedReply>& OwedReplies::owed(int address) const
{
    static const std::deque<OwedReply> none;
    return validAddress(address) ? owed_[static_cast<std::size_t>(address)] : none;
}

const std::vector<OwedReply>& OwedReplies::dropped(int address) const
{
    static const std::vector<OwedReply> none;
    return validAddress(address) ? dropped_[static_cast<std::size_t>(address)] : none;
}

void OwedReplies::expire(qint64 nowMs)
{
    if (!pending_.empty())
        pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                      [nowMs](const Pending& p) { return nowMs - p.reply.arrivedMs >= DroppedForgetMs; }),
                       pending_.end());
    if (!anyOwed())
        return;
    forEachOwing([&](int address) {
        const auto a = static_cast<std::size_t>(address);
        auto& list = owed_[a];
        while (!list.empty() && nowMs - list.front().sentMs >= DroppedForgetMs)
            list.pop_front();
        if (!dropped_[a].empty() && nowMs - droppedMs_[a] >= DroppedForgetMs) {
            dropped_[a].clear();
            droppedMixed_[a].clear();
        }
        noteOwing(a);
    });
}

bool OwedReplies::needsLineCheck(const OwedReply& request) const
{
    const int address = request.address();
    if (!validAddress(address) || !owes(address))
        return false;
    const auto a = static_cast<std::size_t>(address);
    // What Request will be given when it is sent: an earlier copy is only the same answer when
    // nothing that may change it was asked since.
    OwedReply next = request;
    next.changeBefore = changeBefore(request);
    const auto& forms = dropped_[a];
    for (std::size_t i = 0; i < forms.size(); ++i)
        if (SameReplyForm(forms[i], next) && (!droppedCopiesOnly(address, i) || !SameAnswer(forms[i], next)))
            return true;
    const auto& list = owed_[a];
    return std::any_of(list.begin(), list.end(),
                       [&next](const OwedReply& e) { return SameReplyForm(e, next) && !SameAnswer(e, next); });
}

OwedReply OwedReplies::lineCheckFor(const OwedReply& request) const
{
    const int address = request.address();
    std::vector<OwedReply> candidates;
    candidates.push_back(checkRequest(address, FC::ReportSlaveId, {}, FC::SlaveIdReplyBytes));
    for (int words = 1; words <= kCheckMaxWords; ++words) {
        QByteArray data;
        data.append(static_cast<char>(kCheckRegister >> 8));
        data.append(static_cast<char>(kCheckRegister & 0xFF));
        data.append(static_cast<char>(0));
        data.append(static_cast<char>(words));
        candidates.push_back(checkRequest(address, FC::ReadHoldingRegisters, data, 2 * words + 1));
    }
    const std::deque<OwedReply>& list = owed(address);
    const std::vector<OwedReply>& forms = dropped(address);
    // The newest owed request whose reply could be taken for Request's: the check's reply must
    // show that it has come or never will.
    std::ptrdiff_t newestClash = -1;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].frame != request.frame && SameReplyForm(list[i], request))
            newestClash = static_cast<std::ptrdiff_t>(i);
    // A candidate no other request (Request included) can be answered like, and whose owed copies,
    // if any, were all asked after that newest one and answer as it will: whichever copy its
    // reply answers, everything up to that newest one is settled by it. A dropped form has no
    // frame: nothing is a copy of it.
    const auto usable = [&](const OwedReply& c) {
        if (c.frame == request.frame || SameReplyForm(request, c))
            return false;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].frame == c.frame && (static_cast<std::ptrdiff_t>(i) < newestClash || changeBefore(c) > list[i].seq))
                return false;
            if (list[i].frame != c.frame && SameReplyForm(list[i], c))
                return false;
        }
        return std::none_of(forms.begin(), forms.end(), [&c](const OwedReply& f) { return SameReplyForm(f, c); });
    };
    // An exception reply names only its function: a check of a function nobody else was asked
    // is answered unmistakably even by an exception.
    const auto functionAsked = [&](const OwedReply& c) {
        const auto sameFunction = [&c](const OwedReply& o) { return o.frame != c.frame && o.function() == c.function(); };
        return request.function() == c.function() || std::any_of(list.begin(), list.end(), sameFunction) ||
               std::any_of(forms.begin(), forms.end(), [&c](const OwedReply& f) { return f.function() == c.function(); });
    };
    for (const OwedReply& c : candidates)
        if (usable(c) && !functionAsked(c))
            return c;
    for (const OwedReply& c : candidates)
        if (usable(c))
            return c;
    return candidates.back();
}

void OwedReplies::settle(int address, std::size_t index)
{
    if (!validAddress(address))
        return;
    const auto a = static_cast<std::size_t>(address);
    settleBefore(address, index);
    auto& list = owed_[a];
    if (!list.empty())
        list.pop_front();
    noteOwing(a);
}

void OwedReplies::settleBefore(int address, std::size_t index)
{
    if (!validAddress(address))
        return;
    const auto a = static_cast<std::size_t>(address);
    auto& list = owed_[a];
    // The dropped ones were asked before all of these.
    if (!dropped_[a].empty()) {
        dropped_[a].clear();
        droppedMixed_[a].clear();
    }
    if (index > 0)
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())));
    noteOwing(a);
}

void OwedReplies::forget(int address)
{
    if (!validAddress(address))
        return;
    const auto a = static_cast<std::size_t>(address);
    owed_[a].clear();
    dropped_[a].clear();
    droppedMixed_[a].clear();
    noteOwing(a);
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [address](const Pending& p) { return p.reply.request.address() == address; }),
                   pending_.end());
}

void OwedReplies::clear()
{
    forEachOwing([this](int address) { forget(address); });
    pending_.clear();
    confirmed_.clear();
    changes_.fill(Changes{});
    lastBroadcastChange_ = 0;
    nextSeq_ = 0;
    forgetFactors();
    for (auto& q : quickest_)
        q.clear();
}

double OwedReplies::factor(int address, qint64 nowMs) const
{
    if (!validAddress(address))
        return 1;
    const auto a = static_cast<std::size_t>(address);
    const double f = factor_[a];
    return f > 1 && nowMs - factorNeededMs_[a] < FactorKeptMs ? f : 1;
}

void OwedReplies::setFactor(int address, double factor, qint64 nowMs)
{
    if (!validAddress(address))
        return;
    factor_[static_cast<std::size_t>(address)] = factor;
    factorNeededMs_[static_cast<std::size_t>(address)] = nowMs;
}

void OwedReplies::renewFactor(int address, qint64 nowMs)
{
    if (validAddress(address) && factor(address, nowMs) > 1)
        factorNeededMs_[static_cast<std::size_t>(address)] = nowMs;
}

void OwedReplies::forgetFactors() { factor_.fill(1); }

qint64 OwedReplies::noteAnswerTime(int address, int replyLength, qint64 ms)
{
    if (!validAddress(address))
        return -1;
    auto& seen = quickest_[static_cast<std::size_t>(address)];
    for (auto& [length, quickest] : seen)
        if (length == replyLength) {
            const qint64 before = quickest;
            quickest = std::min(quickest, ms);
            return before;
        }
    seen.emplace_back(replyLength, ms);
    return -1;
}

qint64 OwedReplies::quickestAnswer(int address, int replyLength) const
{
    if (!validAddress(address))
        return -1;
    for (const auto& [length, quickest] : quickest_[static_cast<std::size_t>(address)])
        if (length == replyLength)
            return quickest;
    return -1;
}

void OwedReplies::awaitOthers(const OwedReply& credited, qint64 arrivedMs, std::vector<quint64> others, bool atLeast)
{
    if (pending_.size() >= kMaxPendingLessons)
        pending_.erase(pending_.begin());
    pending_.push_back(Pending{LateReply{credited, arrivedMs, atLeast}, std::move(others)});
}

void OwedReplies::credit(int address, quint64 seq)
{
    if (pending_.empty())
        return;
    for (auto p = pending_.begin(); p != pending_.end();) {
        if (p->reply.request.address() == address)
            p->others.erase(std::remove(p->others.begin(), p->others.end(), seq), p->others.end());
        if (p->others.empty()) {
            confirmed_.push_back(p->reply);
            p = pending_.erase(p);
        } else {
            ++p;
        }
    }
}

std::vector<LateReply> OwedReplies::takeConfirmed()
{
    std::vector<LateReply> out;
    out.swap(confirmed_);
    return out;
}

void OwedReplies::dropPendingFor(const OwedReply& request)
{
    // A frame of that form may now be this request's: the count that would tell whose each
    // frame was no longer holds.
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [&request](const Pending& p) { return SameReplyForm(p.reply.request, request); }),
                   pending_.end());
}

// ---- ReplyScanner ----

ReplyScanner::ReplyScanner(OwedReplies& owed, const OwedReply& request, bool arrivalNotSeen)
    : owed_(&owed), request_(request), arrivalNotSeen_(arrivalNotSeen)
{
    // A request given as it was built rather than as sent: the newest owed copy of it is it.
    if (request_.seq == 0 && !request_.frame.isEmpty()) {
        const auto& list = owed_->owed(request_.address());
        if (!list.empty() && list.back().frame == request_.frame)
            request_ = list.back();
    }
}

std::vector<quint64> ReplyScanner::laterSenders(int address, std::size_t index, bool exception,
                                                std::optional<OwedReply>* newest) const
{
    std::vector<quint64> others;
    const auto& list = owed_->owed(address);
    if (index + 1 >= list.size())
        return others;
    const OwedReply& credited = list[index];
    for (std::size_t j = index + 1; j < list.size(); ++j) {
        const bool could = exception ? list[j].function() == credited.function() : SameReplyForm(list[j], credited);
        if (!could)
            continue;
        others.push_back(list[j].seq);
        if (newest)
            *newest = list[j];
    }
    return others;
}

bool ReplyScanner::exceptionAt(int address, std::size_t index, qint64 nowMs)
{
    const auto& list = owed_->owed(address);
    const OwedReply first = list[index];
    const std::vector<quint64> others = laterSenders(address, index, true, nullptr);
    const bool asked = !request_.frame.isEmpty();
    // Every request that can have sent it is the request in hand or a copy with the same answer.
    bool mine = asked && SameAnswer(first, request_);
    for (std::size_t j = index + 1; mine && j < list.size(); ++j)
        if (list[j].function() == first.function() && !SameAnswer(list[j], request_))
            mine = false;
    const QByteArray frame = all_.mid(pos_, kExceptionFrameBytes);
    if (mine) {
        if (!answered_) {
            answered_ = true;
            answerIsException_ = true;
            answer_ = frame;
            answeredCopy_ = first;
            strayAtAnswer_ = rest_.size();
        }
        owed_->settle(address, index);
        return true;
    }
    if (others.empty()) {
        // Only that one request can have sent it: it is settled, and teaches nothing.
        settled_.push_back({first, nowMs, true, std::nullopt, frame});
        owed_->settle(address, index);
        return true;
    }
    // Any of them may have sent it: only what was asked before all of them is settled, and the
    // frame is nobody's answer.
    owed_->settleBefore(address, index);
    rest_.append(frame);
    if (asked && request_.address() == address && request_.function() == first.function())
        unknownException_ = true;
    return false;
}

bool ReplyScanner::feedEarly(const QByteArray& bytes, qint64 nowMs)
{
    return feed(bytes, nowMs, all_.size() + bytes.size());
}

bool ReplyScanner::feed(const QByteArray& bytes, qint64 nowMs, qsizetype earlyUpTo)
{
    early_ = std::max(early_, earlyUpTo);
    return feed(bytes, nowMs);
}

QByteArray ReplyScanner::strayAfterAnswer() const
{
    if (!answered_)
        return {};
    return rest_.mid(strayAtAnswer_) + all_.mid(pos_);
}

bool ReplyScanner::feed(const QByteArray& bytes, qint64 nowMs)
{
    all_.append(bytes);
    while (pos_ < all_.size()) {
        const int address = byteAt(all_, pos_);
        bool maybe = false;
        // A reply of a form still owed by requests no longer kept: theirs, since they were asked
        // before all the others. It settles nothing known.
        // When every one of them was a copy of the request in hand with the same answer (a poll
        // asked again and again), it is the answer to that request.
        qsizetype droppedLength = 0;
        const std::vector<OwedReply>& forms = owed_->dropped(address);
        for (std::size_t i = 0; i < forms.size(); ++i) {
            const int match = MatchReply(all_, pos_, forms[i]);
            if (match > 0) {
                droppedLength = match == 1 ? forms[i].replyLength + 4 : kExceptionFrameBytes;
                if (match == 1 && !answered_ && !request_.frame.isEmpty() && owed_->droppedCopiesOnly(address, i) &&
                    SameAnswer(forms[i], request_)) {
                    answered_ = true;
                    answer_ = all_.mid(pos_, droppedLength);
                    answeredCopy_ = forms[i];
                    strayAtAnswer_ = rest_.size();
                } else if (match == 2) {
                    rest_.append(all_.mid(pos_, droppedLength));
                    if (request_.address() == address && request_.function() == forms[i].function())
                        unknownException_ = true;
                }
                break;
            }
            maybe = maybe || match < 0;
        }
        if (droppedLength > 0) {
            pos_ += droppedLength;
            continue;
        }
        const auto& list = owed_->owed(address);
        std::size_t found = list.size();
        int match = 0;
        // A frame that began before the request in hand was carried is not its reply.
        const bool early = pos_ < early_;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (early && list[i].seq == request_.seq)
                continue;
            match = MatchReply(all_, pos_, list[i]);
            if (match > 0) {
                found = i;
                break;
            }
            maybe = maybe || match < 0;
        }
        if (found < list.size() && match == 2) {
            exceptionAt(address, found, nowMs);
            pos_ += kExceptionFrameBytes;
            continue;
        }
        if (found < list.size()) {
            const OwedReply& owed = list[found];  // until it is settled
            const qsizetype length = owed.replyLength + 4;
            std::optional<OwedReply> newest;
            std::vector<quint64> others = laterSenders(address, found, false, &newest);
            // The same request asked again with nothing between that may change its answer: any
            // of its replies answers it.
            const bool mine = !request_.frame.isEmpty() && SameAnswer(owed, request_);
            // A whole reply beats an exception reply that an earlier copy sent: a write refused
            // once and taken when asked again was taken.
            if (mine && (!answered_ || answerIsException_)) {
                answered_ = true;
                answerIsException_ = false;
                answer_ = pos_ == 0 && length == all_.size() ? all_ : all_.mid(pos_, length);
                answeredCopy_ = owed;
                strayAtAnswer_ = rest_.size();
            } else if (!mine) {
                settled_.push_back({owed, nowMs, false, newest, all_.mid(pos_, length)});
            }
            owed_->credit(address, owed.seq);
            if (!others.empty())
                owed_->awaitOthers(owed, nowMs, std::move(others), arrivalNotSeen_);
            owed_->settle(address, found);
            pos_ += length;
            continue;
        }
        if (maybe)
            break;
        rest_.append(all_.at(pos_));
        ++pos_;
    }
    return answered_;
}

std::vector<ReplyScanner::Settled> ReplyScanner::takeSettled()
{
    std::vector<Settled> out;
    out.swap(settled_);
    return out;
}

QByteArray ReplyScanner::rest() const { return pos_ == all_.size() ? rest_ : rest_ + all_.mid(pos_); }

// ---- RecentReplies ----


qint64 RecentReplies::windowUs(qint64 nowUs) const
{
    // A copy may come at any time, however short the gaps seen so far; longer ones are watched
    // for longer.
    return std::max(WindowFloorUs, 2 * longestGapUs(nowUs) + GapMarginUs);
}

void RecentReplies::count(const QByteArray& reply, int step)
{
    std::uint16_t& c = byCrc_[keyOf(reply)];
    c = static_cast<std::uint16_t>(c + step);
    const auto length = static_cast<std::size_t>(std::min<qsizetype>(reply.size(), kMaxFrame));
    const bool was = byLength_[length] > 0;
    byLength_[length] = static_cast<std::uint16_t>(byLength_[length] + step);
    if (was != (byLength_[length] > 0)) {
        // The lengths kept, in ascending order: this one comes in or goes.
        const auto n = static_cast<qsizetype>(length);
        const auto at = std::lower_bound(lengths_.begin(), lengths_.end(), n);
        if (was)
            lengths_.erase(at);
        else
            lengths_.insert(at, n);
    }
}

bool RecentReplies::Ring::grow(std::size_t max)
{
    constexpr std::size_t kFirstCells = 16;
    if (cells.size() >= max)
        return false;
    std::vector<Taken> more(std::min(max, std::max(kFirstCells, 2 * cells.size())));
    for (std::size_t i = 0; i < count; ++i)
        more[i] = std::move(at(i));
    cells.swap(more);
    head = 0;
    return true;
}

void RecentReplies::popOldest()
{
    Taken& oldest = kept_.at(0);
    count(oldest.reply, -1);
    oldest = Taken{};
    kept_.head = (kept_.head + 1) % kept_.cells.size();
    --kept_.count;
}

void RecentReplies::expire(qint64 nowUs)
{
    if (kept_.count == 0 || nowUs - kept_.cells[kept_.head].atUs <= WindowFloorUs)
        return;
    const qint64 window = windowUs(nowUs);
    while (kept_.count > KeptAlways && nowUs - kept_.at(0).atUs > window)
        popOldest();
}

void RecentReplies::taken(const QByteArray& reply, const OwedReply& request, qint64 atUs)
{
    if (reply.size() < 4 || reply.size() > kMaxFrame)
        return;
    // Kept in the order of time (a late reply may be read after a later one was taken).
    if (kept_.count > 0) {
        Taken& last = kept_.newest();
        atUs = std::max(atUs, last.atUs);
        // The same request answered the same again (a poll): one entry, the newest answer.
        if (sameBytes(last.frame, request.frame) && sameBytes(last.reply, reply)) {
            last.seq = request.seq;
            last.atUs = atUs;
            return;
        }
    }
    expire(atUs);
    if (kept_.count == kept_.cells.size() && !kept_.grow(MaxKept))
        popOldest();
    sameAsNewest_ = 0;
    ++kept_.count;
    kept_.newest() = Taken{reply, request.frame, request.seq, atUs, keyOf(reply)};
    count(reply, 1);
}

const RecentReplies::Taken* RecentReplies::earlierOf(const QByteArray& reply, const OwedReply& request, qint64 nowUs)
{
    if (!mayHold(reply) || ownNewest(reply, request))
        return nullptr;
    expire(nowUs);
    // Equal to the request's own earlier answer (nothing that may change it asked since): the
    // same answer, whichever of them it is a copy of. Else another request's reply first, then
    // the same request's from before a change.
    const Taken* other = nullptr;
    const Taken* before = nullptr;
    for (std::size_t i = 0; i < kept_.count; ++i) {
        const Taken& t = kept_.newest(i);
        if (!sameBytes(t.reply, reply))
            continue;
        const bool sameFrame = sameBytes(t.frame, request.frame);
        // SameAnswer: the same request asked again with nothing between that may change its answer.
        if (sameFrame && request.changeBefore <= t.seq) {
            if (i == 0)
                sameAsNewest_ = request.seq;
            return nullptr;
        }
        const Taken*& found = sameFrame ? before : other;
        if (!found)
            found = &t;
    }
    return other ? other : before;
}

RecentReplies::Taken* RecentReplies::keptAt(const QByteArray& bytes, qsizetype at)
{
    for (const qsizetype n : lengths_) {
        if (n < 4 || at + n > bytes.size())
            continue;
        const QByteArrayView frame = QByteArrayView(bytes).sliced(at, n);
        if (byCrc_[static_cast<std::uint16_t>(byteAt(bytes, at + n - 2) | byteAt(bytes, at + n - 1) << 8)] == 0)
            continue;
        for (std::size_t i = 0; i < kept_.count; ++i)
            if (QByteArrayView(kept_.newest(i).reply) == frame)
                return &kept_.newest(i);
    }
    return nullptr;
}

bool RecentReplies::kept(const QByteArray& reply, qint64 nowUs)
{
    if (reply.size() < 4 || byCrc_[keyOf(reply)] == 0)
        return false;
    expire(nowUs);
    return keptAt(reply, 0) != nullptr;
}

void RecentReplies::copySeen(const Taken& t, qint64 nowUs)
{
    const qint64 gap = nowUs - t.atUs;
    // A copy of a reply kept only as one of the last few (older than the window): the line
    // repeats, but how long after a reply its copy comes is not taught by a repeater that passes
    // on the frame it holds when the next request comes, however long after.
    if (gap > windowUs(nowUs)) {
        lastCopyUs_ = nowUs;
        return;
    }
    if (!repeats(nowUs) || gap >= longestGapUs_ || nowUs - longestGapSeenUs_ > GapKeptUs) {
        longestGapUs_ = gap;
        longestGapSeenUs_ = nowUs;
    }
    lastCopyUs_ = nowUs;
}

int RecentReplies::copiesIn(const QByteArray& bytes, qint64 nowUs)
{
    if (bytes.size() < 4 || kept_.count == 0)
        return 0;
    expire(nowUs);
    int found = 0;
    for (qsizetype at = 0; at + 4 <= bytes.size();) {
        Taken* copy = keptAt(bytes, at);
        if (!copy) {
            ++at;
            continue;
        }
        copySeen(*copy, nowUs);
        ++found;
        at += copy->reply.size();
    }
    return found;
}

bool RecentReplies::onlyCopies(const QByteArray& bytes, const QByteArray& answer, qint64 nowUs, bool lastCut)
{
    expire(nowUs);
    // The last frame may still be coming: its first bytes alone are there.
    const auto cutShort = [&bytes](qsizetype at, const QByteArray& frame) {
        const qsizetype n = bytes.size() - at;
        return n < frame.size() && QByteArrayView(bytes).sliced(at) == QByteArrayView(frame).first(n);
    };
    for (qsizetype at = 0; at < bytes.size();) {
        if (!answer.isEmpty() && at + answer.size() <= bytes.size() &&
            QByteArrayView(bytes).sliced(at, answer.size()) == QByteArrayView(answer)) {
            at += answer.size();
            continue;
        }
        if (const Taken* copy = keptAt(bytes, at)) {
            at += copy->reply.size();
            continue;
        }
        if (!lastCut)
            return false;
        if (cutShort(at, answer))
            return true;
        for (std::size_t i = 0; i < kept_.count; ++i)
            if (cutShort(at, kept_.newest(i).reply))
                return true;
        return false;
    }
    return true;
}

bool RecentReplies::repeats(qint64 nowUs) const { return lastCopyUs_ >= 0 && nowUs - lastCopyUs_ <= GapKeptUs; }

qint64 RecentReplies::longestGapUs(qint64 nowUs) const
{
    return repeats(nowUs) ? longestGapUs_ : 0;
}

void RecentReplies::clear()
{
    while (kept_.count > 0)
        popOldest();
    sameAsNewest_ = 0;
    lastCopyUs_ = -1;
    longestGapUs_ = 0;
    longestGapSeenUs_ = 0;
}

namespace LateReplyFactor {
double Learned(qint64 replyMs, double baseTimeoutMs)
{
    if (baseTimeoutMs <= 0 || replyMs <= baseTimeoutMs)
        return 0;
    const double ratio = double(replyMs) / baseTimeoutMs;
    return ratio <= LearnedRatio ? ratio * Margin : 0;
}
}  // namespace LateReplyFactor

}  // namespace Modbus
