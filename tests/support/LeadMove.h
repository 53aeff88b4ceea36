#pragma once

// The lead moved from one instrument to another while the adapter stays in (the port stays
// open): at the Nth request to Address that Counts accepts, once its reply is made, the
// instrument there is taken off the bus (Bus::remove) and Other put in its place (Bus::add), and
// the next Silent requests to the address go unanswered, as requests do while the lead is between
// the two. The swap is made by the bus's own filter, on the thread that serves the bus: the
// in-process line's, or a pseudo-terminal server's.

#include "Simulator.h"

#include <QByteArray>

#include <atomic>
#include <functional>
#include <memory>

namespace testsupport {

class LeadMove {
public:
    using Counts = std::function<bool(const QByteArray& request)>;

    // A read of the flash window (function 3 below register 0x8000): the records of an upload.
    static bool FlashRead(const QByteArray& request)
    {
        return request.size() >= 8 && request[1] == 3 && (static_cast<std::uint8_t>(request[2]) & 0x80) == 0;
    }

    LeadMove(sim::Bus& bus, int address, int nth, std::unique_ptr<sim::Instrument> other, int silent = 1,
             Counts counts = FlashRead)
        : state_(std::make_shared<State>())
    {
        state_->other = std::move(other);
        bus.addReplyFilter([&bus, address, nth, silent, counts, state = state_](const QByteArray& request,
                                                                                  std::vector<sim::ReplyPart> reply) {
            if (state->moved || request.isEmpty() || static_cast<std::uint8_t>(request[0]) != address ||
                !counts(request) || ++state->counted < nth)
                return reply;
            bus.remove(address);
            bus.add(std::move(state->other));
            if (silent > 0)
                bus.pushFault(address, sim::Fault{sim::Fault::NoReply, 0, silent, {}});
            state->moved = true;
            return reply;
        });
    }

    // The swap was made.
    bool moved() const { return state_->moved; }

private:
    struct State {
        std::unique_ptr<sim::Instrument> other;
        int counted = 0;
        std::atomic<bool> moved{false};
    };
    std::shared_ptr<State> state_;
};

}  // namespace testsupport
