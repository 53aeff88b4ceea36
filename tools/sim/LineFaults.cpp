/*
 * Spoils the traffic of a simulated bus through filters on its replies: a filter gets a request
 * with its reply and may empty the reply, put it off or add copies. Its running state sits behind
 * a shared pointer, so copies of a filter go on counting together. setErrorRate uses
 * setReplyFilter, while the other two add theirs with addReplyFilter. The parsers turn
 * command-line text into the structs these functions take, or refuse it whole. Idle noise takes
 * another path: a callback on the virtual clock injects bytes into the line and books its own
 * successor.
 */
#include "LineFaults.h"

#include <QStringList>

#include <cmath>
#include <cstdint>
#include <deque>
#include <random>

namespace sim {

void setErrorRate(Bus& bus, double percent)
{
    // Written as a negation so that NaN, like 0 and negative values, clears the filter.
    if (!(percent > 0)) {
        bus.setReplyFilter({});
        return;
    }
    const double share = std::min(percent, 100.0) / 100.0;
    auto answered = std::make_shared<qint64>(0);
    bus.setReplyFilter([share, answered](const QByteArray&, std::vector<ReplyPart> reply) {
        if (reply.empty())
            return reply;
        // With 40 percent, k = 3 is lost (1.2 against 0.8) and so is k = 5 (2.0 against 1.6), then
        // the pattern repeats. The 1e-9 keeps a product that should be whole but falls a hair
        // short from stepping up one request late.
        const qint64 k = ++*answered;
        // Request k loses its reply when the running count of lost replies steps up at k.
        if (std::floor(double(k) * share + 1e-9) > std::floor(double(k - 1) * share + 1e-9))
            reply.clear();
        return reply;
    });
}

namespace {
// Whether Request is the one whose reply Delay holds back, counting as it goes.
bool chosenForDelay(const ReplyDelay& delay, const QByteArray& request, int& seen)
{
    if (delay.nth > 0)
        return ++seen == delay.nth;
    if (request.size() < 4 || (request.at(1) != 3 && request.at(1) != 16))
        return false;
    // The casts keep a byte of 0x80 or more from sign-extending where char is signed: 0x80, 0x04
    // must give 0x8004.
    const int start = static_cast<std::uint8_t>(request.at(2)) << 8 | static_cast<std::uint8_t>(request.at(3));
    // The && counts only requests that start at the register: with skip 2 the third of them is
    // chosen.
    return start == delay.startRegister && ++seen > delay.skip;
}
}  // namespace

void delayOneReply(Bus& bus, const ReplyDelay& delay)
{
    struct State {
        int seen = 0;
        bool done = false;
        qint64 heldUntilMs = 0;
        bool nextLost = false;
    };
    auto state = std::make_shared<State>();
    Bus* served = &bus;
    bus.addReplyFilter([delay, state, served](const QByteArray& request, std::vector<ReplyPart> reply) {
        if (reply.empty())
            return reply;
        State& s = *state;
        if (s.done) {
            // The requests that come after the late one.
            if (delay.meanwhile == ReplyDelay::Meanwhile::NextLost && !s.nextLost) {
                s.nextLost = true;
                reply.clear();
            } else if (delay.meanwhile == ReplyDelay::Meanwhile::Lost && served->nowMs() < s.heldUntilMs) {
                reply.clear();
            }
            return reply;
        }
        if (!chosenForDelay(delay, request, s.seen))
            return reply;
        s.done = true;
        s.heldUntilMs = served->nowMs() + delay.delayMs;
        // Shifting every part alike keeps the gaps within the reply. Widening before the
        // multiplication keeps delays above 2147 s from overflowing an int.
        for (ReplyPart& part : reply)
            part.delayUs += qint64(delay.delayMs) * 1000;
        return reply;
    });
}

std::optional<ReplyDelay> ParseReplyDelay(const QString& text)
{
    QStringList parts = text.split(QLatin1Char(':'));
    ReplyDelay d;
    // The closing word comes off first, so the number of parts left tells the forms apart:
    // "0x10:500:2:alone" leaves three, the third being the skip. An unknown word stays and gets
    // the text refused.
    const QString last = parts.last().trimmed().toLower();
    if (last == QLatin1String("queued") || last == QLatin1String("alone") || last == QLatin1String("next-lost")) {
        d.meanwhile = last == QLatin1String("alone")       ? ReplyDelay::Meanwhile::Lost
                      : last == QLatin1String("next-lost") ? ReplyDelay::Meanwhile::NextLost
                                                           : ReplyDelay::Meanwhile::Queued;
        parts.removeLast();
    }
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    bool ok = false;
    d.delayMs = parts[1].toInt(&ok);
    if (!ok || d.delayMs < 0 || d.delayMs > 600000)
        return std::nullopt;
    if (parts[0].startsWith(QLatin1Char('@'))) {
        d.nth = parts[0].mid(1).toInt(&ok);
        if (!ok || d.nth < 1 || parts.size() != 2)
            return std::nullopt;
        return d;
    }
    d.startRegister = parts[0].toInt(&ok, 0);
    if (!ok || d.startRegister < 0 || d.startRegister > 0xFFFF)
        return std::nullopt;
    if (parts.size() == 3) {
        d.skip = parts[2].toInt(&ok);
        if (!ok || d.skip < 0)
            return std::nullopt;
    }
    return d;
}

void repeatReplies(Bus& bus, const ReplyRepeat& repeat)
{
    // Without a range there is nothing to draw, and size() - 1 below would wrap around.
    if (repeat.gaps.empty())
        return;
    auto random = std::make_shared<std::mt19937>(repeat.seed);
    // The replies sent lately, the newest last: the copies of older ones come from here.
    auto sent = std::make_shared<std::deque<QByteArray>>();
    bus.addReplyFilter([repeat, random, sent](const QByteArray&, std::vector<ReplyPart> reply) {
        if (reply.empty())
            return reply;
        QByteArray whole;
        // Only the genuine parts count: copies that another repeat filter has put in are left out,
        // so they are not copied in turn.
        for (const ReplyPart& part : reply)
            if (part.repeatGapUs < 0 && !part.inFront)
                whole += part.bytes;
        if (whole.isEmpty())
            return reply;
        // How far back the copy's reply lies: 0 this one, 1 the one before it, ...
        const std::size_t back = (repeat.inFront ? 1 : 0) + (repeat.old ? 1 : 0);
        // Stored before the lookup, so back = 0 finds this very reply. Three are enough because
        // back is at most 2, with old and inFront both set.
        sent->push_back(whole);
        while (sent->size() > 3)
            sent->pop_front();
        if (sent->size() <= back)
            return reply;
        const QByteArray copy = (*sent)[sent->size() - 1 - back];
        const auto gapIn = [&random](const ReplyRepeat::Range& r) {
            return r.maxUs <= r.minUs ? r.minUs : std::uniform_int_distribution<qint64>(r.minUs, r.maxUs)(*random);
        };
        const auto add = [&](qint64 gapUs) {
            if (repeat.inFront) {
                ReplyPart part{copy, gapUs};
                part.inFront = true;
                reply.insert(reply.begin(), part);
            } else {
                reply.push_back(ReplyPart{copy, 0, gapUs});
            }
        };
        if (repeat.mixed) {
            // The range is drawn first and the gap second, so a narrow range comes up as often as
            // a wide one.
            const auto pick = std::uniform_int_distribution<std::size_t>(0, repeat.gaps.size() - 1)(*random);
            add(gapIn(repeat.gaps[pick]));
        } else {
            for (const ReplyRepeat::Range& range : repeat.gaps)
                add(gapIn(range));
        }
        return reply;
    });
}

std::optional<ReplyRepeat> ParseReplyRepeat(const QString& text)
{
    ReplyRepeat r;
    QStringList words = text.trimmed().split(QLatin1Char(':'));
    const QString gaps = words.takeFirst();
    for (const QString& word : words) {
        const QString w = word.trimmed().toLower();
        bool* flag = w == QLatin1String("mixed") ? &r.mixed
                     : w == QLatin1String("old") ? &r.old
                     : w == QLatin1String("glued") ? &r.inFront
                                                   : nullptr;
        if (!flag || *flag)
            return std::nullopt;
        *flag = true;
    }
    const auto us = [](const QString& ms, bool* ok) {
        const double value = ms.trimmed().toDouble(ok);
        *ok = *ok && value >= 0 && value <= 60000;
        return qint64(std::llround(value * 1000));
    };
    for (const QString& gap : gaps.split(QLatin1Char(','))) {
        const QStringList ends = gap.split(QLatin1Char('-'));
        bool okMin = false;
        bool okMax = true;
        ReplyRepeat::Range range;
        // "0.2-1.5" gives 200 to 1500, a lone "3" gives 3000 for both ends. "-5" splits into an
        // empty first end and is refused.
        range.minUs = us(ends.value(0), &okMin);
        range.maxUs = ends.size() == 2 ? us(ends.value(1), &okMax) : range.minUs;
        if (ends.size() > 2 || !okMin || !okMax || range.maxUs < range.minUs)
            return std::nullopt;
        r.gaps.push_back(range);
    }
    return r;
}

struct IdleNoise::State {
    SimLine* line;
    VirtualClock* clock;
    int everyMs;
    QByteArray bytes;
    qint64 nextMs = 0;
    bool alive = true;
};

namespace {
void schedule(const std::shared_ptr<IdleNoise::State>& state);
}

// An interval below 1 ms is raised to 1: at 0 each callback would book the next one for the same
// instant.
IdleNoise::IdleNoise(SimLine& line, VirtualClock& clock, int everyMs, QByteArray bytes)
    : state_(std::make_shared<State>(State{&line, &clock, std::max(1, everyMs), std::move(bytes)}))
{
    state_->nextMs = clock.ms() + state_->everyMs;
    schedule(state_);
}

IdleNoise::~IdleNoise() { state_->alive = false; }

namespace {
void schedule(const std::shared_ptr<IdleNoise::State>& state)
{
    // A weak reference: a callback left on the clock after the object is gone must neither keep
    // the state alive nor touch the line.
    const std::weak_ptr<IdleNoise::State> weak = state;
    // Each burst at its own time, however far the clock jumps at once.
    state->clock->at(state->nextMs, [weak] {
        const std::shared_ptr<IdleNoise::State> s = weak.lock();
        if (!s || !s->alive)
            return;
        // A closed line misses its burst but the rhythm goes on, so the noise is back once it
        // opens again.
        if (s->line->isOpen())
            s->line->inject(s->bytes);
        s->nextMs += s->everyMs;
        schedule(s);
    });
}
}  // namespace

}  // namespace sim
