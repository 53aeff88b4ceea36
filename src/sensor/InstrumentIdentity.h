#pragma once

// Who answers at an address: its model code (function 17) and its serial number, read without
// touching any CSensor. The program asks when it must know that an instrument it read before is
// still the one there: after the write of a new address whose reply was lost, and before a
// dialog writes on a line opened again since it read its instrument.

#include "link/STS.h"

#include <QString>

#include <optional>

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
    // family or when that read got no reply.
    std::optional<quint32> serial;
};

// Function 17 at Address, then (for an instrument of the family) its serial number where its
// model's layout keeps it, in the operation "Identifying Sensor", each with the link's retries.
Found At(int address);

// A serial number that tells instruments apart: one was programmed (not 0, not an erased 0xFFFFFFFF).
bool Identifies(quint32 serial);

// "KP40" for a model code as the program shows it (Models::ShownName; "Unknown" for a code it
// does not know).
QString ModelText(qint32 model);
// A serial number as the program shows it: ten digits, "0000010003".
QString SerialText(quint32 serial);

}  // namespace InstrumentIdentity
