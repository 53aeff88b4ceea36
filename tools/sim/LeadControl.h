#pragma once

// Moving the lead while the master's port stays open: the technician's one adapter stays in the
// laptop and the RS-485 lead goes from one instrument to the next, so another instrument answers
// at the same address without the port ever closing. quorvex-sim takes these commands on its
// standard input, one a line; the tests drive the bus directly (Bus::moveLead).
//
//   move ADDRESS MODEL [SERIAL]   another instrument of model code MODEL answers at ADDRESS
//                                 (serial number SERIAL, default 20000 + ADDRESS); the one there
//                                 is kept aside with its registers and sessions
//   back ADDRESS                  the instrument kept aside at ADDRESS answers there again (and
//                                 the other is kept aside: "back" again swaps them once more)
//   off ADDRESS                   the lead is taken off: nothing answers at ADDRESS (the
//                                 instrument there is kept aside) until "move" or "back"

#include "Simulator.h"

#include <QString>

#include <functional>

namespace sim {

class ModelInstrument;

// The serial number where the instrument's layout keeps it (0x8004, low word first; the old
// layout's 0xF078, high word first).
quint32 SerialNumberOf(const Instrument& instrument);

// Carries out one command line on Bus. Prepare (when given) readies an instrument the lead is
// moved to before it goes on the line (the program sets its clock and readings going). Returns
// the line that answers the command: what answers at the address now ("lead at 3: KP44, serial
// number 0000020003"), or why the command was refused ("quorvex-sim: ...").
QString LeadCommand(Bus& bus, const QString& line, const std::function<void(ModelInstrument&)>& prepare = {});

}  // namespace sim
