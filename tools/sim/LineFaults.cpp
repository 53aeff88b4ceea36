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

void delayOneReply(Bus& bus, const ReplyDelay& delay)
{
    auto seen = std::make_shared<int>(0);
    auto done = std::make_shared<bool>(false);
    bus.addReplyFilter([delay, seen, done](const QByteArray& request, std::vector<ReplyPart> reply) {
        if (*done || reply.empty())
            return reply;
        bool chosen = false;
        if (delay.nth > 0) {
            chosen = ++*seen == delay.nth;
        } else if (request.size() >= 4 && (request.at(1) == 3 || request.at(1) == 16)) {
            const int start = static_cast<std::uint8_t>(request.at(2)) << 8 | static_cast<std::uint8_t>(request.at(3));
            chosen = start == delay.startRegister && ++*seen > delay.skip;
        }
        if (!chosen)
            return reply;
        *done = true;
        for (ReplyPart& part : reply)
            part.delayUs += qint64(delay.delayMs) * 1000;
        return reply;
    });
}

std::optional<ReplyDelay> ParseReplyDelay(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    ReplyDelay d;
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
