#pragma once

// Carries an initialisation plan out on an instrument, and erases the configuration area. The
// requests go through the link with the instrument's address; a failure is reported the way
// the user knows from the rest of the program: the link's own box for a block write, a box
// titled with the step's failure title where it has one, and last "Initializing sensor".

#include "initialisation/InitialisationPlan.h"
#include "link/STS.h"
#include "link/WritePermit.h"

#include <functional>

class CSensor;
class InstrumentGate;

namespace SensorInit {

// One request of a plan to the instrument at Address; a failed block write shows the link's box
// unless Silent.
StatusCode SendWrite(const Modbus::WritePermit& permit, const Write& write, bool silent);

// The writes of the plan inside the operation bracket "Initialize Sensor", then the session
// erase, the continuous interval, the loggers' measurement delay and report masks and the
// KP44's filtering level. Stops at the first failure and returns its status, after one box
// ("Initializing sensor") that says which steps were written, how the one that failed ended (it
// may have been taken), what was not written, what the instrument may hold now and that OK
// writes it all again; the Sensor window then shows the instrument as not read. stsOK when
// everything went through. A refused plan shows its refusal and sends nothing (stsUnknownError).
StatusCode RunPlan(CSensor& sensor, const Modbus::WritePermit& permit, const Plan& plan);

// A new or wiped instrument has no map to tell its firmware word; its status block does. Reads
// it for an instrument that is not initialised, so the plan takes the instrument's own firmware.
// When the read fails the user is asked whether to go on with the firmware word held (the
// instrument may answer its identification and nothing else); stsOK to go on.
StatusCode ReadFirmware(CSensor& sensor);

// The OK of the dialog: reads the firmware word (ReadFirmware), plans from the entries and the
// instrument, runs the plan and, on success, calls Unload (the dialog closes), lets events run
// and rescans the whole address range when the Sensor window is loaded. The dialog opens from
// the identification alone: nothing is read before OK. A line lost on the way is told in one
// box (once writing began: that the initialisation was not completed, that the instrument holds
// part of it, and to rescan and run it again), and Unload is called: nothing in the dialog works
// until a rescan opened the port again.
// Before anything else, Gate confirms that the instrument the dialog was opened for answers at
// its address (nothing is written otherwise, and one box says what answers).
StatusCode Initialise(CSensor& sensor, InstrumentGate& gate, Input input, const std::function<void()>& unload);

// The Clear of the dialog: asks first; on Yes writes the twenty erase stretches (a failure
// does not stop the rest), calls Unload, tells the user to remove power and rescans when the
// Sensor window is loaded. A line lost on the way ends it after the loss's box, which says that
// the instrument may or may not have taken the erase. Returns whether the erase ran.
// The erase goes to the instrument of Gate only (confirmed after the question).
bool Clear(InstrumentGate& gate, const std::function<void()>& unload);

// The whole-range rescan after an initialisation or an erase, when the Sensor window is loaded.
void RescanAfterInitialisation();

}  // namespace SensorInit
