#pragma once

// When the line shows that who answers at an address cannot have changed. The adapter may stay in
// while the lead goes from one instrument to another, so no port closes; but moving a lead takes
// time, and meanwhile the address is silent: a request sent to it goes unanswered, or none is sent
// for a while. So, from a whole reply of an address on, as long as every request to it gets a
// whole reply (an answer or an exception) and it is never left quiet for longer than a lead takes
// to move, whatever answers there is what answered then. Such an unbroken stretch of the line has
// a number; a confirmation of who answers (its model and serial number) lasts while the stretch it
// was made in goes on, and every answered request keeps it going.
//
// Not seen this way: a switch (a relay) that puts another instrument on the line at once, with no
// silence and no quiet in between. Whoever must know for certain asks.

#include <QByteArray>
#include <QtGlobal>

namespace Modbus {

// The longest quiet at an address, from the end of its last whole reply to the next request sent
// to it, that cannot hide a lead moved to another instrument: taking a connector off one
// instrument and putting it on another takes a person longer. The program's own rhythms stay well
// under it: the live readings' one-second tick (the second less the reading's own time, plus up
// to 5% of slack a timer may take), a calibration's Measure window (a reading a second and 0.1 s),
// and the requests of one action, which follow each other at once.
inline constexpr qint64 LeadMoveMs = 1500;

// The number of the unbroken stretch of Address that goes on now: the one that holds its last
// whole reply, while no request to it went unanswered since, it has not been quiet longer than
// LeadMoveMs and the port has stayed open as it was. 0 when none goes on. Numbers are never used
// twice.
quint64 Stretch(int address);

// The stretch the last whole reply of Address came in, for a caller that has just had it (what
// came then was answered by whoever answers in that stretch); 0 when the last request to it got
// none, or the port was opened again or lost since. Unlike Stretch, the quiet since is not asked.
quint64 StretchOfLastReply(int address);

// The link notes every request sent to an address (not the broadcast, and only one that expects a
// reply): when it went out, and whether a whole reply came, at the time of the call.
void NoteExchange(int address, qint64 sentMs, bool answered);

// What Address answered to function 17 just now (its reply, or Refused): an answer unlike the
// last one in the same stretch shows that another device answers there although the line never
// showed a break (a switch), and begins a stretch of its own.
void NoteIdentity(int address, const QByteArray& answer, bool refused);

// Who answers at Address was found to be another instrument than the one found before in the
// same stretch: a stretch of its own begins now (0 when none goes on).
quint64 RenewStretch(int address);

// Ends every stretch (the start-up state).
void ForgetStretches();

}  // namespace Modbus
