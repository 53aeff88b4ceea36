#pragma once

// Faults of a whole line rather than of one request: a share of the requests left without a
// reply (a line that loses packets at a known rate), and stray bytes that arrive while the
// master is quiet (a noisy cable, a chatty device).

#include "SimLine.h"
#include "Simulator.h"
#include "VirtualClock.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace sim {

// Leaves the replies of Percent of the answered requests out, spread evenly: with 25 every
// fourth answered request gets no reply, with 10 every tenth. 0 puts the bus back to normal.
// Broadcasts, which nobody answers, do not count.
void setErrorRate(Bus& bus, double percent);

// One reply held back by DelayMs, as a radio link or a modem that holds a frame back does: the
// reply to the Nth answered request from now (Nth > 0), or else to the first read or write
// (function 3 or 16) that starts at StartRegister after Skip such requests have passed. A reply
// never overtakes it: what the requests that come while it is held get depends on Meanwhile.
// Adds to the bus's other reply filters.
struct ReplyDelay {
    enum class Meanwhile {
        Queued,    // their replies follow it (the retry's reply comes with the late one)
        Lost,      // their replies are lost (the late reply comes alone)
        NextLost,  // the reply to the next request is lost, later ones follow it
    };
    int delayMs = 0;
    int nth = 0;
    int startRegister = -1;
    int skip = 0;
    Meanwhile meanwhile = Meanwhile::Queued;
};
void delayOneReply(Bus& bus, const ReplyDelay& delay);
// A delay from the command line's form: "REGISTER:MS[:SKIP][:MEANWHILE]" (the register in decimal
// or 0x hex) or "@N:MS[:MEANWHILE]", MEANWHILE one of "queued", "alone", "next-lost"; nothing
// when it is not one of them.
std::optional<ReplyDelay> ParseReplyDelay(const QString& text);

// Every reply passed on again, as a radio repeater or a link that sends each frame twice does: a
// copy of the whole reply, byte for byte, some time after it (its gap), while the requests and
// replies that follow go on as if it were not there. Each gap is drawn from its range
// [MinUs, MaxUs] (evenly, from a fixed seed: a run repeats). With Mixed false every reply gets
// one copy per range; with Mixed true one copy, its range drawn for each reply.
// Old: the copy that follows a reply is of the reply before it (a repeater that holds one frame
// back). InFront: the copies go in front of each reply instead, each its gap after the end of
// the request (before the instrument has answered), and are of the last reply sent before it, or
// with Old of the one before that: a copy glued to the front of the answer, as a repeater that
// sends its held frame when it hears the next request does.
struct ReplyRepeat {
    struct Range {
        qint64 minUs = 0;
        qint64 maxUs = 0;
    };
    std::vector<Range> gaps;
    bool mixed = false;
    bool old = false;
    bool inFront = false;
    unsigned seed = 1;
};
void repeatReplies(Bus& bus, const ReplyRepeat& repeat);
// The command line's form: "GAP[,GAP]...[:mixed][:old][:glued]", each GAP milliseconds ("1.5")
// or a range of them ("0.2-1.5"), at most 60000, the words in any order ("glued" sets InFront);
// nothing when it is not of that form.
std::optional<ReplyRepeat> ParseReplyRepeat(const QString& text);

// Bytes that appear on an in-process line every EveryMs of virtual time, whether a request is
// under way or not, for as long as the returned object lives.
class IdleNoise {
public:
    IdleNoise(SimLine& line, VirtualClock& clock, int everyMs, QByteArray bytes);
    ~IdleNoise();
    IdleNoise(const IdleNoise&) = delete;
    IdleNoise& operator=(const IdleNoise&) = delete;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace sim
