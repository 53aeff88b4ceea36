#include "link/ModbusReply.h"

#include "link/FunctionCodes.h"
#include "link/Modbus.h"

#include <algorithm>
#include <cstdint>

namespace Modbus {

namespace {
constexpr int kExceptionFrameBytes = 5;  // address, function + 128, exception code, CRC
// The line check's reads: the status block, which every model answers, one to ten words long.
constexpr int kCheckRegister = 0xFF00;
constexpr int kCheckMaxWords = 10;

std::uint8_t byteAt(const QByteArray& bytes, qsizetype i) { return static_cast<std::uint8_t>(bytes.at(i)); }

int wordAt(const QByteArray& bytes, qsizetype i) { return byteAt(bytes, i) * 256 + byteAt(bytes, i + 1); }

bool crcGood(const QByteArray& bytes, qsizetype at, qsizetype length)
{
    const QByteArray frame = bytes.mid(at, length);
    return AppendCRC(frame.left(length - 2)) == frame;
}

// The bytes after address and function that a normal reply to Request must carry: a read's byte
// count, a write's echoed start and count.
QByteArray fixedReplyBytes(const OwedReply& request)
{
    if (request.function() == FC::ReadHoldingRegisters && request.replyLength >= 1)
        return QByteArray(1, static_cast<char>((request.replyLength - 1) & 0xFF));
    if (request.function() == FC::WriteMultipleRegisters && request.frame.size() >= 8)
        return request.frame.mid(2, 4);
    return {};
}

// How the bytes from At compare with a frame of Length that starts with Head: 1 whole with a good
// CRC, -1 a prefix of one, 0 not.
int matchFrame(const QByteArray& bytes, qsizetype at, const QByteArray& head, qsizetype length)
{
    const qsizetype have = bytes.size() - at;
    const qsizetype compare = std::min(have, head.size());
    for (qsizetype i = 0; i < compare; ++i)
        if (bytes.at(at + i) != head.at(i))
            return 0;
    if (have < length)
        return -1;
    return crcGood(bytes, at, length) ? 1 : 0;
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
}  // namespace

ReplyVerdict ClassifyReply(int address, int functionCode, int replyLength, qint32 timeoutMs, const QByteArray& got,
                           const QByteArray& request)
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
    if (AppendCRC(got.left(length - 2)) != got) {
        v.crcError = true;
        return failed(stsCRCError, {});
    }
    // A good frame of the right length can still answer another request of the same function.
    if (functionCode == FC::WriteMultipleRegisters && request.size() >= 4 && dataLength >= 4 &&
        got.mid(2, 4) != request.left(4))
        return failed(stsUnmatchedResponse, QStringLiteral("  unmatched reply: register %1, %2 registers; asked "
                                                           "register %3, %4 registers")
                                                .arg(wordAt(got, 2))
                                                .arg(wordAt(got, 4))
                                                .arg(wordAt(request, 0))
                                                .arg(wordAt(request, 2)));
    if (functionCode == FC::ReadHoldingRegisters && !request.isEmpty() && byteAt(got, 2) != replyLength - 1)
        return failed(stsUnmatchedResponse,
                      QStringLiteral("  unmatched reply: %1 bytes counted of %2").arg(byteAt(got, 2)).arg(replyLength - 1));
    return v;
}

int OwedReply::address() const { return frame.isEmpty() ? -1 : byteAt(frame, 0); }

int OwedReply::function() const { return frame.size() < 2 ? -1 : byteAt(frame, 1); }

int MatchReply(const QByteArray& bytes, qsizetype at, const OwedReply& request)
{
    if (at >= bytes.size() || request.replyLength <= 0)
        return 0;
    QByteArray head;
    head.append(static_cast<char>(request.address()));
    head.append(static_cast<char>(request.function()));
    const int normal = matchFrame(bytes, at, head + fixedReplyBytes(request), request.replyLength + 4);
    if (normal > 0)
        return 1;
    head[1] = static_cast<char>((request.function() | FC::ExceptionFlag) & 0xFF);
    const int exception = matchFrame(bytes, at, head, kExceptionFrameBytes);
    if (exception > 0)
        return 2;
    return (normal < 0 || exception < 0) ? -1 : 0;
}

bool SameReplyForm(const OwedReply& a, const OwedReply& b)
{
    return a.address() == b.address() && a.function() == b.function() && a.replyLength == b.replyLength &&
           fixedReplyBytes(a) == fixedReplyBytes(b);
}

void OwedReplies::sent(const OwedReply& request)
{
    const int address = request.address();
    if (!validAddress(address) || request.replyLength <= 0)
        return;
    const auto a = static_cast<std::size_t>(address);
    auto& list = owed_[a];
    list.push_back(request);
    if (list.size() <= static_cast<std::size_t>(MaxOwed))
        return;
    const OwedReply oldest = list.front();
    list.pop_front();
    droppedMs_[a] = request.sentMs;
    auto& forms = dropped_[a];
    auto& mixed = droppedMixed_[a];
    for (std::size_t i = 0; i < forms.size(); ++i) {
        if (SameReplyForm(forms[i], oldest)) {
            if (forms[i].frame != oldest.frame)
                mixed[i] = true;
            return;
        }
    }
    forms.push_back(oldest);
    mixed.push_back(false);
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
    for (std::size_t a = 1; a < owed_.size(); ++a) {
        if (static_cast<int>(a) == address)
            continue;
        if (!owed_[a].empty() && owed_[a].back().sentMs >= sinceMs)
            return true;
        if (!dropped_[a].empty() && droppedMs_[a] >= sinceMs)
            return true;
    }
    return false;
}

bool OwedReplies::owes(int address) const
{
    return validAddress(address) &&
           (!owed_[static_cast<std::size_t>(address)].empty() || !dropped_[static_cast<std::size_t>(address)].empty());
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
    for (std::size_t a = 0; a < dropped_.size(); ++a)
        if (!dropped_[a].empty() && nowMs - droppedMs_[a] >= DroppedForgetMs) {
            dropped_[a].clear();
            droppedMixed_[a].clear();
        }
}

bool OwedReplies::needsLineCheck(const OwedReply& request) const
{
    const int address = request.address();
    if (!validAddress(address))
        return false;
    const auto& forms = dropped_[static_cast<std::size_t>(address)];
    for (std::size_t i = 0; i < forms.size(); ++i)
        if (SameReplyForm(forms[i], request) &&
            (forms[i].frame != request.frame || !droppedCopiesOnly(address, i)))
            return true;
    const auto& list = owed_[static_cast<std::size_t>(address)];
    return std::any_of(list.begin(), list.end(), [&request](const OwedReply& e) {
        return e.frame != request.frame && SameReplyForm(e, request);
    });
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
    // if any, were all asked after that newest one: whichever copy its reply answers, everything up
    // to that newest one is settled by it. A dropped form has no frame: nothing is a copy of it.
    const auto usable = [&](const OwedReply& c) {
        if (c.frame == request.frame || SameReplyForm(request, c))
            return false;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].frame == c.frame && static_cast<std::ptrdiff_t>(i) < newestClash)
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
    auto& list = owed_[a];
    // The dropped ones were asked before this one.
    dropped_[a].clear();
    droppedMixed_[a].clear();
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(index + 1, list.size())));
}

void OwedReplies::forget(int address)
{
    if (!validAddress(address))
        return;
    owed_[static_cast<std::size_t>(address)].clear();
    dropped_[static_cast<std::size_t>(address)].clear();
    droppedMixed_[static_cast<std::size_t>(address)].clear();
}

void OwedReplies::clear()
{
    for (auto& list : owed_)
        list.clear();
    for (auto& forms : dropped_)
        forms.clear();
    for (auto& mixed : droppedMixed_)
        mixed.clear();
    forgetFactors();
    quickest_.clear();
}

double OwedReplies::factor(int address) const
{
    if (!validAddress(address))
        return 1;
    const double f = factor_[static_cast<std::size_t>(address)];
    return f > 1 ? f : 1;
}

void OwedReplies::setFactor(int address, double factor)
{
    if (validAddress(address))
        factor_[static_cast<std::size_t>(address)] = factor;
}

void OwedReplies::forgetFactors() { factor_.fill(1); }

void OwedReplies::noteAnswerTime(int address, int replyLength, qint64 ms)
{
    const auto key = std::make_pair(address, replyLength);
    const auto it = quickest_.find(key);
    if (it == quickest_.end() || ms < it->second)
        quickest_[key] = ms;
}

qint64 OwedReplies::quickestAnswer(int address, int replyLength) const
{
    const auto it = quickest_.find(std::make_pair(address, replyLength));
    return it == quickest_.end() ? -1 : it->second;
}

ReplyScanner::ReplyScanner(OwedReplies& owed, const OwedReply& request) : owed_(owed), request_(request) {}

bool ReplyScanner::feed(const QByteArray& bytes, qint64 nowMs)
{
    all_.append(bytes);
    while (pos_ < all_.size()) {
        const int address = byteAt(all_, pos_);
        bool maybe = false;
        // A reply of a form still owed by requests no longer kept: theirs, since they were asked
        // before all the others. It settles nothing known.
        // When every one of them was a copy of the request in hand (a poll asked again and again),
        // it is the answer to that request.
        qsizetype droppedLength = 0;
        const std::vector<OwedReply>& forms = owed_.dropped(address);
        for (std::size_t i = 0; i < forms.size(); ++i) {
            const int match = MatchReply(all_, pos_, forms[i]);
            if (match > 0) {
                droppedLength = match == 1 ? forms[i].replyLength + 4 : kExceptionFrameBytes;
                if (!answered_ && !request_.frame.isEmpty() && forms[i].frame == request_.frame &&
                    owed_.droppedCopiesOnly(address, i)) {
                    answered_ = true;
                    answer_ = all_.mid(pos_, droppedLength);
                    answeredCopy_ = forms[i];
                }
                break;
            }
            maybe = maybe || match < 0;
        }
        if (droppedLength > 0) {
            pos_ += droppedLength;
            continue;
        }
        const auto& list = owed_.owed(address);
        std::size_t found = list.size();
        int match = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            match = MatchReply(all_, pos_, list[i]);
            if (match > 0) {
                found = i;
                break;
            }
            maybe = maybe || match < 0;
        }
        if (found < list.size()) {
            const OwedReply owed = list[found];
            const qsizetype length = match == 1 ? owed.replyLength + 4 : kExceptionFrameBytes;
            // The same request asked again: any of its replies answers it.
            const bool mine = !request_.frame.isEmpty() && owed.frame == request_.frame;
            if (mine && !answered_) {
                answered_ = true;
                answer_ = all_.mid(pos_, length);
                answeredCopy_ = owed;
            } else if (!mine) {
                settled_.push_back({owed, nowMs});
            }
            owed_.settle(address, found);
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

QByteArray ReplyScanner::rest() const { return rest_ + all_.mid(pos_); }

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
