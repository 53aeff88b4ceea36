#pragma once

// Who answers at an address: its model code (function 17) and its serial number, read without
// touching any CSensor, and whether that is the instrument an action was opened for. The program
// asks when it must know that an instrument it read before is still the one there: before the
// writes of every action (InstrumentGate), and after the write of a new address whose reply was
// lost.

#include "link/STS.h"

#include <QString>

#include <optional>
#include <vector>

class CSensor;

namespace InstrumentIdentity {

// The serial number of whatever answers at Address, read where the layout keeps it (NewLayout:
// two words at 0x8004, low word first; else 0xF078, high word first), with the link's retries;
// nothing when no reply comes.
std::optional<quint32> SerialAt(int address, bool newLayout);

// What answers at an address.
struct Found {
    // A whole reply came to the identification: from an instrument of the family (its model code
    // in Model, as it came), or from a device outside it, which answers with other identity words
    // or refuses the request (Family false).
    bool answered = false;
    bool family = false;
    qint32 model = 0;
    // The serial number, read where the model's layout keeps it; nothing for a device outside the
    // family or when that read got no reply, or was refused (SerialRefused: an instrument that
    // keeps no serial number there, as a wiped one may).
    std::optional<quint32> serial;
    bool serialRefused = false;
};

// Function 17 at Address, then (for an instrument of the family) its serial number where its
// model's layout keeps it, in the operation "Identifying Sensor", each with the link's retries.
// What it finds is kept as found there (NoteFound) when both replies came in one stretch of the
// line.
Found At(int address);

// ---- Who answers, for as long as the line shows it cannot have changed ----
// (link/LineContinuity.h: a stretch goes on while every request to the address is answered and
// it is never quiet longer than a lead takes to move.)

// Found answered at Address (its model by function 17 and its serial number) in the stretch
// Stretch of the line: it answers there for as long as that stretch goes on. Anything but an
// instrument of the family with its serial number read, or a stretch that ended meanwhile, only
// forgets what was found there before.
void NoteFound(int address, const Found& found, quint64 stretch);
// What was found at Address in the stretch of the line that goes on now; nothing when nothing was
// (or that stretch has ended). Stretch receives its number. It confirms an instrument only: a
// write since may have changed the serial number the instrument gives (Initialize, Set Serial
// Number), so a difference is settled by asking.
std::optional<Found> StillFound(int address, quint64* stretch = nullptr);

// A serial number that tells instruments apart: one was programmed (not 0, not an erased 0xFFFFFFFF).
bool Identifies(quint32 serial);

// The instrument an action was opened for, as the program read it: its address, model code and
// serial number, and the opening of the port it was read on (platform::LineGeneration).
struct Expected {
    int address = -1;
    qint32 model = 0;
    quint32 serial = 0;
    quint64 line = 0;
    // Whichever instrument of the model answers at the address: the action is for the one on the
    // line, not for one it read (the radio map, written to the radio host).
    bool anySerial = false;
};
// The instrument a CSensor holds, as read.
Expected Of(const CSensor& sensor);

// What answers at the address, compared with the instrument an action was opened for.
enum class Verdict {
    Same,        // its model and its serial number (or a serial number the action's own earlier
                 // write may have left, MayHold)
    Another,     // another model, another serial number, or a device outside the family
    NoReply,     // no whole reply to the identification, or none to the serial number's read
    CannotTell,  // the same model, and no serial number to tell the instruments apart by
    LineLost,    // the port went away under the question
    Closed,      // the port is closed: nothing could be asked
};
// The model must match; then the serial number (one that identifies nobody, 0 or an erased
// 0xFFFFFFFF, on both sides counts as the same only on the opening of the port the instrument
// was read on: the port never closed, and nothing tells two such instruments apart).
Verdict Compare(const Expected& expected, const Found& found, const std::vector<quint32>& mayHold = {});

// "the KC40 with serial number 0000010003", "a KP40" (An), as a box names an instrument; the
// model's own name (KC44) where its shown name is the same as Other's.
QString Described(qint32 model, std::optional<quint32> serial, qint32 other, bool an = false);
// What follows "... at address 3" in a box that tells a Verdict other than Same: ", and another
// sensor answers there now: a KP40 with serial number 0000020003.", ", and no reply came when
// the sensor there was asked which it is.", and the like.
QString AnswersText(const Expected& expected, const Found& found, Verdict verdict);
// What the Sensor window's node shows of what answers instead ("KP40: serial number 0000020003,
// not read"); empty when nothing else is known to answer.
QString NodeText(const Found& found, Verdict verdict);

// "KP40" for a model code as the program shows it (Models::ShownName; "Unknown" for a code it
// does not know).
QString ModelText(qint32 model);
// A serial number as the program shows it: ten digits, "0000010003".
QString SerialText(quint32 serial);

}  // namespace InstrumentIdentity
