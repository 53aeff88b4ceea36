#include "LineFaults.h"

#include <cmath>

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
