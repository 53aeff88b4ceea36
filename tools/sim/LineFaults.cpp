#include "LineFaults.h"

#include <QStringList>

#include <cmath>
#include <cstdint>

namespace sim {

void setErrorRate(Bus& bus, double percent)
{
    if (!(percent > 0)) {
        bus.setReplyFilter({});
        return;
    }
    const double share = std::min(percent, 100.0) / 100.0;
    auto answered = std::make_shared<qint64>(0);
    bus.setReplyFilter([share, answered](const QByteArray&, std::vector<ReplyPart> reply) {
        if (reply.empty())
            return reply;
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
    const int start = static_cast<std::uint8_t>(request.at(2)) << 8 | static_cast<std::uint8_t>(request.at(3));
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
        for (ReplyPart& part : reply)
            part.delayUs += qint64(delay.delayMs) * 1000;
        return reply;
    });
}

std::optional<ReplyDelay> ParseReplyDelay(const QString& text)
{
    QStringList parts = text.split(QLatin1Char(':'));
    ReplyDelay d;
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
    const std::weak_ptr<IdleNoise::State> weak = state;
    // Each burst at its own time, however far the clock jumps at once.
    state->clock->at(state->nextMs, [weak] {
        const std::shared_ptr<IdleNoise::State> s = weak.lock();
        if (!s || !s->alive)
            return;
        if (s->line->isOpen())
            s->line->inject(s->bytes);
        s->nextMs += s->everyMs;
        schedule(s);
    });
}
}  // namespace

}  // namespace sim
